// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadparser.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "Codepage.h"
#include "Commstream.h"
#include "Limits.h"
#include "Prefault.h"
#include "Roundednumber.h"

std::string TooLargeDownloadMessage()
{
    return "The Zerozavu Zuraz+ sent more than the program takes; nothing was kept. " + DataSetLimitText();
}

namespace {

// The samples of a test are backed with memory a piece at a time, as they
// arrive, so a false count never holds more than one piece unused.
constexpr int kPrefaultSamples = 8192;

// Reads one line's bytes, still in the device's code page, into bytes. The
// check is called once per piece of a line taken, not per byte.
TParseResult ReadDeviceBytes(TCommStream& stream, const TCancelCheck& cancelled, std::string& bytes)
{
    bytes.clear();
    for (;;) {
        const std::size_t before = bytes.size();
        const bool ended = stream.ReadUntil('\r', bytes, static_cast<std::size_t>(kMaxDeviceLine) + 1);
        if (!ended && bytes.size() > static_cast<std::size_t>(kMaxDeviceLine))
            return TParseResult::prInvalidData;
        if (cancelled && cancelled(bytes.size() == before && !ended))
            return TParseResult::prCancelled;
        if (ended)
            return TParseResult::prOk;
    }
}

// Backs the next piece of samples from j on with memory.
void PrefaultSamples(std::vector<double>& samples, int j)
{
    const auto from = static_cast<std::size_t>(j);
    if (from < samples.capacity())
        PrefaultForWrite(samples.data() + from,
                         std::min<std::size_t>(kPrefaultSamples, samples.capacity() - from) * sizeof(double));
}

// A whole sample line at p, before end, that ReadShortDecimal reads: the
// byte after its '\r', or null for any other line (or one not all there).
const char* ReadShortSampleLine(const char* p, const char* end, double& sample)
{
    // ScanShortDecimal reads up to 34 bytes, so with this many none past end
    // (a stream's waiting bytes need not be followed by a terminating byte).
    constexpr std::ptrdiff_t kRoom = 35;
    if (end - p < kRoom) {
        const char* q = p;
        while (q != end && *q != '\r')
            ++q;
        if (q == end || !ReadShortDecimal(std::string_view(p, static_cast<std::size_t>(q - p)), sample))
            return nullptr;
        return q + 1;
    }
    const char* q = ScanShortDecimal(p, sample);
    if (q == nullptr || *q != '\r')
        return nullptr;
    return q + 1;
}

} // namespace

TParseResult ReadDeviceLine(TCommStream& stream, const TCancelCheck& cancelled, std::string& line)
{
    std::string bytes;
    const TParseResult result = ReadDeviceBytes(stream, cancelled, bytes);
    if (result == TParseResult::prOk)
        line = AnsiToUtf8(bytes);
    return result;
}

TParseResult ParseDownload(TTestData& data, TCommStream& stream, const TCancelCheck& cancelled,
                           TClockErrorReporter reportClockError)
{
    return ParseDownload(data, stream, cancelled, TParseProgress(), reportClockError);
}

