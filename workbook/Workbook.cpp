// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workbook.h"

#include <xlsxwriter.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "Datepattern.h"
#include "Viewtext.h"

namespace {

// Rows of a worksheet; a test sheet needs four above its samples.
constexpr long long kSheetRows = 1048576;
constexpr lxw_row_t kSampleHeadingRow = 3;

// A value text of the export read back as the number it shows, with the
// decimals it was rounded to. Texts such as "Unknown value" give no number.
struct TNumberCell {
    double Value = 0;
    int Decimals = 0; // -1: scientific notation, shown in the general format
};

std::optional<TNumberCell> ReadNumber(std::string_view text)
{
    TNumberCell cell;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), cell.Value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(cell.Value))
        return std::nullopt;
    const auto point = text.find('.');
    if (text.find_first_of("eE") != std::string_view::npos)
        cell.Decimals = -1;
    else if (point != std::string_view::npos)
        cell.Decimals = static_cast<int>(text.size() - point - 1);
    return cell;
}

// Days from 1 January 1970 of a proleptic Gregorian date.
long long DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Spreadsheets count days from 30 December 1899 from March 1900 on; before
// that Excel and LibreOffice disagree by a day, so such dates stay texts.
std::optional<double> SerialDate(const TDateTime& dt)
{
    if (dt.Year < 1900 || (dt.Year == 1900 && dt.Month < 3) || dt.Year > 9999)
        return std::nullopt;
    return static_cast<double>(DaysFromCivil(dt.Year, dt.Month, dt.Day) - DaysFromCivil(1899, 12, 30));
}

double SerialTime(const TDateTime& dt)
{
    return (dt.Hour * 3600.0 + dt.Minute * 60.0 + dt.Second + dt.Millisecond / 1000.0) / 86400.0;
}

// The library prints numbers with the C library's formatting, which follows
// the user's LC_NUMERIC ("0,64" under de_DE): this thread uses the "C" numeric
// rules while it builds a workbook. Per thread, so that a window or another
// thread keeps the user's formats.
class TCNumericScope {
public:
    TCNumericScope()
    {
        // The thread's other categories stay as they are.
        const locale_t base = duplocale(uselocale(nullptr));
        c_ = base ? newlocale(LC_NUMERIC_MASK, "C", base) : nullptr;
        if (!c_) {
            if (base)
                freelocale(base);
            return;
        }
        previous_ = uselocale(c_);
    }
    ~TCNumericScope()
    {
        if (c_) {
            uselocale(previous_);
            freelocale(c_);
        }
    }
    TCNumericScope(const TCNumericScope&) = delete;
    TCNumericScope& operator=(const TCNumericScope&) = delete;
    bool Active() const { return c_ != nullptr; }

private:
    locale_t c_ = nullptr;
    locale_t previous_ = nullptr;
};

// XML 1.0 has no place for control characters but tab, line feed and carriage
// return, and line noise can leave them in a header text. The library escapes
// them in cells but writes chart texts as they are: there each becomes the
// replacement character, so the chart still opens and shows where one was.
std::string ChartText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// A test's summary as both sheets show it; every text that can fail to parse
// is read here, before anything is written.

