// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test's samples as the tables and exports show them: the time of each
// sample and its value in the display unit.

#include <optional>
#include <string>
#include <string_view>

#include "Formatsettings.h"

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs);
std::string FixedSampleTimeText(int j, double sampleRate);
void AppendSampleTimeText(std::string& out, int j, double sampleRate, const TFormatSettings& fs);

// A sample (in g) as shown in tables and exports: rounded to two decimals in g,
// then converted to the display unit.
std::string SampleValueText(double sample, std::string_view accelUnit, const TFormatSettings& fs);
void AppendSampleValueText(std::string& out, double sample, std::string_view accelUnit, const TFormatSettings& fs);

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
