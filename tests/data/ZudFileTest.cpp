// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "Downloadparser.h"
#include "Fixture.h"
#include "Memorycommstream.h"
#include "Sampletext.h"
#include "TempDir.h"
#include "Zudfile.h"

namespace {

// Parses the stored device transcript through the same parser a live download uses, with an idle
// callback that just passes its flag back. It then stamps a fixed download time instead of the
// clock, so the header, and with it every saved byte, is the same on each run and can be compared
// with the stored .ZUD fixture.
TTestData Downloaded()
{
    TMemoryCommStream stream(ReadFixture("download-3tests.bin"));
    stream.Connect();
    TTestData data;
    EXPECT_EQ(ParseDownload(data, stream, [](bool idle) { return idle; }), TParseResult::prOk);
    data.RecordDownloadTime(TDateTime{2026, 12, 5, 16, 20, 0});
    return data;
}

// Replaces the first occurrence of what in text.
std::string Edit(std::string text, const std::string& what, const std::string& with)
{
    // EXPECT_NE only records a missing anchor and does not stop the test. With npos, the replace
    // below throws std::out_of_range, so a case whose text is not found fails loudly instead of
    // quietly testing unedited bytes.
    const auto pos = text.find(what);
    EXPECT_NE(pos, std::string::npos) << what;
    return text.replace(pos, what.size(), with);
}

TEST(SaveToFile, WritesTheExpectedBytes)
{
    TTempDir dir;
    TTestData data = Downloaded();
    const std::string path = dir.File("out.ZUD");
    // Saving must reproduce the stored fixture byte for byte. It also marks the data saved and
    // takes the path as its file name.
    ASSERT_TRUE(data.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), ReadFixture("download-3tests.ZUD"));
    EXPECT_TRUE(data.Saved);
    EXPECT_EQ(data.FileName, path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The umask can only be read by setting it, so the lambda sets it to zero and puts it straight
    // back. A new file must get the usual 0666 minus the umask: for a umask of 022 that is 0644.
    EXPECT_EQ(
        st.st_mode & 0777, 0666 & ~[] {
            mode_t m = umask(0);
            umask(m);
            return m;
        }());
}

TEST(LoadFromFile, RoundTripsWhatWasSaved)
{
    TTempDir dir;
    TTestData data = Downloaded();
    ASSERT_TRUE(data.SaveToFile(dir.File("a.ZUD")));
    TTestData loaded;
    ASSERT_EQ(loaded.LoadFromFile(dir.File("a.ZUD")), lrOk);
    EXPECT_TRUE(loaded.HasData);
    EXPECT_TRUE(loaded.Saved);
    EXPECT_EQ(loaded.FileName, dir.File("a.ZUD"));
    EXPECT_EQ(loaded.Device, data.Device);
    ASSERT_EQ(loaded.Records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.Records[i].TestDuration, data.Records[i].TestDuration);
        EXPECT_EQ(loaded.Records[i].SampleRate, data.Records[i].SampleRate);
        EXPECT_EQ(loaded.Records[i].SampleCount, data.Records[i].SampleCount);
    }
    // Samples come back rounded to two decimals.
    EXPECT_EQ(loaded.Records[0].Samples[1], 0.13);
    EXPECT_EQ(loaded.Records[0].Samples[24], 0.01);
    // Re-saving what was loaded gives the very text first saved, so the two-decimal rounding loses
    // nothing the file holds.
    EXPECT_EQ(loaded.SaveToString(), data.SaveToString());
}

