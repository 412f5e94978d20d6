// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"
#include "Zudfile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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
#include "Prefault.h"
#include "Roundednumber.h"
#include "Sampletext.h"
#include "Zudkeys.h"

namespace {

// The longest line the reader takes, line end included. Values come from
// device lines of at most 2047 bytes, so every line the program writes fits;
// anything longer is not a data file of ours and is rejected without
// holding more of it in memory.
constexpr std::size_t kMaxFileLine = 4096;

// The samples of a test are backed with memory a piece at a time, as they
// are read, so a false count never holds more than one piece unread.
constexpr int kPrefaultSamples = 8192;

// Reads lines of at most kMaxFileLine bytes from a file without holding more
// than one buffer of it.
// Whether the first n (at most 16) bytes at a and b are equal; both have
// 16 bytes to read. Two words compared under a mask rather than a call.
bool SameFirstBytes(const char* a, const char* b, std::size_t n)
{
    std::uint64_t x[2], y[2];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    const auto mask = [](std::size_t bytes) {
        return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    };
    static_assert(std::endian::native == std::endian::little);
    return ((x[0] ^ y[0]) & mask(n)) == 0 && ((x[1] ^ y[1]) & mask(n > 8 ? n - 8 : 0)) == 0;
}

class TLineReader {
public:
    explicit TLineReader(std::FILE* f) : f_(f) {}

    // The next line without its line end (LF or CRLF), valid until the next
    // call; false at the end of the file, on a read error, or for an
    // over-long line. A line inside the buffer is not copied.
    bool Next(std::string_view& line)
    {
        for (;;) {
            const char* start = buf_ + pos_;
            const std::size_t avail = len_ - pos_;
            if (const void* nl = std::memchr(start, '\n', avail)) {
                const auto take = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
                if (take + 1 > kMaxFileLine)
                    return false;
                pos_ += take + 1;
                return Finish(line = std::string_view(start, take));
            }
            if (avail + 1 > kMaxFileLine)
                return false;
            // The start of a line stays; the file's next bytes go behind it.
            std::memmove(buf_, start, avail);
            pos_ = 0;
            len_ = avail;
            const std::size_t got = std::fread(buf_ + len_, 1, sizeof buf_ - len_, f_);
            if (got == 0) {
                if (std::ferror(f_) || avail == 0)
                    return false;
                pos_ = len_;
                return Finish(line = std::string_view(buf_, avail));
            }
            len_ += got;
        }
    }