TParseResult ParseDownload(TTestData& data, TCommStream& stream, const TCancelCheck& cancelled,
                           const TParseProgress& progress, TClockErrorReporter reportClockError)
{
    std::string line, bytes;
#define ZUD_READ_BYTES()                                                                                               \
    do {                                                                                                               \
        const TParseResult r_ = ReadDeviceBytes(stream, cancelled, bytes);                                             \
        if (r_ != TParseResult::prOk)                                                                                  \
            return r_;                                                                                                 \
    } while (false)
#define ZUD_READ(target)                                                                                               \
    do {                                                                                                               \
        ZUD_READ_BYTES();                                                                                              \
        target = AnsiToUtf8(bytes);                                                                                    \
    } while (false)

    TDeviceInfo& d = data.Device;
    ZUD_READ(d.FirmwareId);
    ZUD_READ(d.FirmwareVersion);
    ZUD_READ(d.SerialNumber);
    ZUD_READ(d.CalibrationDate);
    ZUD_READ(d.CalibrationDueDate);
    ZUD_READ(d.AccelUnitSetting);
    if (d.AccelUnitSetting == "m/s^2")
        d.AccelUnitSetting = std::string(kUnitMs2);
    ZUD_READ(d.MeasureSystemSetting);
    ZUD_READ(d.TestsSinceCalibration);
    ZUD_READ(line);
    const auto recordCount = TryStrToInt(line);
    if (!recordCount || *recordCount < 0)
        return TParseResult::prInvalidData;
    TDataSetBudget budget;
    if (!budget.Records(*recordCount))
        return TParseResult::prTooLarge;
    data.RecordCount = *recordCount;
    ZUD_READ(line);

    // The count comes from the line: records are added as they arrive, so a
    // false count costs no memory up front.
    data.Records.clear();
    data.Records.reserve(static_cast<std::size_t>(std::min(*recordCount, 4096)));
    for (int i = 0; i < *recordCount; ++i) {
        TTestRecord& r = data.Records.emplace_back();
        for (std::string* text : {&r.TestDate, &r.TestTime, &r.AverageDecel, &r.MaximumDecel, &r.Mfdd, &r.Speed,
                                  &r.StoppingDistance, &r.TestDuration}) {
            ZUD_READ(*text);
            if (!budget.Text(text->size()))
                return TParseResult::prTooLarge;
        }
        ZUD_READ(line);
        const auto sampleCount = TryStrToInt(line);
        if (!sampleCount || *sampleCount < 0)
            return TParseResult::prInvalidData;
        if (!budget.Samples(*sampleCount))
            return TParseResult::prTooLarge;
        r.SampleCount = *sampleCount;
        const auto rate = ComputeSampleRate(r.SampleCount, r.TestDuration);
        if (!rate)
            return TParseResult::prInvalidData;
        r.SampleRate = *rate;
        r.Samples.reserve(static_cast<std::size_t>(std::min(r.SampleCount, 65536)));
        int backed = 0;
        const auto backSamples = [&r, &backed](int j) {
            if (j < backed)
                return;
            PrefaultSamples(r.Samples, j);
            backed = j + kPrefaultSamples;
        };
        for (int j = 0; j < r.SampleCount;) {
            // Lines the stream holds in memory are taken where they lie,
            // as many as are there; a line the short reader does not take
            // and every line of the serial line go the general way below.
            const std::string_view waiting = stream.Waiting();
            const char* p = waiting.data();
            const char* const end = p + waiting.size();
            for (;;) {
                // Read into a small array and added to the samples together:
                // the vector's check for room then runs per batch, not per line.
                std::array<double, 256> read;
                const auto want = std::min<std::size_t>(read.size(), static_cast<std::size_t>(r.SampleCount - j));
                std::size_t n = 0;
                for (; n < want; ++n) {
                    const char* next = ReadShortSampleLine(p, end, read[n]);
                    if (next == nullptr)
                        break;
                    p = next;
                }
                backSamples(j);
                r.Samples.insert(r.Samples.end(), read.begin(), read.begin() + static_cast<std::ptrdiff_t>(n));
                j += static_cast<int>(n);
                if (n < read.size())
                    break;
            }
            double sample = 0;
            if (p != waiting.data()) {
                stream.Take(static_cast<std::size_t>(p - waiting.data()));
                if (cancelled && cancelled(false))
                    return TParseResult::prCancelled;
                continue;
            }
            backSamples(j);
            ZUD_READ_BYTES();
            // Plain decimals are ASCII and read as they came; anything else
            // goes the long way, as text.
            if (!ReadShortDecimal(bytes, sample)) {
                const auto parsed = TryFixedStrToFloat(AnsiToUtf8(bytes));
                if (!parsed)
                    return TParseResult::prInvalidData;
                sample = *parsed;
            }
            r.Samples.push_back(sample);
            ++j;
        }
        ZUD_READ(line);
        if (progress)
            progress(i + 1, *recordCount);
    }
#undef ZUD_READ
#undef ZUD_READ_BYTES
    data.RecordDownloadTime(reportClockError);
    return TParseResult::prOk;
}
