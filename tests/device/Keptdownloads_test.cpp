// SPDX-License-Identifier: GPL-3.0-or-later
// The folder of kept downloads: names, never replacing, and what goes when.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Keptdownloads.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// 5 December 2026, 16:20:00 UTC.
constexpr std::time_t kWhen = 1796487600;

class TUtc {
public:
    TUtc()
    {
        if (const char* tz = std::getenv("TZ"))
            old_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~TUtc()
    {
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

} // namespace

TEST(KeptDownloads, FolderFollowsXdgDataHomeElseHome)
{
    const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/data/here", 1);
    EXPECT_EQ(KeptDownloadsFolder(), "/data/here/Vovovara/Zerariraru/downloads");
    // A relative one is not used, as the base-directory rules say.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(KeptDownloadsFolder(), "/home/u/.local/share/Vovovara/Zerariraru/downloads");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(KeptDownloadsFolder(), "/home/u/.local/share/Vovovara/Zerariraru/downloads");
    if (!oldData.empty())
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(KeptDownloads, SerialNumbersBecomeSafeNameParts)
{
    const std::pair<std::string, std::string> cases[] = {
        {"ZZ04711", "ZZ04711"},
        {"ZR 004/711", "ZR_004_711"},
        {"../../etc", "_._.._etc"},
        {".hidden", "_hidden"},
        {"   ", ""},
        {"\nZZ04711 \r", "ZZ04711"},
        {"", ""},
        {"\xE9t\xE9", "_t_"},
        {"a\rb\x1b[2J", "a_b__2J"},
        {std::string(60, 'S'), std::string(40, 'S')},
    };
    for (const auto& [serial, part] : cases)
        EXPECT_EQ(FileNamePart(serial), part) << serial;
    const TUtc utc;
    EXPECT_EQ(KeptDownloadName("ZZ04711", kWhen), "ZZ04711_2026-12-05_162000.raw");
    EXPECT_EQ(KeptDownloadName("", kWhen), "2026-12-05_162000.raw");
    EXPECT_EQ(KeptDownloadName("/", kWhen), "2026-12-05_162000.raw");
}

// Two downloads of the same second from the same device each get a file of
// their own, and renaming for the serial number never takes another's name.
TEST(KeptDownloads, NeverReplacesAnotherDownload)
{
    const TUtc utc;
    TTempDir dir;
    const std::string folder = dir.File("a/b");
    TKeptDownload first, second;
    ASSERT_TRUE(first.Open(folder, kWhen)) << first.Error();
    ASSERT_TRUE(second.Open(folder, kWhen)) << second.Error();
    EXPECT_NE(first.Path(), second.Path());
    first.Append("one\r");
    second.Append("two\r");
    first.NameAfter("ZZ1");
    second.NameAfter("ZZ1");
    first.Close();
    second.Close();
    EXPECT_EQ(Names(folder), (std::set<std::string>{"ZZ1_2026-12-05_162000.raw", "ZZ1_2026-12-05_162000-2.raw"}));
    EXPECT_EQ(ReadBytes(first.Path()), "one\r");
    EXPECT_EQ(ReadBytes(second.Path()), "two\r");

    // Bytes are in the file once flushed, before it is closed.
    TKeptDownload third;
    ASSERT_TRUE(third.Open(folder, kWhen));
    third.Append("partial");
    third.Flush();
    EXPECT_EQ(ReadBytes(third.Path()), "partial");

    TKeptDownload nowhere;
    EXPECT_FALSE(nowhere.Open(first.Path() + "/sub", kWhen));
    EXPECT_TRUE(nowhere.Path().empty());
    EXPECT_FALSE(nowhere.Error().empty());
}

// The newest stay while both limits hold; beyond them only downloads whose
// data set was saved go, oldest first.
TEST(KeptDownloads, PruningDropsOnlySavedOnesBeyondTheLimits)
{
    struct TCase {
        const char* Name;
        std::size_t MaxCount;
        std::uintmax_t MaxBytes;
        std::set<std::string> Left;
    };
    // d0 oldest ... d4 newest, 10 bytes each; d1 and d3 not saved.
    const TCase cases[] = {
        {"within both", 5, 50, {"d0", "d1", "d2", "d3", "d4"}},
        {"count", 2, 1000, {"d1", "d3", "d4"}},
        {"bytes", 100, 25, {"d1", "d3", "d4"}},
        {"count below bytes", 3, 45, {"d1", "d2", "d3", "d4"}},
        {"nothing saved left to drop", 0, 0, {"d1", "d3"}},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < 5; ++i) {
            const std::string path = dir.File("d" + std::to_string(i) + ".raw");
            WriteBytes(path, std::string(10, 'x'));
            fs::last_write_time(path, now - std::chrono::minutes(10 - i));
            if (i != 1 && i != 3) {
                ASSERT_TRUE(MarkKeptDownloadSaved(path));
            }
        }
        WriteBytes(dir.File("notes.txt"), std::string(1000, 'n'));
        PruneKeptDownloads(dir.Path().string(), c.MaxCount, c.MaxBytes);
        std::set<std::string> left;
        for (const std::string& name : Names(dir.Path()))
            if (name.ends_with(".raw"))
                left.insert(name.substr(0, name.size() - 4));
        EXPECT_EQ(left, c.Left) << c.Name;
        for (const std::string& name : left)
            EXPECT_EQ(IsKeptDownloadSaved(dir.File(name + ".raw")), name != "d1" && name != "d3") << c.Name;
        // A dropped download takes its mark along; other files stay.
        EXPECT_EQ(Names(dir.Path()).size(), 1 + left.size() + (left.size() - (left.count("d1") + left.count("d3"))))
            << c.Name;
    }
}
