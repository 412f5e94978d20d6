// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Reads the named fixture in binary from the ZUD_FIXTURES folder. A file that does not open gives
// an empty string.
inline std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(ZUD_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
