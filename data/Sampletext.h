// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test's samples as the tables and exports show them: the time of each
// sample and its value in the display unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Formatsettings.h"
#include "Numberformat.h"
#include "Roundednumber.h"

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs);
std::string FixedSampleTimeText(int j, double sampleRate);
void AppendSampleTimeText(std::string& out, int j, double sampleRate, const TFormatSettings& fs);

// A sample (in g) as shown in tables and exports: rounded to two decimals in g,
// then converted to the display unit.
std::string SampleValueText(double sample, std::string_view accelUnit, const TFormatSettings& fs);
void AppendSampleValueText(std::string& out, double sample, std::string_view accelUnit, const TFormatSettings& fs);

struct TConversion;

// The texts above for the writers of a million samples, with the unit's
// conversion and the separators looked up once.
class TSampleTextWriter {
public:
    TSampleTextWriter(std::string_view accelUnit, const TFormatSettings& fs);
    // AppendFloatToStrF(value, ffNumber, 15, 2): a sample's time (j /
    // sample rate), or its value in the data file.
    void AppendHundredths(std::string& out, double value) const;
    // AppendSampleValueText.
    void AppendValue(std::string& out, double sample) const;
    // The texts of the two above written to o, which has room for
    // kRoundedBuffer bytes; the end of the text, or null for the values
    // only the Append... functions write.
    char* WriteHundredths(char* o, double value) const;
    char* WriteValue(char* o, double sample) const;

private:
    friend class TSampleTimeTexts;
    char* WriteNumber(char* o, std::uint64_t rounded, bool negative, TFloatFormat format, int digits) const;
    std::string_view unit_;
    const TFormatSettings& fs_;
    const TConversion* conversion_ = nullptr;
    bool inG_ = false;
    bool fits_ = false;
    // The decimal separator where it is one byte, else 0.
    char point_ = 0;
};

// A sample time or value as the number its text (without thousands
// separators, "." decimals) reads back as, with the decimals it shows; for
// the workbook's millions of number cells. No value where the text is not a
// plain rounded number (scientific notation, "Unknown units"): the text
// itself says what to show then.
struct TRoundedNumber {
    double Value = 0;
    int Decimals = 0;
};
std::optional<TRoundedNumber> SampleTimeNumber(int j, double sampleRate);
std::optional<TRoundedNumber> SampleValueNumber(double sample, std::string_view accelUnit);

// A test's sample times in turn, as AppendSampleTimeText writes them. The
// text is made again only when the time leaves the span that rounds to it,
// so a test sampled faster than a hundred times a second formats each
// hundredth once.
class TSampleTimeTexts {
public:
    explicit TSampleTimeTexts(const TSampleTextWriter& numbers);
    // The text lies at the start of at least kRoundedBuffer bytes of memory
    // of this object's, so that a writer may copy a fixed count of bytes
    // up to that (a call to copy a few bytes costs more than the copy).
    std::string_view At(int j, double sampleRate);
    // The time of sample j in whole hundredths of a second where its text in
    // the data file is the short form "I.FF" with at most three whole digits
    // (below 1000 s, rounding far from a tie), which a reader may then compare
    // as a number; false otherwise.
    static bool ShortHundredths(int j, double sampleRate, std::uint64_t& hundredths);

private:
    // The text in buf_ made that of the hundredth after it; false where it
    // must be written anew.
    bool NextHundredth();
    const TSampleTextWriter& numbers_;
    // Whether the separators hold no digit that counting up would take for one.
    bool stepInText_ = false;
    // The text of the hundredths whole_ in buf_ (none at first); texts only
    // the general path writes go to long_.
    std::string_view text_;
    std::uint64_t whole_ = 0;
    char buf_[kRoundedBuffer];
    std::string long_;
};
