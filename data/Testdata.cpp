// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"

#include <cmath>
#include <ctime>

#include "Numberformat.h"

std::optional<double> ComputeSampleRate(int sampleCount, std::string_view duration)
{
    // A duration that does not parse as a fixed-format number yields no value.
    const auto seconds = TryFixedStrToFloat(duration);
    // A negative duration would put the samples at negative times, and one
    // too small for a normal double gives an infinite rate.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    // A record without samples gets rate 0 for a zero or positive duration. A negative one was
    // already refused above.
    if (sampleCount == 0)
        return 0.0;
    // With samples, a zero or subnormal duration would give an infinite or huge rate. For example,
    // 100 samples over "2" is 50.
    if (!std::isnormal(*seconds))
        return std::nullopt;
    const double rate = static_cast<double>(sampleCount) / *seconds;
    // A large count divided by a tiny normal duration can still overflow.
    if (!std::isfinite(rate))
        return std::nullopt;
    return rate;
}

void TTestData::Clear()
{
    *this = TTestData();
}

void TTestData::Assign(const TTestData& source)
{
    if (this != &source)
        *this = source;
}

void TTestData::RecordDownloadTime(TClockErrorReporter reportClockError)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The clock fails when time returns -1 or the local time cannot be computed.
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        if (reportClockError)
            reportClockError();
        Device.DownloadDateTime = "1/1/1900 00:00";
        // This leaves HasData as the other overload would: set when there are records, kept
        // otherwise.
        HasData = RecordCount > 0 || HasData;
        return;
    }
    RecordDownloadTime(
        TDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0});
}

void TTestData::RecordDownloadTime(const TDateTime& now)
{
    Device.DownloadDateTime = FixedDateTimeToStr(now);
    if (RecordCount > 0)
        HasData = true;
}
