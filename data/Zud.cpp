// SPDX-License-Identifier: GPL-3.0-or-later
#include "Zud.h"

#include "Limits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "Codepage.h"
#include "Safefile.h"

namespace {

constexpr const char* kSignatureKey = "Software version\tZUD ";
constexpr const char* kSeparator = "#################################################################";

constexpr const char* kHeaderKeys[] = {
    "Firmware ID\t",
    "Firmware version\t",
    "Serial number\t",
    "Calibration date\t",
    "Calibration due date\t",
    "Acceleration unit Zuraz Rido display setting\t",
    "Imperial/metric Zuraz Rido display setting\t",
    "Tests performed since last calibration\t",
    "Date and time of data download\t",
};

constexpr const char* kRecordKeys[] = {
    "Test date\t",   "Test time\t",         "Average forward deceleration\t", "Maximum forward deceleration\t",
    "MFDD\t",        "Speed\t",             "Stopping distance\t",            "Test duration\t",
};

template <class Info> auto* HeaderField(Info& d, int i) {
    decltype(&d.FirmwareId) fields[] = {&d.FirmwareId,           &d.FirmwareVersion,      &d.SerialNumber,
                             &d.CalibrationDate,      &d.CalibrationDueDate,   &d.AccelUnitSetting,
                             &d.MeasureSystemSetting, &d.TestsSinceCalibration, &d.DownloadDateTime};
    return fields[i];
}

template <class Record> auto* RecordField(Record& r, int i) {
    decltype(&r.TestDate) fields[] = {&r.TestDate, &r.TestTime, &r.AverageDecel,     &r.MaximumDecel,
                             &r.Mfdd,     &r.Speed,    &r.StoppingDistance, &r.TestDuration};
    return fields[i];
}

// The longest line the reader takes, line end included. Values come from
// device lines of at most 2047 bytes, so every line the program writes fits;
// anything longer is not a data file of ours and is rejected without
// holding more of it in memory.
constexpr std::size_t kMaxFileLine = 4096;

// Appends a line in the file's code page. A line feed inside a value would
// split the line and make the file unreadable, so it is written as a space.
class TLineWriter {
public:
    std::string Text;
    void Line(std::string_view key, std::string_view value) {
        Text += Utf8ToAnsi(key);
        const std::size_t start = Text.size();
        Text += Utf8ToAnsi(value);
        for (std::size_t i = start; i < Text.size(); ++i)
            if (Text[i] == '\n')
                Text[i] = ' ';
        Text += "\r\n";
    }
    void Line(std::string_view text) { Line(text, {}); }
};

// Reads lines of at most kMaxFileLine bytes from a file without holding more
// than one buffer of it.
class TLineReader {
public:
    explicit TLineReader(std::FILE* f) : f_(f) {}

