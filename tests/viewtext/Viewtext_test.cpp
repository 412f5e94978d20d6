// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "Viewtext.h"

// The caption is the file name without its folder and its last extension, followed by the fixed
// title. A dot in a folder name is not an extension, and a name that is only an extension leaves
// just the title. Multi-byte UTF-8 characters pass through unchanged.
TEST(ViewText, CaptionRule)
{
    const std::string title = " - Zerozavu Zuraz+ Zerariraru";
    const struct {
        const char* name;
        std::string path;
        std::string caption;
    } cases[] = {
        {"two dots", "/data/run.1.ZUD", "run.1" + title},
        {"no dot", "/data/run", "run" + title},
        {"only an extension", "/data/.ZUD", title},
        {"bare name", "Untitled", "Untitled" + title},
        {"dot in a folder name", "/data/v1.2/run", "run" + title},
        {"non-ASCII",
         "/home/\xC3\xBC/Pr\xC3\xBC"
         "fung.ZUD",
         "Pr\xC3\xBC"
         "fung" +
             title},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptionForFile(c.path), c.caption) << c.name;
}

TEST(ViewText, TestFieldsInEachUnit)
{
    TFormatSettings fs;
    TTestRecord r;
    r.TestDate = "3/12/2026";
    r.TestTime = "9:41:07";
    r.AverageDecel = "0.52";
    r.MaximumDecel = "0.71";
    r.Mfdd = "6.125";
    r.Speed = "100";
    r.StoppingDistance = "10";
    r.TestDuration = "2.5";
    // In g the decelerations keep their text and get the unit. MFDD is in its own unit with two
    // decimals (6.125 gives 6.13), and metric speed and distance get two decimals.
    const TTestFieldTexts g = TestFieldTexts(r, {"g", "Metric"}, fs);
    EXPECT_EQ(g.AveFwdDecel, std::string("0.52 g"));
    EXPECT_EQ(g.MFDD, std::string("6.13 m/s\xC2\xB2"));
    EXPECT_EQ(g.TestDuration, std::string("2.50 s"));
    EXPECT_EQ(g.Speed, std::string("100.00 km/h"));
    EXPECT_EQ(g.StopDistance, std::string("10.00 m"));
    // In percent the g values are multiplied by 100 with no decimals (0.52 gives 52). Imperial
    // turns 100 km/h into 62.14 mph and 10 m into 32.81 ft.
    const TTestFieldTexts pc = TestFieldTexts(r, {"%", "Imperial"}, fs);
    EXPECT_EQ(pc.AveFwdDecel, std::string("52 %"));
    EXPECT_EQ(pc.MaxFwdDecel, std::string("71 %"));
    EXPECT_EQ(pc.MFDD, std::string("6.13 m/s\xC2\xB2"));
    EXPECT_EQ(pc.Speed, std::string("62.14 mph"));
    EXPECT_EQ(pc.StopDistance, std::string("32.81 ft"));
    // Five title lines result; the fourth pairs MFDD with speed and the fifth pairs distance with
    // duration, each value with its unit.
    const auto lines = GraphTitleLines("ZURAZ+ V2.14", "ZR-1", pc);
    ASSERT_EQ(lines.size(), size_t(5));
    EXPECT_EQ(lines[3], std::string("MFDD / Speed: 6.13 m/s\xC2\xB2 / 62.14 mph"));
    EXPECT_EQ(lines[4], std::string("Stopping distance / Test duration: 32.81 ft / 2.50 s"));
    // A stored text that is not a number, date or time shows "Unknown value"
    // without its unit; the view names the first such text.
    r.Mfdd = "6,1";
    r.TestTime = "9:61:00";
    // "6,1" has a comma and 61 minutes is out of range, so both fields read "Unknown value".
    // Fields that still read, such as the duration, are unaffected.
    const TTestFieldTexts bad = TestFieldTexts(r, {"g", "Metric"}, fs);
    EXPECT_EQ(bad.MFDD, std::string("Unknown value"));
    EXPECT_EQ(bad.TestTime, std::string("Unknown value"));
    EXPECT_EQ(bad.TestDuration, std::string("2.50 s"));
    EXPECT_EQ(GraphTitleLines("Z", "1", bad)[3], std::string("MFDD / Speed: Unknown value / 100.00 km/h"));
    TTestData data;
    data.Device.CalibrationDate = data.Device.CalibrationDueDate = "1/02/2026";
    data.Device.DownloadDateTime = "1/02/2026 10:00:00";
    data.Records = {r};
    data.RecordCount = 1;
    // ViewReadError names the first unreadable text. With both bad, the time is reported before
    // the MFDD; once the time reads, the MFDD is reported.
    EXPECT_EQ(ViewReadError(data, true, 0, "g", fs), std::string("'9:61:00' is not a valid time"));
    data.Records[0].TestTime = "9:01:00";
    EXPECT_EQ(ViewReadError(data, true, 0, "g", fs), std::string("'6,1' is not a valid floating point value"));
    // Index -1 selects no test, so no error is found.
    EXPECT_EQ(ViewReadError(data, true, -1, "g", fs), std::string());
    data.Records[0].Mfdd = "6.1";
    // Unit names are case-sensitive: "G" is not a known unit and is reported as the text "Unknown
    // units".
    EXPECT_EQ(ViewReadError(data, false, 0, "G", fs),
              std::string("'Unknown units' is not a valid floating point value"));
    EXPECT_EQ(ViewReadError(data, false, 0, "g", fs), std::string());
}

