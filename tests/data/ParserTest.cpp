// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Downloadparser.h"
#include "Fixture.h"
#include "Memorycommstream.h"

namespace {

// A capture is all there is: running dry means the device stopped sending.
const TCancelCheck kStopWhenDry = [](bool idle) { return idle; };

// Parses a complete text in one go. Once the text is used up the check cancels, so an incomplete
// text ends as prCancelled rather than hanging.
TParseResult Parse(const std::string& text, TTestData& data)
{
    TMemoryCommStream stream(text);
    stream.Connect();
    return ParseDownload(data, stream, kStopWhenDry);
}

// Builds ten CR-ended header lines. The sixth is the acceleration unit, the ninth is the record
// count, and the tenth is free text that the parser does not check.
std::string Header(const std::string& count, const std::string& accel = "g")
{
    return "FW\rV1\rSN1\r1/1/2026\r1/1/2027\r" + accel + "\rMetric\r5\r" + count + "\rX\r";
}

// Builds one record: date, time, five summary values, duration, sample count, then the sample
// lines, which the caller ends with CR themselves, and "END". By default 2 samples over 0.02 s
// give a rate of 100 per second.
std::string Record(const std::string& count, const std::string& samples, const std::string& duration = "0.02")
{
    return "1/2/2026\r10:00:00\r0.5\r0.6\r5.0\r50\r20\r" + duration + "\r" + count + "\r" + samples + "END\r";
}

TEST(ParseDownload, ReadsACapturedDownload)
{
    TTestData data;
    ASSERT_EQ(Parse(ReadFixture("download-3tests.bin"), data), TParseResult::prOk);
    EXPECT_EQ(data.Device.FirmwareId, "ZURAZ+");
    EXPECT_EQ(data.Device.SerialNumber, "ZR-004711");
    EXPECT_EQ(data.Device.AccelUnitSetting, "m/s\xC2\xB2");
    EXPECT_EQ(data.Device.TestsSinceCalibration, "57");
    EXPECT_FALSE(data.Device.DownloadDateTime.empty());
    // The parser stamps the download time itself, in the fixed form that reads back without
    // throwing.
    EXPECT_NO_THROW(FixedStrToDateTime(data.Device.DownloadDateTime));
    EXPECT_TRUE(data.HasData);
    EXPECT_FALSE(data.Saved);
    ASSERT_EQ(data.RecordCount, 3);
    ASSERT_EQ(data.Records.size(), 3u);
    const TTestRecord& r = data.Records[0];
    EXPECT_EQ(r.TestTime, "9:41:07");
    EXPECT_EQ(r.StoppingDistance, "14.95");
    EXPECT_EQ(r.SampleCount, 25);
    // The rate is the sample count over the duration: 25 samples in 0.25 s give 100.
    EXPECT_DOUBLE_EQ(r.SampleRate, 100.0);
    ASSERT_EQ(r.Samples.size(), 25u);
    EXPECT_DOUBLE_EQ(r.Samples[1], 0.125);
    // A record without samples gets a rate of 0 rather than a division by its duration.
    EXPECT_EQ(data.Records[1].SampleCount, 0);
    EXPECT_EQ(data.Records[1].SampleRate, 0.0);
    EXPECT_EQ(data.Records[2].AverageDecel, "abc"); // summary values are not checked here
    EXPECT_EQ(data.Records[2].Samples.back(), 1.5);
}

TEST(ParseDownload, ZeroRecordsGiveNoDataButSucceed)
{
    TTestData data;
    // The bytes after the header let the test show where the parser stopped reading.
    TMemoryCommStream stream(Header("0") + "TRAILING");
    stream.Connect();
    ASSERT_EQ(ParseDownload(data, stream, kStopWhenDry), TParseResult::prOk);
    EXPECT_EQ(data.RecordCount, 0);
    EXPECT_TRUE(data.Records.empty());
    // A successful parse of zero records still leaves HasData false.
    EXPECT_FALSE(data.HasData);
    // Nothing is read after the last line of the text.
    unsigned char b;
    EXPECT_TRUE(stream.Read(b));
    EXPECT_EQ(b, 'T');
}

TEST(ParseDownload, StoresUnitTextsAsTheDeviceSendsThem)
{
    // Only the exact lowercase "m/s^2" is rewritten to the two-byte unit text. Every other
    // spelling, the uppercase one included, is stored as sent.
    for (const auto& [sent, stored] : {std::pair{"m/s^2", "m/s\xC2\xB2"}, {"g", "g"}, {"%", "%"}, {"M/S^2", "M/S^2"}}) {
        TTestData data;
        ASSERT_EQ(Parse(Header("0", sent), data), TParseResult::prOk);
        EXPECT_EQ(data.Device.AccelUnitSetting, stored);
    }
}

TEST(ParseDownload, RejectsMalformedTextAsInvalidData)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Rejected: a zero duration with samples, though zero passes without samples, as the edges
    // test shows. A negative duration is rejected even without samples, and so are minus zero, a
    // subnormal duration, and 4194304 samples over 3e-308 s, whose rate overflows. The 2048-byte
    // line is one byte beyond the accepted 2047.
    const Case cases[] = {
        {"record count not a number", Header("three")},
        {"negative record count", Header("-1")},
        {"record count with a line feed (CRLF device)", Header("\n1")},
        {"sample count not a number", Header("1") + Record("2x", "0.1\r0.2\r")},
        {"negative sample count", Header("1") + Record("-2", "")},
        {"duration not a number", Header("1") + Record("2", "0.1\r0.2\r", "fast")},
        {"duration zero with samples", Header("1") + Record("2", "0.1\r0.2\r", "0")},
        {"duration negative", Header("1") + Record("2", "0.1\r0.2\r", "-0.03")},
        {"duration negative without samples", Header("1") + Record("0", "", "-0.03")},
        {"duration minus zero", Header("1") + Record("2", "0.1\r0.2\r", "-0")},
        {"duration subnormal", Header("1") + Record("2", "0.1\r0.2\r", "1e-310")},
        {"duration giving an infinite rate", Header("1") + Record("4194304", "", "3e-308")},
        {"sample with a decimal comma", Header("1") + Record("2", "0,1\r0.2\r")},
        {"sample that is empty", Header("1") + Record("2", "\r0.2\r")},
        {"line of 2048 bytes", Header("1") + std::string(2048, 'a') + "\r"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh data set so one case's partial result cannot affect the next.
        TTestData data;
        EXPECT_EQ(Parse(c.text, data), TParseResult::prInvalidData) << c.what;
    }
}

TEST(ParseDownload, AcceptsTheEdgesOfTheGrammar)
{
    TTestData data;
    // A 2047-byte line, a record without samples whose duration is zero, and
    // summary values that are not numbers.
    const std::string longSerial(2047, 'S');
    // Two records follow an empty tenth header line. The first has zero samples and a zero
    // duration. The second has summary values "x", "y", "z" and "w", with 2 samples over 0.02 s,
    // giving a rate of 100.
    const std::string text = "FW\rV1\r" + longSerial + "\r1/1/2026\r1/1/2027\rg\rMetric\r5\r2\r\r" +
                             Record("0", "", "0") + "x\ry\rz\r0.6\rw\r50\r20\r0.02\r2\r0.1\r-0.2\rEND\r";
    ASSERT_EQ(Parse(text, data), TParseResult::prOk);
    EXPECT_EQ(data.Device.SerialNumber, longSerial);
    EXPECT_EQ(data.Records[0].SampleRate, 0.0);
    EXPECT_EQ(data.Records[1].TestDate, "x");
    EXPECT_DOUBLE_EQ(data.Records[1].SampleRate, 100.0);
    EXPECT_EQ(data.Records[1].Samples, (std::vector<double>{0.1, -0.2}));
}

TEST(ParseDownload, AHugeCountCostsNoMemoryUpFront)
{
    TTestData data;
    // The most records and samples a data set takes announced, one sample
    // sent: the parse waits for more and the caller's cancel ends it.
    const std::string record = "1/2/2026\r10:00:00\r0.5\r0.6\r5.0\r50\r20\r0.02\r4194304\r0.1\r";
    EXPECT_EQ(Parse(Header("65536") + record, data), TParseResult::prCancelled);
    // Capacity stays at or below 4096 records and 65536 samples, far under the announced counts.
    // The cut-off record is still present as Records[0] after the cancel.
    EXPECT_LE(data.Records.capacity(), 4096u);
    EXPECT_LE(data.Records[0].Samples.capacity(), 65536u);
}

TEST(ReadDeviceLine, WaitsForBytesAndStopsOnCancel)
{
    TMemoryCommStream stream("Rea");
    stream.Connect();
    int idleCalls = 0;
    std::string line;
    // Bytes arrive while the reader waits; the check sees both kinds of call.
    const TCancelCheck feedThenCancel = [&](bool idle) {
        if (!idle)
            return false;
        if (++idleCalls == 1)
            stream.Feed("dy>\r");
        return idleCalls > 1;
    };
    ASSERT_EQ(ReadDeviceLine(stream, feedThenCancel, line), TParseResult::prOk);
    EXPECT_EQ(line, "Ready>");
    EXPECT_EQ(ReadDeviceLine(stream, feedThenCancel, line), TParseResult::prCancelled);
}

TEST(ReadDeviceLine, ConvertsTheDevicesCodePage)
{
    // The CR is dropped and ASCII passes as is. Each byte above 0x7F is rewritten as a multi-byte
    // sequence, here one byte to two and one to three.
    TMemoryCommStream stream(std::string("m/s\xB2 \x80\r"));
    stream.Connect();
    std::string line;
    ASSERT_EQ(ReadDeviceLine(stream, kStopWhenDry, line), TParseResult::prOk);
    EXPECT_EQ(line, "m/s\xC2\xB2 \xE2\x82\xAC");
}

} // namespace

