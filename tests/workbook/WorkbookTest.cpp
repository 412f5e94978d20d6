// SPDX-License-Identifier: GPL-3.0-or-later
// Reads written workbooks back from their XML (unzip) and compares them with
// the tab-separated export of the same data set.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <regex>
#include <sys/stat.h>

#include "Dataset.h"
#include "Formats.h"
#include "TempDir.h"
#include "Workbook.h"
#include "Workbookxml.h"

namespace {

// Parses the whole text with from_chars, independent of locale, and fails the test if it does not
// parse or any character is left. In that case the result stays 0.
double Number(const std::string& text)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return v;
}

// A number as the tab-separated export writes it, in the given user's settings.
double ExportNumber(std::string text, const TFormatSettings& fs)
{
    // Walks the text once, dropping thousand separators and turning the decimal separator into
    // '.'; "1.234,50" in decimal-comma settings becomes "1234.50". The emptiness check matters
    // because an empty separator compares equal at every position and would never advance i.
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, fs.ThousandSeparator.size(), fs.ThousandSeparator) == 0 && !fs.ThousandSeparator.empty())
            i += fs.ThousandSeparator.size();
        else if (text.compare(i, fs.DecimalSeparator.size(), fs.DecimalSeparator) == 0)
            plain += '.', i += fs.DecimalSeparator.size();
        else
            plain += text[i++];
    }
    return Number(plain);
}

// Holds one cell as read from the sheet XML; IsText is set when the cell has a type attribute.
struct TCell {
    bool IsText = false;
    std::string Value;        // the number's text, or the string
    std::string NumberFormat; // of a number cell
};

// The sheets of a workbook by name, each a map of cell references to cells.
struct TBook {
    std::vector<std::string> SheetNames;
    std::map<std::string, std::map<std::string, TCell>> Sheets;
    std::vector<std::string> Charts;

