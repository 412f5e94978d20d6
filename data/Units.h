// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Number formats, date and time formats and unit conversion, for callers
// that use several of them.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Datetimeformat.h"
#include "Formatsettings.h"
#include "Numberformat.h"
#include "Sampletext.h"
#include "Unitconversion.h"
