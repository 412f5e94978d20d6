// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The units of the values and their conversions.

#include <string>
#include <string_view>

#include "Formatsettings.h"

// Unit texts.
inline constexpr std::string_view kUnitMs2 = "m/s\xC2\xB2";
inline constexpr std::string_view kUnitG = "g";
inline constexpr std::string_view kUnitPercent = "%";
inline constexpr std::string_view kSystemMetric = "Metric";
inline constexpr std::string_view kSystemImperial = "Imperial";

// The three unit settings, as the settings object holds them.
struct TUnitSettings {
    std::string AccelUnit;
    std::string ImperialMetric;
    bool OverrideUnits = false;
};

// A conversion between two unit texts and the decimals its results show.
struct TConversion {
    std::string_view From, To;
    double Factor;
    int Decimals;
};
// Nothing for units without a conversion (or the same unit twice).
const TConversion* FindConversion(std::string_view fromUnit, std::string_view toUnit);

// Converts a fixed-format value text between unit texts and formats it with
// the user's settings; "Unknown value" or "Unknown units" when it cannot.
std::string ConvertValue(std::string_view value, std::string_view fromUnit, std::string_view toUnit, bool appendUnit,
                         const TFormatSettings& fs);
// ConvertValue of a value already read as a number.
std::string ConvertNumber(double number, std::string_view fromUnit, std::string_view toUnit, bool appendUnit,
                          const TFormatSettings& fs);

std::string SpeedUnitFor(std::string_view measureSystem);
std::string DistanceUnitFor(std::string_view measureSystem);

class TTestData;
struct TDisplayUnits {
    std::string Accel;
    std::string System;
};
TDisplayUnits SelectDisplayUnits(const TTestData& data, const TUnitSettings& settings);
