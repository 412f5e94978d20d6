// SPDX-License-Identifier: GPL-3.0-or-later
#include "Datetimeformat.h"

#include "Datepattern.h"
#include "Textscan.h"

namespace {

// Reads digits from pos and leaves pos after the last one taken. It fails on no digits, or on a
// digit beyond maxDigits. For "123" with maxDigits 2, the third digit returns false.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value, int& digitCount)
{
    value = 0;
    digitCount = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        if (digitCount == maxDigits)
            return false;
        value = value * 10 + (s[pos] - '0');
        ++digitCount;
        ++pos;
    }
    return digitCount > 0;
}

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Two-digit years: 00..49 are this century's, 50..99 the last one's.
int ExpandYear(int year, int digits)
{
    if (digits > 2)
        return year;
    // The test is on the count of digits read, not on the value. "49" gives 2049, "50" gives 1950
    // and "5" gives 2005, but "0049" stays 49.
    return year < 50 ? 2000 + year : 1900 + year;
}

// Accepts only day/month/year: one or two digits each for day and month, one to four for the year,
// and nothing after. "29/02/23" becomes 2023, which is not a leap year, so it is refused.
bool ParseDatePart(std::string_view s, TDateTime& dt)
{
    std::size_t pos = 0;
    int day, month, year, n;
    if (!ReadNumber(s, pos, 2, day, n) || pos >= s.size() || s[pos++] != '/')
        return false;
    if (!ReadNumber(s, pos, 2, month, n) || pos >= s.size() || s[pos++] != '/')
        return false;
    if (!ReadNumber(s, pos, 4, year, n) || pos != s.size())
        return false;
    year = ExpandYear(year, n);
    // The checks run left to right, so DaysInMonth is only reached once month is known to be
    // 1..12, inside its table.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    dt.Year = year;
    dt.Month = month;
    dt.Day = day;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// "H:mm", "H:mm:ss", "H:mm:ss.zzz", each optionally followed by AM or PM.
bool ParseTimePart(std::string_view s, TDateTime& dt)
{
    int ampm = 0; // 0 none, 1 AM, 2 PM
    std::string_view t = s;
    // The text after the last space must be AM or PM, or the parse fails.
    const auto space = t.find_last_of(' ');
    std::string_view suffix;
    if (space != std::string_view::npos) {
        suffix = t.substr(space + 1);
        t = TrimSpaces(t.substr(0, space));
    } else {
        // "3:45:12PM"
        std::size_t i = t.size();
        // Takes the trailing non-digits as the suffix. In "3:45:12PM", i stops after the '2'.
        while (i > 0 && !IsDigit(t[i - 1]))
            --i;
        suffix = t.substr(i);
        t = t.substr(0, i);
    }
    if (!suffix.empty()) {
        if (EqualsNoCase(suffix, "AM"))
            ampm = 1;
        else if (EqualsNoCase(suffix, "PM"))
            ampm = 2;
        else
            return false;
    }
    std::size_t pos = 0;
    // Seconds and milliseconds stay 0 when the text stops after the minutes.
    int h, m, sec = 0, ms = 0, n;
    if (!ReadNumber(t, pos, 2, h, n) || pos >= t.size() || t[pos++] != ':')
        return false;
    if (!ReadNumber(t, pos, 2, m, n))
        return false;
    if (pos < t.size()) {
        if (t[pos++] != ':' || !ReadNumber(t, pos, 2, sec, n))
            return false;
        if (pos < t.size()) {
            if (t[pos++] != '.' || !ReadNumber(t, pos, 3, ms, n) || pos != t.size())
                return false;
            // Scales a short fraction to milliseconds: ".5" gives 500 and ".05" gives 50.
            for (; n < 3; ++n)
                ms *= 10;
        }
    }
    if (m > 59 || sec > 59)
        return false;
    if (ampm != 0) {
        if (h < 1 || h > 12)
            return false;
        // Gives 12 AM as 0, 12 PM as 12 and 1 PM as 13.
        h = (h % 12) + (ampm == 2 ? 12 : 0);
    } else if (h > 23) {
        return false;
    }
    dt.Hour = h;
    dt.Minute = m;
    dt.Second = sec;
    dt.Millisecond = ms;
    return true;
}

// Only pads; a value wider than width keeps all its digits.
std::string Pad(int value, int width)
{
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

// Moving January and February into the year before puts the leap day at the year's end. For
// 1/1/2024, y becomes 2023: 2023+505-20+5+0+1 = 2514, and 2514 % 7 = 1, which is Monday.
int DayOfWeek(int y, int m, int d)
{ // 0 = Sunday
    static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// One field of a pattern ("dd", "MMMM", "h", ...) of the date and time.
std::string FieldText(char letter, std::size_t n, const TDateTime& dt, const TFormatSettings& fs, bool twelveHour)
{
    // Maps 0 to 12 and 13 to 1.
    const int hour12 = dt.Hour % 12 == 0 ? 12 : dt.Hour % 12;
    switch (letter) {
    case 'd':
        if (n == 1)
            return std::to_string(dt.Day);
        if (n == 2)
            return Pad(dt.Day, 2);
        if (n == 3)
            return fs.ShortDayNames[static_cast<std::size_t>(DayOfWeek(dt.Year, dt.Month, dt.Day))];
        // Four or more 'd's give the long day name; the same holds for 'M' below.
        return fs.LongDayNames[static_cast<std::size_t>(DayOfWeek(dt.Year, dt.Month, dt.Day))];
    case 'M':
        if (n == 1)
            return std::to_string(dt.Month);
        if (n == 2)
            return Pad(dt.Month, 2);
        if (n == 3)
            return fs.ShortMonthNames[static_cast<std::size_t>(dt.Month - 1)];
        return fs.LongMonthNames[static_cast<std::size_t>(dt.Month - 1)];
    case 'y':
        // "yy" and "yyy" give two digits (2024 gives "24"). One 'y', or four or more, give the
        // full year padded to 4.
        return n == 2 || n == 3 ? Pad(dt.Year % 100, 2) : Pad(dt.Year, 4);
    case 'h':
        // twelveHour comes from the whole pattern, so a lone "h" without AM/PM shows 0..23.
        return n >= 2 ? Pad(twelveHour ? hour12 : dt.Hour, 2) : std::to_string(twelveHour ? hour12 : dt.Hour);
    case 'H':
        return n >= 2 ? Pad(dt.Hour, 2) : std::to_string(dt.Hour);
    case 'm':
        return n >= 2 ? Pad(dt.Minute, 2) : std::to_string(dt.Minute);
    case 's':
        return n >= 2 ? Pad(dt.Second, 2) : std::to_string(dt.Second);
    default: // 'z'
        return n >= 3 ? Pad(dt.Millisecond, 3) : std::to_string(dt.Millisecond);
    }
}

std::string AmPmText(char letter, const TDateTime& dt, const TFormatSettings& fs)
{
    // Hours 0..11 take the AM string. For 'a', ASCII capitals in the setting are lowered; 'A'
    // keeps it as set.
    std::string text = dt.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
    if (letter == 'a')
        for (auto& ch : text)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
    return text;
}

} // namespace

TDateTime FixedStrToDate(std::string_view text)
{
    TDateTime dt;
    if (!ParseDatePart(TrimSpaces(text), dt))
        throw EConvertError(Quoted(text) + " is not a valid date");
    return dt;
}

TDateTime FixedStrToTime(std::string_view text)
{
    TDateTime dt;
    // A time read alone carries the date 30/12/1899.
    dt.Year = 1899;
    dt.Month = 12;
    dt.Day = 30;
    if (!ParseTimePart(TrimSpaces(text), dt))
        throw EConvertError(Quoted(text) + " is not a valid time");
    return dt;
}

TDateTime FixedStrToDateTime(std::string_view text)
{
    std::string_view s = TrimSpaces(text);
    // The first space ends the date; the time part may hold its own space before AM or PM. With no
    // space, only the date is read, and the time fields keep 0.
    const auto space = s.find(' ');
    TDateTime dt;
    const bool ok = ParseDatePart(s.substr(0, space), dt) &&
                    (space == std::string_view::npos || ParseTimePart(TrimSpaces(s.substr(space)), dt));
    if (!ok)
        throw EConvertError(Quoted(text) + " is not a valid date and time");
    return dt;
}

std::string FixedDateTimeToStr(const TDateTime& dt)
{
    // Writes a form that FixedStrToDateTime reads back.
    return FormatDateTime("d/MM/yyyy H:mm:ss", dt, FixedFormatSettings());
}

std::string FormatDateTime(std::string_view pattern, const TDateTime& dt, const TFormatSettings& fs)
{
    // Worked out once for the whole pattern before the walk, because an 'h' may come before the
    // AM/PM token.
    const bool twelveHour = HasAmPm(pattern);
    std::string out;
    TDatePatternWalker walker(pattern);
    TPatternToken token;
    while (walker.Next(token)) {
        switch (token.Part) {
        case TPatternPart::Field:
            out += FieldText(token.Letter, token.Count, dt, fs, twelveHour);
            break;
        case TPatternPart::AmPm:
            out += AmPmText(token.Letter, dt, fs);
            break;
        case TPatternPart::Quotes:
            // Count single quotes, one for each pair in the pattern.
            out.append(token.Count, '\'');
            break;
        case TPatternPart::QuotedText:
        case TPatternPart::Literal:
            out += token.Text;
            break;
        }
    }
    return out;
}

std::string DateToStr(const TDateTime& dt, const TFormatSettings& fs)
{
    return FormatDateTime(fs.ShortDateFormat, dt, fs);
}

std::string TimeToStr(const TDateTime& dt, const TFormatSettings& fs)
{
    return FormatDateTime(fs.LongTimeFormat, dt, fs);
}

std::string DateTimeToStr(const TDateTime& dt, const TFormatSettings& fs)
{
    return DateToStr(dt, fs) + " " + TimeToStr(dt, fs);
}

std::string DateText(std::string_view fixedDate, const TFormatSettings& fs)
{
    // A failing fixed reader throws EConvertError, and TextOrUnknown turns it into "Unknown
    // value". Other exceptions pass through.
    return TextOrUnknown([&] { return DateToStr(FixedStrToDate(fixedDate), fs); });
}

std::string TimeText(std::string_view fixedTime, const TFormatSettings& fs)
{
    return TextOrUnknown([&] { return TimeToStr(FixedStrToTime(fixedTime), fs); });
}

std::string DateTimeText(std::string_view fixedDateTime, const TFormatSettings& fs)
{
    return TextOrUnknown([&] { return DateTimeToStr(FixedStrToDateTime(fixedDateTime), fs); });
}
