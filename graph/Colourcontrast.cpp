// SPDX-License-Identifier: GPL-3.0-or-later
#include "Colourcontrast.h"

#include <algorithm>
#include <cmath>

double RelativeLuminance(const QColor& c)
{
    // Each channel is taken back from its gamma encoding to linear light before weighting; 0.5
    // becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The lighter luminance always goes on top, so argument order does not matter; the 0.05 keeps
    // black's ratio finite.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
