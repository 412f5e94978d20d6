// SPDX-License-Identifier: GPL-3.0-or-later
// Saves, exports and loads against real faults of the file system: no mock
// of it anywhere. Each fault must give the message the user sees, leave the
// data set in memory as it was, and leave the previous file on disk
// byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <unistd.h>

#include "Dataset.h"
#include "Filesystem.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

std::string WriteMessage(const std::string& path)
{
    return "Failed to write to file \"" + path +
           "\", check that it is not already in use and you have write permission on the file/folder.";
}

// Tries a save and an export of data onto path, both of which must fail
// without touching data or what is on disk.
void ExpectWritesFail(const TTestData& data, const std::string& path, const std::string& what)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const auto entriesBefore = FolderEntries(folder);
    const bool existed = std::filesystem::is_regular_file(path);
    const std::string previous = existed ? ReadBytes(path) : std::string();

    TTestData saving = data;
    EXPECT_FALSE(saving.SaveToFile(path)) << what;
    EXPECT_NE(LastWriteError(), "") << what << ": the message gives the system's reason";
    EXPECT_EQ(saving, data) << what;
    TTestData exporting = data;
    EXPECT_FALSE(exporting.ExportToFile(path, {}, FixedFormatSettings())) << what;
    EXPECT_EQ(exporting, data) << what;

    EXPECT_EQ(WriteFailureMessage(path), WriteMessage(path)) << what;
    EXPECT_EQ(FolderEntries(folder), entriesBefore) << what << ": a temporary file was left behind";
    if (existed) {
        EXPECT_EQ(ReadBytes(path), previous) << what;
    }
}

TEST(FullFileSystem, SaveAndExportFailAndKeepThePreviousFile)
{
    TSmallFileSystem fs(64 * 1024);
    if (!fs.Ready())
        GTEST_SKIP() << fs.Error() << "; data_tests covers a full disk with a file size limit instead";
    const std::string path = fs.File("tests.ZUD");
    ASSERT_TRUE(Downloaded().SaveToFile(path));

    // Larger than the whole file system: the write runs out of space part-way.
    TTestData large = LargeDownload(6000);
    large.Saved = false;
    ASSERT_GT(large.SaveToString().size(), 64u * 1024u);
    ExpectWritesFail(large, path, "larger than the free space");
    ExpectWritesFail(large, fs.File("new.ZUD"), "a new file larger than the free space");

    // The failed attempts gave their space back: a small save still fits.
    TTestData small = Downloaded();
    small.Device.SerialNumber = "ZR-000002";
    ASSERT_TRUE(small.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), small.SaveToString());

    // No space at all: even a small file cannot be written.
    {
        const std::string filler = fs.File("filler");
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        TTestData other = Downloaded();
        other.Device.SerialNumber = "ZR-000003";
        ExpectWritesFail(other, path, "a file system with no space left");
    }
}

TEST(ReadOnlyFolder, SaveAndExportFailAndKeepThePreviousFile)
{
    TTempDir dir;
    const std::string path = dir.File("tests.ZUD");
    ASSERT_TRUE(Downloaded().SaveToFile(path));
    TReadOnlyFolder readOnly(dir.Path());
    if (!readOnly.Ready())
        GTEST_SKIP() << readOnly.Error();
    SCOPED_TRACE(readOnly.How());

    TTestData data = Downloaded();
    data.Device.SerialNumber = "ZR-NEW";
    ExpectWritesFail(data, dir.File("new.ZUD"), "a new file in a read-only folder");
    if (readOnly.How() == "read-only bind mount") {
        ExpectWritesFail(data, path, "over a file in a read-only folder");
    } else {
        // The folder takes no new file but the file itself may be written:
        // it is written in place.
        ASSERT_TRUE(data.SaveToFile(path));
        EXPECT_EQ(ReadBytes(path), data.SaveToString());
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"tests.ZUD"});
    }

    // Reading from there still works.
    TTestData loaded;
    EXPECT_EQ(loaded.LoadFromFile(path), lrOk);
}

TEST(ImmutableFile, SaveAndExportFailAndKeepIt)
{
    TTempDir dir;
    const std::string path = dir.File("tests.ZUD");
    ASSERT_TRUE(Downloaded().SaveToFile(path));
    std::string why;
    if (!SetImmutable(path, true, &why))
        GTEST_SKIP() << why;
    TTestData data = Downloaded();
    data.Device.SerialNumber = "ZR-NEW";
    // The file may not be written, whoever owns it.
    ExpectWritesFail(data, path, "over an immutable file");
    SetImmutable(path, false);
}

