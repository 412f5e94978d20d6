// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fstream>
#include <string>

// A figure of this process from /proc/self/status, in kB ("VmRSS:", the
// resident size; "VmHWM:", its peak); -1 when missing.
inline long StatusKb(const char* key, const char* file = "/proc/self/status")
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}
