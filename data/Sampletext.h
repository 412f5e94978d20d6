// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test's samples as the tables and exports show them: the time of each
// sample and its value in the display unit.

#include <cmath>
#include <cstddef>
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

// The texts above for the writers of a million samples, with the unit's
// conversion and the separators looked up once. The writing is inline: the
// calls cost as much as the work.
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
    char* WriteHundredths(char* o, double value) const
    {
        std::uint64_t rounded = 0;
        if (fits_ && std::isfinite(value) && RoundedMagnitude(value, 15, 2, rounded))
            return WriteNumber(o, rounded, value < 0, TFloatFormat::ffNumber, 2);
        return nullptr;
    }
    char* WriteValue(char* o, double sample) const
    {
        std::uint64_t inG = 0;
        if (!fits_ || !std::isfinite(sample) || !RoundedMagnitude(sample, 15, 2, inG))
            return nullptr;
        if (inG_ && inG < 1000000000) {
            // The sample in g, r/100, has at most 11 digits, so it reads back
            // as itself and rounds to r again: AppendFloatToStrF(r/100, ffFixed, 10, 2).
            return WriteNumber(o, inG, sample < 0, TFloatFormat::ffFixed, 2);
        }
        if (hasConversion_) {
            const double magnitude = static_cast<double>(inG) / 100;
            const double converted = (sample < 0 && inG != 0 ? -magnitude : magnitude) * factor_;
            std::uint64_t rounded = 0;
            if (std::isfinite(converted) && RoundedMagnitude(converted, 10, decimals_, rounded))
                return WriteNumber(o, rounded, converted < 0, TFloatFormat::ffFixed, decimals_);
        }
        return nullptr;
    }

private:
    friend class TSampleTimeTexts;
    char* WriteNumber(char* o, std::uint64_t rounded, bool negative, TFloatFormat format, int digits) const
    {
        if (point_ != '\0' && digits <= 2 && rounded < 1000 * static_cast<std::uint64_t>(kPowersOf10[digits]))
            return WriteSmallRounded(o, rounded, negative, digits, point_);
        return o + WriteRounded(o, rounded, negative, format, digits, fs_);
    }
    std::string_view unit_;
    const TFormatSettings& fs_;
    // The conversion from g to the unit, where there is one.
    bool hasConversion_ = false;
    double factor_ = 1;
    int decimals_ = 2;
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
    std::string_view At(int j, double sampleRate)
    {
        // The times of one hundredth share its text.
        std::uint64_t whole = 0;
        if (numbers_.fits_ && ClearHundredths(j, sampleRate, whole)) {
            if (!text_.empty() && (whole == whole_ || (whole == whole_ + 1 && NextHundredth()))) {
                whole_ = whole;
                return text_;
            }
            return Written(whole);
        }
        return Long(j, sampleRate);
    }

private:
    // The time's hundredths where rounding it cannot be a near tie: away from
    // the halfway points by far more than the error of these sums (and of the
    // shortest decimal), the time rounds to the whole number below, as
    // RoundedMagnitude's shortcut finds.
    static bool ClearHundredths(int j, double sampleRate, std::uint64_t& whole)
    {
        const double seconds = static_cast<double>(j) / sampleRate;
        if (!(seconds >= 0 && seconds < 1e6))
            return false;
        const double shifted = seconds * 100 + 0.5;
        whole = static_cast<std::uint64_t>(shifted);
        const double fraction = shifted - static_cast<double>(whole);
        return fraction > 1e-5 && fraction < 1 - 1e-5;
    }
    // The text in buf_ made that of the hundredth after it; false where it
    // must be written anew.
    bool NextHundredth()
    {
        // Counting up in the text: the last digit that is not a 9 goes up and
        // the 9s after it become 0s, across the separators. Where every digit
        // is a 9 the text grows a digit, and perhaps a separator: written anew.
        if (!stepInText_)
            return false;
        for (std::size_t i = text_.size(); i-- > 0;) {
            char& c = buf_[i];
            if (c < '0' || c > '9')
                continue;
            if (c != '9') {
                ++c;
                return true;
            }
            c = '0';
        }
        return false;
    }
    // The text of the hundredths whole, written anew.
    std::string_view Written(std::uint64_t whole);
    // A time only the general path writes.
    std::string_view Long(int j, double sampleRate);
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
