// SPDX-License-Identifier: GPL-3.0-or-later
#include "Comport.h"

#include <cerrno>
#include <system_error>

std::string ComPortName(unsigned comNo)
{
    return "COM" + std::to_string(comNo);
}

std::string ResolveComPort(unsigned comNo, const TPortOverride& override)
{
    // An override may give a path even for port 0. Only an empty answer falls through to the
    // default table.
    if (override) {
        std::string path = override(comNo);
        if (!path.empty())
            return path;
    }
    if (comNo == 0)
        return {};
    // For example, COM3 is /dev/ttyUSB2, COM6 is /dev/ttyACM1 and COM9 is /dev/ttyS0.
    if (comNo <= 4)
        return "/dev/ttyUSB" + std::to_string(comNo - 1);
    if (comNo <= 8)
        return "/dev/ttyACM" + std::to_string(comNo - 5);
    return "/dev/ttyS" + std::to_string(comNo - 9);
}

bool IsPermissionDenied(const std::exception& e)
{
    const auto* sys = dynamic_cast<const std::system_error*>(&e);
    // Only a std::system_error in the generic category can match. Any other exception, or another
    // category, gives false.
    if (!sys || sys->code().category() != std::generic_category())
        return false;
    return sys->code().value() == EACCES || sys->code().value() == EPERM;
}
