// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

// The relative luminance of a colour as the accessibility guidelines define
// it: 0 for black up to 1 for white.
double RelativeLuminance(const QColor& c);
// The contrast ratio of two colours as those guidelines measure it: 1 for
// equal colours up to 21 for black on white. Text reads at 4.5 and more.
double ContrastRatio(const QColor& a, const QColor& b);
