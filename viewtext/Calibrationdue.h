// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a download or a test came after the device's calibration due date.
// A test made with an out-of-calibration device may not count, so the main
// window, the printed report and zudtool mark such a data set and such tests.
// The dates are read as the view reads them and compared by calendar day: on
// the due date itself the device is still in calibration. A date that does
// not read (either the due date or the other) marks nothing.

#include <optional>
#include <string>

#include "Datetimeformat.h"
#include "Zud.h"

// Orders two dates by their day alone, the time of day left out: negative,
// zero or positive as a lies before, on or after b's day.
int CompareDays(const TDateTime& a, const TDateTime& b);

// The header's calibration due date, when it reads.
std::optional<TDateTime> CalibrationDue(const TDeviceInfo& device);

// The download date (a date and time, also with a 12-hour time) after the due date.
bool DownloadOverdue(const TDeviceInfo& device);
// The test's date after the due date.
bool TestOverdue(const TDeviceInfo& device, const TTestRecord& record);

// "Calibration overdue since " and the due date in the user's short date
// format; empty when the due date does not read.
std::string OverdueSinceText(const TDeviceInfo& device, const TFormatSettings& fs);
