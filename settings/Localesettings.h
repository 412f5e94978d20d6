#pragma once

#include <QLocale>

#include "Units.h"

// The user's regional settings as the data layer takes them.
TFormatSettings FormatSettingsFromLocale(const QLocale& locale);
// Those of the desktop's locale.
TFormatSettings UserFormatSettings();
