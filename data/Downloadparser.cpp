// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadparser.h"

#include "Codepage.h"
#include "Commstream.h"
#include "Limits.h"

std::string TooLargeDownloadMessage()
{
    return "The Zerozavu Zuraz+ sent more than the program takes; nothing was kept. " + DataSetLimitText();
}

TParseResult ReadDeviceLine(TCommStream& stream, const TCancelCheck& cancelled, std::string& line)
{
    // Bytes are gathered in the device's code page and converted once the line is complete.
    std::string bytes;
    unsigned char byte = 0;
    for (;;) {
        const bool got = stream.Read(byte);
        if (got) {
            if (byte == '\r') {
                line = AnsiToUtf8(bytes);
                return TParseResult::prOk;
            }
            bytes += static_cast<char>(byte);
            if (bytes.size() > static_cast<std::size_t>(kMaxDeviceLine))
                return TParseResult::prInvalidData;
        }
        if (cancelled && cancelled(!got))
            return TParseResult::prCancelled;
    }
}

TParseResult ParseDownload(TTestData& data, TCommStream& stream, const TCancelCheck& cancelled,
                           TClockErrorReporter reportClockError)
{
    return ParseDownload(data, stream, cancelled, TParseProgress(), reportClockError);
}

TParseResult ParseDownload(TTestData& data, TCommStream& stream, const TCancelCheck& cancelled,
                           const TParseProgress& progress, TClockErrorReporter reportClockError)
{
    std::string line;
#define ZUD_READ(target)                                                                                               \
    do {                                                                                                               \
        const TParseResult r_ = ReadDeviceLine(stream, cancelled, target);                                             \
        if (r_ != TParseResult::prOk)                                                                                  \
            return r_;                                                                                                 \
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
        for (int j = 0; j < r.SampleCount; ++j) {
            ZUD_READ(line);
            const auto sample = TryFixedStrToFloat(line);
            if (!sample)
                return TParseResult::prInvalidData;
            r.Samples.push_back(*sample);
        }
        ZUD_READ(line);
        if (progress)
            progress(i + 1, *recordCount);
    }
#undef ZUD_READ
    data.RecordDownloadTime(reportClockError);
    return TParseResult::prOk;
}
