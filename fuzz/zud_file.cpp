// SPDX-License-Identifier: GPL-3.0-or-later
// Data file reading on arbitrary file contents, from memory and from a real
// file (the two readers must agree).
//
// Checked for every input:
// - a failed load leaves the data set the user already has exactly as it was;
// - a successful load gives a data set whose counts agree with its records
//   and samples, flagged as saved and named after the file;
// - a loaded data set saves and reloads to the same file (the file format
//   normalises numbers, so the first and second save are compared);
// - the export of a loaded data set either succeeds or reports a conversion
//   error, for the device's own units and for units chosen by the user.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Fuzzcheck.h"
#include "Units.h"
#include "Zud.h"

namespace {

// The data set the user has open before trying to open the fuzzed file.
TTestData CurrentDataSet()
{
    TTestData d;
    d.Device.FirmwareId = "ZURAZ+";
    d.Device.SerialNumber = "ZR-000001";
    d.Device.AccelUnitSetting = "g";
    d.Device.MeasureSystemSetting = "Metric";
    d.Device.DownloadDateTime = "1/02/2026 10:00:00";
    d.RecordCount = 1;
    TTestRecord& r = d.Records.emplace_back();
    r.TestDate = "1/02/2026";
    r.TestTime = "9:59:00";
    r.TestDuration = "0.02";
    r.SampleCount = 2;
    r.SampleRate = 100;
    r.Samples = {0.25, 0.5};
    d.HasData = true;
    d.Saved = true;
    d.FileName = "/home/user/previous.ZUD";
    return d;
}

void CheckLoaded(const TTestData& d, const std::string& path)
{
    FUZZ_CHECK(d.HasData && d.Saved);
    FUZZ_CHECK(d.FileName == path);
    FUZZ_CHECK(d.RecordCount >= 0);
    FUZZ_CHECK(d.Records.size() == static_cast<std::size_t>(d.RecordCount));
    for (const TTestRecord& r : d.Records) {
        FUZZ_CHECK(r.SampleCount >= 0);
        FUZZ_CHECK(r.Samples.size() == static_cast<std::size_t>(r.SampleCount));
        const auto rate = ComputeSampleRate(r.SampleCount, r.TestDuration);
        FUZZ_CHECK(rate.has_value());
    }
}

void TryExport(const TTestData& d)
{
    static const TUnitSettings settings[] = {
        {"", "", false}, {std::string(kUnitPercent), "Imperial", true}, {std::string(kUnitMs2), "Metric", true}};
    TFormatSettings comma;
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    comma.ShortDateFormat = "dd.MM.yy";
    comma.LongTimeFormat = "h:mm:ss AP";
    // No stored text stops the export: one that does not read is written as "Unknown value".
    for (const TUnitSettings& s : settings) {
        const std::string text = d.ExportToString(s, s.OverrideUnits ? comma : FixedFormatSettings());
        FUZZ_CHECK(text.starts_with("Software version\tZUD 1.10\r\n"));
    }
}

std::string FilePath()
{
    static const std::string path = [] {
        // In memory where there is a tmpfs for it: a file per input is written.
        const char* dir = std::getenv("TMPDIR");
        std::string folder = dir && *dir ? dir : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return folder + "/fuzz_zud_file." + std::to_string(getpid()) + ".ZUD";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = "/home/user/mailed.ZUD";
    const TTestData before = CurrentDataSet();

    TTestData target = before;
    const TLoadResult result = LoadFromBytes(target, bytes, path);
    FUZZ_CHECK(result >= lrOk && result <= lrTooLarge);
    FUZZ_CHECK(!LoadResultMessage(result, path).empty() == (result != lrOk));
    if (result != lrOk) {
        FUZZ_CHECK(target == before);
    } else {
        CheckLoaded(target, path);
        const std::string first = target.SaveToString();
        TTestData again = before;
        FUZZ_CHECK(LoadFromBytes(again, first, path) == lrOk);
        CheckLoaded(again, path);
        FUZZ_CHECK(again.SaveToString() == first);
        TryExport(target);
    }

    // The file reader goes through a buffered file; it must come to the same.
    const std::string file = FilePath();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) == 0 && written) {
            TTestData fromFile = before;
            const TLoadResult fileResult = fromFile.LoadFromFile(file);
            // An empty file has no signature; so has empty memory.
            FUZZ_CHECK(fileResult == result);
            if (fileResult == lrOk) {
                FUZZ_CHECK(fromFile.SaveToString() == target.SaveToString());
                FUZZ_CHECK(fromFile.FileName == file);
            } else {
                FUZZ_CHECK(fromFile == before);
            }
        }
    }
    return 0;
}
