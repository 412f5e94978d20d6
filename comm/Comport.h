// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <functional>
#include <string>

// A per-user choice of device for a port number: the path, or an empty text
// when the user has set none. The settings module supplies one that reads the
// group "Ports", key "COM<n>".
using TPortOverride = std::function<std::string(unsigned comNo)>;

// The device path that port number comNo (COMn) opens: the override when it
// gives one, otherwise the default table, which puts the adapters people
// plug in first so that COM1 reaches the first USB serial adapter:
//
//   COM1  .. COM4   /dev/ttyUSB0 .. /dev/ttyUSB3   (USB serial converters)
//   COM5  .. COM8   /dev/ttyACM0 .. /dev/ttyACM3   (USB modem-class devices)
//   COM9  .. COM20  /dev/ttyS0   .. /dev/ttyS11    (built-in serial ports)
//
// Numbers above 20 continue the last row (COM21 is /dev/ttyS12). Port 0 has
// no device: the result is empty.
std::string ResolveComPort(unsigned comNo, const TPortOverride& override = nullptr);

// The download wizard lists COM1 ... COM20.
inline constexpr int kComPortCount = 20;

// "COM" followed by the number, as the user sees it.
std::string ComPortName(unsigned comNo);

// Added to the message when a port cannot be opened for want of permission.
inline constexpr const char* kPortPermissionHint =
    "Your user may not use serial ports: ask for it to be added to the group that owns them (\"dialout\" on "
    "Debian), then log in again.";

// True for the system's "Permission denied" and "Operation not permitted".
bool IsPermissionDenied(const std::exception& e);
