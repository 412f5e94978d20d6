// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Numbers to text and back, in the fixed settings or the user's.

#include <optional>
#include <string>
#include <string_view>

#include "Formatsettings.h"

enum class TFloatFormat { ffFixed, ffNumber };

// Number formatting with rounding half away from zero; falls back to
// scientific notation when the integer part has more digits than precision.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
std::string FixedFloatToStrF(double value, TFloatFormat format, int precision, int digits);
// The same text appended to out, for the writers of a million numbers.
void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs);

// Parsers that throw EConvertError on text they do not accept.
double StrToFloat(std::string_view text, const TFormatSettings& fs);
double FixedStrToFloat(std::string_view text);

// Non-throwing forms for the readers that turn a failure into their own result.
std::optional<double> TryFixedStrToFloat(std::string_view text);
// A 32-bit signed decimal integer with an optional sign, nothing else.
std::optional<int> TryStrToInt(std::string_view text);

// A stored MFDD or duration (fixed-point, two decimals) in the user's
// settings, or "Unknown value" where the stored text does not read.
std::string TwoDecimalsText(std::string_view fixedValue, const TFormatSettings& fs);
