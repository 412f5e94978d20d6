// SPDX-License-Identifier: GPL-3.0-or-later
#include "Units.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Zud.h"

namespace {

// A finite, non-zero magnitude as its shortest round-trip decimal digits:
// value = 0.D1D2D3... x 10^exponent.
struct TDecimal {
    // Significant digits with no point and no leading zero. 1234.5 is held as "12345" with
    // Exponent 4.
    std::string Digits;
    int Exponent = 0;
};

TDecimal ShortestDigits(double magnitude) {
    char buf[64];
    // Scientific format with no precision writes the shortest text that reads back as the same
    // double, so 1234.5 gives "1.2345e+03".
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = s.find('e');
    TDecimal d;
    for (char c : s.substr(0, e))
        if (c != '.')
            d.Digits += c;
    int exp10 = 0;
    // A '+' after the 'e' is skipped because from_chars does not accept it, while a '-' is left
    // for from_chars to read. Adding one turns d.ddd form into 0.ddd form: "1.2345e+03" becomes
    // Exponent 4.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    d.Exponent = exp10 + 1;
    // At least one digit is kept, so 100 ("1e+02") becomes "1" with Exponent 3.
    while (d.Digits.size() > 1 && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

// Keeps the first n significant digits, rounding half away from zero (the
// digits are of the magnitude). n may be 0 or negative.
void RoundDigits(TDecimal& d, int n) {
    // A negative n rounds everything away. n == 0 still rounds on the first digit: "6" with
    // Exponent 0 (0.6) becomes "1" with Exponent 1.
    if (n < 0) {
        d.Digits.clear();
        return;
    }
    if (static_cast<std::size_t>(n) >= d.Digits.size())
        return;
    const bool up = d.Digits[static_cast<std::size_t>(n)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(n));
    if (!up)
        return;
    // The carry turns trailing nines into zeros. "1996" with n = 3 becomes "200". "999" with n = 2
    // becomes "00", then a leading '1' is inserted, giving "100" with one more Exponent.
    int i = n - 1;
    while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') {
        d.Digits[static_cast<std::size_t>(i)] = '0';
        --i;
    }
    if (i >= 0) {
        ++d.Digits[static_cast<std::size_t>(i)];
    } else {
        d.Digits.insert(d.Digits.begin(), '1');
        ++d.Exponent;
    }
}

std::string GroupThousands(const std::string& intPart, const std::string& separator) {
    if (separator.empty() || intPart.size() <= 3)
        return intPart;
    std::string out;
    // The leading group has one to three digits: "1234567" with "," becomes "1,234,567", and
    // "123456" becomes "123,456".
    const std::size_t first = intPart.size() % 3 == 0 ? 3 : intPart.size() % 3;
    out.append(intPart, 0, first);
    for (std::size_t i = first; i < intPart.size(); i += 3) {
        out += separator;
        out.append(intPart, i, 3);
    }
    return out;
}

// Scientific notation for numbers too large for the asked precision:
// "1.5E25", at most precision significant digits.
std::string ScientificText(double value, int precision, const TFormatSettings& fs) {
    TDecimal d = ShortestDigits(std::fabs(value));
    TDecimal rounded = d;
    RoundDigits(rounded, precision);
    // Rounding up next to the largest double would give a text that no longer
    // reads back as a number; cut instead.
    if (rounded.Exponent > 309 || (rounded.Exponent == 309 && rounded.Digits > "17976931348623157")) {
        rounded = d;
        // Truncation cannot exceed the value itself, so the text still reads back as a finite
        // number.
        rounded.Digits.resize(std::min<std::size_t>(d.Digits.size(), static_cast<std::size_t>(precision)));
    }
    // Zeros left by a carry are dropped, so "100" with Exponent 26 writes "1E25" rather than
    // "1.00E25".
    while (rounded.Digits.size() > 1 && rounded.Digits.back() == '0')
        rounded.Digits.pop_back();
    std::string out = value < 0 ? "-" : "";
    out += rounded.Digits[0];
    if (rounded.Digits.size() > 1) {
        out += fs.DecimalSeparator;
        out.append(rounded.Digits, 1);
    }
    out += 'E';
    // Subtracting one turns 0.D form back into D.ddd form: "15" with Exponent 26 gives "1.5E25".
    out += std::to_string(rounded.Exponent - 1);
    return out;
}

// Only the space character counts, so tabs are not trimmed.
bool IsSpace(char c) { return c == ' '; }

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal number of at most maxDigits digits at s[pos].
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value, int& digitCount) {
    value = 0;
    digitCount = 0;
    // A digit beyond maxDigits fails the read instead of splitting the number: "123" with
    // maxDigits 2 is rejected. Reading stops at the first non-digit, and no digits at all is a
    // failure.
    while (pos < s.size() && IsDigit(s[pos])) {
        if (digitCount == maxDigits)
            return false;
        value = value * 10 + (s[pos] - '0');
        ++digitCount;
        ++pos;
    }
    return digitCount > 0;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; ParseDatePart checks the month before this call runs.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Two-digit years: 00..49 are this century's, 50..99 the last one's.
int ExpandYear(int year, int digits) {
    if (digits > 2)
        return year;
    // digits is the count of typed digits, so "0049" stays year 49, "49" becomes 2049 and "50"
    // becomes 1950.
    return year < 50 ? 2000 + year : 1900 + year;
}

bool ParseDatePart(std::string_view s, TDateTime& dt) {
    std::size_t pos = 0;
    int day, month, year, n;
    // The only accepted order is day/month/year with slashes: "5/3/24" is 5 March 2024. Only the
    // date fields of dt are written.
    if (!ReadNumber(s, pos, 2, day, n) || pos >= s.size() || s[pos++] != '/')
        return false;
    if (!ReadNumber(s, pos, 2, month, n) || pos >= s.size() || s[pos++] != '/')
        return false;
    if (!ReadNumber(s, pos, 4, year, n) || pos != s.size())
        return false;
    year = ExpandYear(year, n);
    // Leap years are honoured: "29/02/2000" is accepted and "29/02/1900" rejected. The year check
    // rejects "0000".
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    dt.Year = year;
    dt.Month = month;
    dt.Day = day;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded.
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
bool ParseTimePart(std::string_view s, TDateTime& dt) {
    int ampm = 0; // 0 none, 1 AM, 2 PM
    std::string_view t = s;
    // The suffix is the text after the last space, and the spaces before it are trimmed: "3:45
    // PM" gives "3:45" and "PM".
    const auto space = t.find_last_of(' ');
    std::string_view suffix;
    if (space != std::string_view::npos) {
        suffix = t.substr(space + 1);
        t = TrimSpaces(t.substr(0, space));
    } else {
        // "3:45:12PM"
        std::size_t i = t.size();
        // Without a space, the trailing non-digits form the suffix; "3:45" gives an empty one.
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
    int h, m, sec = 0, ms = 0, n;
    // Hour and minutes are required, so "3" alone fails for want of the ':'.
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
            // Milliseconds are read as a fraction: ".5" gives 500 and ".05" gives 50.
            for (; n < 3; ++n)
                ms *= 10;
        }
    }
    if (m > 59 || sec > 59)
        return false;
    if (ampm != 0) {
        if (h < 1 || h > 12)
            return false;
        // With a suffix the hour must be 1 to 12: 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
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

// Built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap for
// "'" + std::string(...), which inserts in front of the moved string.
std::string Quoted(std::string_view text) {
    std::string s(1, '\'');
    s.append(text);
    s += '\'';
    return s;
}

std::string Pad(int value, int width) {
    // When the width is no more than the digit count, the text is unchanged: Pad(123, 2) is "123".
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

int DayOfWeek(int y, int m, int d) { // 0 = Sunday
    static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count towards the previous year, so a leap day falls at that year's
    // end. For 1 January 2000: 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a Saturday.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// Whether a pattern shows AM/PM outside its quoted texts, which makes "h" a 12-hour hour.
bool HasAmPm(std::string_view pattern) {
    bool quoted = false;
    for (char c : pattern) {
        // Each quote toggles quoting, so letters inside quoted text do not make the hours 12-hour.
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'A' || c == 'a'))
            return true;
    }
    return false;
}

struct TConversion {
    std::string_view From, To;
    double Factor;
    int Decimals;
};

// Rows are read one way only, and the last field is the number of decimals a result shows.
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

// FloatToStrF's rounding without building digit strings, for the values the
// program writes by the million (sample times and values). The general path
// rounds the shortest round-trip decimal of the value half away from zero;
// this one finds the same decimal's leading fraction digits with integers.
// Below 1e9 a double's round-trip interval is far narrower than 10^-5, so at
// most one decimal with digits+1 fraction digits reads back as the value: if
// one does, it is the shortest decimal (its digits, zeros stripped); if none
// does, the shortest decimal has more fraction digits and starts with those
// of the exact value. Gives the rounded magnitude in units of 10^-digits, or
// nothing where the general path must decide (large values, many decimals,
// scientific notation, values that are not finite).
constexpr double kPowersOf10[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

std::optional<std::uint64_t> RoundedMagnitude(double value, int precision, int digits) {
    // Only 0 to 4 decimals with at least one significant digit to spare are handled. With
    // precision 15 and 2 decimals the limit is min(12, 9) = 9, so values must be below 1e9; with
    // precision 10 they must be below 1e7.
    if (digits < 0 || digits > 4 || precision - digits - 1 < 1)
        return std::nullopt;
    const double a = std::fabs(value);
    // Rounding may add an integer digit; one to spare keeps the result
    // within precision, where the general path writes no exponent.
    if (!(a < kPowersOf10[std::min(precision - digits - 1, 9)]))
        return std::nullopt;
    if (a == 0)
        return 0;
    // One extra digit is kept so that the last step can round half away from zero.
    const int m = digits + 1;
    const double scale = kPowersOf10[m];
    // a = significand * 2^-shift, read from its bits (a is positive and
    // below 2^30, so the shift is at least 22).
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const auto biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // A zero biased exponent has no implicit leading bit, and its exponent counts as one.
    const std::uint64_t significand = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int shift = 1075 - (biased == 0 ? 1 : biased);
    std::uint64_t floorScaled = 0;
    // A shift of 100 or more leaves a below 2^-47, so a * 10^m is below one and its floor stays 0.
    if (shift < 100) {
        // a * 10^m exactly: 53 bits times at most 10^5 fit in 128 bits.
        __extension__ using TWide = unsigned __int128;
        // Shifting right divides by 2^shift and truncates, which gives floor(a * 10^m) exactly.
        floorScaled = static_cast<std::uint64_t>((static_cast<TWide>(significand) * static_cast<std::uint64_t>(scale)) >> shift);
    }
    std::uint64_t digitsOfShortest = floorScaled;
    // Division of two exactly held integers rounds as reading the decimal does.
    if (static_cast<double>(floorScaled) / scale != a && static_cast<double>(floorScaled + 1) / scale == a)
        digitsOfShortest = floorScaled + 1;
    // The extra digit rounds half away from zero: 29 becomes 3 (0.3), and 25 also becomes 3.
    return digitsOfShortest / 10 + (digitsOfShortest % 10 >= 5 ? 1 : 0);
}

// Separators short enough for WriteRounded's buffer (any a locale has).
bool FitsFormatBuffer(const TFormatSettings& fs) {
    return fs.ThousandSeparator.size() <= 4 && fs.DecimalSeparator.size() <= 8;
}

// Writes a rounded magnitude (in units of 10^-digits) as FloatToStrF does.
// The buffer takes a sign, 10 digits, 3 separators of 4 bytes, one of 8 and 4 decimals.
constexpr std::size_t kRoundedBuffer = 96;

std::size_t WriteRounded(char* buf, std::uint64_t rounded, bool negative, TFloatFormat format, int digits,
                         const TFormatSettings& fs) {
    // rounded 1234567 with 2 decimals splits into whole 12345 and fraction 67, so ffNumber with
    // "," writes "12,345.67".
    const auto unit = static_cast<std::uint64_t>(kPowersOf10[digits]);
    char intDigits[24];
    char* const intEnd = intDigits + sizeof intDigits;
    char* p = intEnd;
    std::uint64_t whole = rounded / unit;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    const auto intCount = static_cast<std::size_t>(intEnd - p);
    const std::string& thousands = fs.ThousandSeparator;
    const std::string& point = fs.DecimalSeparator;
    const bool group = format == TFloatFormat::ffNumber && !thousands.empty() && intCount > 3;
    char* o = buf;
    // A value that rounds to zero carries no sign: -0.001 with 2 decimals writes "0.00".
    if (negative && rounded != 0)
        *o++ = '-';
    for (std::size_t i = 0; i < intCount; ++i) {
        // A separator goes before each digit that has a multiple of three digits after it.
        if (group && i > 0 && (intCount - i) % 3 == 0) {
            std::memcpy(o, thousands.data(), thousands.size());
            o += thousands.size();
        }
        *o++ = p[i];
    }
    if (digits > 0) {
        std::memcpy(o, point.data(), point.size());
        o += point.size();
        std::uint64_t frac = rounded % unit;
        // Fraction digits are filled from the right, so leading zeros appear: fraction 5 with 2
        // decimals writes "05".
        for (int i = digits - 1; i >= 0; --i) {
            o[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        o += digits;
    }
    return static_cast<std::size_t>(o - buf);
}

// "[-]digits[.digits]" of at most 15 digits, as nearly every value of a
// file is: the integer of its digits and the power of ten are both held
// exactly, so their quotient is rounded once, as reading the text is.
std::optional<double> ReadShortDecimal(std::string_view s) {
    // Only a leading '-', digits and a single '.' are accepted; a '+', an exponent, spaces or a
    // second point send the text to the general reader.
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++i;
    std::uint64_t n = 0;
    int digits = 0, decimals = 0;
    bool point = false, digitBeforePoint = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            decimals += point ? 1 : 0;
            digitBeforePoint = digitBeforePoint || !point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // "5." and ".5" are left to the general reader.
    if (!digitBeforePoint || (point && decimals == 0))
        return std::nullopt;
    // "12.34" gives n = 1234 and 2 decimals, so 1234 / 100. n is below 10^15 and the power is at
    // most 1e15, so both are exact doubles.
    const double magnitude = static_cast<double>(n) / kPowersOf10[decimals];
    return negative ? -magnitude : magnitude;
}

const TConversion* FindConversion(std::string_view fromUnit, std::string_view toUnit) {
    for (const auto& c : kConversions)
        if (c.From == fromUnit && c.To == toUnit)
            return &c;
    return nullptr;
}

// The rounded sample in g, as the number its text "0.52" reads back as.
std::optional<double> SampleInG(double sample) {
    // The magnitude in hundredths: 0.517 gives 52, which is 0.52. Values of 1e9 or more and
    // non-finite values give nothing.
    const auto rounded = RoundedMagnitude(sample, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    // A negative sample that rounds to zero yields +0, matching the unsigned "0.00" text.
    return sample < 0 && *rounded != 0 ? -magnitude : magnitude;
}

} // namespace

const TFormatSettings& FixedFormatSettings() {
    // Built once on first use. Every Fixed* function formats and reads through this one
    // value-initialised settings object.
    static const TFormatSettings fixed{};
    return fixed;
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // NaN and infinities are written as fixed texts before the clamping, so they never reach the
    // digit code.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    if (FitsFormatBuffer(fs))
        if (const auto rounded = RoundedMagnitude(value, precision, digits)) {
            char buf[kRoundedBuffer];
            return std::string(buf, WriteRounded(buf, *rounded, value < 0, format, digits, fs));
        }
    TDecimal d;
    if (value != 0)
        d = ShortestDigits(std::fabs(value));
    // More integer digits than precision goes to scientific notation: 1.5e25 with precision 10
    // gives "1.5E25".
    if (value != 0 && d.Exponent > precision)
        return ScientificText(value, precision, fs);
    // Rounds to the smaller of precision significant digits and the integer digits plus the
    // decimals. For 1234.567 with precision 10 and 2 decimals this is min(10, 6) = 6, giving
    // "123457", that is 1234.57.
    RoundDigits(d, std::min(precision, d.Exponent + digits));
    // Rounding can add an integer digit: 9999999999.6 with no decimals becomes "1" with Exponent
    // 11, which is above 10 and so goes to scientific notation.
    if (d.Exponent > precision)
        return ScientificText(value, precision, fs);
    const auto digitAt = [&](int i) -> char {
        // Positions outside the stored digits read as '0'. For 0.00123 (Exponent -2) the first two
        // fraction digits are '0'.
        return i >= 0 && static_cast<std::size_t>(i) < d.Digits.size() ? d.Digits[static_cast<std::size_t>(i)] : '0';
    };
    std::string intPart;
    for (int i = 0; i < d.Exponent; ++i)
        intPart += digitAt(i);
    if (intPart.empty())
        intPart.push_back('0'); // not = "0": the same false -Wrestrict as in Quoted
    std::string frac;
    for (int i = 0; i < digits; ++i)
        frac += digitAt(d.Exponent + i);
    // Empty digits also count as zero, so no minus sign appears on a text that rounded to all
    // zeros.
    const bool isZero = d.Digits.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !isZero ? "-" : "";
    out += format == TFloatFormat::ffNumber ? GroupThousands(intPart, fs.ThousandSeparator) : intPart;
    if (digits > 0) {
        out += fs.DecimalSeparator;
        out += frac;
    }
    return out;
}

void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
    // Gives the same text as FloatToStrF, appended in place. The fast path gets the clamped
    // arguments, while FloatToStrF gets the originals and clamps them itself.
    const int p = std::clamp(precision, 1, 18), d = std::clamp(digits, 0, 18);
    if (FitsFormatBuffer(fs) && std::isfinite(value))
        if (const auto rounded = RoundedMagnitude(value, p, d)) {
            char buf[kRoundedBuffer];
            out.append(buf, WriteRounded(buf, *rounded, value < 0, format, d, fs));
            return;
        }
    out += FloatToStrF(value, format, precision, digits, fs);
}

std::string FixedFloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FixedFormatSettings());
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    // Builds a '.'-separated copy for from_chars: with ',' as separator, "1,5e3" becomes "1.5e3".
    // A leading '+' is dropped, thousand separators are not accepted, and ",5" is valid because
    // fraction digits count.
    std::string_view s = TrimSpaces(text);
    std::string norm;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            norm += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        norm += s[i++];
        ++mantissaDigits;
    }
    // An empty separator would match everywhere, so with one there is no fractional part.
    if (s.substr(i).starts_with(fs.DecimalSeparator) && !fs.DecimalSeparator.empty()) {
        norm += '.';
        i += fs.DecimalSeparator.size();
        while (i < s.size() && IsDigit(s[i])) {
            norm += s[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        throw EConvertError(Quoted(text) + " is not a valid floating point value");
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            norm += s[i++];
        int expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            norm += s[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            throw EConvertError(Quoted(text) + " is not a valid floating point value");
    }
    if (i != s.size())
        throw EConvertError(Quoted(text) + " is not a valid floating point value");
    double value = 0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), value);
    // "1e-400" reads as 0 and "-1e-400" as -0, while "1e400" throws.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a number we can hold.
        const auto e = norm.find('e');
        if (e != std::string::npos && norm[e + 1] == '-')
            return norm[0] == '-' ? -0.0 : 0.0;
        throw EConvertError(Quoted(text) + " is not a valid floating point value");
    }
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || !std::isfinite(value))
        throw EConvertError(Quoted(text) + " is not a valid floating point value");
    return value;
}

double FixedStrToFloat(std::string_view text) {
    // The short reader goes first; only texts it declines, such as "5.", "+1", "1e3" or more than
    // 15 digits, go through the general reader with the fixed settings.
    if (const auto quick = ReadShortDecimal(text))
        return *quick;
    return StrToFloat(text, FixedFormatSettings());
}

std::optional<double> TryFixedStrToFloat(std::string_view text) {
    if (const auto quick = ReadShortDecimal(text))
        return quick;
    // Only conversion errors become nothing; any other exception propagates.
    try {
        return FixedStrToFloat(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

std::optional<int> TryStrToInt(std::string_view text) {
    // "+12" gives 12, and "+-1", "-" and "- 1" are rejected. Overflow makes from_chars fail, which
    // also gives nothing.
    std::string_view s = TrimSpaces(text);
    const bool plus = !s.empty() && s.front() == '+';
    if (plus)
        s.remove_prefix(1);
    // from_chars takes a minus of its own, so "+-1" would read as -1.
    if (s.empty() || (s[0] == '-' && (plus || s.size() == 1 || !IsDigit(s[1]))))
        return std::nullopt;
    int value = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

TDateTime FixedStrToDate(std::string_view text) {
    TDateTime dt;
    if (!ParseDatePart(TrimSpaces(text), dt))
        throw EConvertError(Quoted(text) + " is not a valid date");
    return dt;
}

TDateTime FixedStrToTime(std::string_view text) {
    TDateTime dt;
    // A time read alone carries the date 30/12/1899 in its date fields.
    dt.Year = 1899;
    dt.Month = 12;
    dt.Day = 30;
    if (!ParseTimePart(TrimSpaces(text), dt))
        throw EConvertError(Quoted(text) + " is not a valid time");
    return dt;
}

TDateTime FixedStrToDateTime(std::string_view text) {
    std::string_view s = TrimSpaces(text);
    const auto space = s.find(' ');
    TDateTime dt;
    // The date is required and the time, after the first space, is optional. Without a time, the
    // time fields keep the values TDateTime starts with.
    const bool ok = ParseDatePart(s.substr(0, space), dt) &&
                    (space == std::string_view::npos || ParseTimePart(TrimSpaces(s.substr(space)), dt));
    if (!ok)
        throw EConvertError(Quoted(text) + " is not a valid date and time");
    return dt;
}

std::string FixedDateTimeToStr(const TDateTime& dt) {
    // Writes, for example, "5/03/2024 14:05:09": the day is unpadded and the hours run to 24.
    return FormatDateTime("d/MM/yyyy H:mm:ss", dt, FixedFormatSettings());
}

std::string FormatDateTime(std::string_view pattern, const TDateTime& dt, const TFormatSettings& fs) {
    // Decided once for the whole pattern, so an AM/PM anywhere makes every 'h' 12-hour.
    const bool twelveHour = HasAmPm(pattern);
    const int hour12 = dt.Hour % 12 == 0 ? 12 : dt.Hour % 12;
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t n = 1;
        // n is the length of the run of the same letter; each case consumes its run.
        while (i + n < pattern.size() && pattern[i + n] == c)
            ++n;
        switch (c) {
        case '\'': {
            // Quoted text; two quotes stand for one.
            if (n >= 2) {
                out.append(n / 2, '\'');
                i += n / 2 * 2;
                break;
            }
            // An unterminated quote takes the rest of the pattern literally.
            const auto end = pattern.find('\'', i + 1);
            out.append(pattern.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
            i = end == std::string_view::npos ? pattern.size() : end + 1;
            break;
        }
        case 'd':
            if (n == 1)
                out += std::to_string(dt.Day);
            else if (n == 2)
                out += Pad(dt.Day, 2);
            else if (n == 3)
                out += fs.ShortDayNames[static_cast<std::size_t>(DayOfWeek(dt.Year, dt.Month, dt.Day))];
            else
                out += fs.LongDayNames[static_cast<std::size_t>(DayOfWeek(dt.Year, dt.Month, dt.Day))];
            i += n;
            break;
        case 'M':
            if (n == 1)
                out += std::to_string(dt.Month);
            else if (n == 2)
                out += Pad(dt.Month, 2);
            else if (n == 3)
                out += fs.ShortMonthNames[static_cast<std::size_t>(dt.Month - 1)];
            else
                out += fs.LongMonthNames[static_cast<std::size_t>(dt.Month - 1)];
            i += n;
            break;
        case 'y':
            // "yy" writes 24 for 2024, while "y" or "yyyy" writes the year padded to four digits.
            out += n == 2 || n == 3 ? Pad(dt.Year % 100, 2) : Pad(dt.Year, 4);
            i += n;
            break;
        case 'h':
            out += n >= 2 ? Pad(twelveHour ? hour12 : dt.Hour, 2) : std::to_string(twelveHour ? hour12 : dt.Hour);
            i += n;
            break;
        case 'H':
            out += n >= 2 ? Pad(dt.Hour, 2) : std::to_string(dt.Hour);
            i += n;
            break;
        case 'm':
            out += n >= 2 ? Pad(dt.Minute, 2) : std::to_string(dt.Minute);
            i += n;
            break;
        case 's':
            out += n >= 2 ? Pad(dt.Second, 2) : std::to_string(dt.Second);
            i += n;
            break;
        case 'z':
            // "z" writes unpadded milliseconds and "zzz" pads them to three digits.
            out += n >= 3 ? Pad(dt.Millisecond, 3) : std::to_string(dt.Millisecond);
            i += n;
            break;
        case 'A':
        case 'a': {
            // "AP" or "ap" is consumed as one token; any other A or a is consumed alone. For 'a',
            // ASCII capitals in the settings' text are lowered.
            const bool two = i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p');
            std::string text = dt.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
            if (c == 'a')
                for (auto& ch : text)
                    if (ch >= 'A' && ch <= 'Z')
                        ch = static_cast<char>(ch + 32);
            out += text;
            i += two ? 2 : 1;
            break;
        }
        case 't':
            // Time zone: the program shows local times without one.
            i += n;
            break;
        default:
            // Every other character is copied literally, one at a time.
            out += c;
            ++i;
        }
    }
    return out;
}

std::string DateToStr(const TDateTime& dt, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, dt, fs);
}

std::string TimeToStr(const TDateTime& dt, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, dt, fs);
}

std::string DateTimeToStr(const TDateTime& dt, const TFormatSettings& fs) {
    return DateToStr(dt, fs) + " " + TimeToStr(dt, fs);
}

std::string DateText(std::string_view fixedDate, const TFormatSettings& fs) {
    return TextOrUnknown([&] { return DateToStr(FixedStrToDate(fixedDate), fs); });
}

std::string TimeText(std::string_view fixedTime, const TFormatSettings& fs) {
    return TextOrUnknown([&] { return TimeToStr(FixedStrToTime(fixedTime), fs); });
}

std::string DateTimeText(std::string_view fixedDateTime, const TFormatSettings& fs) {
    return TextOrUnknown([&] { return DateTimeToStr(FixedStrToDateTime(fixedDateTime), fs); });
}

std::string TwoDecimalsText(std::string_view fixedValue, const TFormatSettings& fs) {
    return TextOrUnknown([&] { return FloatToStrF(FixedStrToFloat(fixedValue), TFloatFormat::ffFixed, 10, 2, fs); });
}

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs) {
    // Seconds from sample index and rate, grouped with two decimals: j = 250 at rate 100 gives
    // "2.50".
    return FloatToStrF(static_cast<double>(j) / sampleRate, TFloatFormat::ffNumber, 15, 2, fs);
}

void AppendSampleTimeText(std::string& out, int j, double sampleRate, const TFormatSettings& fs) {
    AppendFloatToStrF(out, static_cast<double>(j) / sampleRate, TFloatFormat::ffNumber, 15, 2, fs);
}

std::string FixedSampleTimeText(int j, double sampleRate) {
    return SampleTimeText(j, sampleRate, FixedFormatSettings());
}

namespace {

// ConvertValue of a value already read as a number.
std::string ConvertNumber(double number, std::string_view fromUnit, std::string_view toUnit, bool appendUnit,
                          const TFormatSettings& fs) {
    std::string text;
    if (fromUnit == toUnit) {
        text = FloatToStrF(number, TFloatFormat::ffFixed, 10, 2, fs);
    } else {
        const TConversion* found = FindConversion(fromUnit, toUnit);
        if (!found)
            return "Unknown units";
        // A number near the largest double overflows when converted: there
        // is no value to show then.
        const double converted = number * found->Factor;
        // A number near the largest double becomes infinite when multiplied, and that gives the
        // unknown-value text.
        if (!std::isfinite(converted))
            return std::string(kUnknownValue);
        text = FloatToStrF(converted, TFloatFormat::ffFixed, 10, found->Decimals, fs);
    }
    if (appendUnit) {
        text += ' ';
        text += toUnit;
    }
    return text;
}

} // namespace

std::string ConvertValue(std::string_view value, std::string_view fromUnit, std::string_view toUnit, bool appendUnit,
                         const TFormatSettings& fs) {
    const auto number = TryFixedStrToFloat(value);
    if (!number)
        return std::string(kUnknownValue);
    return ConvertNumber(*number, fromUnit, toUnit, appendUnit, fs);
}

std::string SampleValueText(double sample, std::string_view accelUnit, const TFormatSettings& fs) {
    // Rounded to two decimals in g first, so every view of a sample agrees
    // with the data file. Without thousands separators: the rounded text is
    // read back as a number.
    if (const auto inG = SampleInG(sample))
        return ConvertNumber(*inG, kUnitG, accelUnit, false, fs);
    // Reached only when SampleInG gives nothing (1e9 or more, or non-finite): the value is written
    // in the fixed format and read back.
    return ConvertValue(FixedFloatToStrF(sample, TFloatFormat::ffFixed, 15, 2), kUnitG, accelUnit, false, fs);
}

void AppendSampleValueText(std::string& out, double sample, std::string_view accelUnit, const TFormatSettings& fs) {
    // Mirrors ConvertNumber without building temporary strings: 0.517 in g writes "0.52", and
    // converted to % (factor 100, 0 decimals) writes "52". An unknown unit or an overflow takes
    // the string path.
    if (const auto inG = SampleInG(sample)) {
        if (accelUnit == kUnitG) {
            AppendFloatToStrF(out, *inG, TFloatFormat::ffFixed, 10, 2, fs);
            return;
        }
        if (const TConversion* found = FindConversion(kUnitG, accelUnit)) {
            const double converted = *inG * found->Factor;
            if (std::isfinite(converted)) {
                AppendFloatToStrF(out, converted, TFloatFormat::ffFixed, 10, found->Decimals, fs);
                return;
            }
        }
    }
    out += SampleValueText(sample, accelUnit, fs);
}

std::optional<TRoundedNumber> SampleTimeNumber(int j, double sampleRate) {
    // Gives the number the time text shows and its decimals: j = 1 at rate 3 gives 0.333..., then
    // 33, then 0.33 with 2 decimals.
    const double seconds = static_cast<double>(j) / sampleRate;
    const auto rounded = RoundedMagnitude(seconds, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    return TRoundedNumber{seconds < 0 && *rounded != 0 ? -magnitude : magnitude, 2};
}

std::optional<TRoundedNumber> SampleValueNumber(double sample, std::string_view accelUnit) {
    const auto inG = SampleInG(sample);
    if (!inG)
        return std::nullopt;
    double number = *inG;
    int decimals = 2;
    if (accelUnit != kUnitG) {
        const TConversion* found = FindConversion(kUnitG, accelUnit);
        if (!found)
            return std::nullopt;
        number *= found->Factor;
        decimals = found->Decimals;
    }
    // A second rounding at precision 10, as the fixed-format text of the converted value does:
    // 0.52 g in m/s² is 5.099458, which becomes 510, that is 5.10 with 2 decimals.
    const auto rounded = RoundedMagnitude(number, 10, decimals);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / kPowersOf10[decimals];
    return TRoundedNumber{number < 0 && *rounded != 0 ? -magnitude : magnitude, decimals};
}

std::string SpeedUnitFor(std::string_view measureSystem) {
    // Any text but the imperial one, empty included, gives metric units.
    return measureSystem == kSystemImperial ? "mph" : "km/h";
}

std::string DistanceUnitFor(std::string_view measureSystem) {
    return measureSystem == kSystemImperial ? "ft" : "m";
}

TDisplayUnits SelectDisplayUnits(const TTestData& data, const TUnitSettings& settings) {
    // The override takes both units from the settings; otherwise both come from the device header.
    if (settings.OverrideUnits)
        return {settings.AccelUnit, settings.ImperialMetric};
    return {data.Device.AccelUnitSetting, data.Device.MeasureSystemSetting};
}