// Each case loads into an object that already holds a download and compares it with a copy taken
// first. A load that fails must leave every field as it was, and one that succeeds must set both
// HasData and Saved.
TEST(LoadFromFile, GivesEveryResultAndKeepsTheDataOnFailure)
{
    TTempDir dir;
    const std::string good = ReadFixture("download-3tests.ZUD");
    struct Case {
        const char* what;
        std::string bytes;
        TLoadResult expected;
    };
    // The cases separate the results. A record count above the records present but below the cap
    // is invalid data, while 65537 (one above 65536) and 4194305 are refused as too large. The
    // lrOk cases show what the reader tolerates: renumbered titles, short separators, bare line
    // feeds, trailing lines, a 12-hour download time and a 300-character serial. A 5000-byte line
    // is refused.
    const Case cases[] = {
        {"empty file", "", lrBadSignature},
        {"space for the tab in the signature", Edit(good, "version\tZUD", "version ZUD"), lrBadSignature},
        {"a text file", "hello\r\n", lrBadSignature},
        {"version 1.2", Edit(good, "ZUD 1.10", "ZUD 1.2"), lrWrongVersion},
        {"header key misspelt", Edit(good, "Serial number", "Serial Number"), lrInvalidData},
        {"record count not a number", Edit(good, "file\t3", "file\tthree"), lrInvalidData},
        {"negative record count", Edit(good, "file\t3", "file\t-3"), lrInvalidData},
        {"a sample's time edited", Edit(good, "0.24\t", "0.240\t"), lrInvalidData},
        {"a sample line missing", Edit(good, "0.01\t0.13\r\n", ""), lrInvalidData},
        {"sample count not an integer", Edit(good, "samples\t25", "samples\t25.0"), lrInvalidData},
        {"duration not a number", Edit(good, "duration\t0.25", "duration\tquick"), lrInvalidData},
        {"duration zero with samples", Edit(good, "duration\t0.25", "duration\t0"), lrInvalidData},
        {"duration negative", Edit(good, "duration\t0.25", "duration\t-0.25"), lrInvalidData},
        {"duration subnormal", Edit(good, "duration\t0.25", "duration\t1e-310"), lrInvalidData},
        {"a sample not a number", Edit(good, "\t0.48\r", "\t0,48\r"), lrInvalidData},
        {"cut short", good.substr(0, good.size() / 2), lrInvalidData},
        {"a record count beyond the records", Edit(good, "file\t3", "file\t300"), lrInvalidData},
        {"a record count past the cap", Edit(good, "file\t3", "file\t65537"), lrTooLarge},
        {"a sample count past the cap", Edit(good, "samples\t25", "samples\t4194305"), lrTooLarge},
        {"a line of 5000 bytes", Edit(good, "ZR-004711", std::string(5000, 'Z')), lrInvalidData},
        {"a title number changed", Edit(good, "Test #2:", "Test #9:"), lrOk},
        {"a separator of five #", Edit(good, std::string(65, '#') + "\r\n", "#####\r\n"), lrOk},
        {"bare line feeds",
         [&] {
             // Drops every carriage return, so each line ends in a bare line feed.
             std::string s;
             for (char c : good)
                 if (c != '\r')
                     s += c;
             return s;
         }(),
         lrOk},
        {"trailing lines ignored", good + "anything\r\n", lrOk},
        {"a Windows download time and a 300-character serial",
         Edit(Edit(good, "16:20:00", "4:20:00 PM"), "ZR-004711", std::string(300, 'Z')), lrOk},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same file, so no earlier case's bytes can leak into a later
        // one.
        const std::string path = dir.File("case.ZUD");
        WriteBytes(path, c.bytes);
        TTestData data = Downloaded();
        const TTestData before = data;
        const TLoadResult result = data.LoadFromFile(path);
        EXPECT_EQ(result, c.expected) << c.what;
        if (result != lrOk)
            EXPECT_EQ(data, before) << c.what;
        else
            EXPECT_TRUE(data.HasData && data.Saved) << c.what;
    }
    // Both a file that does not exist and a folder passed as the path give lrCannotOpen.
    TTestData data;
    EXPECT_EQ(data.LoadFromFile(dir.File("missing.ZUD")), lrCannotOpen);
    EXPECT_EQ(data.LoadFromFile(dir.Path().string()), lrCannotOpen);
}

// Data saved with no records at all still loads as data. Contrast RecordDownloadTime below, which
// sets HasData only when the record count is nonzero.
TEST(LoadFromFile, ZeroRecordsStillCountAsData)
{
    TTempDir dir;
    TTestData empty;
    empty.Device.SerialNumber = "ZR-1";
    ASSERT_TRUE(empty.SaveToFile(dir.File("none.ZUD")));
    TTestData loaded;
    ASSERT_EQ(loaded.LoadFromFile(dir.File("none.ZUD")), lrOk);
    EXPECT_TRUE(loaded.HasData);
    EXPECT_TRUE(loaded.Saved);
    EXPECT_TRUE(loaded.Records.empty());
}

