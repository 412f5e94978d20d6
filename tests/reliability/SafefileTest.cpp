// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files of a save when the process is ended during the write:
// SIGTERM removes them, and what SIGKILL leaves is cleared by the next save
// into that folder, without touching any file that is not provably a dead
// process's of this user.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Dataset.h"
#include "Filesystem.h"
#include "Safefile.h"
#include "TempDir.h"

namespace {

// Ends a child by sig halfway through a 10 MB save; gives how it ended.
int SignalDuringWrite(const std::string& target, int sig)
{
    const pid_t child = fork();
    if (child == 0) {
        TSafeReplace out;
        const std::string block(1 << 20, 'x');
        if (!out.Begin(target))
            _exit(10);
        for (int i = 0; i < 10; ++i)
            if (!out.Write(block))
                _exit(11);
        raise(sig);
        _exit(12);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 100 + WEXITSTATUS(status);
}

TEST(SafeReplace, AnEndingSignalRemovesTheTemporaryFile)
{
    TTempDir dir;
    const std::string target = dir.File("tests.ZUD");
    WriteBytes(target, "OLD");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EQ(SignalDuringWrite(target, sig), sig);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"tests.ZUD"}) << strsignal(sig);
        EXPECT_EQ(ReadBytes(target), "OLD");
    }
    // SIGKILL cannot be caught: its file stays until the next save clears it.
    EXPECT_EQ(SignalDuringWrite(target, SIGKILL), SIGKILL);
    const auto left = FolderEntries(dir.Path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(ReadBytes(target), "OLD");
    // Old enough to be stale: no save takes ten minutes between two writes.
    const std::string leftover = dir.File(left[0] == "tests.ZUD" ? left[1] : left[0]);
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), old, 0), 0);
    ASSERT_TRUE(Downloaded().SaveToFile(target));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"tests.ZUD"});
    // No handler stays once no save runs.
    EXPECT_EQ(signal(SIGTERM, SIG_DFL), SIG_DFL);
}

TEST(SafeReplace, OnlyStaleFilesOfOursAreCleared)
{
    TTempDir dir;
    // A process number that is certainly not running: a child that has ended.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string deadName = ".zerariraru-" + std::to_string(dead) + "-abcdefghij.tmp";
    const std::string liveName = ".zerariraru-1-abcdefghij.tmp"; // init always runs
    const bool root = geteuid() == 0;
    const struct {
        std::string Name;
        bool Old;
        uid_t Owner;
        bool Removed;
    } cases[] = {
        {deadName, true, geteuid(), true},
        {deadName, false, geteuid(), false},                                          // written to a moment ago
        {liveName, true, geteuid(), false},                                           // its process still runs
        {".zerariraru-" + std::to_string(dead) + "-abc.tmp", true, geteuid(), false}, // not our pattern
        {".zerariraru-" + std::to_string(dead) + "-abcdefghij.tmpx", true, geteuid(), false},
        {"zerariraru-" + std::to_string(dead) + "-abcdefghij.tmp", true, geteuid(), false},
        {deadName, true, root ? 65534u : geteuid(), !root}, // another user's
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.Name);
        WriteBytes(path, "left");
        if (c.Owner != geteuid()) {
            ASSERT_EQ(chown(path.c_str(), c.Owner, c.Owner), 0);
        }
        if (c.Old) {
            const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        }
        ASSERT_TRUE(Downloaded().SaveToFile(dir.File("tests.ZUD")));
        EXPECT_EQ(std::filesystem::exists(path), !c.Removed) << c.Name << " old " << c.Old << " owner " << c.Owner;
        std::filesystem::remove(path);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"tests.ZUD"});
}

} // namespace
