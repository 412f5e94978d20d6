// SPDX-License-Identifier: GPL-3.0-or-later
#include "Roundednumber.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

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
std::optional<std::uint64_t> RoundedMagnitudeExact(double value, int precision, int digits)
{
    if (digits < 0 || digits > 4 || precision - digits - 1 < 1)
        return std::nullopt;
    const double a = std::fabs(value);
    // Rounding may add an integer digit; one to spare keeps the result
    // within precision, where the general path writes no exponent.
    if (!(a < kPowersOf10[std::min(precision - digits - 1, 9)]))
        return std::nullopt;
    if (a == 0)
        return 0;
    const int m = digits + 1;
    const double scale = kPowersOf10[m];
    // a = significand * 2^-shift, read from its bits (a is positive and
    // below 2^30, so the shift is at least 22).
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const auto biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int shift = 1075 - (biased == 0 ? 1 : biased);
    std::uint64_t floorScaled = 0;
    if (shift < 100) {
        // a * 10^m exactly: 53 bits times at most 10^5 fit in 128 bits.
        __extension__ using TWide = unsigned __int128;
        floorScaled =
            static_cast<std::uint64_t>((static_cast<TWide>(significand) * static_cast<std::uint64_t>(scale)) >> shift);
    }
    std::uint64_t digitsOfShortest = floorScaled;
    // Division of two exactly held integers rounds as reading the decimal does.
    if (static_cast<double>(floorScaled) / scale != a && static_cast<double>(floorScaled + 1) / scale == a)
        digitsOfShortest = floorScaled + 1;
    return digitsOfShortest / 10 + (digitsOfShortest % 10 >= 5 ? 1 : 0);
}

// Separators short enough for WriteRounded's buffer (any a locale has).
bool FitsFormatBuffer(const TFormatSettings& fs)
{
    return fs.ThousandSeparator.size() <= 4 && fs.DecimalSeparator.size() <= 8;
}

std::size_t WriteRounded(char* buf, std::uint64_t rounded, bool negative, TFloatFormat format, int digits,
                         const TFormatSettings& fs)
{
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
    if (negative && rounded != 0)
        *o++ = '-';
    for (std::size_t i = 0; i < intCount; ++i) {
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
        for (int i = digits - 1; i >= 0; --i) {
            o[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        o += digits;
    }
    return static_cast<std::size_t>(o - buf);
}
