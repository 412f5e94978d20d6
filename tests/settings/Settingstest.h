// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The settings file of the store under the temporary config folder that main() set up.
QString SettingsFilePath();
// Replaces the settings file with the given INI text (or removes it when null).
void WriteSettingsFile(const char* text);
QString ReadSettingsFile();
// Runs this test program again as a new process that prints what it reads.
QString RunChild(const QString& what, const QString& lang = QString());