    // The next line without its line end (LF or CRLF); false at the end of
    // the file, on a read error, or for an over-long line.
    bool Next(std::string& line) {
        line.clear();
        for (;;) {
            if (pos_ == len_) {
                len_ = std::fread(buf_, 1, sizeof buf_, f_);
                pos_ = 0;
                if (len_ == 0) {
                    if (std::ferror(f_) || line.empty())
                        return false;
                    return Finish(line);
                }
            }
            const char* start = buf_ + pos_;
            const void* nl = std::memchr(start, '\n', len_ - pos_);
            const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : len_ - pos_;
            if (line.size() + take + 1 > kMaxFileLine)
                return false;
            line.append(start, take);
            pos_ += take;
            if (nl) {
                ++pos_;
                return Finish(line);
            }
        }
    }

private:
    static bool Finish(std::string& line) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    std::FILE* f_;
    char buf_[65536];
    std::size_t pos_ = 0, len_ = 0;
};

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimText(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// Reads one line that must begin with key; gives the rest, trimmed.
bool ReadKeyedLine(TLineReader& reader, std::string_view key, std::string& value, std::string& scratch) {
    if (!reader.Next(scratch))
        return false;
    // Keys are ASCII, so they compare equal before and after the conversion.
    if (!std::string_view(scratch).starts_with(key))
        return false;
    value = TrimText(AnsiToUtf8(std::string_view(scratch).substr(key.size())));
    return true;
}

// Samples of a thousand g and more are written with thousands separators
// ("1,234.50"); the reader takes them back.
std::optional<double> ReadSampleValue(std::string_view text) {
    if (text.find(',') == std::string_view::npos)
        return TryFixedStrToFloat(text);
    const auto point = text.find('.');
    const std::string_view intPart = std::string_view(text).substr(0, point);
    std::string plain;
    std::size_t digitsSinceComma = 0;
    bool sawComma = false;
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        const char c = intPart[i];
        if (c == ',') {
            if ((sawComma && digitsSinceComma != 3) || digitsSinceComma == 0 || digitsSinceComma > 3)
                return std::nullopt;
            sawComma = true;
            digitsSinceComma = 0;
            continue;
        }
        if (c >= '0' && c <= '9')
            ++digitsSinceComma;
        else if (i != 0 || c != '-')
            return std::nullopt;
        plain += c;
    }
    if (digitsSinceComma != 3)
        return std::nullopt;
    if (point != std::string_view::npos)
        plain.append(text.substr(point));
    return TryFixedStrToFloat(plain);
}

// A sample line: ReadKeyedLine and ReadSampleValue without copying the
// value where it is plain ASCII, as nearly every one is.
std::optional<double> ReadSampleLine(TLineReader& reader, std::string_view key, std::string& scratch) {
    if (!reader.Next(scratch) || !std::string_view(scratch).starts_with(key))
        return std::nullopt;
    std::string_view rest = std::string_view(scratch).substr(key.size());
    for (char c : rest)
        if (static_cast<unsigned char>(c) >= 0x80)
            return ReadSampleValue(TrimText(AnsiToUtf8(rest)));
    while (!rest.empty() && IsTrimmed(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsTrimmed(rest.back()))
        rest.remove_suffix(1);
    return ReadSampleValue(rest);
}

TLoadResult LoadFromStream(TTestData& target, std::FILE* f, const std::string& path, std::size_t sizeHint) {
    auto reader = std::make_unique<TLineReader>(f);
    std::string value, scratch;
    if (!ReadKeyedLine(*reader, kSignatureKey, value, scratch))
        return lrBadSignature;
    if (value != kZudVersion)
        return lrWrongVersion;
    TTestData temp;
    TDataSetBudget budget;
    for (int i = 0; i < 9; ++i)
        if (!ReadKeyedLine(*reader, kHeaderKeys[i], *HeaderField(temp.Device, i), scratch))
            return lrInvalidData;
    if (!ReadKeyedLine(*reader, "Number of records in file\t", value, scratch))
        return lrInvalidData;
    const auto recordCount = TryStrToInt(value);
    if (!recordCount || *recordCount < 0)
        return lrInvalidData;
    if (!budget.Records(*recordCount))
        return lrTooLarge;
    temp.RecordCount = *recordCount;
    // The count is not trusted for memory: records are added as they are read.
    temp.Records.reserve(static_cast<std::size_t>(std::min(*recordCount, 4096)));
    for (int i = 0; i < *recordCount; ++i) {
        TTestRecord& r = temp.Records.emplace_back();
        if (!ReadKeyedLine(*reader, "#####", value, scratch) || !ReadKeyedLine(*reader, "Test #", value, scratch))
            return lrInvalidData;
        for (int k = 0; k < 8; ++k) {
            if (!ReadKeyedLine(*reader, kRecordKeys[k], *RecordField(r, k), scratch))
                return lrInvalidData;
            if (!budget.Text(RecordField(r, k)->size()))
                return lrTooLarge;
        }
        if (!ReadKeyedLine(*reader, "Number of forward deceleration samples\t", value, scratch))
            return lrInvalidData;
        const auto sampleCount = TryStrToInt(value);
        if (!sampleCount || *sampleCount < 0)
            return lrInvalidData;
        if (!budget.Samples(*sampleCount))
            return lrTooLarge;
        r.SampleCount = *sampleCount;
        const auto rate = ComputeSampleRate(r.SampleCount, r.TestDuration);
        if (!rate)
            return lrInvalidData;
        r.SampleRate = *rate;
        // A sample line has at least five bytes ("0\t0\r\n" is the shortest
        // the reader accepts), which bounds what a false count can reserve.
        r.Samples.reserve(std::min<std::size_t>(static_cast<std::size_t>(r.SampleCount), sizeHint / 4 + 1));
        std::string key;
        for (int j = 0; j < r.SampleCount; ++j) {
            key.clear();
            AppendSampleTimeText(key, j, r.SampleRate, FixedFormatSettings());
            key += '\t';
            const auto sample = ReadSampleLine(*reader, key, scratch);
            if (!sample)
                return lrInvalidData;
            r.Samples.push_back(*sample);
        }
    }
    temp.HasData = true;
    temp.Saved = true;
    temp.FileName = path;
    // Moved, not copied: a copy of a million samples costs as much as reading them.
    target = std::move(temp);
    return lrOk;
}

// Writes bytes to a temporary file beside path and puts it in the old one's
// place only when everything is on disk, so a failure leaves the old file intact.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    TSafeReplace out;
    return out.Begin(path) && out.Write(bytes) && out.Commit();
}

// Room for a data file's or an export's text, claimed at once: growing by
// doubling would copy the text over and over and may hold twice its size.
// Pages reserved but never written take no memory.
std::size_t TextSizeBound(const std::vector<TTestRecord>& records) {
    std::size_t size = 4096;
    for (const TTestRecord& r : records)
        size += 1024 + r.Samples.size() * 24;
    return size;
}

std::string QuotedPath(const std::string& path) { return "\"" + path + "\""; }

} // namespace

