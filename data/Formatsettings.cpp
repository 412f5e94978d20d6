// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formatsettings.h"

const TFormatSettings& FixedFormatSettings()
{
    // Built once from the member defaults; each call returns this object.
    static const TFormatSettings fixed{};
    return fixed;
}
