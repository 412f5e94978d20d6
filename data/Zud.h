// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data set with its files, exports and messages, for callers that use
// several of them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Filemessages.h"
#include "Safefile.h"
#include "Testdata.h"
#include "Units.h"
#include "Zudfile.h"
