// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool thumbnail, as file managers run it, on the sample file, on long
// tests and on hostile files: the wall time, the processor time (user +
// system) and the peak resident memory of the whole process, medians over
// the rounds, and the exit status. The aim for a hostile file is a refusal
// within 1 s and 100 MB.
//
//   thumbnail_bench [ROUNDS [ZUDTOOL]]   (default 5 rounds, the zudtool built with it)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Childprocess.h"
#include "Zud.h"

namespace {

TTestData OneTest(std::size_t samples)
{
    TTestData d;
    d.Device = {"ZURAZ+", "V2.14", "ZR-1", "1/02/2026", "1/02/2027", "g", "Metric", "3", "2/02/2026 10:00:00"};
    TTestRecord r;
    r.TestDate = "2/02/2026";
    r.TestTime = "9:30:00";
    r.AverageDecel = "0.52";
    r.MaximumDecel = "0.70";
    r.Mfdd = "5.10";
    r.Speed = "100";
    r.StoppingDistance = "10";
    r.TestDuration =
        std::to_string(samples / 100) + "." + std::to_string(samples % 100 / 10) + std::to_string(samples % 10);
    r.SampleCount = static_cast<int>(samples);
    r.SampleRate = *ComputeSampleRate(r.SampleCount, r.TestDuration);
    r.Samples.resize(samples);
    for (std::size_t i = 0; i < samples; ++i)
        r.Samples[i] = static_cast<double>((i * 7919) % 1000) / 100;
    d.Records.push_back(std::move(r));
    d.RecordCount = 1;
    d.HasData = true;
    return d;
}

// A first test whose sample lines are padded with spaces to 4 KB, up to just
// under the 128 MB a thumbnail reads: the most reading a file can ask for.
void WritePaddedFile(const std::string& path)
{
    const int samples = 30000;
    TTestData d = OneTest(samples);
    d.Records[0].Samples.clear();
    d.Records[0].SampleCount = 0;
    d.Records[0].TestDuration = "300.00";
    std::filesystem::path tmp = path + ".head";
    d.SaveToFile(tmp.string());
    std::ifstream in(tmp, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(tmp);
    text.replace(text.rfind("\t0\r\n"), 4, "\t" + std::to_string(samples) + "\r\n");
    std::ofstream out(path, std::ios::binary);
    out << text;
    const std::string pad(4080, ' ');
    char line[64];
    for (int j = 0; j < samples; ++j) {
        std::snprintf(line, sizeof line, "%d.%02d\t%d.%02d", j / 100, j % 100, (j * 7) % 10, j % 100);
        out << line << pad << "\r\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string tool = argc > 2 ? argv[2] : ZUDTOOL;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("thumbnail_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = [&](const char* name) { return (dir / name).string(); };

    // The files are made by a child of their own: a child started later
    // would count this process's peak memory as its own.
    if (const pid_t maker = fork(); maker == 0) {
        OneTest(1000000).SaveToFile(file("1M.ZUD"));
        OneTest(4194304).SaveToFile(file("4M.ZUD"));
        WritePaddedFile(file("padded.ZUD"));
        _exit(0);
    } else {
        waitpid(maker, nullptr, 0);
    }
    {
        std::ofstream(file("sparse.ZUD"));
        std::filesystem::resize_file(file("sparse.ZUD"), std::uintmax_t{1} << 30);
        std::ofstream head(file("header-then-zeros.ZUD"));
        head << "Software version\tZUD 1.10\r\nFirmware ID\tZURAZ+\r\n";
        head.close();
        std::filesystem::resize_file(file("header-then-zeros.ZUD"), (std::uintmax_t{128} << 20) - 1);
    }
    struct {
        const char* Name;
        std::string In;
        int Size;
    } cases[] = {
        {"example file, 256 px", ZUD_EXAMPLES "/Sedan-brake-tests.ZUD", 256},
        {"example file, 1024 px", ZUD_EXAMPLES "/Sedan-brake-tests.ZUD", 1024},
        {"1,000,000 samples, 256 px", file("1M.ZUD"), 256},
        {"4,194,304 samples (the cap), 256 px", file("4M.ZUD"), 256},
        {"4,194,304 samples (the cap), 1024 px", file("4M.ZUD"), 1024},
        {"hostile: 123 MB of 4 KB sample lines", file("padded.ZUD"), 256},
        {"hostile: header, then zeros to 128 MB", file("header-then-zeros.ZUD"), 256},
        {"hostile: 1 GB sparse file", file("sparse.ZUD"), 256},
    };
    std::printf("zudtool thumbnail, %d rounds (medians; the first run of each not counted)\n", rounds);
    std::printf("%-40s %6s %10s %10s %10s\n", "case", "exit", "wall ms", "CPU ms", "peak MB");
    for (const auto& c : cases) {
        const std::vector<std::string> command{tool,     "thumbnail",           c.In, file("out.png"),
                                               "--size", std::to_string(c.Size)};
        RunChild(command, {}, "/dev/null");
        std::vector<double> wall, cpu, peak;
        int status = 0;
        for (int i = 0; i < rounds; ++i) {
            const TChildRun r = RunChild(command, {}, "/dev/null");
            status = r.Status;
            wall.push_back(r.WallMs);
            cpu.push_back(r.CpuMs);
            peak.push_back(r.PeakMb);
        }
        std::printf("%-40s %6d %10.1f %10.1f %10.1f\n", c.Name, status, Median(wall), Median(cpu), Median(peak));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
