// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "Units.h"

// The per-user settings store: the three unit settings and the serial port
// last used for a download. Every failure to read leaves the default, every
// failure to write is skipped; nothing is reported.
namespace Registrysettings {

inline constexpr const char* kOrganisation = "Vovovara";
inline constexpr const char* kApplication = "Zerozavu Zuraz+ Zerariraru";

} // namespace Registrysettings

// The stored SerialPort, or 0 when there is none or it is not an integer.
int ReadSerialPort();
void WriteSerialPort(int index);

// Reads AccelUnit, ImperialMetric and OverrideUnits in that order until the
// first value that cannot be read; empty texts then become "g" and "Metric".
TUnitSettings LoadUnitSettings();
// Writes the three values in the same order; the store is created if missing.
void StoreUnitSettings(const TUnitSettings& settings);

// The device path the user set for port COM<portNo> (group "Ports", key
// "COM<n>"), or an empty text when there is none.
std::string ReadPortPathOverride(int portNo);
// Sets the device path of port COM<portNo>; an empty path removes the
// setting, so that the port opens its default device again.
void WritePortPathOverride(int portNo, const std::string& path);

// The folder in which the user last opened or saved a data file (group
// "Folders", key "DataFiles"), or an empty text when there is none.
std::string ReadDataFolder();
void WriteDataFolder(const std::string& folder);