// A reader of the first tests only (the thumbnail) gets them as the whole
// load would, without the rest of the file being read or checked.
TEST(LoadFirstRecords, ReadsTheFirstTestsOnly)
{
    TTempDir dir;
    TTestData data = Downloaded();
    ASSERT_GE(data.Records.size(), 2u);
    ASSERT_TRUE(data.SaveToFile(dir.File("a.ZUD")));
    TTestData whole;
    ASSERT_EQ(whole.LoadFromFile(dir.File("a.ZUD")), lrOk);
    // The second test cut short: the whole load fails, the first test still reads.
    const std::string bytes = ReadBytes(dir.File("a.ZUD"));
    // The cut is made 200 bytes past the second test's title, so the second record is incomplete
    // while the first stays whole.
    const auto second = bytes.find("Test #2:");
    ASSERT_NE(second, std::string::npos);
    {
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is read back.
        std::ofstream(dir.File("cut.ZUD"), std::ios::binary) << bytes.substr(0, second + 200);
    }
    TTestData probe;
    EXPECT_EQ(probe.LoadFromFile(dir.File("cut.ZUD")), lrInvalidData);
    for (const char* name : {"a.ZUD", "cut.ZUD"}) {
        TTestData first;
        // The size limit passed equals the whole file's size, so the file is accepted at exactly
        // the limit.
        ASSERT_EQ(LoadFirstRecords(first, dir.File(name), 1, bytes.size()), lrOk) << name;
        ASSERT_EQ(first.Records.size(), 1u) << name;
        // RecordCount still carries the header's count even though only one record is read.
        EXPECT_EQ(first.RecordCount, whole.RecordCount) << name;
        EXPECT_EQ(first.Records[0].Samples, whole.Records[0].Samples) << name;
        EXPECT_EQ(first.Records[0].TestDate, whole.Records[0].TestDate) << name;
        EXPECT_EQ(first.Device.SerialNumber, whole.Device.SerialNumber) << name;
    }
    // A file above the size given is refused unread, and the target kept.
    TTestData kept = whole;
    // One byte under the file's size is enough for lrTooLarge. The records already in the target
    // stay untouched.
    EXPECT_EQ(LoadFirstRecords(kept, dir.File("a.ZUD"), 1, bytes.size() - 1), lrTooLarge);
    EXPECT_EQ(kept.Records.size(), whole.Records.size());
}

// Sample lines are read where they lie in the reader's buffer when they have
// the form the program writes, and line by line otherwise: every form reads
// the same wherever it lies, also across the buffer's edge.
TEST(LoadFromFile, ReadsEverySampleLineFormAnywhereInTheFile)
{
    // Gives the first record 20000 samples at rate 100 over 200 s. The values cycle through -1.00
    // to 1.00 in steps of 0.01: j=0 gives -1.00, j=100 gives 0.00, j=200 gives 1.00.
    TTestData data = Downloaded();
    TTestRecord& r = data.Records[0];
    r.Samples.clear();
    for (int j = 0; j < 20000; ++j)
        r.Samples.push_back((j % 201 - 100) / 100.0);
    r.SampleCount = 20000;
    r.TestDuration = "200.00";
    r.SampleRate = 100;
    const std::string saved = data.SaveToString();
    struct Case {
        const char* what;
        std::string value; // after the time and the tab
        std::optional<double> expected;
    };
    // A comma is read only as a thousands separator. So "1,234.50" gives 1234.5, while "0,52" and
    // values with no digits refuse the whole file.
    const Case cases[] = {
        {"as written", "0.52\r\n", 0.52},
        {"a bare line feed", "0.52\n", 0.52},
        {"leading zeros", "00.52\r\n", 0.52},
        {"one decimal", "7.5\r\n", 7.5},
        {"no decimals", "7\r\n", 7.0},
        {"fifteen digits", "123456789012.345\r\n", 123456789012.345},
        {"a trailing space", "0.52 \r\n", 0.52},
        {"two carriage returns", "0.52\r\r\n", 0.52},
        {"grouped thousands", "1,234.50\r\n", 1234.5},
        {"a decimal comma", "0,52\r\n", std::nullopt},
        {"no digits", "-\r\n", std::nullopt},
        {"an empty value", "\r\n", std::nullopt},
    };
    // Lines of about 12 bytes: these straddle the end of the first 64 KB.
    for (const Case& c : cases) {
        for (int k = 5395; k < 5425; ++k) {
            // The time text comes from FixedSampleTimeText, so it matches the saved line exactly
            // and only the value after the tab is swapped.
            const std::string time = FixedSampleTimeText(k, r.SampleRate) + "\t";
            // at is the start of sample k's line, just after the preceding line end, and end is
            // just past that line's own end.
            const std::size_t at = saved.find("\r\n" + time) + 2;
            const std::size_t end = saved.find("\r\n", at) + 2;
            const std::string bytes = saved.substr(0, at) + time + c.value + saved.substr(end);
            TTestData loaded;
            const TLoadResult result = LoadFromBytes(loaded, bytes, "a.ZUD");
            if (!c.expected) {
                EXPECT_EQ(result, lrInvalidData) << c.what << " at " << k;
                continue;
            }
            ASSERT_EQ(result, lrOk) << c.what << " at " << k;
            std::vector<double> expected = r.Samples;
            // Everything must read as saved except sample k, which takes the case's value.
            expected[static_cast<std::size_t>(k)] = *c.expected;
            EXPECT_EQ(loaded.Records[0].Samples, expected) << c.what << " at " << k;
        }
    }
    // A time not as written (a leading zero, one decimal) is no sample of the test.
    for (const char* time : {"054.00", "54.0"}) {
        std::string bytes = saved;
        // Five bytes is the length of the time as written. Swapping in a zero-padded or
        // one-decimal form must make the file invalid.
        bytes.replace(bytes.find("\r\n54.00\t") + 2, 5, time);
        TTestData loaded;
        EXPECT_EQ(LoadFromBytes(loaded, bytes, "a.ZUD"), lrInvalidData) << time;
    }
    // Nor is one that differs from the sample's time in its ninth or tenth byte.
    TTestData slow = Downloaded();
    slow.Records[0].Samples.assign(2000, 0.25);
    slow.Records[0].SampleCount = 2000;
    slow.Records[0].TestDuration = "200000.00";
    slow.Records[0].SampleRate = 0.01;
    const std::string slowSaved = slow.SaveToString();
    for (const auto& [time, changed] : {std::pair{"12,300.00", "12,300.01"}, {"123,400.00", "123,400.09"}}) {
        std::string bytes = slowSaved;
        const std::size_t at = bytes.find(std::string("\r\n") + time + "\t");
        ASSERT_NE(at, std::string::npos) << time;
        TTestData loaded;
        // The unchanged file must load first, which proves the anchor is a real sample line before
        // it is altered.
        ASSERT_EQ(LoadFromBytes(loaded, bytes, "a.ZUD"), lrOk);
        bytes.replace(at + 2, std::strlen(time), changed);
        EXPECT_EQ(LoadFromBytes(loaded, bytes, "a.ZUD"), lrInvalidData) << changed;
    }
}