    // Styles are read first, to map each style index to its number format code. Then come the
    // sheet names in workbook order and the cells of sheet1.xml, sheet2.xml and so on in that
    // order. Last, the charts from chart1.xml upward until a member reads empty.
    explicit TBook(const std::string& xlsx)
    {
        // Custom formats from numFmt elements join id 0 as General. The position of an xf within
        // cellXfs is the index that a cell's s attribute refers to.
        std::map<std::string, std::string> formats = {{"0", "General"}};
        const std::string styles = WorkbookMember(xlsx, "xl/styles.xml");
        const std::regex numFmt(R"re(<numFmt numFmtId="(\d+)" formatCode="([^"]*)")re");
        for (std::sregex_iterator it(styles.begin(), styles.end(), numFmt), e; it != e; ++it)
            formats[(*it)[1]] = (*it)[2];
        std::vector<std::string> xfFormats;
        // The search starts at cellXfs, so xf elements before it do not shift the indexes.
        const std::string xfs = styles.substr(styles.find("<cellXfs"));
        const std::regex xf(R"re(<xf numFmtId="(\d+)")re");
        for (std::sregex_iterator it(xfs.begin(), xfs.end(), xf), e; it != e; ++it)
            xfFormats.push_back(formats[(*it)[1]]);

        const std::string workbook = WorkbookMember(xlsx, "xl/workbook.xml");
        const std::regex sheet(R"re(<sheet name="([^"]*)")re");
        for (std::sregex_iterator it(workbook.begin(), workbook.end(), sheet), e; it != e; ++it)
            SheetNames.push_back((*it)[1]);
        const std::regex cell(
            R"re(<c r="([A-Z]+\d+)"(?: s="(\d+)")?(?: t="(\w+)")?>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>))re");
        for (std::size_t i = 0; i < SheetNames.size(); ++i) {
            const std::string xml = WorkbookMember(xlsx, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
            auto& cells = Sheets[SheetNames[i]];
            for (std::sregex_iterator it(xml.begin(), xml.end(), cell), e; it != e; ++it) {
                const auto& m = *it;
                TCell c;
                c.IsText = m[3].matched;
                c.Value = c.IsText ? m[5].str() : m[4].str();
                // A cell without a style attribute has the General format.
                c.NumberFormat = m[2].matched ? xfFormats.at(std::stoul(m[2])) : "General";
                cells[m[1]] = c;
            }
        }
        // Chart members are numbered from 1 with no gaps, and the first missing one ends the list.
        for (int i = 1;; ++i) {
            const std::string chart = WorkbookMember(xlsx, "xl/charts/chart" + std::to_string(i) + ".xml");
            if (chart.empty())
                break;
            Charts.push_back(chart);
        }
    }

    // A missing reference yields the shared text cell "(no cell)", so expectations fail with a
    // readable value instead of throwing. An unknown sheet name still throws from map::at.
    const TCell& At(const std::string& sheet, const std::string& ref) const
    {
        static const TCell none{true, "(no cell)", ""};
        const auto& cells = Sheets.at(sheet);
        const auto it = cells.find(ref);
        return it == cells.end() ? none : it->second;
    }
};

// Splits a line at each tab and keeps empty fields, so "a\t" gives two fields.
std::vector<std::string> TabFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Exports the data set to text and splits it at each CR LF. Only lines ended by CR LF are
// returned, each split into its tab fields.
std::vector<std::vector<std::string>> ExportLines(const TTestData& data, const TUnitSettings& units,
                                                  const TFormatSettings& fs)
{
    std::vector<std::vector<std::string>> lines;
    const std::string bytes = data.ExportToString(units, fs);
    std::size_t start = 0;
    for (auto end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(TabFields(bytes.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// Turns a zero-based index into one column letter, 0 giving "A"; only the first 26 columns are
// covered.
std::string Col(int c)
{
    return std::string(1, static_cast<char>('A' + c));
}

// Every number of the tab-separated export is a number cell of the same value
// with as many decimals in its format; what the export writes as text is text.
void ExpectSameValues(const TBook& book, const TTestData& data, const TUnitSettings& units, const TFormatSettings& fs)
{
    const auto lines = ExportLines(data, units, fs);
    // The first 11 export lines are the data set header and are not compared here; each test's
    // block follows them.
    std::size_t line = 11;
    for (std::size_t t = 0; t < data.Records.size(); ++t) {
        const std::string sheet = "Test " + std::to_string(t + 1);
        line += 2; // separator and title
        ASSERT_EQ(lines[line][0], "Test date");
        // Skips the "Test date" line and the line after it to reach the six value lines.
        line += 2;
        // Average, maximum, MFDD, speed, distance, duration: columns B to G of
        // the test sheet and C to H of the data set's table.
        for (int k = 0; k < 6; ++k, ++line) {
            const std::string& text = lines[line][1];
            for (const auto& [s, ref] : {std::pair{sheet, Col(1 + k) + "2"},
                                         std::pair{std::string("Data set"), Col(2 + k) + std::to_string(13 + t)}}) {
                const TCell& c = book.At(s, ref);
                SCOPED_TRACE(s + "!" + ref + " " + text);
                // A text the export marks as unknown must be the same text in a text cell on both
                // sheets.
                if (text.starts_with("Unknown")) {
                    EXPECT_TRUE(c.IsText);
                    EXPECT_EQ(c.Value, text);
                    continue;
                }
                ASSERT_FALSE(c.IsText);
                EXPECT_EQ(Number(c.Value), ExportNumber(text, fs));
                // The format has as many zeros after the point as the export's text has digits
                // after its decimal separator: "2,50" gives "0.00" and "52" gives "0".
                const auto sep = text.find(fs.DecimalSeparator);
                EXPECT_EQ(c.NumberFormat,
                          sep == std::string::npos ? "0" : "0." + std::string(text.size() - sep - 1, '0'));
            }
        }
        ++line; // number of samples
        // H2 holds the sample count and A4 the time header of the sample table.
        EXPECT_EQ(book.At(sheet, "H2").Value, std::to_string(data.Records[t].Samples.size()));
        EXPECT_EQ(book.At(sheet, "A4").Value, "Time (s)");
        // Sample j is in row 5 + j, with time in column A and deceleration in column B, and the
        // format is "0.00" unless the export wrote an integer.
        for (std::size_t j = 0; j < data.Records[t].Samples.size(); ++j, ++line) {
            for (int k = 0; k < 2; ++k) {
                const TCell& c = book.At(sheet, Col(k) + std::to_string(5 + j));
                const std::string& text = lines[line][static_cast<std::size_t>(k)];
                ASSERT_FALSE(c.IsText) << sheet << " sample " << j;
                ASSERT_EQ(Number(c.Value), ExportNumber(text, fs)) << sheet << " sample " << j << ": " << text;
                ASSERT_EQ(c.NumberFormat, text.find(fs.DecimalSeparator) == std::string::npos ? "0" : "0.00");
            }
        }
    }
    // The walk must end exactly at the last export line, so no line goes uncompared.
    EXPECT_EQ(line, lines.size());
}

TEST(Workbook, HoldsTheExportsValuesAsNumbersDatesAndCharts)
{
    TTempDir dir;
    const std::string path = dir.File("tests.xlsx");
    TTestData data = Downloaded();
    // Test 2 loses its samples, so only tests 1 and 3 get a chart and two charts are expected.
    data.Records[1].Samples.clear();
    data.Records[1].SampleCount = 0;
    // Three unit and format settings are written to the same path in turn, and each pass reads
    // back the workbook just written.
    for (const auto& [units, fs] : {std::pair{TUnitSettings{}, DecimalCommaSettings()},
                                    std::pair{TUnitSettings{"%", "Imperial", true}, UsSettings()},
                                    std::pair{TUnitSettings{"g", "Metric", true}, FixedFormatSettings()}}) {
        SCOPED_TRACE(units.AccelUnit);
        ASSERT_TRUE(ExportToWorkbook(data, path, units, fs));
        const TBook book(path);
        ASSERT_EQ(book.SheetNames, (std::vector<std::string>{"Data set", "Test 1", "Test 2", "Test 3"}));
        ExpectSameValues(book, data, units, fs);

        // Dates are date cells in the user's order with a four-digit year.
        const TCell& cal = book.At("Data set", "B4");
        EXPECT_EQ(book.At("Data set", "A4").Value, "Calibration date");
        EXPECT_FALSE(cal.IsText);
        EXPECT_EQ(cal.Value, "46067"); // 14 February 2026
        // The format follows the user's short date order: the dots in dd.MM.yyyy are escaped,
        // M/d/yy keeps its two-digit year, and every other setting expects d/mm/yyyy.
        EXPECT_EQ(cal.NumberFormat, fs.ShortDateFormat == "dd.MM.yyyy" ? "dd\\.mm\\.yyyy"
                                    : fs.ShortDateFormat == "M/d/yy"   ? "m/d/yy"
                                                                       : "d/mm/yyyy");
        const TCell& downloaded = book.At("Data set", "B9");
        EXPECT_FALSE(downloaded.IsText);
        // 16:20 is 980 of the 1440 minutes of a day, so the serial is 46361 plus about 0.6806.
        EXPECT_NEAR(Number(downloaded.Value), 46361 + (16 * 60 + 20) / 1440.0, 1e-9); // 5/12/2026 16:20
        EXPECT_NE(downloaded.NumberFormat.find(" h"), std::string::npos) << downloaded.NumberFormat;
        const TCell& tested = book.At("Test 1", "A2");
        EXPECT_FALSE(tested.IsText);
        // 9:41:07 is 34867 of the 86400 seconds of a day.
        EXPECT_NEAR(Number(tested.Value), 46359 + (9 * 3600 + 41 * 60 + 7) / 86400.0, 1e-9); // 3/12/2026 9:41:07
        EXPECT_EQ(tested.NumberFormat, downloaded.NumberFormat);
        // B6 holds the deceleration unit chosen for display.
        EXPECT_EQ(book.At("Data set", "B6").Value, SelectDisplayUnits(data, units).Accel);

        // A chart for each test with samples, over its whole sample table.
        ASSERT_EQ(book.Charts.size(), 2u);
        // Test 1's 25 samples fill rows 5 to 29, and both its time and deceleration columns over
        // that range appear in the chart.
        EXPECT_NE(book.Charts[0].find("'Test 1'!$B$5:$B$29"), std::string::npos);
        EXPECT_NE(book.Charts[0].find("'Test 1'!$A$5:$A$29"), std::string::npos);
        // Only the start of Test 3's range is fixed here, not its last row.
        EXPECT_NE(book.Charts[1].find("'Test 3'!$B$5:$B$"), std::string::npos);
        EXPECT_NE(book.Charts[0].find("ZURAZ+ V2.14, S/N: ZR-004711"), std::string::npos);
        EXPECT_NE(book.Charts[0].find("<a:t>Deceleration (" + SelectDisplayUnits(data, units).Accel + ")</a:t>"),
                  std::string::npos);
        EXPECT_NE(book.Charts[0].find("<a:t>Time (s)</a:t>"), std::string::npos);
    }
    EXPECT_TRUE(data.Saved);
    EXPECT_EQ(data.FileName, path);
}

TEST(Workbook, DatesSpreadsheetsDisagreeOnStayTexts)
{
    TTempDir dir;
    TTestData data = Downloaded();
    // A date-time on the first day of 1900 is not written as a date; it stays text, rewritten in
    // the fixed settings' format.
    data.Device.DownloadDateTime = "1/1/1900 00:00";
    ASSERT_TRUE(ExportToWorkbook(data, dir.File("old.xlsx"), {}, FixedFormatSettings()));
    const TBook book(dir.File("old.xlsx"));
    const TCell& c = book.At("Data set", "B9");
    EXPECT_TRUE(c.IsText);
    EXPECT_EQ(c.Value, "1/01/1900 0:00:00");
}

// As in the tab-separated export, a stored text that does not read is the
// text "Unknown value" in its cell, and everything else is written.
TEST(Workbook, UnreadableTextsAreMarked)
{
    TTempDir dir;
    TTestData data = Downloaded();
    // Sets an unreadable calibration date, an hour past 23 and an MFDD that is not a number.
    data.Device.CalibrationDate = "00/00/00";
    data.Records[0].TestTime = "25:00:00";
    data.Records[0].Mfdd = "x";
    ASSERT_TRUE(ExportToWorkbook(data, dir.File("marked.xlsx"), {}, FixedFormatSettings()));
    const TBook book(dir.File("marked.xlsx"));
    // When only the time is unreadable, the date is kept and the time becomes "Unknown value". Row
    // 13 of the data set repeats test 1's date-time.
    const struct {
        const char *Sheet, *Cell, *Text;
    } marked[] = {{"Data set", "B4", "Unknown value"},
                  {"Test 1", "A2", "3/12/2026 Unknown value"},
                  {"Test 1", "D2", "Unknown value"},
                  {"Data set", "B13", "3/12/2026 Unknown value"}};
    for (const auto& m : marked) {
        const TCell& c = book.At(m.Sheet, m.Cell);
        EXPECT_TRUE(c.IsText) << m.Sheet << " " << m.Cell;
        EXPECT_EQ(c.Value, m.Text) << m.Sheet << " " << m.Cell;
    }
    // Neighbouring cells and test 2 keep their numbers.
    EXPECT_FALSE(book.At("Data set", "B5").IsText);
    EXPECT_FALSE(book.At("Test 1", "E2").IsText);
    EXPECT_FALSE(book.At("Test 2", "A2").IsText);
}

TEST(Workbook, FailuresLeaveTheOldFile)
{
    TTempDir dir;
    const std::string path = dir.File("keep.xlsx");
    // This file must survive every failed export below.
    WriteBytes(path, "old");
    TTestData data = Downloaded();
    data.Saved = false;

    // This sample count makes the export throw EConvertError, and the old file must still read
    // "old" afterwards. Resizing to 25 restores the samples for the later calls.
    data.Records[0].Samples.resize(1048573);
    EXPECT_THROW(ExportToWorkbook(data, path, {}, FixedFormatSettings()), EConvertError);
    data.Records[0].Samples.resize(25);
    EXPECT_EQ(ReadBytes(path), "old");

    // A path in a missing folder returns false rather than throwing.
    EXPECT_FALSE(ExportToWorkbook(data, dir.File("no/such/folder/x.xlsx"), {}, FixedFormatSettings()));
    // The folder becomes read and execute only, and access() checks whether writing is really
    // refused, since for root it is not.
    chmod(dir.Path().c_str(), 0500);
    if (access(dir.Path().c_str(), W_OK) != 0) { // root writes anyway
        EXPECT_FALSE(ExportToWorkbook(data, path, {}, FixedFormatSettings()));
        EXPECT_EQ(ReadBytes(path), "old");
    }
    // Restores write permission before the folder is listed.
    chmod(dir.Path().c_str(), 0700);
    // No failed export marks the data as saved.
    EXPECT_FALSE(data.Saved);
    // Only keep.xlsx may remain, so a failed export must leave no temporary file behind.
    for (const auto& f : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(f.path().filename(), "keep.xlsx") << "no temporary file left";
}

TEST(Workbook, DatePatternsBecomeNumberFormats)
{
    // Only the AM string is set, in lower case.
    TFormatSettings lower;
    lower.TimeAMString = "am";
    // Day and minute letters stay, M and H become m and h, and a dot gets a backslash. A
    // single-quoted literal becomes a double-quoted one, and AP becomes am/pm in the case of the
    // settings' AM string.
    const std::pair<const char*, const char*> cases[] = {
        {"d/M/yyyy", "d/m/yyyy"}, {"dd.MM.yyyy", "dd\\.mm\\.yyyy"}, {"yyyy-MM-dd", "yyyy-mm-dd"},
        {"HH:mm:ss", "hh:mm:ss"}, {"h:mm:ss AP", "h:mm:ss am/pm"},  {"HH 'Uhr' mm", "hh \"Uhr\" mm"},
        {"d MMM yy", "d mmm yy"},
    };
    for (const auto& [pattern, code] : cases)
        EXPECT_EQ(SpreadsheetDateFormat(pattern, lower), code) << pattern;
    // With the fixed settings' AM string the marker is upper-case AM/PM.
    EXPECT_EQ(SpreadsheetDateFormat("h:mm AP", FixedFormatSettings()), "h:mm AM/PM");
}

TEST(Workbook, ChosenByExtension)
{
    // Only the last extension counts, in any letter case, and a name that is only "xlsx" has no
    // extension.
    for (const auto& [path, workbook] :
         {std::pair{"a.xlsx", true}, {"/x/B.XLSX", true}, {"a.XLS", false}, {"xlsx", false}, {"a.xlsx.XLS", false}})
        EXPECT_EQ(IsWorkbookPath(path), workbook) << path;
}

} // namespace
