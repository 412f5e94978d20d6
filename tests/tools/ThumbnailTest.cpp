// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool thumbnail: the PNG picture file managers show for a data file, read
// back and checked, and the refusal of files that are not data files or too
// large, within a bound on memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Limits.h"
#include "Pngread.h"
#include "Run.h"
#include "TempDir.h"
#include "Zud.h"

namespace {

const std::string kTool = ZUDTOOL;
const std::string kExamples = ZUD_EXAMPLES;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TTestData TestsOf(const std::vector<std::vector<double>>& tests)
{
    TTestData d;
    d.Device = {"ZURAZ+", "V2.14", "ZR-1", "1/02/2026", "1/02/2027", "g", "Metric", "3", "2/02/2026 10:00:00"};
    for (const auto& samples : tests) {
        TTestRecord r;
        r.TestDate = "2/02/2026";
        r.TestTime = "9:30:00";
        r.AverageDecel = "0.52";
        r.MaximumDecel = "0.70";
        r.Mfdd = "5.10";
        r.Speed = "100";
        r.StoppingDistance = "10";
        r.TestDuration = std::to_string(samples.size() / 100) + "." + std::to_string(samples.size() % 100 / 10) +
                         std::to_string(samples.size() % 10);
        r.SampleCount = static_cast<int>(samples.size());
        r.SampleRate = samples.empty() ? 0 : *ComputeSampleRate(r.SampleCount, r.TestDuration);
        r.Samples = samples;
        d.Records.push_back(r);
    }
    d.RecordCount = static_cast<int>(tests.size());
    d.HasData = true;
    return d;
}

// A pixel that the graph's line covers at least half: the line (0, 64, 128)
// blended over the white background.
bool IsLine(const TPngPicture& pic, int x, int y)
{
    const std::uint8_t* p = pic.At(x, y);
    return p[0] < 128 && p[1] < 160 && p[2] < 192;
}

int LineColumns(const TPngPicture& pic)
{
    int columns = 0;
    for (int x = 0; x < pic.Width; ++x)
        for (int y = 0; y < pic.Height; ++y)
            if (IsLine(pic, x, y)) {
                ++columns;
                break;
            }
    return columns;
}

// The rows the line reaches in the columns [x0, x1).
std::pair<int, int> LineRows(const TPngPicture& pic, int x0, int x1)
{
    int top = pic.Height, bottom = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < pic.Height; ++y)
            if (IsLine(pic, x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

TRunResult Thumbnail(const std::vector<std::string>& args, const std::string& memoryLimitKb = "")
{
    std::vector<std::string> command{"timeout", "60"};
    if (!memoryLimitKb.empty())
        command.insert(command.end(), {"sh", "-c", "ulimit -v " + memoryLimitKb + " && exec \"$0\" \"$@\""});
    command.insert(command.end(), {kTool, "thumbnail"});
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command);
}

} // namespace

TEST(ZudtoolThumbnail, ExamplesGiveAPictureOfTheSizeAsked)
{
    TTempDir dir;
    for (const char* example : {"Sedan-brake-tests.ZUD", "Truck-imperial.ZUD"})
        for (int size : {16, 100, 256, 1024}) {
            const std::string out = dir.File("thumb.png");
            std::vector<std::string> args{kExamples + "/" + example, out};
            if (size != 256)
                args.insert(args.end(), {"--size", std::to_string(size)});
            const auto r = Thumbnail(args);
            ASSERT_EQ(r.Status, 0) << example << " " << size << ": " << r.Err;
            EXPECT_EQ(r.Err, "");
            const TPngPicture pic = ReadPng(ReadAll(out));
            ASSERT_EQ(pic.Error, "") << example << " " << size;
            EXPECT_EQ(pic.Width, size);
            EXPECT_EQ(pic.Height, size);
            EXPECT_TRUE(pic.Has(0, 0, 255, 255, 255)) << "a light background";
            // The test's line runs across the plot, inside the margins.
            EXPECT_GE(LineColumns(pic), size * 3 / 4) << example << " " << size;
            EXPECT_EQ(LineRows(pic, 0, 1).second, -1) << "the margin stays clear";
            if (size >= 100) {
                bool exact = false;
                for (int y = 0; y < size && !exact; ++y)
                    for (int x = 0; x < size && !exact; ++x)
                        exact = pic.Has(x, y, 0, 64, 128);
                EXPECT_TRUE(exact) << "the main window's line colour " << example << " " << size;
            }
        }
}

// Every sample counts, also with far more samples than pixels: one sample out
// of 200,000 reaches the edge of the plot, where a picture of every 1000th
// sample would show a flat line.
TEST(ZudtoolThumbnail, OneSampleAmongManyShows)
{
    struct {
        const char* Name;
        double Flat, Extreme;
        bool Up;
    } rows[] = {{"spike", 0.5, 5.0, true}, {"dip", 0.5, -5.0, false}};
    for (const auto& row : rows) {
        TTempDir dir;
        std::vector<double> samples(200000, row.Flat);
        samples[100000] = row.Extreme;
        ASSERT_TRUE(TestsOf({samples}).SaveToFile(dir.File("in.ZUD")));
        const auto r = Thumbnail({dir.File("in.ZUD"), dir.File("out.png")});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPngPicture pic = ReadPng(ReadAll(dir.File("out.png")));
        ASSERT_EQ(pic.Error, "");
        const auto [midTop, midBottom] = LineRows(pic, 118, 138);
        const auto [sideTop, sideBottom] = LineRows(pic, 30, 100);
        EXPECT_GT(LineColumns(pic), 200) << row.Name;
        // The flat part lies in one row band; the extreme sample spans from it
        // to the far edge of the value range.
        EXPECT_LT(sideBottom - sideTop, 6) << row.Name;
        if (row.Up) {
            EXPECT_LT(midTop, 30) << row.Name;
            EXPECT_GT(sideTop, 200) << row.Name;
        } else {
            EXPECT_GT(midBottom, 226) << row.Name;
            EXPECT_LT(sideBottom, 60) << row.Name;
        }
    }
}

// Few samples are joined by lines; no test or no samples give the empty plot.
TEST(ZudtoolThumbnail, FewOrNoSamples)
{
    struct {
        const char* Name;
        std::vector<std::vector<double>> Tests;
        int MinColumns, MaxColumns;
    } rows[] = {
        {"two samples", {{0.0, 1.0}}, 200, 256},
        {"no samples", {{}}, 0, 0},
        {"no tests", {}, 0, 0},
        {"the first test only", {{}, {0.0, 1.0, 0.5}}, 0, 0},
    };
    for (const auto& row : rows) {
        TTempDir dir;
        ASSERT_TRUE(TestsOf(row.Tests).SaveToFile(dir.File("in.ZUD")));
        const auto r = Thumbnail({dir.File("in.ZUD"), dir.File("out.png")});
        ASSERT_EQ(r.Status, 0) << row.Name << ": " << r.Err;
        const TPngPicture pic = ReadPng(ReadAll(dir.File("out.png")));
        ASSERT_EQ(pic.Error, "") << row.Name;
        EXPECT_GE(LineColumns(pic), row.MinColumns) << row.Name;
        EXPECT_LE(LineColumns(pic), row.MaxColumns) << row.Name;
    }
}

// Values at the ends of what a double holds still give a picture, with the
// line from edge to edge of the plot.
TEST(ZudtoolThumbnail, AbsurdValuesAreDrawn)
{
    struct {
        const char* Name;
        std::vector<double> Samples;
        std::string Replace, With;
    } rows[] = {
        {"1e300 and -1e300", {1e300, -1e300, 0.5}, "", ""},
        {"the least denormal", {0.0, 0.01}, "\t0.01\r\n", "\t0." + std::string(323, '0') + "5\r\n"},
    };
    for (const auto& row : rows) {
        TTempDir dir;
        ASSERT_TRUE(TestsOf({row.Samples}).SaveToFile(dir.File("in.ZUD")));
        if (!row.Replace.empty()) {
            std::string text = ReadAll(dir.File("in.ZUD"));
            const auto at = text.rfind(row.Replace);
            ASSERT_NE(at, std::string::npos);
            WriteAll(dir.File("in.ZUD"), text.replace(at, row.Replace.size(), row.With));
        }
        const auto r = Thumbnail({dir.File("in.ZUD"), dir.File("out.png")});
        ASSERT_EQ(r.Status, 0) << row.Name << ": " << r.Err;
        const TPngPicture pic = ReadPng(ReadAll(dir.File("out.png")));
        ASSERT_EQ(pic.Error, "") << row.Name;
        EXPECT_GT(LineColumns(pic), 200) << row.Name;
    }
}

// What a file manager needs is the first test: the rest of the file is not
// read, so a file cut inside its second test still has its thumbnail.
TEST(ZudtoolThumbnail, ReadsOnlyTheFirstTest)
{
    TTempDir dir;
    ASSERT_TRUE(TestsOf({{0.1, 0.9, 0.2}, std::vector<double>(1000, 0.4)}).SaveToFile(dir.File("in.ZUD")));
    const std::string whole = ReadAll(dir.File("in.ZUD"));
    WriteAll(dir.File("in.ZUD"), whole.substr(0, whole.size() - 2000) + "garbage\r\n");
    EXPECT_EQ(RunCommand({kTool, "info", dir.File("in.ZUD")}).Status, 1) << "the file as a whole is refused";
    const auto r = Thumbnail({dir.File("in.ZUD"), dir.File("out.png")});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadPng(ReadAll(dir.File("out.png"))).Error, "");
}

