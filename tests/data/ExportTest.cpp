// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Downloadparser.h"
#include "Fixture.h"
#include "Formats.h"
#include "Memorycommstream.h"
#include "TempDir.h"

namespace {

TTestData Downloaded()
{
    TMemoryCommStream stream(ReadFixture("download-3tests.bin"));
    stream.Connect();
    TTestData data;
    EXPECT_EQ(ParseDownload(data, stream, [](bool idle) { return idle; }), TParseResult::prOk);
    data.RecordDownloadTime(TDateTime{2026, 12, 5, 16, 20, 0});
    return data;
}

// Splits on CR LF and drops the terminators, so "a\r\nb\r\n" gives {"a", "b"} with start ending at
// 6, the size. Text after the last CR LF is not returned, and the check below fails for it. An
// empty input gives no lines and passes.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "every line ends in CR LF";
    return lines;
}

TEST(Export, UsesTheDevicesUnitsWhenNotOverridden)
{
    TTestData data = Downloaded();
    data.Device.AccelUnitSetting = "g";
    const auto lines = Lines(data.ExportToString({"%", "Imperial", false}, FixedFormatSettings()));
    EXPECT_EQ(lines[0], "Software version\tZUD 1.10");
    EXPECT_EQ(lines[4], "Calibration date\t14/02/2026");
    EXPECT_EQ(lines[6], "Acceleration unit Zuraz Rido display setting\tg");
    EXPECT_EQ(lines[7], "Imperial/metric Zuraz Rido display setting\tMetric");
    EXPECT_EQ(lines[9], "Date and time of data download\t5/12/2026 16:20:00");
    EXPECT_EQ(lines[13], "Test date\t3/12/2026");
    EXPECT_EQ(lines[14], "Test time\t9:41:07");
    EXPECT_EQ(lines[15], "Average forward deceleration (g)\t0.52");
    EXPECT_EQ(lines[17], "MFDD (m/s\xB2)\t6.12");
    EXPECT_EQ(lines[18], "Speed (km/h)\t48.30");
    EXPECT_EQ(lines[19], "Stopping distance (m)\t14.95");
    EXPECT_EQ(lines[20], "Test duration (s)\t0.25");
    EXPECT_EQ(lines[21], "Number of forward deceleration (g) samples\t25");
    EXPECT_EQ(lines[23], "0.01\t0.13");
}

// With override true every value is converted. 0.52 g gives 52 % with no decimals. 48.30 km/h /
// 1.609344 = 30.012 gives 30.01 mph. 14.95 m * 3.28084 = 49.048 gives 49.05 ft. The sample 0.125 g
// rounds to 0.13 g and shows as 13 %.
TEST(Export, ConvertsToTheOverridingUnits)
{
    TTestData data = Downloaded();
    const auto percent = Lines(data.ExportToString({"%", "Imperial", true}, FixedFormatSettings()));
    EXPECT_EQ(percent[6], "Acceleration unit Zuraz Rido display setting\t%");
    EXPECT_EQ(percent[7], "Imperial/metric Zuraz Rido display setting\tImperial");
    EXPECT_EQ(percent[15], "Average forward deceleration (%)\t52");
    EXPECT_EQ(percent[16], "Maximum forward deceleration (%)\t71");
    EXPECT_EQ(percent[18], "Speed (mph)\t30.01");
    EXPECT_EQ(percent[19], "Stopping distance (ft)\t49.05");
    EXPECT_EQ(percent[21], "Number of forward deceleration (%) samples\t25");
    EXPECT_EQ(percent[23], "0.01\t13");
    // The unit is passed in its two-byte form, and the export writes it as the single byte seen in
    // the expected label. 0.52 * 9.80665 = 5.0995 gives 5.10.
    const auto ms2 = Lines(data.ExportToString({"m/s\xC2\xB2", "Metric", true}, FixedFormatSettings()));
    EXPECT_EQ(ms2[15], "Average forward deceleration (m/s\xB2)\t5.10");
    // The third test's average is not a number: it is written as such, not stopped on.
    const auto it = std::find(ms2.begin(), ms2.end(), "Test #3:");
    // The third record's average is "abc" in the fixture. "Test #3:" opens its block, and the
    // average is the third line after it.
    ASSERT_NE(it, ms2.end());
    EXPECT_EQ(*(it + 3), "Average forward deceleration (m/s\xB2)\tUnknown value");
    // An override unit with no known conversion gives "Unknown units" in place of each
    // acceleration value.
    const auto unknown = Lines(data.ExportToString({"ft/s", "Metric", true}, FixedFormatSettings()));
    EXPECT_EQ(unknown[15], "Average forward deceleration (ft/s)\tUnknown units");
}

