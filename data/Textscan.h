// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small text helpers of the number and date readers.

#include <string>
#include <string_view>

inline bool IsSpace(char c)
{
    return c == ' ';
}

inline std::string_view TrimSpaces(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap for
// "'" + std::string(...), which inserts in front of the moved string.
inline std::string Quoted(std::string_view text)
{
    std::string s(1, '\'');
    s.append(text);
    s += '\'';
    return s;
}
