// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Number and date format settings: the fixed ones of the device text and the
// data files, or the user's own (filled from the desktop's locale by the
// program, passed in by tests). Date and time patterns use the letters
// d dd ddd dddd M MM MMM MMMM yy yyyy h hh H HH m mm s ss z zzz AP ap A a and
// text in single quotes.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string ShortDateFormat = "d/MM/yyyy";
    std::string LongTimeFormat = "H:mm:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
};

// English (Australia): "." decimals, "," thousands, day/month/year with "/".
const TFormatSettings& FixedFormatSettings();

// A calendar date and time of day without time zone.
struct TDateTime {
    int Year = 1900, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool operator==(const TDateTime&) const = default;
};

// A fixed-format conversion that failed on its text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFloatFormat { ffFixed, ffNumber };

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

// Number formatting with rounding half away from zero; falls back to
// scientific notation when the integer part has more digits than precision.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
std::string FixedFloatToStrF(double value, TFloatFormat format, int precision, int digits);
// The same text appended to out, for the writers of a million numbers.
void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs);

// Parsers that throw EConvertError on text they do not accept.
double StrToFloat(std::string_view text, const TFormatSettings& fs);
double FixedStrToFloat(std::string_view text);
TDateTime FixedStrToDate(std::string_view text);
TDateTime FixedStrToTime(std::string_view text);
TDateTime FixedStrToDateTime(std::string_view text);
std::string FixedDateTimeToStr(const TDateTime& dt);

// Non-throwing forms for the readers that turn a failure into their own result.
std::optional<double> TryFixedStrToFloat(std::string_view text);
// A 32-bit signed decimal integer with an optional sign, nothing else.
std::optional<int> TryStrToInt(std::string_view text);

// Formatting with the user's settings.
std::string FormatDateTime(std::string_view pattern, const TDateTime& dt, const TFormatSettings& fs);
std::string DateToStr(const TDateTime& dt, const TFormatSettings& fs);
std::string TimeToStr(const TDateTime& dt, const TFormatSettings& fs);
std::string DateTimeToStr(const TDateTime& dt, const TFormatSettings& fs);

// What a stored value that cannot be read shows wherever it is written out.
inline constexpr std::string_view kUnknownValue = "Unknown value";

// A stored date, time of day, date and time, or MFDD and duration (fixed-point,
// two decimals) written in the user's settings, as the view, the exports and
// the report show them: "Unknown value" where the stored text does not read,
// so that one bad text never stops the rest from being shown or written.
std::string DateText(std::string_view fixedDate, const TFormatSettings& fs);
std::string TimeText(std::string_view fixedTime, const TFormatSettings& fs);
std::string DateTimeText(std::string_view fixedDateTime, const TFormatSettings& fs);
std::string TwoDecimalsText(std::string_view fixedValue, const TFormatSettings& fs);
// The text that format() builds from stored texts, or "Unknown value" where
// a Fixed reader in it fails.
template <class Format>
std::string TextOrUnknown(Format format) {
    try {
        return format();
    } catch (const EConvertError&) {
        return std::string(kUnknownValue);
    }
}

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs);
std::string FixedSampleTimeText(int j, double sampleRate);
void AppendSampleTimeText(std::string& out, int j, double sampleRate, const TFormatSettings& fs);

// Converts a fixed-format value text between unit texts and formats it with
// the user's settings; "Unknown value" or "Unknown units" when it cannot.
std::string ConvertValue(std::string_view value, std::string_view fromUnit, std::string_view toUnit,
                         bool appendUnit, const TFormatSettings& fs);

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

std::string SpeedUnitFor(std::string_view measureSystem);
std::string DistanceUnitFor(std::string_view measureSystem);

class TTestData;
struct TDisplayUnits {
    std::string Accel;
    std::string System;
};
TDisplayUnits SelectDisplayUnits(const TTestData& data, const TUnitSettings& settings);