// The stream read through ReadUntil only, as the serial line is.
class TLineByLineStream : public TMemoryCommStream {
public:
    using TMemoryCommStream::TMemoryCommStream;
    // An empty view hides the buffered bytes, so the parser can only take them through ReadUntil.
    std::string_view Waiting() override { return {}; }
};

TEST(ParseDownload, ReadsSampleLinesAlikeWholeInMemoryInPiecesAndLineByLine)
{
    // Lines the short reader takes and lines only the general reader takes
    // ("5.", ".5", 16 digits, a sign, an exponent, a space), around and at
    // the longest short line.
    const std::string samples = "0.00\r-0.02\r12.5\r-0.00\r7\r5.\r.5\r0.25\r123456789012.345\r1234567890123.456\r"
                                "-123456789012.345\r+1\r1e2\r 0.5\r0.5 \r00.10\r-.5\r99999999999999.9\r"
                                "123456789012345\r1234567890123456\r";
    const int count = 20;
    // Twenty sample lines over 0.2 s, then a second record of three samples. This checks that the
    // reader picks up cleanly after a long sample block.
    const std::string text = Header("2") + Record(std::to_string(count), samples, "0.2") + Record("3", "1\r2\r3\r");
    TTestData lineByLine;
    {
        TLineByLineStream stream(text);
        stream.Connect();
        ASSERT_EQ(ParseDownload(lineByLine, stream, kStopWhenDry), TParseResult::prOk);
    }
    // The line-by-line parse is the reference the piecewise parses must match bit for bit.
    const std::vector<double>& expected = lineByLine.Records[0].Samples;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(expected[1], -0.02);
    EXPECT_TRUE(std::signbit(expected[3]));
    // The line "5." reads as 5, and "-0.00" keeps its minus sign, as the signbit check above
    // shows.
    EXPECT_EQ(expected[5], 5.0);
    EXPECT_EQ(expected[7], 0.25);
    EXPECT_EQ(expected[8], 123456789012.345);
    // The piece sizes run 1 to 20 bytes, then 27, 34 and 41. The small sizes cut lines at every
    // offset, including inside numbers and between a number and its CR.
    for (std::size_t piece = 1; piece <= 41; piece += piece < 20 ? 1 : 7) {
        TMemoryCommStream stream;
        stream.Connect();
        std::size_t fed = 0;
        // Each idle call feeds the next piece. Once everything is fed it cancels, which a correct
        // parse never reaches because it returns prOk first.
        const TCancelCheck feed = [&](bool idle) {
            if (!idle)
                return false;
            if (fed == text.size())
                return true;
            const std::size_t n = std::min(piece, text.size() - fed);
            stream.Feed(std::string_view(text).substr(fed, n));
            fed += n;
            return false;
        };
        TTestData data;
        ASSERT_EQ(ParseDownload(data, stream, feed), TParseResult::prOk) << piece;
        ASSERT_EQ(data.Records.size(), 2u);
        const std::vector<double>& got = data.Records[0].Samples;
        ASSERT_EQ(got.size(), expected.size()) << piece;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(double)), 0) << "piece " << piece << " sample " << i;
        EXPECT_EQ(data.Records[1].Samples, (std::vector<double>{1, 2, 3}));
    }
}

