// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool's output files against hostile and unlucky targets, on real file
// systems: the output is the input, a file the user may not write, a device
// or a pipe, a link planted in a shared folder, a full disk, a bad TMPDIR, a
// name of 255 bytes. Every refusal exits 1 with the write failure's message
// and leaves every file as it was, with nothing left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Filesystem.h"
#include "Run.h"
#include "TempDir.h"
#include "Zud.h"

namespace {

const std::string kTool = ZUDTOOL;
const std::string kZud = std::string(ZUD_FIXTURES) + "/download-3tests.ZUD";
const std::string kCapture = std::string(ZUD_FIXTURES) + "/download-3tests.bin";
constexpr uid_t kNobody = 65534;

// The commands that write a file, each with an input of its own kind.
struct TCommand {
    const char* Name;
    std::vector<std::string> (*Args)(const std::string& in, const std::string& out);
    const char* Input;
};

std::vector<std::string> Export(const std::string& in, const std::string& out)
{
    return {kTool, "export", in, out};
}
std::vector<std::string> Convert(const std::string& in, const std::string& out)
{
    return {kTool, "convert", in, out};
}
#ifdef ZUDTOOL_HAS_REPORT
std::vector<std::string> Report(const std::string& in, const std::string& out)
{
    return {kTool, "report", in, out};
}
#endif

std::vector<TCommand> Commands()
{
    std::vector<TCommand> c = {
        {"export .XLS", Export, "zud"}, {"export .xlsx", Export, "zud"}, {"convert", Convert, "bin"}};
#ifdef ZUDTOOL_HAS_REPORT
    c.push_back({"report", Report, "zud"});
#endif
    return c;
}

std::string OutName(const TCommand& c)
{
    const std::string name = c.Name;
    return name == "export .xlsx" ? "out.xlsx"
           : name == "report"     ? "out.pdf"
           : name == "convert"    ? "out.ZUD"
                                  : "out.XLS";
}

std::string InputFor(const TCommand& c)
{
    return std::string(c.Input) == "zud" ? kZud : kCapture;
}

// The environment of every run: no settings of the machine's user, offscreen.
std::string Env(const TTempDir& config)
{
    return "env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + ShellQuote(config.Path().string());
}

const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// Whether "nobody" can run the tool and reach folder; the reason when not.
std::string NobodyCannotReach(const std::filesystem::path& folder)
{
    std::vector<std::string> probe = kAsNobody;
    probe.insert(probe.end(), {"sh", "-c",
                               ShellQuote(kTool) + " --version >/dev/null && test -x " + ShellQuote(folder.string()) +
                                   " && test -r " + ShellQuote(kZud)});
    const auto p = RunCommand(probe);
    return p.Status == 0 ? std::string() : "\"nobody\" cannot run zudtool or reach " + folder.string() + " " + p.Err;
}

TEST(ZudtoolOutput, ThatIsTheInputIsRefusedThroughAnyLink)
{
    TTempDir dir, config;
    WriteBytes(dir.File("a.ZUD"), ReadBytes(kZud));
    WriteBytes(dir.File("c.bin"), ReadBytes(kCapture));
    ASSERT_EQ(symlink(dir.File("a.ZUD").c_str(), dir.File("sym.XLS").c_str()), 0);
    ASSERT_EQ(link(dir.File("a.ZUD").c_str(), dir.File("hard.pdf").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("c.bin").c_str(), dir.File("c.ZUD").c_str()), 0);
    const struct {
        std::vector<std::string> Args;
        const char* In;
        const char* Out;
    } cases[] = {
        {Export(dir.File("a.ZUD"), dir.File("a.ZUD")), "a.ZUD", "a.ZUD"},
        {Export(dir.File("a.ZUD"), dir.File("sym.XLS")), "a.ZUD", "sym.XLS"},
        {Export(dir.File("a.ZUD"), dir.Path() / "." / "a.ZUD"), "a.ZUD", "a.ZUD"},
        {Convert(dir.File("c.bin"), dir.File("c.bin")), "c.bin", "c.bin"},
        {Convert(dir.File("c.bin"), dir.File("c.ZUD")), "c.bin", "c.ZUD"},
#ifdef ZUDTOOL_HAS_REPORT
        {Report(dir.File("a.ZUD"), dir.File("hard.pdf")), "a.ZUD", "hard.pdf"},
        {Report(dir.File("a.ZUD"), dir.File("a.ZUD")), "a.ZUD", "a.ZUD"},
#endif
    };
    for (const auto& c : cases) {
        const std::string before = ReadBytes(dir.File(c.In));
        const auto r = RunCommand(c.Args, Env(config));
        EXPECT_EQ(r.Status, 1) << c.Args[1] << " " << c.Out;
        EXPECT_NE(r.Err.find("Failed to write to file"), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("The output file is the input file."), std::string::npos) << r.Err;
        EXPECT_EQ(ReadBytes(dir.File(c.In)), before) << c.Args[1] << " " << c.Out;
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"a.ZUD", "c.ZUD", "c.bin", "hard.pdf", "sym.XLS"}));
}

