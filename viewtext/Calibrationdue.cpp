// SPDX-License-Identifier: GPL-3.0-or-later
#include "Calibrationdue.h"

#include <tuple>

namespace {

// Turns a conversion failure into no value, so a date that does not read marks nothing instead of
// throwing.
template <class Read>
std::optional<TDateTime> ReadOrNone(Read read)
{
    try {
        return read();
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

bool AfterDue(const TDeviceInfo& device, const std::optional<TDateTime>& when)
{
    const std::optional<TDateTime> due = CalibrationDue(device);
    // False when either date is missing. Equal days compare as 0, so the due day itself is not
    // overdue.
    return due && when && CompareDays(*when, *due) > 0;
}

} // namespace

int CompareDays(const TDateTime& a, const TDateTime& b)
{
    // The tuples compare year, then month, then day. Months 3 and 4 of the same year give −1
    // whatever the times are.
    const auto day = [](const TDateTime& d) { return std::tie(d.Year, d.Month, d.Day); };
    return day(a) < day(b) ? -1 : day(b) < day(a) ? 1 : 0;
}

std::optional<TDateTime> CalibrationDue(const TDeviceInfo& device)
{
    return ReadOrNone([&] { return FixedStrToDate(device.CalibrationDueDate); });
}

bool DownloadOverdue(const TDeviceInfo& device)
{
    // The download is read as a date and time, but only its day is compared.
    return AfterDue(device, ReadOrNone([&] { return FixedStrToDateTime(device.DownloadDateTime); }));
}

bool TestOverdue(const TDeviceInfo& device, const TTestRecord& record)
{
    return AfterDue(device, ReadOrNone([&] { return FixedStrToDate(record.TestDate); }));
}

std::string OverdueSinceText(const TDeviceInfo& device, const TFormatSettings& fs)
{
    const std::optional<TDateTime> due = CalibrationDue(device);
    // The text depends only on the due date reading. Whether anything is overdue is left to the
    // caller.
    return due ? "Calibration overdue since " + DateToStr(*due, fs) : std::string();
}