std::optional<double> ComputeSampleRate(int sampleCount, std::string_view duration) {
    const auto seconds = TryFixedStrToFloat(duration);
    // A negative duration would put the samples at negative times, and one
    // too small for a normal double gives an infinite rate.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    if (sampleCount == 0)
        return 0.0;
    if (!std::isnormal(*seconds))
        return std::nullopt;
    const double rate = static_cast<double>(sampleCount) / *seconds;
    if (!std::isfinite(rate))
        return std::nullopt;
    return rate;
}

void TTestData::Clear() { *this = TTestData(); }

void TTestData::Assign(const TTestData& source) {
    if (this != &source)
        *this = source;
}

void TTestData::RecordDownloadTime(TClockErrorReporter reportClockError) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        if (reportClockError)
            reportClockError();
        Device.DownloadDateTime = "1/1/1900 00:00";
        HasData = RecordCount > 0 || HasData;
        return;
    }
    RecordDownloadTime(TDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                 local.tm_sec, 0});
}

void TTestData::RecordDownloadTime(const TDateTime& now) {
    Device.DownloadDateTime = FixedDateTimeToStr(now);
    if (RecordCount > 0)
        HasData = true;
}

std::string TTestData::SaveToString() const {
    TLineWriter w;
    w.Text.reserve(TextSizeBound(Records));
    w.Line(kSignatureKey, kZudVersion);
    for (int i = 0; i < 9; ++i)
        w.Line(kHeaderKeys[i], *HeaderField(Device, i));
    w.Line("Number of records in file\t", std::to_string(Records.size()));
    for (std::size_t i = 0; i < Records.size(); ++i) {
        const TTestRecord& r = Records[i];
        w.Line(kSeparator);
        w.Line("Test #" + std::to_string(i + 1) + ":");
        for (int k = 0; k < 8; ++k)
            w.Line(kRecordKeys[k], *RecordField(r, k));
        w.Line("Number of forward deceleration samples\t", std::to_string(r.Samples.size()));
        for (std::size_t j = 0; j < r.Samples.size(); ++j) {
            AppendSampleTimeText(w.Text, static_cast<int>(j), r.SampleRate, FixedFormatSettings());
            w.Text += '\t';
            AppendFloatToStrF(w.Text, r.Samples[j], TFloatFormat::ffNumber, 15, 2, FixedFormatSettings());
            w.Text += "\r\n";
        }
    }
    return std::move(w.Text);
}

bool TTestData::SaveToFile(const std::string& path) {
    if (!WriteFileAtomically(path, SaveToString()))
        return false;
    Saved = true;
    FileName = path;
    return true;
}