TEST(ViewText, TableCellsAndGraphPoints)
{
    TFormatSettings fs;
    TTestRecord r;
    r.SampleRate = 100;
    r.Samples = {0.125, 0.5249, 1234.5};
    r.SampleCount = 3;
    // Row 0 holds the headers, and the deceleration header carries the unit. Table row n shows
    // sample n - 1 at time (n - 1) / SampleRate, so row 2 is 1 / 100 = 0.01 s.
    EXPECT_EQ(TableCellText(r, 0, 0, "%", fs), std::string("Time (s)"));
    EXPECT_EQ(TableCellText(r, 1, 0, "%", fs), std::string("Decel. (%)"));
    EXPECT_EQ(TableCellText(r, 0, 2, "g", fs), std::string("0.01"));
    // The table rounds to two decimals in g before converting; the graph does not.
    EXPECT_EQ(TableCellText(r, 1, 2, "m/s\xC2\xB2", fs), std::string("5.10")); // 0.52 g
    // The graph takes 0.5249 × 9.80665 ≈ 5.1475 and gives 5.15. The table first rounds to 0.52 g,
    // which is 5.0995, shown as 5.10.
    EXPECT_EQ(GraphPointY(0.5249, "m/s\xC2\xB2", fs), 5.15);                   // 0.5249 g
    EXPECT_EQ(TableCellText(r, 1, 2, "%", fs), std::string("52"));
    EXPECT_EQ(TableCellText(r, 1, 1, "m/s\xC2\xB2", fs), std::string("1.27")); // 0.13 g
    // Likewise 0.125 g is 1.2258 in the graph, giving 1.23, but 0.13 g in the table, giving 1.27.
    EXPECT_EQ(GraphPointY(0.125, "m/s\xC2\xB2", fs), 1.23);                    // 0.125 g
    EXPECT_EQ(GraphPointY(1234.5, "g", fs), 1234.5);
    // Row 4 would be a fourth sample, past SampleCount 3, so the cell is empty.
    EXPECT_EQ(TableCellText(r, 1, 4, "g", fs), std::string());
    // A unit text that is not one of the known ones throws EConvertError.
    EXPECT_THROW(GraphPointY(0.5, "m/s^2", fs), EConvertError);
    TFormatSettings comma;
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    // With a decimal comma the point is still the number 0.52, not a text in the user's format.
    EXPECT_EQ(GraphPointY(0.5249, "g", comma), 0.52);
}

