// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"
#include "Zudfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "Codepage.h"
#include "Limits.h"
#include "Numberformat.h"
#include "Sampletext.h"
#include "Zudkeys.h"

namespace {

// The longest line the reader takes, line end included. Values come from
// device lines of at most 2047 bytes, so every line the program writes fits;
// anything longer is not a data file of ours and is rejected without
// holding more of it in memory.
constexpr std::size_t kMaxFileLine = 4096;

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

} // namespace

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
