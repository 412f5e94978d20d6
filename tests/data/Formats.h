// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Units.h"

// A user on a decimal-comma desktop (German style).
inline TFormatSettings DecimalCommaSettings()
{
    TFormatSettings fs;
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.LongTimeFormat = "HH:mm:ss";
    return fs;
}

// A user with US formats: month first, 12-hour clock.
inline TFormatSettings UsSettings()
{
    TFormatSettings fs;
    fs.ShortDateFormat = "M/d/yy";
    fs.LongTimeFormat = "h:mm:ss AP";
    return fs;
}