TEST(FileOpenElsewhere, AReaderKeepsTheOldBytesAndTheSaveWins)
{
    TTempDir dir;
    const std::string path = dir.File("tests.ZUD");
    TTestData old = LargeDownload(3000);
    ASSERT_TRUE(old.SaveToFile(path));
    const std::string previous = ReadBytes(path);

    // Another program is half-way through reading the file, and a third one
    // holds it open for writing.
    const int reader = open(path.c_str(), O_RDONLY);
    const int writer = open(path.c_str(), O_WRONLY);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    std::string seen(previous.size() / 2, '\0');
    ASSERT_EQ(read(reader, seen.data(), seen.size()), static_cast<ssize_t>(seen.size()));

    TTestData data = Downloaded();
    data.Device.SerialNumber = "ZR-NEW";
    ASSERT_TRUE(data.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), data.SaveToString());

    // The reader goes on reading the file as it was, never a mixture.
    char buf[65536];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
        seen.append(buf, static_cast<std::size_t>(n));
    EXPECT_TRUE(seen == previous);
    // What the writer writes now no longer reaches the saved file.
    ASSERT_EQ(pwrite(writer, "garbage", 7, 0), 7);
    EXPECT_EQ(ReadBytes(path), data.SaveToString());
    close(reader);
    close(writer);
}

// The saved file takes the old one's place with its owner, group and mode;
// a file with other hard links is rewritten in place so that every name
// shows the new contents.
TEST(SafeReplace, KeepsOwnerModeAndHardLinks)
{
    TTempDir dir;
    const std::string path = dir.File("tests.ZUD");
    ASSERT_TRUE(Downloaded().SaveToFile(path));
    // Root may give the file to anyone; another user keeps their own.
    const bool root = geteuid() == 0;
    const uid_t owner = root ? 4321 : geteuid();
    const gid_t group = root ? 4322 : getegid();
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    TTestData data = Downloaded();
    data.Device.SerialNumber = "ZR-NEW";
    ASSERT_TRUE(data.SaveToFile(path));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename";
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), data.SaveToString());

    const std::string other = dir.File("linked.ZUD");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    TTestData exported = Downloaded();
    ASSERT_TRUE(exported.ExportToFile(other, {}, FixedFormatSettings()));
    const std::string expected = exported.ExportToString({}, FixedFormatSettings());
    EXPECT_EQ(ReadBytes(other), expected);
    EXPECT_EQ(ReadBytes(path), expected);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"linked.ZUD", "tests.ZUD"}));
}

// A user who may write the file but not the folder: no temporary file can be
// made beside it, so the file is written in place; a new file cannot be made
// there at all. Root runs the save as "nobody" in a folder of root's.
TEST(SafeReplace, AFolderTheUserMayNotWriteTakesTheSaveInPlace)
{
    TTempDir dir;
    const std::string path = dir.File("tests.ZUD");
    ASSERT_TRUE(Downloaded().SaveToFile(path));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const bool root = geteuid() == 0;
    if (!root) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    }
    TTestData data = Downloaded();
    data.Device.SerialNumber = "ZR-NEW";
    // 0: saved over the file, and a new file refused.
    auto attempt = [&] {
        TTestData copy = data;
        const bool saved = copy.SaveToFile(path) && copy.Saved;
        const bool refused = !TTestData(data).SaveToFile(dir.File("new.ZUD"));
        return saved && refused ? 0 : saved ? 2 : 1;
    };
    int result = -1;
    if (root) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                _exit(3);
            // A folder above the test's (a chroot's root made by mktemp, say)
            // may be closed to other users.
            if (access(dir.Path().c_str(), X_OK) != 0)
                _exit(4);
            _exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        result = attempt();
    }
    chmod(dir.Path().c_str(), 0755);
    if (result == 4)
        GTEST_SKIP() << "\"nobody\" cannot reach " << dir.Path() << " on this machine";
    EXPECT_EQ(result, 0) << "1: the save failed, 2: a new file was made, 3: cannot become nobody";
    EXPECT_EQ(ReadBytes(path), data.SaveToString());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"tests.ZUD"});
}