// A stream whose waiting bytes lie in a buffer of exactly their size, with
// no terminating byte after them, as a stream other than the memory one may
// hold them: a reader looking one byte past them is caught by the sanitizers.
class TExactBufferStream : public TMemoryCommStream {
public:
    std::string_view Waiting() override
    {
        // Every call copies the waiting bytes into a fresh heap array of exactly their size. The
        // array replaces the previous one, so a returned view is valid only until the next call.
        const std::string_view waiting = TMemoryCommStream::Waiting();
        copy_ = std::make_unique<char[]>(waiting.size());
        std::memcpy(copy_.get(), waiting.data(), waiting.size());
        return {copy_.get(), waiting.size()};
    }

private:
    // Owns the bytes behind the view last returned by Waiting.
    std::unique_ptr<char[]> copy_;
};

TEST(ParseDownload, ReadsNoByteAfterTheWaitingOnes)
{
    // Sample lines of many digits that end where the waiting bytes end, the
    // rest arriving later: the short reader must stop at the last byte.
    for (const std::string line :
         {"-1234567890123456.12", "-1234567890123456.1234567890123456", "1234567890123456.123"}) {
        // The first sample line is short. The second, with its many digits, is the one cut at the
        // end of the waiting bytes.
        const std::string text = Header("1") + Record("2", "0.5\r" + line + "\r");
        // The cut falls just after the line's last digit, before its CR, so the first feed ends
        // mid-line.
        const std::size_t cut = text.find(line) + line.size();
        TExactBufferStream stream;
        stream.Connect();
        int fed = 0;
        // The first idle call feeds up to the cut and the second feeds the rest, starting with the
        // CR. A third idle call cancels.
        const TCancelCheck feed = [&](bool idle) {
            if (!idle)
                return false;
            if (fed == 2)
                return true;
            stream.Feed(fed++ == 0 ? std::string_view(text).substr(0, cut) : std::string_view(text).substr(cut));
            return false;
        };
        TTestData data;
        ASSERT_EQ(ParseDownload(data, stream, feed), TParseResult::prOk) << line;
        ASSERT_EQ(data.Records.at(0).Samples.size(), 2u) << line;
        // The value must equal what std::stod reads from the same text.
        EXPECT_EQ(data.Records[0].Samples[1], std::stod(line)) << line;
    }
}
