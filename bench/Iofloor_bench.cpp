// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool's file commands on 100 tests of 10,000 samples (1,000,000) against
// the floor of reading the same file with cat. Every round runs all commands
// in turn, so a drift of the machine's speed hits them alike; each figure is
// the median over the rounds of the processor time (user + system) of the
// whole child process, less the program's own start (`zudtool --version` of
// the same round), divided by cat's. Peak memory is the child's largest
// resident size against twice the samples' size in memory plus 30 MB.
// convert reads the device's download and writes the data file: its ratio is
// given against cat of each, and against the two together: cat of the
// download, and cat writing the data file into a file.
//
//   iofloor_bench [ROUNDS [ZUDTOOL]]   (default 7 rounds, the zudtool built with it;
//                                      another build's zudtool gives its figures to compare)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Benchdata.h"
#include "Childprocess.h"
#include "Zud.h"

namespace {

using benchdata::kSamples;
using benchdata::kTests;

// A command's own figures, in seconds and MB; a command that fails ends the
// bench.
struct TRun {
    double Cpu = 0; // seconds, user + system
    double PeakMb = 0;
};
TRun Run(const std::vector<std::string>& command, const std::string& output = "/dev/null")
{
    const TChildRun r = RunChild(command, output);
    if (r.Status != 0) {
        std::fprintf(stderr, "%s failed\n", command[0].c_str());
        std::exit(1);
    }
    return {r.CpuMs / 1e3, r.PeakMb};
}

struct TCommand {
    const char* Name;
    std::vector<std::string> Argv;
    std::string FloorFile; // the file cat reads as this command's floor
    double Limit;          // x cat
    std::vector<double> Cpu, Ratio, Peak;
    // Against cat of the data file, for convert the file it writes.
    std::vector<double> RatioZud;
    // Against cat of the file read and cat writing the data file into a file.
    std::vector<double> RatioReadWrite;
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto dir = std::filesystem::temp_directory_path() / ("iofloor_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string zud = (dir / "data.ZUD").string();
    const std::string download = (dir / "download.txt").string();
    {
        TTestData data = benchdata::MakeData();
        if (!data.SaveToFile(zud) || !ReplaceFileContents(download, benchdata::DownloadText(data))) {
            std::fprintf(stderr, "cannot write the data files in %s\n", dir.c_str());
            return 1;
        }
    }
    const std::string tool = argc > 2 ? argv[2] : ZUDTOOL;
    std::vector<TCommand> commands = {
        {"info", {tool, "info", zud}, zud, 10, {}, {}, {}, {}, {}},
        {"export .XLS", {tool, "export", zud, (dir / "out.XLS").string()}, zud, 15, {}, {}, {}, {}, {}},
        {"export .xlsx", {tool, "export", zud, (dir / "out.xlsx").string()}, zud, 0, {}, {}, {}, {}, {}},
        {"convert", {tool, "convert", download, (dir / "out.ZUD").string()}, download, 10, {}, {}, {}, {}, {}},
    };
    std::vector<double> startCpu, startPeak, catZud, catDownload, catWrite;
    // One round not counted: it brings the files and the program into the page cache.
    for (int round = -1; round < rounds; ++round) {
        const TRun start = Run({tool, "--version"});
        const TRun cz = Run({"/bin/cat", zud});
        const TRun cd = Run({"/bin/cat", download});
        const TRun cw = Run({"/bin/cat", zud}, (dir / "copy.ZUD").string());
        if (round < 0) {
            for (auto& c : commands)
                Run(c.Argv);
            continue;
        }
        startCpu.push_back(start.Cpu);
        startPeak.push_back(start.PeakMb);
        catZud.push_back(cz.Cpu);
        catDownload.push_back(cd.Cpu);
        catWrite.push_back(cw.Cpu);
        for (auto& c : commands) {
            const TRun r = Run(c.Argv);
            const double floor = c.FloorFile == zud ? cz.Cpu : cd.Cpu;
            c.Cpu.push_back(r.Cpu);
            // A floor under the clock's resolution would divide by nothing.
            c.Ratio.push_back((r.Cpu - start.Cpu) / std::max(floor, 1e-3));
            c.RatioZud.push_back((r.Cpu - start.Cpu) / std::max(cz.Cpu, 1e-3));
            c.RatioReadWrite.push_back((r.Cpu - start.Cpu) / std::max(floor + cw.Cpu, 1e-3));
            c.Peak.push_back(r.PeakMb);
        }
    }
    const double samplesMb = static_cast<double>(kTests) * kSamples * sizeof(double) / (1024 * 1024);
    const double memoryLimit = 2 * samplesMb + 30;
    std::printf("%d rounds, medians; %d tests x %d samples; .ZUD %.1f MB, download %.1f MB\n", rounds, kTests, kSamples,
                static_cast<double>(std::filesystem::file_size(zud)) / 1e6,
                static_cast<double>(std::filesystem::file_size(download)) / 1e6);
    std::printf("cat .ZUD %.4f s CPU, cat download %.4f s, cat .ZUD into a file %.4f s, zudtool --version %.4f s "
                "(%.1f MB)\n",
                Median(catZud), Median(catDownload), Median(catWrite), Median(startCpu), Median(startPeak));
    std::printf("peak memory limit: 2 x %.1f MB of samples + 30 MB = %.1f MB\n", samplesMb, memoryLimit);
    std::printf("%-14s %9s %12s %10s %8s %10s\n", "command", "CPU s", "(-start)/cat", "/cat .ZUD", "limit", "peak MB");
    for (const auto& c : commands) {
        const double ratio = Median(c.Ratio);
        const double peak = Median(c.Peak);
        if (c.Limit > 0)
            std::printf("%-14s %9.3f %11.1fx %9.1fx %7.0fx %10.1f%s\n", c.Name, Median(c.Cpu), ratio,
                        Median(c.RatioZud), c.Limit, peak, ratio > c.Limit || peak > memoryLimit ? "  over" : "");
        else
            std::printf("%-14s %9.3f %11.1fx %10s %8s %10.1f\n", c.Name, Median(c.Cpu), ratio, "", "-", peak);
    }
    for (const auto& c : commands)
        if (c.FloorFile == download)
            std::printf("%s against cat of the download plus cat of the .ZUD into a file: %.1fx\n", c.Name,
                        Median(c.RatioReadWrite));
    std::filesystem::remove_all(dir);
    return 0;
}
