// SPDX-License-Identifier: GPL-3.0-or-later
// The download parser fed with any bytes, in any pieces, as the serial line
// delivers them. The first input byte chooses how the rest is cut into
// pieces; the rest is what the device sent.
//
// Checked for every input:
// - the outcome (success, invalid data, or waiting for more when the bytes
//   ran out) and the number of bytes taken agree with the line grammar of the
//   download text, worked out here independently from the whole input;
// - a successful parse gives a data set whose counts agree with its records
//   and samples, and whose data file reads back to the same data set (texts
//   as the file keeps them, samples rounded to two decimals);
// - progress reports count up one record at a time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Codepage.h"
#include "Downloadparser.h"
#include "Fuzzcheck.h"
#include "Limits.h"
#include "Memorycommstream.h"
#include "Units.h"
#include "Zud.h"

namespace {

struct TModelResult {
    TParseResult Result = TParseResult::prCancelled;
    std::size_t Consumed = 0;
    int Records = 0;
};

// The grammar, read off the whole input at once.
class TModel {
public:
    explicit TModel(std::string_view bytes) : bytes_(bytes) {}

    TModelResult Run()
    {
        TModelResult out;
        std::string line;
        for (int i = 0; i < 8; ++i)
            if (!Next(line, out))
                return out;
        if (!Next(line, out))
            return out;
        const auto records = TryStrToInt(AnsiToUtf8(line));
        if (!records || *records < 0)
            return Invalid(out);
        TDataSetBudget budget;
        if (!budget.Records(*records))
            return TooLarge(out);
        if (!Next(line, out))
            return out;
        for (int i = 0; i < *records; ++i) {
            std::string duration;
            for (int k = 0; k < 8; ++k) {
                if (!Next(k == 7 ? duration : line, out))
                    return out;
                if (!budget.Text(AnsiToUtf8(k == 7 ? duration : line).size()))
                    return TooLarge(out);
            }
            if (!Next(line, out))
                return out;
            const auto samples = TryStrToInt(AnsiToUtf8(line));
            if (!samples || *samples < 0)
                return Invalid(out);
            if (!budget.Samples(*samples))
                return TooLarge(out);
            // A duration gives the samples their times: never negative or
            // endless, and with samples one whose rate is a finite number.
            const auto seconds = TryFixedStrToFloat(AnsiToUtf8(duration));
            if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
                return Invalid(out);
            if (*samples > 0 && (!std::isnormal(*seconds) || !std::isfinite(*samples / *seconds)))
                return Invalid(out);
            for (int j = 0; j < *samples; ++j) {
                if (!Next(line, out))
                    return out;
                if (!TryFixedStrToFloat(AnsiToUtf8(line)))
                    return Invalid(out);
            }
            if (!Next(line, out))
                return out;
        }
        out.Result = TParseResult::prOk;
        out.Consumed = pos_;
        out.Records = *records;
        return out;
    }

private:
    static TModelResult& TooLarge(TModelResult& out)
    {
        out.Result = TParseResult::prTooLarge;
        return out;
    }
    static TModelResult& Invalid(TModelResult& out)
    {
        out.Result = TParseResult::prInvalidData;
        return out;
    }
    // False when the line is too long (invalid) or not complete (the
    // parser then waits, and here the bytes have run out).
    bool Next(std::string& line, TModelResult& out)
    {
        const auto cr = bytes_.find('\r', pos_);
        const std::size_t available = (cr == std::string_view::npos ? bytes_.size() : cr) - pos_;
        if (available > static_cast<std::size_t>(kMaxDeviceLine)) {
            Invalid(out);
            return false;
        }
        if (cr == std::string_view::npos) {
            out.Result = TParseResult::prCancelled;
            return false;
        }
        line.assign(bytes_.substr(pos_, available));
        pos_ = cr + 1;
        return true;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::string Normalised(std::string text)
{
    // The data file writes a line feed inside a value as a space, and its
    // reader trims spaces and control characters at both ends.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

TTestData AsTheFileKeepsIt(const TTestData& data)
{
    TTestData out = data;
    TDeviceInfo& d = out.Device;
    for (std::string* s :
         {&d.FirmwareId, &d.FirmwareVersion, &d.SerialNumber, &d.CalibrationDate, &d.CalibrationDueDate,
          &d.AccelUnitSetting, &d.MeasureSystemSetting, &d.TestsSinceCalibration, &d.DownloadDateTime})
        *s = Normalised(*s);
    for (TTestRecord& r : out.Records)
        for (std::string* s : {&r.TestDate, &r.TestTime, &r.AverageDecel, &r.MaximumDecel, &r.Mfdd, &r.Speed,
                               &r.StoppingDistance, &r.TestDuration})
            *s = Normalised(*s);
    return out;
}

void CheckParsed(const TTestData& data)
{
    FUZZ_CHECK(data.RecordCount >= 0);
    FUZZ_CHECK(data.Records.size() == static_cast<std::size_t>(data.RecordCount));
    FUZZ_CHECK(data.HasData == (data.RecordCount > 0));
    FUZZ_CHECK(!data.Saved);
    for (const TTestRecord& r : data.Records) {
        FUZZ_CHECK(r.SampleCount >= 0);
        FUZZ_CHECK(r.Samples.size() == static_cast<std::size_t>(r.SampleCount));
        const auto rate = ComputeSampleRate(r.SampleCount, r.TestDuration);
        FUZZ_CHECK(rate && (*rate == r.SampleRate || (*rate != *rate && r.SampleRate != r.SampleRate)));
        for (double s : r.Samples)
            FUZZ_CHECK(s == s && s - s == 0); // finite
    }
    bool dateOk = true;
    try {
        FixedStrToDateTime(data.Device.DownloadDateTime);
    } catch (const EConvertError&) {
        dateOk = false;
    }
    FUZZ_CHECK(dateOk);

    // What was downloaded can be kept: its data file reads back.
    const std::string saved = data.SaveToString();
    TTestData loaded;
    FUZZ_CHECK(LoadFromBytes(loaded, saved, "download.ZUD") == lrOk);
    FUZZ_CHECK(loaded.Records.size() == data.Records.size());
    for (std::size_t i = 0; i < loaded.Records.size(); ++i)
        FUZZ_CHECK(loaded.Records[i].Samples.size() == data.Records[i].Samples.size());
    FUZZ_CHECK(loaded.SaveToString() == AsTheFileKeepsIt(data).SaveToString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TChunker chunker(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    TMemoryCommStream stream;
    stream.Connect();
    std::size_t fed = 0;
    // Bytes arrive only while the parser waits; once all have arrived and it
    // still waits, the user gives up.
    const TCancelCheck cancelled = [&](bool idle) {
        if (!idle)
            return false;
        if (fed == input.size())
            return true;
        const std::size_t n = std::min(chunker.Next(), input.size() - fed);
        stream.Feed(input.substr(fed, n));
        fed += n;
        return false;
    };
    int lastProgress = 0;
    const TParseProgress progress = [&](int done, int count) {
        FUZZ_CHECK(done == lastProgress + 1);
        FUZZ_CHECK(done <= count);
        lastProgress = done;
    };

    TTestData parsed;
    const TParseResult result = ParseDownload(parsed, stream, cancelled, progress);

    std::string rest(input.size(), '\0');
    rest.resize(static_cast<std::size_t>(stream.ReadData(rest.data(), static_cast<int>(rest.size()))));
    const std::size_t consumed = fed - rest.size();

    const TModelResult expected = TModel(input).Run();
    FUZZ_CHECK(result == expected.Result);
    if (result == TParseResult::prOk) {
        // Nothing is read after the last record.
        FUZZ_CHECK(consumed == expected.Consumed);
        FUZZ_CHECK(parsed.RecordCount == expected.Records);
        FUZZ_CHECK(lastProgress == expected.Records);
        CheckParsed(parsed);
    }
    return 0;
}
