// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input at the limits: huge counts, a gigabyte in one line, a device
// that never ends a line or repeats its prompt for ever. Each must end with
// the program's own result after a bounded amount of input; the memory and
// time these take are measured by bench/hostile_input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "Dataset.h"
#include "TempDir.h"

namespace {

// Writes head and then makes the file size bytes long without writing the
// rest: the file system keeps it sparse, the reader sees zero bytes.
void WriteSparse(const std::string& path, const std::string& head, off_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST(FileLimits, HugeCountsAndAGigabyteLineAreRefused)
{
    TTempDir dir;
    const std::string good = Downloaded().SaveToString();
    const auto header = good.substr(0, good.find("Firmware ID"));
    std::string hugeSamples = good;
    hugeSamples.replace(hugeSamples.find("samples\t25"), 10, "samples\t2147483647");
    std::string hugeRecords = good;
    hugeRecords.replace(hugeRecords.find("file\t3"), 6, "file\t2147483647");
    struct Case {
        const char* what;
        std::string head;
        off_t size;
        TLoadResult expected;
    };
    const Case cases[] = {
        {"a sample count of 2147483647", hugeSamples, 0, lrTooLarge},
        {"a record count of 2147483647", hugeRecords, 0, lrTooLarge},
        {"1 GB without a line end", "", off_t{1} << 30, lrBadSignature},
        {"a 1 GB serial number", header + "Firmware ID\tZURAZ+\r\nSerial number\t", off_t{1} << 30, lrInvalidData},
        {"1 GB of blank lines after the data", good, off_t{1} << 30, lrOk},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("huge.ZUD");
        WriteSparse(path, c.head, std::max<off_t>(c.size, static_cast<off_t>(c.head.size())));
        TTestData data = LargeDownload(10);
        const TTestData before = data;
        EXPECT_EQ(data.LoadFromFile(path), c.expected) << c.what;
        if (c.expected != lrOk) {
            EXPECT_EQ(data, before) << c.what;
        }
        unlink(path.c_str());
    }
}

// Feeds the same bytes for as long as the parser asks; counts what it took.
struct TEndlessDevice {
    explicit TEndlessDevice(std::string pattern) : Pattern(std::move(pattern)) { Stream.Connect(); }
    TParseResult Parse(TTestData& data)
    {
        const auto result = ParseDownload(data, Stream, [this](bool idle) {
            if (idle) {
                Stream.Feed(Pattern);
                Fed += Pattern.size();
            }
            // A real user gives up in the end; the parser must not need that.
            return Fed > (std::size_t{64} << 20);
        });
        char rest[4096];
        std::size_t left = 0;
        for (int n; (n = Stream.ReadData(rest, sizeof rest)) > 0;)
            left += static_cast<std::size_t>(n);
        Consumed = Fed - left;
        return result;
    }
    std::string Pattern;
    TMemoryCommStream Stream;
    std::size_t Fed = 0;
    std::size_t Consumed = 0;
};

TEST(DeviceLimits, EndlessTextEndsAsInvalidDataAfterABoundedRead)
{
    {
        // Bytes for ever, never a carriage return: one buffer of 2048 bytes.
        TEndlessDevice device(std::string(1000, 'A'));
        TTestData data;
        EXPECT_EQ(device.Parse(data), TParseResult::prInvalidData);
        EXPECT_EQ(device.Consumed, 2048u);
    }
    {
        // The prompt for ever: eight header lines, then "Ready>" is no count.
        TEndlessDevice device("Ready>\r");
        TTestData data;
        EXPECT_EQ(device.Parse(data), TParseResult::prInvalidData);
        EXPECT_EQ(device.Consumed, 9 * 7u);
    }
    {
        // The largest sample count taken, then samples that stop being numbers.
        const std::string head = "Z\rV\rS\r1/01/2026\r1/01/2027\rg\rMetric\r1\r1\r\r1/01/2026\r10:00\r"
                                 "0.5\r0.7\r6.1\r50\r14\r0.01\r4194304\r";
        TEndlessDevice device("0.25\r0.25\r");
        device.Stream.Feed(head + std::string(100000, '1') + "\r");
        device.Fed = head.size() + 100001;
        TTestData data;
        EXPECT_EQ(device.Parse(data), TParseResult::prInvalidData);
        EXPECT_EQ(device.Consumed, head.size() + 2048);
    }
}

} // namespace
