// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool on absurd values, on more data than a data set takes, under a low
// limit of open files, and on data files whose texts hold terminal controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>

#include "Downloadparser.h"
#include "Limits.h"
#include "Run.h"
#include "TempDir.h"
#include "Zud.h"

namespace {

const std::string kTool = ZUDTOOL;

TTestData OneTest(const std::vector<double>& samples, const std::string& duration = "1.00")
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
    r.TestDuration = duration;
    r.SampleCount = static_cast<int>(samples.size());
    r.SampleRate = *ComputeSampleRate(r.SampleCount, duration);
    r.Samples = samples;
    d.Records.push_back(r);
    d.RecordCount = 1;
    d.HasData = true;
    return d;
}

std::string Capture(const std::string& afterHeader)
{
    return "ZURAZ+\rV2.14\rZR-1\r1/01/2026\r1/01/2027\rg\rMetric\r1\r" + afterHeader;
}

// The report and both exports of absurd values end, with a file or the
// program's message (never a hang or a crash); the bench prints their time
// and memory.
TEST(ZudtoolBounds, AbsurdValuesAreReportedAndExported)
{
    const struct {
        const char* Name;
        std::vector<double> Samples;
        std::string Duration;
    } rows[] = {
        {"1e18", {0.1, 1e18, 0.2}, "0.03"},
        {"1e300", {1e300}, "0.01"},
        {"-1e300", {-1e300, 0.5}, "0.02"},
        {"duration 1e20", {0.1, 0.2, 0.3}, "100000000000000000000"},
    };
    for (const auto& row : rows) {
        TTempDir dir;
        ASSERT_TRUE(OneTest(row.Samples, row.Duration).SaveToFile(dir.File("in.ZUD")));
        std::vector<std::vector<std::string>> commands = {
            {"export", dir.File("in.ZUD"), dir.File("out.XLS")},
            {"export", dir.File("in.ZUD"), dir.File("out.xlsx")},
            {"info", dir.File("in.ZUD")},
        };
#ifdef ZUDTOOL_HAS_REPORT
        commands.push_back({"report", dir.File("in.ZUD"), dir.File("out.pdf")});
#endif
        for (auto args : commands) {
            // The limit only stops a broken build from hanging the test run.
            args.insert(args.begin(), {"timeout", "120", kTool});
            const auto r = RunCommand(args, "QT_QPA_PLATFORM=offscreen");
            EXPECT_EQ(r.Status, 0) << row.Name << " " << args[3] << ": " << r.Err;
            if (args.size() > 5) {
                EXPECT_GT(std::filesystem::file_size(args[5]), 0u) << row.Name << " " << args[5];
            }
        }
    }
}