// A stored date or time, or nothing where its text does not read.
template <class Read>
std::optional<TDateTime> ReadOrNothing(Read read, const std::string& text)
{
    try {
        return read(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// A test's summary as both sheets show it.
struct TSummary {
    std::optional<TDateTime> When; // nothing: WhenText holds "Unknown value" in its place
    std::string WhenText;
    std::string Values[6]; // average, maximum, MFDD, speed, distance, duration
    std::vector<std::string> Title;
};

std::vector<std::string> SummaryHeadings(const TDisplayUnits& units)
{
    const std::string accel = " (" + units.Accel + ")";
    return {"Test date and time",
            "Average forward deceleration" + accel,
            "Maximum forward deceleration" + accel,
            "MFDD (m/s\xC2\xB2)",
            "Speed (" + SpeedUnitFor(units.System) + ")",
            "Stopping distance (" + DistanceUnitFor(units.System) + ")",
            "Test duration (s)",
            "Number of forward deceleration" + accel + " samples"};
}

// The library keeps a temporary file open for every worksheet until the
// workbook is closed, so a workbook of many tests needs many files open at
// once. A desktop session gives a process a low soft limit (1,024) under a
// much higher hard one: the soft limit is raised as far as needed while the
// workbook is written and put back afterwards. Where even the hard limit is
// too low, the export is refused before anything is written.
class TOpenFileRoom {
public:
    explicit TOpenFileRoom(std::size_t worksheets)
    {
        if (getrlimit(RLIMIT_NOFILE, &old_) != 0)
            return;
        const rlim_t needed = static_cast<rlim_t>(OpenFiles() + worksheets + kSpare);
        if (old_.rlim_cur == RLIM_INFINITY || old_.rlim_cur >= needed)
            return;
        if (old_.rlim_max != RLIM_INFINITY && old_.rlim_max < needed)
            throw EConvertError("The workbook needs " + std::to_string(needed) +
                                " files open at once (one for each test), more than the system allows this program (" +
                                std::to_string(old_.rlim_max) +
                                "). Raise the limit of open files (ulimit -n) or export the tab-separated text.");
        rlimit raised = old_;
        raised.rlim_cur = needed;
        raised_ = setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~TOpenFileRoom()
    {
        if (raised_)
            setrlimit(RLIMIT_NOFILE, &old_);
    }
    TOpenFileRoom(const TOpenFileRoom&) = delete;
    TOpenFileRoom& operator=(const TOpenFileRoom&) = delete;

private:
    // The library's other files, the zip file and the scratch copy.
    static constexpr std::size_t kSpare = 32;

    static std::size_t OpenFiles()
    {
        std::error_code ec;
        std::size_t n = 0;
        for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
            ++n;
        return ec || n == 0 ? 64 : n;
    }

    rlimit old_{};
    bool raised_ = false;
};

class TWorkbookWriter {
public:
    TWorkbookWriter(const TTestData& data, const TDisplayUnits& units, const TFormatSettings& fs)
        : data_(data), units_(units), fs_(fs), plain_(fs), openFiles_(data.Records.size() + 1)
    {
        // The export's own rounding, without the user's separators, so that the
        // text reads back as the number the export shows.
        // assign, not = ".": GCC 12 at -O3 reports a false -Wrestrict overlap for it.
        plain_.DecimalSeparator.assign(1, '.');
        plain_.ThousandSeparator.clear();
        calibrationDate_ = ReadOrNothing(FixedStrToDate, data.Device.CalibrationDate);
        calibrationDueDate_ = ReadOrNothing(FixedStrToDate, data.Device.CalibrationDueDate);
        downloaded_ = ReadOrNothing(FixedStrToDateTime, data.Device.DownloadDateTime);
        for (const TTestRecord& r : data.Records) {
            TSummary s;
            const auto date = ReadOrNothing(FixedStrToDate, r.TestDate);
            const auto time = ReadOrNothing(FixedStrToTime, r.TestTime);
            if (date && time) {
                s.When = time;
                s.When->Year = date->Year, s.When->Month = date->Month, s.When->Day = date->Day;
            } else {
                s.WhenText = DateText(r.TestDate, fs) + " " + TimeText(r.TestTime, fs);
            }
            s.Values[0] = ConvertValue(r.AverageDecel, kUnitG, units.Accel, false, plain_);
            s.Values[1] = ConvertValue(r.MaximumDecel, kUnitG, units.Accel, false, plain_);
            s.Values[2] = TwoDecimalsText(r.Mfdd, plain_);
            s.Values[3] = ConvertValue(r.Speed, "km/h", SpeedUnitFor(units.System), false, plain_);
            s.Values[4] = ConvertValue(r.StoppingDistance, "m", DistanceUnitFor(units.System), false, plain_);
            s.Values[5] = TwoDecimalsText(r.TestDuration, plain_);
            s.Title =
                GraphTitleLines(FirmwareText(data.Device), data.Device.SerialNumber, TestFieldTexts(r, units, fs));
            summaries_.push_back(std::move(s));
            if (static_cast<long long>(r.Samples.size()) > kSheetRows - kSampleHeadingRow - 1)
                throw EConvertError("Test " + std::to_string(summaries_.size()) + " has " +
                                    std::to_string(r.Samples.size()) + " samples, more than a worksheet holds (" +
                                    std::to_string(kSheetRows - kSampleHeadingRow - 1) + ")");
        }
    }

    // Writes the workbook to a file of its own, with the library's scratch
    // files in tmpdir; false when that fails.
    bool Write(const std::string& file, std::string tmpdir)
    {
        // Rows go out in order, sheet by sheet, so the library keeps one row
        // in memory instead of the whole sample table.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        options.use_zip64 = LXW_TRUE;
        const TCNumericScope numbers;
        if (!numbers.Active())
            return false;
        wb_ = workbook_new_opt(file.c_str(), &options);
        if (!wb_)
            return false;
        heading_ = workbook_add_format(wb_);
        format_set_bold(heading_);
        format_set_text_wrap(heading_);
        format_set_align(heading_, LXW_ALIGN_VERTICAL_TOP);
        date_ = DateFormat(fs_.ShortDateFormat);
        dateTime_ = DateFormat(fs_.ShortDateFormat + " " + fs_.LongTimeFormat);
        WriteDataSetSheet();
        for (std::size_t i = 0; i < data_.Records.size(); ++i)
            WriteTestSheet(i);
        return workbook_close(wb_) == LXW_NO_ERROR && error_ == LXW_NO_ERROR;
    }

private:
    lxw_format* DateFormat(const std::string& pattern)
    {
        lxw_format* f = workbook_add_format(wb_);
        format_set_num_format(f, SpreadsheetDateFormat(pattern, fs_).c_str());
        format_set_align(f, LXW_ALIGN_LEFT);
        return f;
    }

    lxw_format* NumberFormat(int decimals)
    {
        lxw_format*& f = numberFormats_[decimals];
        if (!f) {
            f = workbook_add_format(wb_);
            const std::string code = decimals < 0 ? "General" : decimals == 0 ? "0" : "0." + std::string(decimals, '0');
            format_set_num_format(f, code.c_str());
        }
        return f;
    }

    void Check(lxw_error e)
    {
        if (error_ == LXW_NO_ERROR)
            error_ = e;
    }

    void Text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* f = nullptr)
    {
        // The library takes a C string: a NUL byte (line noise) would cut the
        // rest of the text off. It becomes the replacement character, as in
        // the chart texts.
        if (text.find('\0') == std::string::npos) {
            Check(worksheet_write_string(ws, row, col, text.c_str(), f));
            return;
        }
        std::string whole;
        for (const char c : text)
            whole += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
        Check(worksheet_write_string(ws, row, col, whole.c_str(), f));
    }

    // A value as the export writes it: a number where the text is one.
    void Value(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& text)
    {
        if (const auto n = ReadNumber(text))
            Check(worksheet_write_number(ws, row, col, n->Value, NumberFormat(n->Decimals)));
        else
            Text(ws, row, col, text);
    }

    void Date(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::optional<TDateTime>& read, bool withTime,
              const std::string& unreadText = std::string(kUnknownValue))
    {
        if (!read)
            return Text(ws, row, col, unreadText);
        const TDateTime& dt = *read;
        if (const auto serial = SerialDate(dt))
            Check(worksheet_write_number(ws, row, col, *serial + (withTime ? SerialTime(dt) : 0.0),
                                         withTime ? dateTime_ : date_));
        else
            Text(ws, row, col, withTime ? DateTimeToStr(dt, fs_) : DateToStr(dt, fs_));
    }

    void Headings(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::vector<std::string>& texts)
    {
        for (const std::string& t : texts)
            Text(ws, row, col++, t, heading_);
    }

    void Summary(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, std::size_t i)
    {
        const TSummary& s = summaries_[i];
        Date(ws, row, col, s.When, true, s.WhenText);
        for (int k = 0; k < 6; ++k)
            Value(ws, row, static_cast<lxw_col_t>(col + 1 + k), s.Values[k]);
        Check(worksheet_write_number(ws, row, static_cast<lxw_col_t>(col + 7),
                                     static_cast<double>(data_.Records[i].Samples.size()), nullptr));
    }

    // A sheet with the widths of its first two columns; the summary columns
    // after them are alike on every sheet.
    lxw_worksheet* AddSheet(const char* name, double firstWidth, double secondWidth)
    {
        lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
        if (!ws) {
            Check(LXW_ERROR_CREATING_TMPFILE);
            return nullptr;
        }
        worksheet_set_column(ws, 0, 0, firstWidth, nullptr);
        worksheet_set_column(ws, 1, 1, secondWidth, nullptr);
        worksheet_set_column(ws, 2, 8, 18, nullptr);
        return ws;
    }

    void WriteDataSetSheet()
    {
        lxw_worksheet* ws = AddSheet("Data set", 40, 22);
        if (!ws)
            return;
        const TDeviceInfo& d = data_.Device;
        const auto key = [&](lxw_row_t row, const char* text) { Text(ws, row, 0, text, heading_); };
        key(0, "Firmware ID");
        Text(ws, 0, 1, d.FirmwareId);
        key(1, "Firmware version");
        Text(ws, 1, 1, d.FirmwareVersion);
        key(2, "Serial number");
        Text(ws, 2, 1, d.SerialNumber);
        key(3, "Calibration date");
        Date(ws, 3, 1, calibrationDate_, false);
        key(4, "Calibration due date");
        Date(ws, 4, 1, calibrationDueDate_, false);
        key(5, "Acceleration unit Zuraz Rido display setting");
        Text(ws, 5, 1, units_.Accel);
        key(6, "Imperial/metric Zuraz Rido display setting");
        Text(ws, 6, 1, units_.System);
        key(7, "Tests performed since last calibration");
        // A number only where it reads the same as the text held ("007" stays text).
        const auto n = TryStrToInt(d.TestsSinceCalibration);
        if (n && std::to_string(*n) == d.TestsSinceCalibration)
            Check(worksheet_write_number(ws, 7, 1, *n, nullptr));
        else
            Text(ws, 7, 1, d.TestsSinceCalibration);
        key(8, "Date and time of data download");
        Date(ws, 8, 1, downloaded_, true);
        key(9, "Number of records in file");
        Check(worksheet_write_number(ws, 9, 1, static_cast<double>(data_.Records.size()), nullptr));

        constexpr lxw_row_t tableRow = 11;
        worksheet_set_row(ws, tableRow, 48, nullptr);
        Text(ws, tableRow, 0, "Test", heading_);
        Headings(ws, tableRow, 1, SummaryHeadings(units_));
        for (std::size_t i = 0; i < data_.Records.size(); ++i) {
            const auto row = static_cast<lxw_row_t>(tableRow + 1 + i);
            Text(ws, row, 0, "Test " + std::to_string(i + 1));
            Summary(ws, row, 1, i);
        }
    }

    void WriteTestSheet(std::size_t i)
    {
        const std::string name = "Test " + std::to_string(i + 1);
        const TTestRecord& r = data_.Records[i];
        lxw_worksheet* ws = AddSheet(name.c_str(), 22, 14);
        if (!ws)
            return;
        worksheet_set_row(ws, 0, 48, nullptr);
        Headings(ws, 0, 0, SummaryHeadings(units_));
        Summary(ws, 1, 0, i);
        Headings(ws, kSampleHeadingRow, 0, {TimeColumnTitle(), DecelColumnTitle(units_.Accel)});
        worksheet_freeze_panes(ws, kSampleHeadingRow + 1, 0);
        lxw_format* timeFormat = NumberFormat(2);
        for (std::size_t j = 0; j < r.Samples.size(); ++j) {
            const auto row = static_cast<lxw_row_t>(kSampleHeadingRow + 1 + j);
            // The numbers are handed over as such; only what has no plain
            // rounded number goes through its text.
            if (const auto time = SampleTimeNumber(static_cast<int>(j), r.SampleRate))
                Check(worksheet_write_number(ws, row, 0, time->Value, timeFormat));
            else if (const auto text = ReadNumber(SampleTimeText(static_cast<int>(j), r.SampleRate, plain_)))
                Check(worksheet_write_number(ws, row, 0, text->Value, timeFormat));
            else
                Text(ws, row, 0, SampleTimeText(static_cast<int>(j), r.SampleRate, fs_));
            if (const auto value = SampleValueNumber(r.Samples[j], units_.Accel))
                Check(worksheet_write_number(ws, row, 1, value->Value, NumberFormat(value->Decimals)));
            else
                Value(ws, row, 1, SampleValueText(r.Samples[j], units_.Accel, plain_));
        }
        if (!r.Samples.empty())
            InsertChart(ws, name, i, r.Samples.size());
    }

    void InsertChart(lxw_worksheet* ws, const std::string& sheet, std::size_t i, std::size_t samples)
    {
        lxw_chart* chart = workbook_add_chart(wb_, LXW_CHART_SCATTER_STRAIGHT);
        std::string title;
        for (const std::string& line : summaries_[i].Title)
            title += (title.empty() ? "" : "\n") + line;
        chart_title_set_name(chart, ChartText(title).c_str());
        lxw_chart_font titleFont{};
        titleFont.size = 10;
        titleFont.bold = LXW_TRUE;
        chart_title_set_name_font(chart, &titleFont);
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        const auto first = static_cast<lxw_row_t>(kSampleHeadingRow + 1);
        const auto last = static_cast<lxw_row_t>(kSampleHeadingRow + samples);
        chart_series_set_categories(series, sheet.c_str(), first, 0, last, 0);
        chart_series_set_values(series, sheet.c_str(), first, 1, last, 1);
        chart_series_set_name(series, "Deceleration");
        lxw_chart_line line{};
        line.color = 0x004080;
        line.width = 1.5;
        chart_series_set_line(series, &line);
        chart_axis_set_name(chart->x_axis, ChartText(TimeColumnTitle()).c_str());
        chart_axis_set_name(chart->y_axis, ChartText(DecelAxisTitle(units_.Accel)).c_str());
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
        lxw_chart_options placement{};
        placement.x_scale = 1.5;
        placement.y_scale = 1.75;
        Check(worksheet_insert_chart_opt(ws, kSampleHeadingRow, 2, chart, &placement));
    }

    const TTestData& data_;
    const TDisplayUnits& units_;
    const TFormatSettings& fs_;
    TFormatSettings plain_;
    TOpenFileRoom openFiles_;
    std::vector<TSummary> summaries_;
    std::optional<TDateTime> calibrationDate_, calibrationDueDate_, downloaded_;
    lxw_workbook* wb_ = nullptr;
    lxw_format* heading_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* dateTime_ = nullptr;
    std::map<int, lxw_format*> numberFormats_;
    lxw_error error_ = LXW_NO_ERROR;
};

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::string FolderOfScratch(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// One field of a date pattern as the spreadsheet's number format writes it.
std::string SpreadsheetField(char letter, std::size_t n)
{
    switch (letter) {
    case 'd':
    case 's':
        return std::string(std::min<std::size_t>(n, letter == 'd' ? 4 : 2), letter);
    case 'M':
        return std::string(std::min<std::size_t>(n, 4), 'm');
    case 'y':
        return n == 2 || n == 3 ? "yy" : "yyyy";
    case 'h':
    case 'H':
    case 'm':
        return std::string(std::min<std::size_t>(n, 2), letter == 'm' ? 'm' : 'h');
    default: // 'z'
        return n >= 3 ? "000" : "0";
    }
}

} // namespace

bool IsWorkbookPath(std::string_view path)
{
    if (path.size() < 5)
        return false;
    std::string ext(path.substr(path.size() - 5));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".xlsx";
}

std::string SpreadsheetDateFormat(std::string_view pattern, const TFormatSettings& fs)
{
    std::string out;
    TDatePatternWalker walker(pattern);
    TPatternToken token;
    while (walker.Next(token)) {
        switch (token.Part) {
        case TPatternPart::Field:
            out += SpreadsheetField(token.Letter, token.Count);
            break;
        case TPatternPart::AmPm: {
            bool upper = false;
            for (char ch : fs.TimeAMString)
                upper = upper || (ch >= 'A' && ch <= 'Z');
            out += token.Letter == 'A' && upper ? "AM/PM" : "am/pm";
            break;
        }
        case TPatternPart::Quotes:
            out.append(token.Count, '\'');
            break;
        case TPatternPart::QuotedText:
            if (!token.Text.empty()) {
                out += '"';
                out.append(token.Text);
                out += '"';
            }
            break;
        case TPatternPart::Literal: {
            // Separators and anything else are literal text in the number format.
            const char c = token.Letter;
            if (c == ' ' || c == '/' || c == ':' || c == '-')
                out += c;
            else if (static_cast<unsigned char>(c) < 0x80)
                out += std::string("\\") + c;
            else
                out += c;
            break;
        }
        }
    }
    return out;
}

bool ExportToWorkbook(TTestData& data, const std::string& path, const TUnitSettings& settings,
                      const TFormatSettings& fs)
{
    const TDisplayUnits units = SelectDisplayUnits(data, settings);
    TWorkbookWriter writer(data, units, fs);
    TSafeReplace out;
    if (!out.Begin(path))
        return false;
    // The library writes to a file name of its own, with its scratch files
    // in the same folder: no temporary folder the user's environment names
    // can stop the export.
    const std::string folder = std::filesystem::path(out.Target()).parent_path().string();
    const std::string scratchFolder = folder.empty() ? std::string(".") : folder;
    errno = 0;
    if (!out.TempPath().empty()) {
        if (!writer.Write(out.TempPath(), scratchFolder))
            out.Fail(errno);
    } else {
        // A folder that takes no new file: the file is written in place, from
        // a workbook built in the temporary folder.
        std::error_code ec;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        TTempFile scratch;
        if (!scratch.Create(ec ? std::string("/tmp") : tmp.string(), 0600) || !scratch.Close())
            out.Fail(errno);
        else if (!writer.Write(scratch.Path(), FolderOfScratch(scratch.Path())))
            out.Fail(errno);
        else if (const auto bytes = ReadFileBytes(scratch.Path()))
            out.Write(*bytes);
        else
            out.Fail(errno);
    }
    if (!out.Commit())
        return false;
    data.Saved = true;
    data.FileName = path;
    return true;
}