// Default options take the device's units, which are m/s² in this fixture. The sample 0.125 g
// first rounds to 0.13 g, and 0.13 * 9.80665 = 1.2749 gives 1,27, where converting before rounding
// would give 1,23.
TEST(Export, WritesTheUsersFormats)
{
    TTestData data = Downloaded();
    const auto lines = Lines(data.ExportToString({}, DecimalCommaSettings()));
    EXPECT_EQ(lines[4], "Calibration date\t14.02.2026");
    EXPECT_EQ(lines[9], "Date and time of data download\t05.12.2026 16:20:00");
    EXPECT_EQ(lines[14], "Test time\t09:41:07");
    EXPECT_EQ(lines[15], "Average forward deceleration (m/s\xB2)\t5,10");
    EXPECT_EQ(lines[17], "MFDD (m/s\xB2)\t6,12");
    EXPECT_EQ(lines[23], "0,01\t1,27");
    // The data file of the same data set keeps decimal points.
    EXPECT_NE(data.SaveToString().find("0.01\t0.13\r\n"), std::string::npos);
}

// The second sample of the shortened first record falls at j = 1 / 0.001 = 1000 s, which is the
// first time that needs a thousands separator.
TEST(Export, NoBreakSpacesThatGroupDigitsStayInTheNumber)
{
    TTestData data = Downloaded();
    // A slow test whose second sample lies at 1000 s.
    TTestRecord& r = data.Records[0];
    r.TestDuration = "2000";
    r.SampleCount = 2;
    r.SampleRate = 0.001;
    r.Samples = {0.1, 0.2};
    // French formats group with the narrow no-break space; others with the
    // no-break space. Either is byte A0 of the code page, which spreadsheets
    // read as part of the number.
    for (const char* separator : {"\xE2\x80\xAF", "\xC2\xA0"}) {
        TFormatSettings fs = DecimalCommaSettings();
        fs.ThousandSeparator = separator;
        const auto lines = Lines(data.ExportToString({}, fs));
        // The literal is split so that the hex escape stops after A0; written as one literal,
        // "\xA0000" would be read as a single escape. The nine bytes compared are "1", A0,
        // "000,00" and the tab.
        EXPECT_EQ(lines[23].substr(0, 9), "1\xA0"
                                          "000,00\t")
            << separator;
    }
}

TEST(Export, ZeroRecordsGiveTheHeaderOnly)
{
    TTestData data = Downloaded();
    data.Records.clear();
    data.RecordCount = 0;
    const auto lines = Lines(data.ExportToString({}, FixedFormatSettings()));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10], "Number of records in file\t0");
}

// The file must hold the same bytes that ExportToString returns for the same options and formats.
// The path is stored unchanged as the data set's file name.
TEST(ExportToFile, MarksTheDataSaved)
{
    TTempDir dir;
    const std::string path = dir.File("out.XLS");
    TTestData data = Downloaded();
    ASSERT_TRUE(data.ExportToFile(path, {}, FixedFormatSettings()));
    EXPECT_TRUE(data.Saved);
    EXPECT_EQ(data.FileName, path);
    EXPECT_EQ(ReadBytes(path), data.ExportToString({}, FixedFormatSettings()));
}

// A stored text that does not read is written as "Unknown value" in its
// place; every other line stays as it would be.
TEST(Export, UnreadableTextsAreMarkedNotStoppedOn)
{
    TTestData data = Downloaded();
    // The good export is the baseline. Each of the six spoiled lines keeps its label up to the
    // tab, and it is then put back so the final comparison proves every other line unchanged.
    const auto good = Lines(data.ExportToString({}, FixedFormatSettings()));
    // In turn: a day and month of zero, text that is not a date, a 31st of February, hour 25, a
    // decimal comma, and an empty duration.
    data.Device.CalibrationDate = "00/00/00";
    data.Device.DownloadDateTime = "yesterday";
    data.Records[0].TestDate = "31/02/2026";
    data.Records[0].TestTime = "25:00:00";
    data.Records[0].Mfdd = "6,12";
    data.Records[0].TestDuration = "";
    auto lines = Lines(data.ExportToString({}, FixedFormatSettings()));
    ASSERT_EQ(lines.size(), good.size());
    // These are the line indices of calibration date, download time, test date, test time, MFDD
    // and test duration.
    for (const std::size_t i : {4u, 9u, 13u, 14u, 17u, 20u}) {
        const std::size_t tab = good[i].find('\t');
        EXPECT_EQ(lines[i], good[i].substr(0, tab) + "\tUnknown value");
        lines[i] = good[i];
    }
    EXPECT_EQ(lines, good);
}

} // namespace
