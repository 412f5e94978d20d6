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
#include "Benchdata.h"
#include "Zud.h"

namespace {

using benchdata::DownloadText;
using benchdata::MakeData;

// Built once on first use and shared by all benchmarks, so making the million samples is never
// timed.
const TTestData& Data()
{
    static const TTestData data = MakeData();
    return data;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Bytes of one file times the iterations gives the MB/s column; file_MB shows the size of one
// file.
void SetBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ParseDownload(benchmark::State& state)
{
    const std::string text = DownloadText(Data());
    for (auto _ : state) {
        // A new stream is made and connected in each iteration, so every parse starts at the
        // beginning of the text.
        TMemoryCommStream stream(text);
        stream.Connect();
        TTestData data;
        if (ParseDownload(data, stream, [](bool idle) { return idle; }) != TParseResult::prOk)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(data.Records.data());
    }
    SetBytes(state, text.size());
}

void BM_SaveToFile(benchmark::State& state)
{
    // A copy of the shared set, which is const, so SaveToFile runs on data of its own.
    TTestData data = Data();
    const std::string path = TempPath("zud-bench-save.ZUD");
    for (auto _ : state)
        if (!data.SaveToFile(path))
            state.SkipWithError("save failed");
    // The size is taken from the last file written, after timing, and the file is then removed.
    SetBytes(state, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_LoadFromFile(benchmark::State& state)
{
    TTestData source = Data();
    const std::string path = TempPath("zud-bench-load.ZUD");
    // The file is written once before timing, so each iteration only reads and parses it.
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

void BM_ExportToFile(benchmark::State& state)
{
    TTestData data = Data();
    const std::string path = TempPath("zud-bench-export.XLS");
    // The third setting comes from the benchmark's argument, so the same export is timed with it
    // off and on.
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
// Registered twice, with argument 0 and 1, reported as override:0 and override:1.
BENCHMARK(BM_ExportToFile)->Arg(0)->Arg(1)->ArgName("override")->Unit(benchmark::kMillisecond);
// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