TEST(ViewText, GraphPointsByNumberEqualThoseByText)
{
    TFormatSettings fs;
    std::vector<double> samples = {0,      -0.0,   0.005,         0.015, 0.125,         0.285,  1.005,  2.675,
                                   -0.015, -0.125, 0.00000000005, 0.52,  0.99999999995, 99.999, 150.25, -3.3333333333};
    // A fixed-seed linear congruential step makes the 200000 extra samples the same on every run.
    // Dividing by 2^32 maps each state into [0, 1).
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const double u = static_cast<double>(state) / 4294967296.0;
        // Plain values, values on a grid of thousandths (often ties after
        // conversion) and values of a sixth of a hundredth.
        samples.push_back(i % 3 == 0   ? u * 4 - 1
                          : i % 3 == 1 ? std::round(u * 3000) / 1000
                                       : std::round(u * 600) / 6000);
    }
    // Each sample is drawn three ways in each unit: by number, through text, and in one batch over
    // all samples. All three must agree.
    for (const char* unit : {"g", "m/s\xC2\xB2", "%"}) {
        // The whole test's points at once give the same values.
        const std::vector<double> batch = GraphPointsY(samples, samples.size(), unit, fs);
        ASSERT_EQ(batch.size(), samples.size());
        for (size_t k = 0; k < samples.size(); ++k) {
            const double s = samples[k];
            const double fast = GraphPointY(s, unit, fs);
            const double text = GraphPointYByText(s, unit, fs);
            // Bit for bit against the point alone: a zero keeps its sign.
            if (fast != text || std::memcmp(&batch[k], &fast, sizeof fast) != 0)
                FAIL() << std::setprecision(17) << s << " in " << unit << ": " << fast << ", " << batch[k]
                       << " != " << text;
        }
    }
}

// A sample whose converted value rounds past the largest double has no
// value to draw: it is drawn at the edge, as one whose product overflows is.
TEST(ViewText, GraphPointsPastTheLargestValueAreAtTheEdge)
{
    TFormatSettings fs;
    // Dividing the largest double by the factor and multiplying back can round past it, while big
    // itself overflows at once when multiplied by 9.80665.
    const double big = std::numeric_limits<double>::max();
    const struct {
        double sample;
        const char* unit;
    } cases[] = {{big / 9.80665, "m/s\xC2\xB2"},
                 {-big / 9.80665, "m/s\xC2\xB2"},
                 {big / 100, "%"},
                 {-big / 100, "%"},
                 {big, "m/s\xC2\xB2"}};
    for (const auto& c : cases) {
        // The expected point is infinity with the sample's sign.
        const double edge = std::copysign(std::numeric_limits<double>::infinity(), c.sample);
        EXPECT_EQ(GraphPointY(c.sample, c.unit, fs), edge) << c.sample << " in " << c.unit;
        // The sample follows an ordinary one, so the batch must give the same edge at a later
        // position.
        EXPECT_EQ(GraphPointsY({0.5, c.sample}, 2, c.unit, fs).back(), edge) << c.sample << " in " << c.unit;
    }
    // An unknown unit throws EConvertError even for a sample of this size.
    EXPECT_THROW(GraphPointY(big / 9.80665, "m/s^2", fs), EConvertError);
}

TEST(ViewText, CopyText)
{
    // Cells are joined by tabs, and each row ends with CR LF, the last one included; no rows give
    // an empty text.
    EXPECT_EQ(CopyRowsText({{"0.00", "0.10"}, {"0.01", "0.52"}}), std::string("0.00\t0.10\r\n0.01\t0.52\r\n"));
    EXPECT_EQ(CopyRowsText({}), std::string());
}