TEST(SaveTargets, ThatAreNotFilesFailWithoutSideEffects)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("folder.ZUD"));
    ASSERT_EQ(mkfifo(dir.File("pipe.ZUD").c_str(), 0644), 0);
    WriteBytes(dir.File("plain"), "x");
    const TTestData data = Downloaded();
    // A pipe with no reader would block an open for writing: it must not be opened.
    ExpectWritesFail(data, dir.File("folder.ZUD"), "a folder");
    ExpectWritesFail(data, dir.File("pipe.ZUD"), "a named pipe");
    ExpectWritesFail(data, dir.File("plain") + "/x.ZUD", "below a plain file");
    ExpectWritesFail(data, dir.File("missing") + "/x.ZUD", "in a missing folder");
    EXPECT_FALSE(TTestData(data).SaveToFile("/dev/full"));
}

TEST(LoadFromFile, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    TTempDir dir;
    const std::string pipe = dir.File("pipe.ZUD");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool writerNeeded = false;
    // Opens the writing end if the load is still waiting after a while, so
    // that the test ends either way.
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, 5s, [&] { return done; })) {
            writerNeeded = true;
            const int fd = open(pipe.c_str(), O_WRONLY);
            lock.unlock();
            std::this_thread::sleep_for(100ms);
            close(fd);
        }
    });
    TTestData data = Downloaded();
    const TTestData before = data;
    const TLoadResult result = data.LoadFromFile(pipe);
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(writerNeeded) << "the load waited for a writer";
    EXPECT_EQ(result, lrCannotOpen);
    EXPECT_EQ(data, before);
    EXPECT_EQ(LoadResultMessage(result, pipe),
              "Failed to read from file \"" + pipe +
                  "\", check that it is not already in use and you have read permission on the file/folder.");
}

// Another program truncates, removes or rewrites the file while it is being
// read. The file is about 1 MB, read 64 KB at a time, so the change lands
// between two reads in most rounds; whatever the timing, the load gives
// either the whole of one file or a failure that leaves the data set as it
// was.
TEST(LoadFromFile, AFileChangedWhileReadIsWholeOrRefused)
{
    TTempDir dir;
    const std::string path = dir.File("tests.ZUD");
    TTestData original = LargeDownload(25000);
    const std::string full = original.SaveToString();
    ASSERT_GT(full.size(), 900u * 1024u);
    // The same layout and length with other samples: a reader that mixed the
    // two files would still find every key.
    std::string other = full;
    for (std::size_t i = other.find("\t0.", 200); i != std::string::npos; i = other.find("\t0.", i + 3))
        other[i + 1] = '1';
    ASSERT_EQ(other.size(), full.size());

    // The changes are spread over the time an undisturbed load takes, and
    // a little beyond it.
    WriteBytes(path, full);
    const auto loadStart = std::chrono::steady_clock::now();
    ASSERT_EQ(TTestData().LoadFromFile(path), lrOk);
    const auto loadTime = std::chrono::steady_clock::now() - loadStart;

    enum { kTruncate, kRemove, kRewrite };
    int outcomes[3][5] = {};
    for (int round = 0; round < 60; ++round) {
        const int change = round % 3;
        WriteBytes(path, full);
        // Let the clock move on, so that a rewrite gets a later time stamp.
        std::this_thread::sleep_for(15ms);
        TTestData data = Downloaded();
        const TTestData before = data;
        std::atomic<bool> started = false;
        std::thread vandal([&] {
            while (!started)
                std::this_thread::yield();
            std::this_thread::sleep_for(loadTime * (round / 3) / 16);
            if (change == kTruncate) {
                ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(full.size() / 2)), 0);
            } else if (change == kRemove) {
                ASSERT_EQ(unlink(path.c_str()), 0);
            } else {
                const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
                close(fd);
            }
        });
        started = true;
        const TLoadResult result = data.LoadFromFile(path);
        vandal.join();
        ++outcomes[change][result];
        if (result == lrOk) {
            const std::string got = data.SaveToString();
            EXPECT_TRUE(got == full || (change == kRewrite && got == other)) << "round " << round << ": a mixture";
            EXPECT_EQ(data.FileName, path);
        } else {
            EXPECT_EQ(data, before) << "round " << round;
            EXPECT_TRUE(result == lrInvalidData || result == lrBadSignature ||
                        (change == kRemove && result == lrCannotOpen))
                << "round " << round << ": " << LoadResultMessage(result, path);
        }
    }
    for (int change = 0; change < 3; ++change)
        std::printf("change %d: ok %d, cannot open %d, bad signature %d, invalid data %d\n", change,
                    outcomes[change][lrOk], outcomes[change][lrCannotOpen], outcomes[change][lrBadSignature],
                    outcomes[change][lrInvalidData]);
}

} // namespace
