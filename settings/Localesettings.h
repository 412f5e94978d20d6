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
