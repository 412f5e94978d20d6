// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unitconversion.h"

#include <cmath>

#include "Numberformat.h"
#include "Testdata.h"

namespace {

// Each row converts in one direction only, so both directions of a pair are listed. The last field
// is how many decimals a result shows: g to % shows none, so 0.52 g gives "52".
constexpr TConversion kConversions[] = {
    {"g", "m/s\xC2\xB2", 9.80665, 2},
    {"g", "%", 100, 0},
    {"%", "m/s\xC2\xB2", 0.0980665, 2},
    {"%", "g", 0.01, 2},
    {"m/s\xC2\xB2", "%", 10.197162129779283, 0},
    {"m/s\xC2\xB2", "g", 0.10197162129779283, 2},
    {"km/h", "mph", 0.621371192, 2},
    {"mph", "km/h", 1.6093440006146922, 2},
    {"m", "ft", 3.2808399, 2},
    {"ft", "m", 0.304799999536704, 2},
};

} // namespace

// An exact-text linear search. Any pair without a row, including the same unit twice, gives
// nullptr.
const TConversion* FindConversion(std::string_view fromUnit, std::string_view toUnit)
{
    for (const auto& c : kConversions)
        if (c.From == fromUnit && c.To == toUnit)
            return &c;
    return nullptr;
}

std::string ConvertNumber(double number, std::string_view fromUnit, std::string_view toUnit, bool appendUnit,
                          const TFormatSettings& fs)
{
    std::string text;
    // Equal units skip the table and always show two decimals, so 0.5 from "g" to "g" gives
    // "0.50".
    if (fromUnit == toUnit) {
        text = FloatToStrF(number, TFloatFormat::ffFixed, 10, 2, fs);
    } else {
        const TConversion* found = FindConversion(fromUnit, toUnit);
        // This fixed text is returned without the unit, even when appendUnit is set.
        if (!found)
            return "Unknown units";
        // A number near the largest double overflows when converted: there
        // is no value to show then.
        const double converted = number * found->Factor;
        if (!std::isfinite(converted))
            return std::string(kUnknownValue);
        text = FloatToStrF(converted, TFloatFormat::ffFixed, 10, found->Decimals, fs);
    }
    if (appendUnit) {
        // With appendUnit the result is, for example, "52 %".
        text += ' ';
        text += toUnit;
    }
    return text;
}

std::string ConvertValue(std::string_view value, std::string_view fromUnit, std::string_view toUnit, bool appendUnit,
                         const TFormatSettings& fs)
{
    // The input is always read in the fixed format whatever fs holds; fs shapes only the output.
    const auto number = TryFixedStrToFloat(value);
    if (!number)
        return std::string(kUnknownValue);
    return ConvertNumber(*number, fromUnit, toUnit, appendUnit, fs);
}

std::string SpeedUnitFor(std::string_view measureSystem)
{
    // Every text other than the imperial one, the empty text included, selects metric units.
    return measureSystem == kSystemImperial ? "mph" : "km/h";
}

std::string DistanceUnitFor(std::string_view measureSystem)
{
    return measureSystem == kSystemImperial ? "ft" : "m";
}

TDisplayUnits SelectDisplayUnits(const TTestData& data, const TUnitSettings& settings)
{
    // With the override set, both units come from the settings; otherwise both come from the
    // device header.
    if (settings.OverrideUnits)
        return {settings.AccelUnit, settings.ImperialMetric};
    return {data.Device.AccelUnitSetting, data.Device.MeasureSystemSetting};
}
