// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "Zud.h"

void SetConfigHome(const QString& path);
// The settings file under the temporary config folder set up by main().
QString SettingsFilePath();
void WriteSettingsFile(const char* text);
QString ReadSettingsFile();
QString ExamplePath(const char* name);

// A data set of one test with the given samples (in g) at 100 samples per second.
TTestData SmallDataSet(const std::vector<double>& samples, const char* accel = "g", const char* system = "Metric");