TEST(ZudtoolThumbnail, WrongUsage)
{
    TTempDir dir;
    const std::string in = kExamples + "/Sedan-brake-tests.ZUD", out = dir.File("out.png");
    const std::vector<std::vector<std::string>> rows = {
        {in, out, "--size", "15"},
        {in, out, "--size", "1025"},
        {in, out, "--size", "64x"},
        {in, out, "--size", ""},
        {in, out, "--size"},
        {in, out, "--colour", "red"},
        {in},
        {in, out, "extra"},
    };
    for (const auto& args : rows) {
        const auto r = Thumbnail(args);
        EXPECT_EQ(r.Status, 2) << args.back();
        EXPECT_NE(r.Err.find("usage: zudtool"), std::string::npos) << args.back();
        EXPECT_FALSE(std::filesystem::exists(out)) << args.back();
    }
}

// The picture never takes the place of the data file, by any name.
TEST(ZudtoolThumbnail, OutputOverInputIsRefused)
{
    TTempDir dir;
    const std::string in = dir.File("in.ZUD");
    std::filesystem::copy_file(kExamples + "/Sedan-brake-tests.ZUD", in);
    const std::string before = ReadAll(in);
    std::filesystem::create_symlink(in, dir.File("link.png"));
    std::filesystem::create_hard_link(in, dir.File("hard.png"));
    for (const std::string& out : {in, dir.File("link.png"), dir.File("hard.png")}) {
        const auto r = Thumbnail({in, out});
        EXPECT_EQ(r.Status, 1) << out;
        EXPECT_NE(r.Err.find("The output file is the input file."), std::string::npos) << r.Err;
        EXPECT_EQ(ReadAll(in), before) << out;
    }
}