std::string TTestData::ExportToString(const TUnitSettings& settings, const TFormatSettings& fs) const {
    const TDisplayUnits units = SelectDisplayUnits(*this, settings);
    const std::string accelSuffix = " (" + units.Accel + ")";
    const std::string speedUnit = SpeedUnitFor(units.System);
    const std::string distanceUnit = DistanceUnitFor(units.System);

    // Samples are digits, signs and the two separators. The code page
    // conversion maps character by character and digits are ASCII, so the
    // separators converted once give the same bytes as every number
    // converted whole.
    TFormatSettings ansi = fs;
    ansi.DecimalSeparator = Utf8ToAnsi(fs.DecimalSeparator);
    ansi.ThousandSeparator = Utf8ToAnsi(fs.ThousandSeparator);

    TLineWriter w;
    w.Text.reserve(TextSizeBound(Records));
    w.Line(kSignatureKey, kZudVersion);
    w.Line("Firmware ID\t", Device.FirmwareId);
    w.Line("Firmware version\t", Device.FirmwareVersion);
    w.Line("Serial number\t", Device.SerialNumber);
    w.Line("Calibration date\t", DateText(Device.CalibrationDate, fs));
    w.Line("Calibration due date\t", DateText(Device.CalibrationDueDate, fs));
    w.Line("Acceleration unit Zuraz Rido display setting\t", units.Accel);
    w.Line("Imperial/metric Zuraz Rido display setting\t", units.System);
    w.Line("Tests performed since last calibration\t", Device.TestsSinceCalibration);
    w.Line("Date and time of data download\t", DateTimeText(Device.DownloadDateTime, fs));
    w.Line("Number of records in file\t", std::to_string(Records.size()));
    for (std::size_t i = 0; i < Records.size(); ++i) {
        const TTestRecord& r = Records[i];
        w.Line(kSeparator);
        w.Line("Test #" + std::to_string(i + 1) + ":");
        w.Line("Test date\t", DateText(r.TestDate, fs));
        w.Line("Test time\t", TimeText(r.TestTime, fs));
        w.Line("Average forward deceleration" + accelSuffix + "\t", ConvertValue(r.AverageDecel, kUnitG, units.Accel, false, fs));
        w.Line("Maximum forward deceleration" + accelSuffix + "\t", ConvertValue(r.MaximumDecel, kUnitG, units.Accel, false, fs));
        w.Line("MFDD (m/s\xC2\xB2)\t", TwoDecimalsText(r.Mfdd, fs));
        w.Line("Speed (" + speedUnit + ")\t", ConvertValue(r.Speed, "km/h", speedUnit, false, fs));
        w.Line("Stopping distance (" + distanceUnit + ")\t", ConvertValue(r.StoppingDistance, "m", distanceUnit, false, fs));
        w.Line("Test duration (s)\t", TwoDecimalsText(r.TestDuration, fs));
        w.Line("Number of forward deceleration" + accelSuffix + " samples\t", std::to_string(r.Samples.size()));
        for (std::size_t j = 0; j < r.Samples.size(); ++j) {
            AppendSampleTimeText(w.Text, static_cast<int>(j), r.SampleRate, ansi);
            w.Text += '\t';
            AppendSampleValueText(w.Text, r.Samples[j], units.Accel, ansi);
            w.Text += "\r\n";
        }
    }
    return std::move(w.Text);
}

bool TTestData::ExportToFile(const std::string& path, const TUnitSettings& settings, const TFormatSettings& fs) {
    if (!WriteFileAtomically(path, ExportToString(settings, fs)))
        return false;
    Saved = true;
    FileName = path;
    return true;
}

TLoadResult TTestData::LoadFromFile(const std::string& path) {
    // Opened without waiting: a named pipe would otherwise block the open
    // until some other program starts writing to it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lrCannotOpen;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder, a pipe or a device is not a data file.
        close(fd);
        return lrCannotOpen;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return lrCannotOpen;
    }
    TTestData loaded;
    TLoadResult result = LoadFromStream(loaded, f, path, static_cast<std::size_t>(st.st_size));
    // Another program that truncated or rewrote the file while it was read
    // may have given us the start of one file and the end of another.
    struct stat after{};
    if (result == lrOk && (fstat(fd, &after) != 0 || after.st_size != st.st_size ||
                           after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec))
        result = lrInvalidData;
    std::fclose(f);
    if (result == lrOk)
        *this = std::move(loaded);
    return result;
}

TLoadResult LoadFromBytes(TTestData& target, std::string_view bytes, const std::string& path) {
    if (bytes.empty())
        return lrBadSignature;
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!f)
        return lrCannotOpen;
    const TLoadResult result = LoadFromStream(target, f, path, bytes.size());
    std::fclose(f);
    return result;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
    return WriteFileAtomically(path, bytes);
}

std::string LoadResultMessage(TLoadResult result, const std::string& path) {
    switch (result) {
    case lrOk:
        return {};
    case lrCannotOpen:
        return "Failed to read from file " + QuotedPath(path) +
               ", check that it is not already in use and you have read permission on the file/folder.";
    case lrBadSignature:
        return "The file " + QuotedPath(path) +
               " does not contain a valid Zuraz+ data file signature, it is either corrupted or not a valid ZUD file.";
    case lrWrongVersion:
        return "The ZUD file " + QuotedPath(path) +
               " is generated with a different version of this software and the format is currently not supported.";
    case lrInvalidData:
        return "The file " + QuotedPath(path) + " contains invalid data, it is either corrupted or not a valid ZUD file.";
    case lrTooLarge:
        return "The file " + QuotedPath(path) + " holds more than the program takes. " + DataSetLimitText();
    }
    return {};
}

std::string WriteFailureMessage(const std::string& path, const std::string& reason) {
    std::string message = "Failed to write to file " + QuotedPath(path) +
                          ", check that it is not already in use and you have write permission on the file/folder.";
    if (!reason.empty())
        message += "\n" + reason;
    return message;
}