    // A sample line "time<TAB>value" whose time is the text given (of at
    // most 16 bytes, with 16 to read) and whose value ReadShortDecimal
    // reads, read in place: the lines the program writes, nearly every line
    // of a file. In two steps: SampleValue finds the value's first byte
    // where the line begins with the time and a tab, TakeSample reads the
    // value and takes the line. Null, or false with nothing taken, for any
    // other line (or near the buffer's end), which the caller then reads by Next.
    const char* SampleValue(std::string_view time) const
    {
        // Such a line is under 56 bytes and no loop below reads further: with
        // 64 bytes in the buffer none is looked at past its end.
        if (len_ - pos_ < 64 || time.size() > 16)
            return nullptr;
        const char* p = buf_ + pos_;
        if (!SameFirstBytes(p, time.data(), time.size()) || p[time.size()] != '\t')
            return nullptr;
        return p + time.size() + 1;
    }
    bool TakeSample(const char* value, double& sample)
    {
        const char* q = ScanShortDecimal(value, sample);
        if (q == nullptr)
            return false;
        q += *q == '\r' ? 1 : 0;
        if (*q != '\n')
            return false;
        pos_ = static_cast<std::size_t>(q + 1 - buf_);
        return true;
    }

private:
    static bool Finish(std::string_view& line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    std::FILE* f_;
    char buf_[65536];
    std::size_t pos_ = 0, len_ = 0;
};

bool IsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimText(std::string_view s)
{
    while (!s.empty() && IsTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// Reads one line that must begin with key; gives the rest, trimmed.
bool ReadKeyedLine(TLineReader& reader, std::string_view key, std::string& value)
{
    std::string_view line;
    // Keys are ASCII, so they compare equal before and after the conversion.
    if (!reader.Next(line) || !line.starts_with(key))
        return false;
    value = TrimText(AnsiToUtf8(line.substr(key.size())));
    return true;
}

// Samples of a thousand g and more are written with thousands separators
// ("1,234.50"); the reader takes them back.
std::optional<double> ReadSampleValue(std::string_view text)
{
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

// A sample line: the sample's time text, a tab and the value, read as
// ReadKeyedLine and ReadSampleValue would, without copying the value where
// it is plain ASCII, as nearly every one is.
bool ReadSampleLine(TLineReader& reader, std::string_view time, double& sample)
{
    std::string_view line;
    if (!reader.Next(line) || !line.starts_with(time) || line.size() == time.size() || line[time.size()] != '\t')
        return false;
    std::string_view rest = line.substr(time.size() + 1);
    // Plain decimals, as the program writes them below a thousand g.
    if (ReadShortDecimal(rest, sample))
        return true;
    std::optional<double> value;
    if (std::any_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        value = ReadSampleValue(TrimText(AnsiToUtf8(rest)));
    } else {
        while (!rest.empty() && IsTrimmed(rest.front()))
            rest.remove_prefix(1);
        while (!rest.empty() && IsTrimmed(rest.back()))
            rest.remove_suffix(1);
        value = ReadSampleValue(rest);
    }
    if (value)
        sample = *value;
    return value.has_value();
}

TLoadResult LoadFromStream(TTestData& target, std::FILE* f, const std::string& path, std::size_t sizeHint,
                           int maxRecords = kMaxRecords)
{
    auto reader = std::make_unique<TLineReader>(f);
    std::string value;
    if (!ReadKeyedLine(*reader, kSignatureKey, value))
        return lrBadSignature;
    if (value != kZudVersion)
        return lrWrongVersion;
    TTestData temp;
    TDataSetBudget budget;
    const TSampleTextWriter numbers(kUnitG, FixedFormatSettings());
    for (int i = 0; i < 9; ++i)
        if (!ReadKeyedLine(*reader, kHeaderKeys[i], *HeaderField(temp.Device, i)))
            return lrInvalidData;
    if (!ReadKeyedLine(*reader, "Number of records in file\t", value))
        return lrInvalidData;
    const auto recordCount = TryStrToInt(value);
    if (!recordCount || *recordCount < 0)
        return lrInvalidData;
    if (!budget.Records(*recordCount))
        return lrTooLarge;
    temp.RecordCount = *recordCount;
    // The count is not trusted for memory: records are added as they are read.
    const int readCount = std::min(*recordCount, maxRecords);
    temp.Records.reserve(static_cast<std::size_t>(std::min(readCount, 4096)));
    for (int i = 0; i < readCount; ++i) {
        TTestRecord& r = temp.Records.emplace_back();
        if (!ReadKeyedLine(*reader, "#####", value) || !ReadKeyedLine(*reader, "Test #", value))
            return lrInvalidData;
        for (int k = 0; k < 8; ++k) {
            if (!ReadKeyedLine(*reader, kRecordKeys[k], *RecordField(r, k)))
                return lrInvalidData;
            if (!budget.Text(RecordField(r, k)->size()))
                return lrTooLarge;
        }
        if (!ReadKeyedLine(*reader, "Number of forward deceleration samples\t", value))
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
        TSampleTimeTexts times(numbers);
        std::string_view time = r.SampleCount > 0 ? times.At(0, r.SampleRate) : std::string_view();
        for (int j = 0; j < r.SampleCount; ++j) {
            if (j % kPrefaultSamples == 0)
                PrefaultForWrite(r.Samples.data() + j,
                                 std::min<std::size_t>(kPrefaultSamples, r.Samples.capacity() - j) * sizeof(double));
            double sample = 0;
            if (const char* value = reader->SampleValue(time)) {
                // The next time is counted up in its text while this value
                // is read: compared straight after the change, the text would
                // wait for the changed byte to reach the cache.
                char kept[16];
                std::memcpy(kept, time.data(), sizeof kept);
                const std::string_view keptTime(kept, time.size());
                if (j + 1 < r.SampleCount)
                    time = times.At(j + 1, r.SampleRate);
                if (!reader->TakeSample(value, sample) && !ReadSampleLine(*reader, keptTime, sample))
                    return lrInvalidData;
            } else {
                if (!ReadSampleLine(*reader, time, sample))
                    return lrInvalidData;
                if (j + 1 < r.SampleCount)
                    time = times.At(j + 1, r.SampleRate);
            }
            r.Samples.push_back(sample);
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

namespace {

TLoadResult LoadFromPath(TTestData& target, const std::string& path, int maxRecords, std::uint64_t maxBytes)
{
    // Opened without waiting: a named pipe would otherwise block the open
    // until some other program starts writing to it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lrCannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder, a pipe or a device is not a data file.
        close(fd);
        return lrCannotOpen;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return lrTooLarge;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return lrCannotOpen;
    }
    TTestData loaded;
    TLoadResult result = LoadFromStream(loaded, f, path, static_cast<std::size_t>(st.st_size), maxRecords);
    // Another program that truncated or rewrote the file while it was read
    // may have given us the start of one file and the end of another.
    struct stat after {};
    if (result == lrOk && (fstat(fd, &after) != 0 || after.st_size != st.st_size ||
                           after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec))
        result = lrInvalidData;
    std::fclose(f);
    if (result == lrOk)
        target = std::move(loaded);
    return result;
}

} // namespace

TLoadResult TTestData::LoadFromFile(const std::string& path)
{
    return LoadFromPath(*this, path, kMaxRecords, UINT64_MAX);
}

TLoadResult LoadFirstRecords(TTestData& target, const std::string& path, int maxRecords, std::uint64_t maxBytes)
{
    return LoadFromPath(target, path, std::max(maxRecords, 0), maxBytes);
}

TLoadResult LoadFromBytes(TTestData& target, std::string_view bytes, const std::string& path)
{
    if (bytes.empty())
        return lrBadSignature;
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!f)
        return lrCannotOpen;
    const TLoadResult result = LoadFromStream(target, f, path, bytes.size());
    std::fclose(f);
    return result;
}
