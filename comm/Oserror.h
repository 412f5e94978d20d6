// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <system_error>

// A failing system call of the communication layer. what() names the object
// that failed (a device path, an operation) followed by the system's own
// text for the error code.
class EOSError : public std::system_error {
public:
    EOSError(int errorCode, const std::string& context) : std::system_error(errorCode, std::generic_category(), context)
    {}
    int ErrorCode() const { return code().value(); }
};

// Raises EOSError for the calling thread's errno.
[[noreturn]] void RaiseLastOSError(const std::string& context);