// What a file manager may hand over with the data file's type: each is refused
// with the program's message, and a picture already there stays as it was.
TEST(ZudtoolThumbnail, HostileFilesAreRefused)
{
    TTempDir dir;
    std::mt19937 random(22);
    std::string garbled(5000, '\0');
    for (char& c : garbled)
        c = static_cast<char>(random());
    const std::string header = "Software version\tZUD 1.10\r\nFirmware ID\tZURAZ+\r\n";
    std::string tooMany = ReadAll(kExamples + "/Sedan-brake-tests.ZUD");
    const std::string countKey = "Number of forward deceleration samples\t";
    const auto at = tooMany.find(countKey) + countKey.size();
    tooMany.replace(at, tooMany.find('\r', at) - at, std::to_string(kMaxSamples + 1));
    struct {
        const char* Name;
        std::string Bytes;
        const char* Message;
    } rows[] = {
        {"garbled", garbled, "does not contain a valid Zuraz+ data file signature"},
        {"cut header", header + garbled, "contains invalid data"},
        {"too many samples", tooMany, "holds more than the program takes"},
        {"empty", "", "does not contain a valid Zuraz+ data file signature"},
    };
    for (const auto& row : rows) {
        WriteAll(dir.File("in.ZUD"), row.Bytes);
        WriteAll(dir.File("out.png"), "old");
        const auto r = Thumbnail({dir.File("in.ZUD"), dir.File("out.png")});
        EXPECT_EQ(r.Status, 1) << row.Name;
        EXPECT_NE(r.Err.find(row.Message), std::string::npos) << row.Name << ": " << r.Err;
        EXPECT_EQ(ReadAll(dir.File("out.png")), "old") << row.Name;
    }
    // A gigabyte, sparse, so that the test writes nothing: refused by its size.
    std::filesystem::remove(dir.File("out.png"));
    ASSERT_EQ(RunCommand({"truncate", "-s", "1G", dir.File("big.ZUD")}).Status, 0);
    const auto r = Thumbnail({dir.File("big.ZUD"), dir.File("out.png")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("is larger than 128 MB, more than a thumbnail reads."), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.png")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary file left";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A gigabyte file is refused within 100 MB of address space, a hard bound and
// not a time (the shared libraries alone take about 85 MB of it); a sanitizer
// reserves far more than that for itself.
TEST(ZudtoolThumbnail, RefusesAGigabyteWithin100MBOfAddressSpace)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's own reservations pass any bound on the address space";
    TTempDir dir;
    const auto drawn = Thumbnail({kExamples + "/Sedan-brake-tests.ZUD", dir.File("example.png")}, "102400");
    EXPECT_EQ(drawn.Status, 0) << drawn.Err;
    EXPECT_EQ(ReadPng(ReadAll(dir.File("example.png"))).Error, "");
    ASSERT_EQ(RunCommand({"truncate", "-s", "1G", dir.File("big.ZUD")}).Status, 0);
    const auto refused = Thumbnail({dir.File("big.ZUD"), dir.File("big.png")}, "102400");
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("larger than 128 MB"), std::string::npos) << refused.Err;
}

// The largest first test a data set takes (4,194,304 samples) is drawn with
// less than 100 MB resident at the peak, as the kernel counts it for the process.
TEST(ZudtoolThumbnail, DrawsTheLargestTestWithin100MB)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer keeps memory of its own";
    TTempDir dir;
    {
        std::vector<double> samples(static_cast<std::size_t>(kMaxSamples));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<double>(i % 1000) / 100;
        ASSERT_TRUE(TestsOf({samples}).SaveToFile(dir.File("max.ZUD")));
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(kTool.c_str(), kTool.c_str(), "thumbnail", dir.File("max.ZUD").c_str(), dir.File("max.png").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kB at the peak";
    const TPngPicture pic = ReadPng(ReadAll(dir.File("max.png")));
    EXPECT_EQ(pic.Error, "");
    EXPECT_GE(LineColumns(pic), 200);
}
