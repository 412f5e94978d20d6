// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// FloatToStrF's rounding without building digit strings, for the values the
// program writes by the million (sample times and values).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Formatsettings.h"
#include "Numberformat.h"

inline constexpr double kPowersOf10[] = {1,   10,   100,  1000, 1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value rounded half away from zero to digits decimals, as a magnitude in
// units of 10^-digits; nothing where FloatToStrF's general path must decide
// (large values, many decimals, scientific notation, values not finite).
std::optional<std::uint64_t> RoundedMagnitude(double value, int precision, int digits);

// Separators short enough for WriteRounded's buffer (any a locale has).
bool FitsFormatBuffer(const TFormatSettings& fs);

// Writes a rounded magnitude (in units of 10^-digits) as FloatToStrF does.
// The buffer takes a sign, 10 digits, 3 separators of 4 bytes, one of 8 and 4 decimals.
inline constexpr std::size_t kRoundedBuffer = 96;
std::size_t WriteRounded(char* buf, std::uint64_t rounded, bool negative, TFloatFormat format, int digits,
                         const TFormatSettings& fs);

// "[-]digits[.digits]" of at most 15 digits read exactly; nothing for any
// other text.
std::optional<double> ReadShortDecimal(std::string_view s);
