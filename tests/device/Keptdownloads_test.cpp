// SPDX-License-Identifier: GPL-3.0-or-later
// The folder of kept downloads: names, never replacing, and what goes when.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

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
// data set was saved go, oldest first. The limits count every kept download,
// saved or not.
TEST(KeptDownloads, PruningDropsOnlySavedOnesBeyondTheLimits)
{
    struct TGroup {
        int Count;
        std::uintmax_t Size;
        bool Saved;
    };
    struct TCase {
        const char* Name;
        std::size_t MaxCount;
        std::uintmax_t MaxBytes;
        // Oldest first.
        std::vector<TGroup> Groups;
        // The newest this many saved ones stay; every unsaved one stays.
        std::size_t SavedLeft;
    };
    constexpr std::uintmax_t kMB = std::uintmax_t{1} << 20;
    // d0 oldest ... d4 newest, 10 bytes each; d1 and d3 not saved.
    const std::vector<TGroup> five = {{1, 10, true}, {1, 10, false}, {1, 10, true}, {1, 10, false}, {1, 10, true}};
    const TCase cases[] = {
        {"within both", 5, 50, five, 3},
        {"count", 3, 1000, five, 1},
        {"bytes", 100, 35, five, 1},
        {"count below bytes", 4, 45, five, 2},
        {"nothing saved left to drop", 0, 0, five, 0},
        {"unsaved ones count towards the number",
         kKeptDownloadsMax,
         kKeptBytesMax,
         {{10, 1, false}, {250, 1, true}},
         190},
        {"unsaved ones count towards the bytes",
         kKeptDownloadsMax,
         kKeptBytesMax,
         {{1, 300 * kMB, false}, {18, 10 * kMB, true}},
         0},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const auto now = fs::file_time_type::clock::now();
        int total = 0;
        for (const TGroup& g : c.Groups)
            total += g.Count;
        std::vector<std::string> saved, unsaved;
        int i = 0;
        for (const TGroup& g : c.Groups) {
            for (int n = 0; n < g.Count; ++n, ++i) {
                const std::string path = dir.File("d" + std::to_string(i) + ".raw");
                WriteBytes(path, {});
                // Sparse: the size is what counts, not the blocks.
                fs::resize_file(path, g.Size);
                fs::last_write_time(path, now - std::chrono::seconds(total - i));
                (g.Saved ? saved : unsaved).push_back(path);
                if (g.Saved) {
                    ASSERT_TRUE(MarkKeptDownloadSaved(path));
                }
            }
        }
        WriteBytes(dir.File("notes.txt"), std::string(1000, 'n'));
        const int removed = PruneKeptDownloads(dir.Path().string(), c.MaxCount, c.MaxBytes);
        EXPECT_EQ(removed, static_cast<int>(saved.size() - c.SavedLeft)) << c.Name;
        for (const std::string& path : unsaved)
            EXPECT_TRUE(fs::exists(path)) << c.Name << " " << path;
        for (std::size_t k = 0; k < saved.size(); ++k) {
            const bool stays = k >= saved.size() - c.SavedLeft;
            EXPECT_EQ(fs::exists(saved[k]), stays) << c.Name << " " << saved[k];
            // A dropped download takes its mark along.
            EXPECT_EQ(IsKeptDownloadSaved(saved[k]), stays) << c.Name << " " << saved[k];
        }
        // Other files stay.
        EXPECT_EQ(Names(dir.Path()).size(), 1 + unsaved.size() + 2 * c.SavedLeft) << c.Name;
    }
}
