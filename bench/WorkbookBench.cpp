// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx export of large data sets: one test of 200,000 samples, one of
// 1,000,000, and 100 tests of 10,000. Prints the time of the whole export
// (workbook, temporary file, rename) and the peak resident memory, both the
// whole process's and its growth over the data set already in memory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Procstatus.h"
#include "Workbook.h"

namespace {

TTestData MakeData(int tests, int samples)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    TTestData data;
    data.Device = {"ZURAZ+", "V2.14", "ZR-004711", "14/02/2026", "14/02/2031", "g", "Metric", "120", ""};
    for (int t = 0; t < tests; ++t) {
        TTestRecord r{"3/12/2026", "9:41:07", "0.52", "0.71", "6.12", "48.3", "14.95", "", samples, 100.0, {}};
        r.TestDuration = std::to_string(samples / 100) + ".00";
        for (int j = 0; j < samples; ++j) {
            const double x = static_cast<double>(j) / samples;
            r.Samples.push_back(std::round((0.7 * std::sin(3.14159 * x) + noise(rng)) * 100) / 100);
        }
        data.Records.push_back(std::move(r));
    }
    data.RecordCount = tests;
    data.HasData = true;
    data.RecordDownloadTime(TDateTime{2026, 12, 5, 16, 20, 0});
    return data;
}

void Measure(const char* what, int tests, int samples, const char* accel)
{
    TTestData data = MakeData(tests, samples);
    const std::string path = (std::filesystem::temp_directory_path() / "workbook_bench.xlsx").string();
    std::ofstream("/proc/self/clear_refs") << "5"; // peak := current
    const long baseKb = StatusKb("VmRSS:");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double cpuBefore = static_cast<double>(before.ru_utime.tv_sec + before.ru_stime.tv_sec) +
                             (before.ru_utime.tv_usec + before.ru_stime.tv_usec) / 1e6;
    const auto start = std::chrono::steady_clock::now();
    TFormatSettings fs;
    fs.ShortDateFormat = "d/MM/yyyy";
    const bool ok = ExportToWorkbook(data, path, {accel, "Metric", true}, fs);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6 - cpuBefore;
    const long peakKb = StatusKb("VmHWM:");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::printf("%-28s %-5s %-6s  %5.2f s (processor %5.2f s)  file %5.1f MB  peak memory %6.1f MB (+%6.1f MB over the "
                "data set)\n",
                what, accel, ok ? "ok" : "FAILED", s, cpu, ec ? 0.0 : size / 1048576.0, peakKb / 1024.0,
                (peakKb - baseKb) / 1024.0);
    std::filesystem::remove(path, ec);
}

// Each case in a process of its own, so that one case's heap does not hide
// the next one's peak.
void InChild(const char* what, int tests, int samples, const char* accel)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        Measure(what, tests, samples, accel);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main()
{
    for (const char* accel : {"m/s\xC2\xB2", "%"}) {
        InChild("1 test of 200,000 samples", 1, 200000, accel);
        InChild("1 test of 1,000,000 samples", 1, 1000000, accel);
        InChild("100 tests of 10,000 samples", 100, 10000, accel);
    }
}
