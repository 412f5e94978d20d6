// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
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
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
};

// English (Australia): "." decimals, "," thousands, day/month/year with "/".
const TFormatSettings& FixedFormatSettings();

// A fixed-format conversion that failed on its text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a stored value that cannot be read shows wherever it is written out.
inline constexpr std::string_view kUnknownValue = "Unknown value";

// The text that format() builds from stored texts, or "Unknown value" where
// a Fixed reader in it fails.
template <class Format>
std::string TextOrUnknown(Format format)
{
    try {
        return format();
    } catch (const EConvertError&) {
        return std::string(kUnknownValue);
    }
}