// Targets that must not be replaced, for each command: the file must stay
// what it was (its bytes, or its kind).
TEST(ZudtoolOutput, TargetsTheUserMayNotReplaceAreKept)
{
    TTempDir dir, config;
    const bool root = geteuid() == 0;
    if (root) {
        // As root, the tool runs as "nobody" in a folder of nobody's.
        ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        if (const std::string why = NobodyCannotReach(dir.Path()); !why.empty())
            GTEST_SKIP() << why;
    }
    const uid_t user = root ? kNobody : geteuid();
    for (const TCommand& command : Commands()) {
        const struct {
            const char* What;
            std::function<bool(const std::string&)> Make;
            const char* Reason;
        } targets[] = {
            {"a read-only file of the user's",
             [&](const std::string& p) {
                 WriteBytes(p, "OLD");
                 return chmod(p.c_str(), 0444) == 0 && (!root || chown(p.c_str(), user, user) == 0);
             },
             "Permission denied"},
            {"another user's file in the user's folder",
             [&](const std::string& p) {
                 WriteBytes(p, "OLD");
                 return chmod(p.c_str(), 0644) == 0 && (root ? chown(p.c_str(), 0, 0) == 0 : true);
             },
             "Permission denied"},
            {"a named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, "Not a regular file"},
            {"a link to a character device", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
             "Not a regular file"},
            {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0; }, "Is a directory"},
            {"a character device",
             [&](const std::string& p) {
                 // Only root may make one; another user meets the pipe and the link instead.
                 return root ? mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 : mkfifo(p.c_str(), 0666) == 0;
             },
             "Not a regular file"},
        };
        for (const auto& t : targets) {
            const std::string out = dir.File(OutName(command));
            std::filesystem::remove_all(out);
            ASSERT_TRUE(t.Make(out)) << t.What;
            // A non-root user's "another user's file" is only theirs: skip it.
            if (!root && std::string(t.What).starts_with("another"))
                continue;
            struct stat before {};
            ASSERT_EQ(lstat(out.c_str(), &before), 0);
            std::vector<std::string> args = command.Args(InputFor(command), out);
            if (root)
                args.insert(args.begin(), kAsNobody.begin(), kAsNobody.end());
            const auto r = RunCommand(args, Env(config));
            EXPECT_EQ(r.Status, 1) << command.Name << " onto " << t.What;
            EXPECT_EQ(r.Err, WriteFailureMessage(out, t.Reason) + "\n") << command.Name << " onto " << t.What;
            struct stat after {};
            ASSERT_EQ(lstat(out.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << command.Name << " onto " << t.What;
            EXPECT_EQ(after.st_mode, before.st_mode) << command.Name << " onto " << t.What;
            if (S_ISREG(before.st_mode)) {
                EXPECT_EQ(ReadBytes(out), "OLD") << command.Name << " onto " << t.What;
            }
            EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u) << command.Name << " onto " << t.What << ": left behind";
        }
        std::filesystem::remove_all(dir.File(OutName(command)));
    }
}

// A sticky folder open to everyone (as /tmp is): a link another user planted
// there is not followed, whatever it points to; the user's own link is.
TEST(ZudtoolOutput, LinksPlantedInASharedFolderAreNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    TTempDir dir, config;
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    const std::string victim = dir.File("victim");
    WriteBytes(victim, "SECRET");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    for (const TCommand& command : Commands()) {
        const std::string out = dir.File(OutName(command));
        ASSERT_EQ(symlink(victim.c_str(), out.c_str()), 0);
        ASSERT_EQ(lchown(out.c_str(), kNobody, kNobody), 0);
        const auto planted = RunCommand(command.Args(InputFor(command), out), Env(config));
        EXPECT_EQ(planted.Status, 1) << command.Name;
        EXPECT_EQ(planted.Err,
                  WriteFailureMessage(out, "A symbolic link of another user in a shared folder is not followed.") +
                      "\n")
            << command.Name;
        EXPECT_EQ(ReadBytes(victim), "SECRET") << command.Name;
        EXPECT_TRUE(std::filesystem::is_symlink(out)) << command.Name;

        // Root's own link is followed, and the file it names keeps its mode.
        ASSERT_EQ(lchown(out.c_str(), 0, 0), 0);
        const auto own = RunCommand(command.Args(InputFor(command), out), Env(config));
        EXPECT_EQ(own.Status, 0) << command.Name << own.Err;
        EXPECT_NE(ReadBytes(victim), "SECRET") << command.Name;
        EXPECT_TRUE(std::filesystem::is_symlink(out)) << command.Name;
        struct stat st {};
        ASSERT_EQ(stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << command.Name;
        WriteBytes(victim, "SECRET");
        std::filesystem::remove(out);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"victim"});
}

// Every command onto the old files in folder fails with reason; the old
// files stay byte for byte and nothing is left behind.
void ExpectEveryCommandFails(const std::filesystem::path& folder, const std::string& old, const std::string& reason)
{
    TTempDir config;
    const auto entries = FolderEntries(folder);
    for (const TCommand& command : Commands()) {
        const std::string out = (folder / OutName(command)).string();
        const auto r = RunCommand(command.Args(InputFor(command), out), Env(config));
        EXPECT_EQ(r.Status, 1) << command.Name;
        // The workbook library prints its own lines before the message.
        EXPECT_TRUE(r.Err.ends_with(WriteFailureMessage(out, reason) + "\n")) << command.Name << r.Err;
        EXPECT_EQ(ReadBytes(out), old) << command.Name;
        EXPECT_EQ(FolderEntries(folder), entries) << command.Name;
    }
}

// A file system with no room left.
TEST(ZudtoolOutput, AFullFileSystemKeepsTheOldFile)
{
    TSmallFileSystem fs(40 * 1024);
    if (!fs.Ready())
        GTEST_SKIP() << fs.Error();
    const std::string old = "OLD FILE\n";
    for (const TCommand& command : Commands())
        WriteBytes(fs.File(OutName(command)), old);
    // Whatever room is left goes to a filler.
    {
        const int fd = open(fs.File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    ExpectEveryCommandFails(fs.Path(), old, "No space left on device");
}

TEST(ZudtoolOutput, AReadOnlyFileSystemKeepsTheOldFile)
{
    TTempDir dir;
    const std::string old = "OLD FILE\n";
    for (const TCommand& command : Commands())
        WriteBytes(dir.File(OutName(command)), old);
    TReadOnlyFolder readOnly(dir.Path());
    if (!readOnly.Ready() || readOnly.How() != "read-only bind mount")
        GTEST_SKIP() << "no read-only bind mount here: " << readOnly.Error() << readOnly.How();
    ExpectEveryCommandFails(dir.Path(), old, "Read-only file system");
}

// Names at the file system's limit, and a temporary folder that does not exist.
TEST(ZudtoolOutput, LongNamesAndABadTmpdirWork)
{
    TTempDir dir, config;
    for (const TCommand& command : Commands()) {
        const std::string ext = std::filesystem::path(OutName(command)).extension().string();
        for (std::size_t length : {248u, 255u}) {
            const std::string out = dir.File(std::string(length - ext.size(), 'n') + ext);
            const auto r = RunCommand(command.Args(InputFor(command), out), Env(config) + " TMPDIR=/nonexistent");
            EXPECT_EQ(r.Status, 0) << command.Name << " " << length << ": " << r.Err;
            EXPECT_GT(ReadBytes(out).size(), 100u) << command.Name << " " << length;
            std::filesystem::remove(out);
        }
    }
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// New files get the mode the umask gives; an existing file keeps its own.
TEST(ZudtoolOutput, NewFilesFollowTheUmaskAndOldOnesKeepTheirMode)
{
    TTempDir dir, config;
    for (const TCommand& command : Commands()) {
        const std::string out = dir.File(OutName(command));
        for (const char* mask : {"022", "077", "002"}) {
            std::filesystem::remove(out);
            auto args = command.Args(InputFor(command), out);
            args.insert(args.begin(), {"sh", "-c", std::string("umask ") + mask + " && exec \"$@\"", "sh"});
            ASSERT_EQ(RunCommand(args, Env(config)).Status, 0) << command.Name;
            struct stat st {};
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666u & ~std::stoul(mask, nullptr, 8)) << command.Name << " umask " << mask;
        }
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        ASSERT_EQ(RunCommand(command.Args(InputFor(command), out), Env(config)).Status, 0);
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << command.Name;
        std::filesystem::remove(out);
    }
}

} // namespace
