// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <charconv>
#include <cmath>
#include <string>

// How the program shows a number with a given count of decimals, worked out
// on decimal digit strings, independently of the code under test: the
// shortest decimal that reads back as the value, rounded half away from zero
// by its next digit; a minus only on a non-zero result; the integer digits in
// groups of three when a thousands separator is given. For values whose
// integer part fits the precision (no scientific notation).
inline std::string ReferenceDecimal(double value, int decimals, const std::string& decimalSeparator,
                                    const std::string& thousandSeparator)
{
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    const std::string shortest(buf, res.ptr);
    const auto point = shortest.find('.');
    std::string digits = shortest.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : shortest.substr(point + 1);
    fraction.resize(std::max<std::size_t>(fraction.size(), static_cast<std::size_t>(decimals) + 1), '0');
    const bool up = fraction[static_cast<std::size_t>(decimals)] >= '5';
    digits = "0" + digits + fraction.substr(0, static_cast<std::size_t>(decimals));
    if (up) {
        std::size_t i = digits.size();
        while (digits[--i] == '9')
            digits[i] = '0';
        ++digits[i];
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    const std::string frac = digits.substr(whole.size());
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += thousandSeparator;
        grouped += whole[i];
    }
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    return (value < 0 && !zero ? "-" : "") + grouped + (decimals > 0 ? decimalSeparator + frac : "");
}
