// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Gives the application DejaVu Sans (from fonts-dejavu-core, which
// scripts/setup.sh installs) at Qt's default size, so that windows measure
// their texts alike on every machine instead of in whatever font the machine
// resolves "Sans Serif" to. Call it right after the application object exists.
void UseTestFonts();
