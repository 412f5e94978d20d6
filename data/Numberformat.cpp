// SPDX-License-Identifier: GPL-3.0-or-later
#include "Numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "Roundednumber.h"
#include "Textscan.h"

namespace {

// A finite, non-zero magnitude as its shortest round-trip decimal digits:
// value = 0.D1D2D3... x 10^exponent.
struct TDecimal {
    // Digits carries no point and no sign, and keeps at least one digit; for example 1234.5 is
    // held as "12345" with Exponent 4.
    std::string Digits;
    int Exponent = 0;
};

// to_chars in scientific form without a precision gives the shortest text that reads back as the
// same double, such as "1.2345e+03". The point is dropped and the exponent raised by one, because
// the scientific form is d.ddd and TDecimal's is 0.dddd.
TDecimal ShortestDigits(double magnitude)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = s.find('e');
    TDecimal d;
    for (char c : s.substr(0, e))
        if (c != '.')
            d.Digits += c;
    int exp10 = 0;
    // from_chars takes no leading '+', so it is skipped; a minus is left for from_chars to read.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    d.Exponent = exp10 + 1;
    while (d.Digits.size() > 1 && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

// Keeps the first n significant digits, rounding half away from zero (the
// digits are of the magnitude). n may be 0 or negative.
void RoundDigits(TDecimal& d, int n)
{
    // A negative n means the magnitude lies below half of the last kept place, so it rounds to
    // zero: 0.0004 with two decimals gives Exponent -3 and n = -1.
    if (n < 0) {
        d.Digits.clear();
        return;
    }
    if (static_cast<std::size_t>(n) >= d.Digits.size())
        return;
    // Only the first dropped digit decides, since Digits already holds the shortest decimal. With
    // n = 0 a leading '5' or more still rounds up: 0.006 to two decimals becomes "1" with Exponent
    // -1, that is 0.01.
    const bool up = d.Digits[static_cast<std::size_t>(n)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(n));
    if (!up)
        return;
    // The carry turns trailing nines to zeros. When every kept digit was a nine, a leading '1' is
    // added and the exponent rises: 0.999 kept to 2 digits becomes "100" with Exponent 1, that is
    // 1.00.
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

std::string GroupThousands(const std::string& intPart, const std::string& separator)
{
    if (separator.empty() || intPart.size() <= 3)
        return intPart;
    std::string out;
    // The first group takes the leftover one or two digits, or three when the count divides by
    // three: "1234567" gives "1", then ",234,567".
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
std::string ScientificText(double value, int precision, const TFormatSettings& fs)
{
    TDecimal d = ShortestDigits(std::fabs(value));
    TDecimal rounded = d;
    RoundDigits(rounded, precision);
    // Rounding up next to the largest double would give a text that no longer
    // reads back as a number; cut instead.
    if (rounded.Exponent > 309 || (rounded.Exponent == 309 && rounded.Digits > "17976931348623157")) {
        rounded = d;
        rounded.Digits.resize(std::min<std::size_t>(d.Digits.size(), static_cast<std::size_t>(precision)));
    }
    while (rounded.Digits.size() > 1 && rounded.Digits.back() == '0')
        rounded.Digits.pop_back();
    std::string out = value < 0 ? "-" : "";
    out += rounded.Digits[0];
    if (rounded.Digits.size() > 1) {
        out += fs.DecimalSeparator;
        out.append(rounded.Digits, 1);
    }
    out += 'E';
    out += std::to_string(rounded.Exponent - 1);
    return out;
}

} // namespace

// Separators that fit the buffer take the integer path of RoundedMagnitude and WriteRounded. Any
// value that path declines is formatted here from its shortest decimal digits.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    if (FitsFormatBuffer(fs))
        if (const auto rounded = RoundedMagnitude(value, precision, digits)) {
            char buf[kRoundedBuffer];
            return std::string(buf, WriteRounded(buf, *rounded, value < 0, format, digits, fs));
        }
    TDecimal d;
    // Zero keeps empty Digits with Exponent 0, which writes "0" and then zeros for any decimals.
    if (value != 0)
        d = ShortestDigits(std::fabs(value));
    // The integer part is checked against precision before rounding and again after, because
    // rounding can add a digit. For example, 999.96 with precision 3 rounds to "1000" with
    // Exponent 4 and is written as "1E3".
    if (value != 0 && d.Exponent > precision)
        return ScientificText(value, precision, fs);
    // n keeps no more than precision significant digits and no more than digits decimals. For
    // example, 3.14159 with precision 15 and two decimals gives n = 3, so the text is "3.14".
    RoundDigits(d, std::min(precision, d.Exponent + digits));
    if (d.Exponent > precision)
        return ScientificText(value, precision, fs);
    // Places past the kept digits, or before the first one, read as '0'. For 0.05 (Digits "5",
    // Exponent -1) the decimals read as '0' and then '5'.
    const auto digitAt = [&](int i) -> char {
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
    // Empty Digits also counts as zero. A negative value that rounds to zero, such as -0.001 with
    // two decimals, is written "0.00" without a minus.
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
                       const TFormatSettings& fs)
{
    const int p = std::clamp(precision, 1, 18), d = std::clamp(digits, 0, 18);
    std::uint64_t rounded = 0;
    // The fast path gets the clamped values, while FloatToStrF gets the raw ones and clamps them
    // itself. Values that are not finite always go to FloatToStrF for "NAN" or "INF".
    if (FitsFormatBuffer(fs) && std::isfinite(value) && RoundedMagnitude(value, p, d, rounded)) {
        char buf[kRoundedBuffer];
        out.append(buf, WriteRounded(buf, rounded, value < 0, format, d, fs));
        return;
    }
    out += FloatToStrF(value, format, precision, digits, fs);
}

std::string FixedFloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FixedFormatSettings());
}

// The text is rebuilt as a sign, digits, '.', digits and 'e' with an exponent, since from_chars
// reads only that form. A leading '+' is dropped, and both "5." and ".5" are accepted.
double StrToFloat(std::string_view text, const TFormatSettings& fs)
{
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
    // An empty separator is never taken as a point.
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

double FixedStrToFloat(std::string_view text)
{
    // Short plain decimals are read by the integer path; anything else goes to the general reader
    // in the fixed settings.
    if (double quick = 0; ReadShortDecimal(text, quick))
        return quick;
    return StrToFloat(text, FixedFormatSettings());
}

std::optional<double> TryFixedStrToFloat(std::string_view text)
{
    if (double quick = 0; ReadShortDecimal(text, quick))
        return quick;
    try {
        return FixedStrToFloat(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// One '+' is removed first. A minus that is not directly followed by a digit is refused, and so is
// any minus after a '+'. Values outside int fail in from_chars and give nullopt.
std::optional<int> TryStrToInt(std::string_view text)
{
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

std::string TwoDecimalsText(std::string_view fixedValue, const TFormatSettings& fs)
{
    // With precision 10, a stored value whose integer part has more than ten digits is written in
    // scientific notation.
    return TextOrUnknown([&] { return FloatToStrF(FixedStrToFloat(fixedValue), TFloatFormat::ffFixed, 10, 2, fs); });
}