// Past 1000 s the times are grouped ("1,000.00"), and past 1000 g the values:
// such lines are read line by line among the others and come back the same.
TEST(LoadFromFile, RoundTripsLongTestsAndLargeValues)
{
    // 150000 samples at 100 per second make a 1500 s test, so the later times are grouped. Every
    // 997th sample (j=0, 997, …) is 1234.5+j, at least 1000 and so grouped too. The rest are
    // -(j%1000)/100, e.g. j=1 gives -0.01.
    TTestData data = Downloaded();
    TTestRecord& r = data.Records[1];
    r.Samples.clear();
    for (int j = 0; j < 150000; ++j)
        r.Samples.push_back(j % 997 == 0 ? 1234.5 + j : -((j % 1000) / 100.0));
    r.SampleCount = 150000;
    r.TestDuration = "1500.00";
    r.SampleRate = 100;
    const std::string saved = data.SaveToString();
    ASSERT_NE(saved.find("\r\n1,499.99\t"), std::string::npos);
    TTestData loaded;
    ASSERT_EQ(LoadFromBytes(loaded, saved, "a.ZUD"), lrOk);
    EXPECT_EQ(loaded.Records[1].Samples, r.Samples);
    // The saved text comes back identical, grouped lines included.
    EXPECT_EQ(loaded.SaveToString(), saved);
}

TEST(SaveToFile, KeepsEveryValueTheReaderCanHold)
{
    TTempDir dir;
    TTestData data = Downloaded();
    // Pushes each field to the edge of what loads back. A 2047-character serial survives, a line
    // feed inside a value comes back as a space, surrounding spaces are trimmed and a trailing
    // carriage return is dropped.
    data.Device.SerialNumber = std::string(2047, 'S');
    data.Device.FirmwareId = "Line\nfeed";
    data.Device.FirmwareVersion = "  padded  ";
    data.Records[0].TestTime = "9:41:07\r";
    data.Records[0].Samples[0] = 1234.5; // grouped as 1,234.50 in the file
    ASSERT_TRUE(data.SaveToFile(dir.File("long.ZUD")));
    TTestData loaded;
    ASSERT_EQ(loaded.LoadFromFile(dir.File("long.ZUD")), lrOk);
    EXPECT_EQ(loaded.Device.SerialNumber, data.Device.SerialNumber);
    EXPECT_EQ(loaded.Device.FirmwareId, "Line feed");
    EXPECT_EQ(loaded.Device.FirmwareVersion, "padded"); // surrounding spaces do not survive
    EXPECT_EQ(loaded.Records[0].TestTime, "9:41:07");
    EXPECT_EQ(loaded.Records[0].Samples[0], 1234.5);
}