// A capture that holds more than a data set takes is refused as soon as a
// count or the text passes the cap, with the message; nothing is written.
TEST(ZudtoolBounds, ConvertRefusesMoreThanADataSetTakes)
{
    const std::string emptyRecord = "\r\r\r\r\r\r\r0\r0\r\r";
    const std::string longText(2000, 'x');
    std::string full;
    for (int j = 0; j < kMaxSamples; ++j)
        full += "0\r";
    std::string texts;
    for (int i = 0; i < 1200; ++i) {
        for (int k = 0; k < 7; ++k)
            texts += longText + "\r";
        texts += "0\r0\r\r";
    }
    const struct {
        const char* Name;
        std::string Bytes;
    } rows[] = {
        {"65,537 records", Capture("65537\r\r")},
        {"2147483647 records", Capture("2147483647\r\r" + emptyRecord)},
        {"4194305 samples", Capture("1\r\r\r\r\r\r\r\r\r1\r4194305\r")},
        {"samples of two tests past the cap",
         Capture("2\r\r\r\r\r\r\r\r\r1\r4194304\r" + full + "\r" + "\r\r\r\r\r\r\r1\r1\r0\r\r")},
        {"16 MB of text", Capture("60000\r\r" + texts)},
    };
    for (const auto& row : rows) {
        TTempDir dir;
        WriteBytes(dir.File("cap.bin"), row.Bytes);
        const auto r = RunCommand({"timeout", "60", kTool, "convert", dir.File("cap.bin"), dir.File("out.ZUD")});
        EXPECT_EQ(r.Status, 1) << row.Name;
        EXPECT_EQ(r.Err, TooLargeDownloadMessage() + "\n") << row.Name;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.ZUD"))) << row.Name;
    }

    // Up to the caps a data set is taken: 65,536 empty records.
    TTempDir dir;
    std::string most = Capture("65536\r\r");
    for (int i = 0; i < kMaxRecords; ++i)
        most += emptyRecord;
    WriteBytes(dir.File("most.bin"), most);
    const auto r = RunCommand({kTool, "convert", dir.File("most.bin"), dir.File("most.ZUD")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    TTestData data;
    EXPECT_EQ(data.LoadFromFile(dir.File("most.ZUD")), lrOk);
    EXPECT_EQ(data.Records.size(), static_cast<std::size_t>(kMaxRecords));

    // A data file past a cap gets its own message.
    std::string file = ReadBytes(dir.File("most.ZUD"));
    file.replace(file.find("file\t65536"), 10, "file\t65537");
    WriteBytes(dir.File("more.ZUD"), file);
    const auto info = RunCommand({kTool, "info", dir.File("more.ZUD")});
    EXPECT_EQ(info.Status, 1);
    EXPECT_EQ(info.Err, LoadResultMessage(lrTooLarge, dir.File("more.ZUD")) + "\n");
}

// A workbook keeps a file open per test while it is written: under the soft
// limit of a desktop session (1,024) the limit is raised; where the hard
// limit is that low too, the export is refused with the reason, the old
// file kept.
TEST(ZudtoolBounds, WorkbookOfManyTestsUnderALowLimitOfOpenFiles)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200)
        GTEST_SKIP() << "the hard limit of open files is " << limit.rlim_max << ", below a workbook of 1,100 tests";
    TTempDir dir;
    TTestData data = OneTest({0.1, 0.2});
    data.Records.resize(1100, data.Records[0]);
    data.RecordCount = 1100;
    ASSERT_TRUE(data.SaveToFile(dir.File("many.ZUD")));
    const auto run = [&](const char* limitCommand) {
        return RunCommand({"sh", "-c", std::string(limitCommand) + " && exec \"$0\" \"$@\"", kTool, "export",
                           dir.File("many.ZUD"), dir.File("many.xlsx")});
    };
    const auto raised = run("ulimit -Sn 1024");
    ASSERT_EQ(raised.Status, 0) << raised.Err;
    const auto sheets =
        RunCommand({"sh", "-c", "unzip -l \"$0\" | grep -c 'xl/worksheets/sheet[0-9]*.xml'", dir.File("many.xlsx")});
    EXPECT_EQ(sheets.Out, "1101\n");

    const std::string before = ReadBytes(dir.File("many.xlsx"));
    const auto refused = run("ulimit -n 1024");
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("more than the system allows this program (1024)"), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("ulimit -n"), std::string::npos) << refused.Err;
    EXPECT_TRUE(ReadBytes(dir.File("many.xlsx")) == before);
}

// info shows a data file's texts with every control character as "?": an
// escape sequence in a value or in a message never reaches the terminal.
TEST(ZudtoolBounds, InfoPrintsNoControlCharacters)
{
    TTempDir dir;
    TTestData data = OneTest({0.1});
    data.Device.SerialNumber = "A\x1b]0;owned\x07"
                               "B\xC2\x9D"
                               "2J\x7F"
                               "C\xC3\xA9";
    ASSERT_TRUE(data.SaveToFile(dir.File("esc.ZUD")));
    const auto r = RunCommand({kTool, "info", dir.File("esc.ZUD")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("Serial No: A?]0;owned?B?2J?C\xC3\xA9\n"), std::string::npos) << r.Out;

    // A message names the file as given.
    const auto bad = RunCommand({kTool, "info", dir.File("x\x1b[2Jy.ZUD")});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find("x?[2Jy.ZUD"), std::string::npos) << bad.Err;
    for (const std::string* text : {&r.Out, &r.Err, &bad.Out, &bad.Err})
        for (std::size_t i = 0; i < text->size(); ++i) {
            const auto c = static_cast<unsigned char>((*text)[i]);
            EXPECT_TRUE(c >= 0x20 || c == '\n') << "control character " << int(c) << " at " << i;
            EXPECT_FALSE(c == 0xC2 && i + 1 < text->size() && static_cast<unsigned char>((*text)[i + 1]) < 0xA0)
                << "C1 control at " << i;
        }
}

} // namespace
