// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// FloatToStrF's rounding without building digit strings, for the values the
// program writes by the million (sample times and values).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "Formatsettings.h"
#include "Numberformat.h"

inline constexpr double kPowersOf10[] = {1,   10,  100,  1000, 1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value rounded half away from zero to digits decimals, as a magnitude in
// units of 10^-digits; nothing where FloatToStrF's general path must decide
// (large values, many decimals, scientific notation, values not finite).
std::optional<std::uint64_t> RoundedMagnitudeExact(double value, int precision, int digits);

// RoundedMagnitudeExact, with a shortcut inline for the values the program
// writes by the million: the shortest decimal lies within half a unit in the
// last place of the value (below 1e-9 here), and a * 10^digits + 0.5 is
// computed within 2e-7 of its exact value. Unless that lands within 1e-6 of
// a whole number, where a tie may be decided either way, its whole part is
// the shortest decimal rounded half away from zero.
// The result goes to rounded rather than into an optional: the writers'
// loops then keep it in a register.
inline bool RoundedMagnitude(double value, int precision, int digits, std::uint64_t& rounded)
{
    const double a = std::fabs(value);
    if (digits >= 0 && digits <= 2 && precision - digits - 1 >= 7 && a < 1e7) {
        const double shifted = a * kPowersOf10[digits] + 0.5;
        // Positive and below 2^63: the conversion is floor, without a call.
        const auto whole = static_cast<std::uint64_t>(shifted);
        const double fraction = shifted - static_cast<double>(whole);
        if (fraction > 1e-6 && fraction < 1 - 1e-6) {
            rounded = whole;
            return true;
        }
    }
    const auto exact = RoundedMagnitudeExact(value, precision, digits);
    rounded = exact.value_or(0);
    return exact.has_value();
}

inline std::optional<std::uint64_t> RoundedMagnitude(double value, int precision, int digits)
{
    std::uint64_t rounded = 0;
    if (!RoundedMagnitude(value, precision, digits, rounded))
        return std::nullopt;
    return rounded;
}

// Separators short enough for WriteRounded's buffer (any a locale has).
bool FitsFormatBuffer(const TFormatSettings& fs);

// Writes a rounded magnitude (in units of 10^-digits) as FloatToStrF does.
// The buffer takes a sign, 10 digits, 3 separators of 4 bytes, one of 8 and 4 decimals.
inline constexpr std::size_t kRoundedBuffer = 96;
std::size_t WriteRounded(char* buf, std::uint64_t rounded, bool negative, TFloatFormat format, int digits,
                         const TFormatSettings& fs);

// WriteRounded for the values written by the million: below a thousand (so
// without thousands separators), at most two decimals and a one-byte decimal
// separator. Returns the end of the text. Inline: the divisions by constants
// then stay cheap.
inline char* WriteSmallRounded(char* o, std::uint64_t rounded, bool negative, int digits, char point)
{
    // The decimal pairs "00" to "99", so that two digits take one division.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    if (negative && rounded != 0)
        *o++ = '-';
    const auto r = static_cast<unsigned>(rounded);
    const unsigned whole = digits == 2 ? r / 100 : digits == 1 ? r / 10 : r;
    if (whole >= 100) {
        *o++ = static_cast<char>('0' + whole / 100);
        std::memcpy(o, kPairs + whole % 100 * 2, 2);
        o += 2;
    } else if (whole >= 10) {
        std::memcpy(o, kPairs + whole * 2, 2);
        o += 2;
    } else {
        *o++ = static_cast<char>('0' + whole);
    }
    if (digits > 0) {
        *o++ = point;
        if (digits == 2) {
            std::memcpy(o, kPairs + (r - whole * 100) * 2, 2);
            o += 2;
        } else {
            *o++ = static_cast<char>('0' + (r - whole * 10));
        }
    }
    return o;
}

// n / 10^decimals, rounded once as reading the text is. Hundredths below
// 40.96 (a device's samples in g) come from a table of those quotients: a
// division takes longer than all the rest of reading a sample line.
inline double ShortDecimalMagnitude(std::uint64_t n, std::ptrdiff_t decimals)
{
    static constexpr auto kHundredths = [] {
        std::array<double, 4096> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<double>(i) / 100;
        return t;
    }();
    if (decimals == 2 && n < kHundredths.size())
        return kHundredths[n];
    return static_cast<double>(n) / kPowersOf10[decimals];
}

// ReadShortDecimal's number read where it lies, for the readers that take
// lines in place: the byte after it, or null where the bytes at p do not
// begin with such a number. Reads at most 34 bytes from p (a sign, 16
// digits, a point, 16 digits and the byte after them).
inline const char* ScanShortDecimal(const char* p, double& value)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool negative = *p == '-';
    const char* q = p + (negative ? 1 : 0);
    const char* const first = q;
    std::uint64_t n = 0;
    for (; digit(*q) && q - first < 16; ++q)
        n = n * 10 + static_cast<std::uint64_t>(*q - '0');
    const std::ptrdiff_t whole = q - first;
    std::ptrdiff_t decimals = 0;
    if (*q == '.') {
        const char* const f = ++q;
        for (; digit(*q) && q - f < 16; ++q)
            n = n * 10 + static_cast<std::uint64_t>(*q - '0');
        decimals = q - f;
        if (decimals == 0)
            return nullptr;
    }
    if (whole == 0 || whole + decimals > 15)
        return nullptr;
    const double magnitude = ShortDecimalMagnitude(n, decimals);
    value = negative ? -magnitude : magnitude;
    return q;
}

// "[-]digits[.digits]" of at most 15 digits, as nearly every value of a
// file is: the integer of its digits and the power of ten are both held
// exactly, so their quotient is rounded once, as reading the text is. False
// for any other text. Inline: the readers call it a million times.
inline bool ReadShortDecimal(std::string_view s, double& value)
{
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
                return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            decimals += point ? 1 : 0;
            digitBeforePoint = digitBeforePoint || !point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // "5." and ".5" are left to the general reader.
    if (!digitBeforePoint || (point && decimals == 0))
        return false;
    const double magnitude = ShortDecimalMagnitude(n, decimals);
    value = negative ? -magnitude : magnitude;
    return true;
}
