// SPDX-License-Identifier: GPL-3.0-or-later
// The file operations on a data set of 100 tests of 10,000 samples
// (1,000,000 samples): parse, load, save and export, with throughput in MB/s
// of file text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "Downloadparser.h"
#include "Memorycommstream.h"
#include "Zud.h"

namespace {

constexpr int kTests = 100;
constexpr int kSamples = 10000;

TTestData MakeData() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    TTestData data;
    data.Device = {"ZURAZ+", "V2.14", "ZR-004711", "14/02/2026", "14/02/2027", "g", "Metric", "120", ""};
    for (int t = 0; t < kTests; ++t) {
        TTestRecord r{"3/12/2026", "9:41:07", "0.52", "0.71", "6.12", "48.3", "14.95", "100.00", kSamples, 100.0, {}};
        for (int j = 0; j < kSamples; ++j) {
            const double x = static_cast<double>(j) / kSamples;
            r.Samples.push_back(std::round((0.7 * std::sin(3.14159 * x) + noise(rng)) * 100) / 100);
        }
        data.Records.push_back(std::move(r));
    }
    data.RecordCount = kTests;
    data.RecordDownloadTime(TDateTime{2026, 12, 5, 16, 20, 0});
    return data;
}

const TTestData& Data() {
    static const TTestData data = MakeData();
    return data;
}

// The same data set as the device would send it.
std::string DownloadText(const TTestData& d) {
    std::string s;
    for (const std::string* f : {&d.Device.FirmwareId, &d.Device.FirmwareVersion, &d.Device.SerialNumber,
                                 &d.Device.CalibrationDate, &d.Device.CalibrationDueDate, &d.Device.AccelUnitSetting,
                                 &d.Device.MeasureSystemSetting, &d.Device.TestsSinceCalibration})
        s += *f + "\r";
    s += std::to_string(d.Records.size()) + "\r\r";
    for (const auto& r : d.Records) {
        for (const std::string* f : {&r.TestDate, &r.TestTime, &r.AverageDecel, &r.MaximumDecel, &r.Mfdd, &r.Speed,
                                     &r.StoppingDistance, &r.TestDuration})
            s += *f + "\r";
        s += std::to_string(r.Samples.size()) + "\r";
        for (double v : r.Samples)
            s += FixedFloatToStrF(v, TFloatFormat::ffFixed, 15, 2) + "\r";
        s += "\r";
    }
    return s;
}

std::string TempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ParseDownload(benchmark::State& state) {
    const std::string text = DownloadText(Data());
    for (auto _ : state) {
        TMemoryCommStream stream(text);
        stream.Connect();
        TTestData data;
        if (ParseDownload(data, stream, [](bool idle) { return idle; }) != TParseResult::prOk)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(data.Records.data());
    }
    SetBytes(state, text.size());
}

void BM_SaveToFile(benchmark::State& state) {
    TTestData data = Data();
    const std::string path = TempPath("zud-bench-save.ZUD");
    for (auto _ : state)
        if (!data.SaveToFile(path))
            state.SkipWithError("save failed");
    SetBytes(state, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_LoadFromFile(benchmark::State& state) {
    TTestData source = Data();
    const std::string path = TempPath("zud-bench-load.ZUD");
    source.SaveToFile(path);
    for (auto _ : state) {
        TTestData data;
        if (data.LoadFromFile(path) != lrOk)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(data.Records.data());
    }
    SetBytes(state, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_ExportToFile(benchmark::State& state) {
    TTestData data = Data();
    const std::string path = TempPath("zud-bench-export.XLS");
    const TUnitSettings settings{"m/s\xC2\xB2", "Imperial", state.range(0) != 0};
    for (auto _ : state)
        if (!data.ExportToFile(path, settings, FixedFormatSettings()))
            state.SkipWithError("export failed");
    SetBytes(state, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ParseDownload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportToFile)->Arg(0)->Arg(1)->ArgName("override")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
