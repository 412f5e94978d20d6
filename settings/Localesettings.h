// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>

#include "Units.h"

// The user's regional settings as the data layer's format-settings value.
TFormatSettings FormatSettingsFromLocale(const QLocale& locale);
// FormatSettingsFromLocale(QLocale::system()).
TFormatSettings UserFormatSettings();

// A Qt date/time pattern without its time-zone fields ("t") and what only
// framed them: the blanks, a comma before them, brackets around them.
QString WithoutTimeZone(const QString& pattern);

// A Qt date pattern whose year has four digits: Qt's short formats often have
// two ("d/M/yy"), which makes a due date of 2031 read as 1931 and the clock
// failure date of 1900 as 2000; the desktops the data files come from show four.
QString WithFourDigitYear(const QString& pattern);
