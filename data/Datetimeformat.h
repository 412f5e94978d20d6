// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dates and times: the fixed texts of the device and the data files read,
// and written in the fixed settings or the user's.

#include <string>
#include <string_view>

#include "Formatsettings.h"

// A calendar date and time of day without time zone.
struct TDateTime {
    int Year = 1900, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool operator==(const TDateTime&) const = default;
};

// Parsers that throw EConvertError on text they do not accept.
TDateTime FixedStrToDate(std::string_view text);
TDateTime FixedStrToTime(std::string_view text);
TDateTime FixedStrToDateTime(std::string_view text);
std::string FixedDateTimeToStr(const TDateTime& dt);

// Formatting with the user's settings.
std::string FormatDateTime(std::string_view pattern, const TDateTime& dt, const TFormatSettings& fs);
std::string DateToStr(const TDateTime& dt, const TFormatSettings& fs);
std::string TimeToStr(const TDateTime& dt, const TFormatSettings& fs);
std::string DateTimeToStr(const TDateTime& dt, const TFormatSettings& fs);

// A stored date, time of day, or date and time written in the user's
// settings, as the view, the exports and the report show them: "Unknown
// value" where the stored text does not read, so that one bad text never
// stops the rest from being shown or written.
std::string DateText(std::string_view fixedDate, const TFormatSettings& fs);
std::string TimeText(std::string_view fixedTime, const TFormatSettings& fs);
std::string DateTimeText(std::string_view fixedDateTime, const TFormatSettings& fs);