TEST(SaveToFile, FailureLeavesTheOldFileAndTheFlags)
{
    TTempDir dir;
    const std::string path = dir.File("keep.ZUD");
    WriteBytes(path, "previous contents");
    TTestData data = Downloaded();
    const TTestData before = data;

    // A folder that may not be written to (root ignores the mode, so also
    // try a size limit that stops the write part-way).
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root can write despite the mode, so the read-only check runs only where access() confirms
    // the folder really refuses writes.
    const bool readOnlyHolds = access(dir.Path().c_str(), W_OK) != 0;
    if (readOnlyHolds) {
        EXPECT_FALSE(data.SaveToFile(path));
        EXPECT_EQ(data, before);
    }
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process when the size limit is passed. Ignoring it turns that
    // into a failed write, which SaveToFile must report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = data.SaveToFile(path);
    TTestData exportCopy = data;
    const bool exported = exportCopy.ExportToFile(path, {}, FixedFormatSettings());
    // The limit and handler are restored before any check, so later tests and the test output are
    // not cut at 1000 bytes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(exported);
    EXPECT_EQ(data, before);
    EXPECT_EQ(exportCopy, before);
    // Neither the failed save nor the failed export may touch the existing file or the object's
    // flags.
    EXPECT_EQ(ReadBytes(path), "previous contents");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Saving through a symbolic link must keep the link, write the target's contents, and leave the
// target's own mode (0640) rather than apply the umask.
TEST(SaveToFile, ReplacesTheTargetOfALinkAndKeepsItsMode)
{
    TTempDir dir;
    const std::string real = dir.File("real.ZUD");
    WriteBytes(real, "old");
    chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, dir.File("link.ZUD"));
    TTestData data = Downloaded();
    ASSERT_TRUE(data.SaveToFile(dir.File("link.ZUD")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ZUD")));
    EXPECT_EQ(ReadBytes(real), data.SaveToString());
    struct stat st {};
    stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Assign must copy the file name and Saved flag as well as the data. Clearing the source
// afterwards must return it to a default object while the copy keeps its three records.
TEST(TestData, AssignCopiesEverythingAndStaysIndependent)
{
    TTestData source = Downloaded();
    source.FileName = "x.ZUD";
    source.Saved = true;
    TTestData target;
    target.Assign(source);
    EXPECT_EQ(target, source);
    source.Clear();
    EXPECT_EQ(source, TTestData());
    EXPECT_EQ(target.Records.size(), 3u);
    EXPECT_EQ(target.FileName, "x.ZUD");
}

// With no records, RecordDownloadTime sets only the text. Once RecordCount is nonzero it also sets
// HasData, and the no-argument form takes a time that FixedStrToDateTime can parse back.
TEST(TestData, DownloadTimeSetsDataOnlyWithRecords)
{
    TTestData data;
    data.RecordDownloadTime(TDateTime{2026, 1, 2, 3, 4, 5});
    EXPECT_EQ(data.Device.DownloadDateTime, "2/01/2026 3:04:05");
    EXPECT_FALSE(data.HasData);
    data.RecordCount = 1;
    data.RecordDownloadTime();
    EXPECT_TRUE(data.HasData);
    EXPECT_NO_THROW(FixedStrToDateTime(data.Device.DownloadDateTime));
}

// Each message quotes the full path it was given, unchanged.
TEST(Messages, NameTheFullPathInQuotes)
{
    EXPECT_EQ(LoadResultMessage(lrCannotOpen, "/d/a.ZUD"),
              "Failed to read from file \"/d/a.ZUD\", check that it is not already in use and you have read "
              "permission on the file/folder.");
    EXPECT_EQ(LoadResultMessage(lrBadSignature, "/d/a.ZUD"),
              "The file \"/d/a.ZUD\" does not contain a valid Zuraz+ data file signature, it is either corrupted or "
              "not a valid ZUD file.");
    EXPECT_EQ(LoadResultMessage(lrWrongVersion, "/d/a.ZUD"),
              "The ZUD file \"/d/a.ZUD\" is generated with a different version of this software and the format is "
              "currently not supported.");
    EXPECT_EQ(LoadResultMessage(lrInvalidData, "/d/a.ZUD"),
              "The file \"/d/a.ZUD\" contains invalid data, it is either corrupted or not a valid ZUD file.");
    EXPECT_EQ(WriteFailureMessage("/d/a.ZUD"),
              "Failed to write to file \"/d/a.ZUD\", check that it is not already in use and you have write "
              "permission on the file/folder.");
}

} // namespace
