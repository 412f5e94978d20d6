// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool download against the device simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Comport.h"
#include "Downloadgen.h"
#include "Downloadparser.h"
#include "Memorycommstream.h"
#include "Run.h"
#include "TempDir.h"
#include "Zud.h"

extern char** environ;

namespace {

const std::string kTool = ZUDTOOL;
const std::string kSim = ZURAZ_SIM;

// Every download keeps its bytes under XDG_DATA_HOME: the tests keep theirs
// in a folder of this run, never in the user's.
class TKeptFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1); }

private:
    TTempDir dir_;
};
[[maybe_unused]] const auto* const kKeptFolder = ::testing::AddGlobalTestEnvironment(new TKeptFolderEnvironment);

// The simulator runs for the test's duration; its first line of output is
// the terminal it serves.
class TSimulator {
public:
    explicit TSimulator(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        args.insert(args.begin(), kSim);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kSim.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + kSim);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            Path += c;
        close(out[0]);
    }
    ~TSimulator()
    {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    std::string Path;

private:
    pid_t pid_ = -1;
};

TRunResult Download(const std::string& port, const std::string& out, const std::string& env = "")
{
    // The limit only stops a broken build from hanging the test run.
    return RunCommand({"timeout", "60", kTool, "download", "--port", port, out}, env);
}

TTestData ParseText(const std::string& text)
{
    TTestData data;
    TMemoryCommStream stream(text);
    stream.Connect();
    EXPECT_EQ(ParseDownload(data, stream, nullptr), TParseResult::prOk);
    return data;
}

} // namespace

TEST(ZudtoolDownload, FetchesWhatTheDeviceSendsIntoADataFileThatInfoReads)
{
    TTempDir dir;
    TSimulator sim({"--tests", "5", "--samples", "500", "--seed", "7", "--noise", "40"});
    ASSERT_FALSE(sim.Path.empty());
    const std::string out = dir.File("down.ZUD");
    const auto r = Download(sim.Path, out);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("5 tests"), std::string::npos) << r.Err;

    TTestData got;
    ASSERT_EQ(got.LoadFromFile(out), lrOk);
    TDownloadOptions options;
    options.Tests = 5;
    options.Samples = 500;
    options.Seed = 7;
    // What the simulator sent, parsed here and put through a data file too.
    TTestData expected;
    ASSERT_EQ(LoadFromBytes(expected, ParseText(GenerateDownload(options)).SaveToString(), out), lrOk);
    EXPECT_TRUE(got.Records == expected.Records);
    EXPECT_EQ(got.Device.SerialNumber, expected.Device.SerialNumber);
    EXPECT_EQ(got.Device.AccelUnitSetting, "m/s\xC2\xB2");
    ASSERT_EQ(got.Records.size(), 5u);
    EXPECT_EQ(got.Records[4].Samples.size(), 500u);
    EXPECT_FALSE(got.Device.DownloadDateTime.empty());

    const auto info = RunCommand({kTool, "info", out});
    EXPECT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find("ZZ04711"), std::string::npos) << info.Out;
}

// COMn is the device the settings name for it, and without --port the port
// is the one the wizard used last. The progress counts every byte of the
// line: the prompt and every line end included.
TEST(ZudtoolDownload, ComPortNamesTheDeviceFromTheSettingsFileAndTheWizardsPortIsTheDefault)
{
    TTempDir dir;
    // One prompt when the tool opens the port: a prompt repeated on a timer
    // could cross the tool's command and begin the download text.
    TSimulator sim({"--tests", "1", "--samples", "20"});
    std::filesystem::create_directories(dir.Path() / "Vovovara");
    const std::string settings = dir.File("Vovovara/Zerozavu Zuraz+ Zerariraru.conf");
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir.Path().string());
    TDownloadOptions options;
    options.Tests = 1;
    options.Samples = 20;
    const std::string received = "received " + std::to_string(7 + GenerateDownload(options).size()) + " bytes";

    WriteBytes(settings, "[Ports]\nCOM7=" + sim.Path + "\n");
    const auto r = Download("COM7", dir.File("com7.ZUD"), env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("COM7 (" + sim.Path + ")"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(received), std::string::npos) << r.Err;
    TTestData got;
    EXPECT_EQ(got.LoadFromFile(dir.File("com7.ZUD")), lrOk);
    EXPECT_EQ(got.RecordCount, 1);

    WriteBytes(settings, "[General]\nSerialPort=6\n\n[Ports]\nCOM7=" + sim.Path + "\n");
    const auto remembered = RunCommand({"timeout", "60", kTool, "download", dir.File("remembered.ZUD")}, env);
    ASSERT_EQ(remembered.Status, 0) << remembered.Err;
    EXPECT_NE(remembered.Err.find("COM7 (" + sim.Path + ")"), std::string::npos) << remembered.Err;
}

// A device switched on long before the download starts has sent its prompt
// many times over; none of that is taken for the conversation.
TEST(ZudtoolDownload, PromptsRepeatedBeforeThePortOpensDoNotSpoilTheDownload)
{
    TTempDir dir;
    TSimulator sim({"--tests", "2", "--samples", "50", "--repeat", "1000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto r = Download(sim.Path, dir.File("late.ZUD"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    TTestData got;
    EXPECT_EQ(got.LoadFromFile(dir.File("late.ZUD")), lrOk);
    EXPECT_EQ(got.RecordCount, 2);
}

// A line that talks without end and never sends the prompt: Ctrl+C still
// ends the wait (memory under such a flood: wizard_bench).
TEST(ZudtoolDownload, InterruptWhileALineFloodsEndsTheWait)
{
    TTempDir dir;
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const std::string junk(65536, 'x');
        while (!stop) {
            if (write(master, junk.data(), junk.size()) < 0) {
                pollfd p{master, POLLOUT, 0};
                poll(&p, 1, 50);
            }
        }
    });
    const std::string out = dir.File("flood.ZUD");
    // Killed after 20 s if the interrupt is not seen.
    const auto r = RunCommand(
        {"timeout", "-k", "20", "--preserve-status", "-s", "INT", "4", kTool, "download", "--port", name, out});
    stop = true;
    flood.join();
    close(master);
    close(slave);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("cancelled"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A user outside the group that owns serial ports is told so.
TEST(ZudtoolDownload, PermissionDeniedGivesTheHintOfTheWizard)
{
    TTempDir dir;
    // The output's folder is open to that user, so that the port is what fails.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_EQ(chmod(name, 0), 0);
    // Root may open anything: the tool runs as "nobody" then.
    std::vector<std::string> command = {kTool, "download", "--port", name, dir.File("x.ZUD")};
    if (geteuid() == 0) {
        const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // A folder above the tool or its libraries (a chroot's root made by
        // mktemp, say) may be closed to other users.
        std::vector<std::string> probe = asNobody;
        probe.insert(probe.end(), {kTool, "--version"});
        if (const auto p = RunCommand(probe); p.Status != 0) {
            close(master);
            close(slave);
            GTEST_SKIP() << "\"nobody\" cannot run zudtool on this machine: " << p.Err;
        }
        command.insert(command.begin(), asNobody.begin(), asNobody.end());
    }
    const auto r = RunCommand(command, "XDG_CONFIG_HOME=" + ShellQuote(dir.Path().string()));
    close(master);
    close(slave);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("Permission denied"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(kPortPermissionHint), std::string::npos) << r.Err;
}

TEST(ZudtoolDownload, FailuresExitNonZeroWithAClearMessageAndWriteNoFile)
{
    const struct {
        std::vector<std::string> SimArgs;
        const char* Message;
    } cases[] = {
        {{"--tests", "5", "--samples", "500", "--cut-after", "5000"}, "the serial link was lost"},
        {{"--cut-after", "0"}, "the serial link was lost"},
        {{"--malformed", "sample"}, kInvalidDataMessage},
        {{"--malformed", "count"}, kInvalidDataMessage},
        {{"--malformed", "crlf"}, kInvalidDataMessage},
        {{"--malformed", "long"}, kInvalidDataMessage},
        {{"--zero-tests"}, "there is no data in the Zerozavu Zuraz+"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TSimulator sim(c.SimArgs);
        const std::string out = dir.File("never.ZUD");
        const auto r = Download(sim.Path, out);
        EXPECT_EQ(r.Status, 1) << c.SimArgs.front() << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.SimArgs.front();
    }

    TTempDir dir;
    const auto missing = Download(dir.File("no-such-port"), dir.File("x.ZUD"));
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("failed to open serial port"), std::string::npos) << missing.Err;
    EXPECT_NE(missing.Err.find("No such file or directory"), std::string::npos) << missing.Err;
}

// A device that sends more than a data set takes, as fast as the line goes,
// is cut off at the cap with the message; nothing is saved.
TEST(ZudtoolDownload, MoreThanADataSetTakesIsRefusedAtTheCap)
{
    const std::string header = "ZURAZ+\rV2.14\rZR-1\r1/01/2026\r1/01/2027\rg\rMetric\r1\r";
    std::string texts = header + "65536\r\r";
    for (int i = 0; i < 1200; ++i) {
        for (int k = 0; k < 7; ++k)
            texts += std::string(2000, '7') + "\r";
        texts += "0\r0\r\r";
    }
    for (const std::string& text : {header + "2147483647\r\r", header + "1\r\r\r\r\r\r\r\r\r1\r99999999\r", texts}) {
        TTempDir dir;
        WriteBytes(dir.File("device.txt"), text);
        TSimulator sim({"--file", dir.File("device.txt")});
        const auto r = Download(sim.Path, dir.File("never.ZUD"));
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_NE(r.Err.find(TooLargeDownloadMessage()), std::string::npos) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("never.ZUD")));
    }
}

// Where the download could not be saved, it is refused before the device is
// asked for anything: no finished download is thrown away.
TEST(ZudtoolDownload, AnOutputThatCannotBeWrittenIsRefusedFirst)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    // A link into a folder that is not there: the save would follow it.
    std::filesystem::create_symlink(dir.File("gone/x.ZUD"), dir.File("dangling.ZUD"));
    std::vector<std::string> outs = {dir.File("folder"), dir.File("no/such/folder/x.ZUD"), "/dev/null",
                                     dir.File("dangling.ZUD")};
    if (geteuid() != 0) {
        std::filesystem::create_directory(dir.File("readonly"));
        chmod(dir.File("readonly").c_str(), 0555);
        outs.push_back(dir.File("readonly/x.ZUD"));
    }
    TSimulator sim({"--tests", "1", "--samples", "20"});
    for (const std::string& out : outs) {
        const auto r = Download(sim.Path, out);
        EXPECT_EQ(r.Status, 1) << out;
        EXPECT_EQ(r.Err.rfind(WriteFailureMessage(out) + "\n", 0), 0u) << r.Err;
        EXPECT_EQ(r.Err.find("Waiting for"), std::string::npos) << r.Err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
}

TEST(ZudtoolDownload, InterruptWhileWaitingClosesThePortAndSavesNothing)
{
    TTempDir dir;
    // "RReady>\r" is not taken as the prompt, so the download waits.
    TSimulator sim({"--rready"});
    const std::string out = dir.File("cancelled.ZUD");
    const auto r =
        RunCommand({"timeout", "--preserve-status", "-s", "INT", "3", kTool, "download", "--port", sim.Path, out});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("cancelled"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // The port was let go: a second download gets it.
    const auto again =
        RunCommand({"timeout", "--preserve-status", "-s", "INT", "3", kTool, "download", "--port", sim.Path, out});
    EXPECT_EQ(again.Err.find("failed to open"), std::string::npos) << again.Err;
}

TEST(DownloadGenerator, TextsParseAsSentAndEachSpoilingIsInvalidData)
{
    TDownloadOptions options;
    options.Tests = 3;
    options.Samples = 40;
    const std::string text = GenerateDownload(options);
    EXPECT_EQ(text, GenerateDownload(options)) << "the same options give the same text";
    const TTestData data = ParseText(text);
    ASSERT_EQ(data.RecordCount, 3);
    for (const TTestRecord& r : data.Records) {
        EXPECT_EQ(r.SampleCount, 40);
        EXPECT_GT(r.SampleRate, 0.0);
        EXPECT_GT(std::stod(r.MaximumDecel), std::stod(r.AverageDecel));
    }
    options.Tests = 0;
    EXPECT_EQ(ParseText(GenerateDownload(options)).RecordCount, 0);

    options.Tests = 2;
    for (const char* kind : {"count", "samplecount", "duration", "sample", "long", "crlf"}) {
        TMalformation m;
        ASSERT_TRUE(MalformationFromName(kind, m)) << kind;
        TTestData spoilt;
        TMemoryCommStream stream(GenerateDownload(options, m));
        stream.Connect();
        EXPECT_EQ(ParseDownload(spoilt, stream, nullptr), TParseResult::prInvalidData) << kind;
    }
}

namespace {

std::vector<std::filesystem::path> KeptIn(const std::filesystem::path& data)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(data / "Vovovara/Zerariraru/downloads", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".raw")
            files.push_back(it->path());
    return files;
}

} // namespace

// The bytes of each download are kept: a failure names the file on its last
// line, and a download saved to its data file is marked saved, so that it
// may make room for newer ones later.
TEST(ZudtoolDownload, KeepsTheBytesOfEachDownloadAndMarksTheSavedOnes)
{
    struct TCase {
        std::vector<std::string> SimArgs;
        int Status;
        std::size_t Bytes;
    };
    TDownloadOptions options;
    options.Tests = 2;
    options.Samples = 40;
    const std::size_t whole = GenerateDownload(options).size();
    const TCase cases[] = {
        {{"--tests", "2", "--samples", "40"}, 0, whole},
        {{"--tests", "2", "--samples", "40", "--cut-after", "300"}, 1, 300},
        {{"--tests", "2", "--samples", "40", "--malformed", "count"}, 1, 0},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        TSimulator sim(c.SimArgs);
        const std::string out = dir.File("out.ZUD");
        const auto r = Download(sim.Path, out, "XDG_DATA_HOME=" + ShellQuote(dir.File("data")));
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        const auto kept = KeptIn(dir.File("data"));
        ASSERT_EQ(kept.size(), 1u) << r.Err;
        EXPECT_TRUE(kept[0].filename().string().starts_with("ZZ04711_")) << kept[0];
        if (c.Bytes > 0) {
            EXPECT_EQ(std::filesystem::file_size(kept[0]), c.Bytes);
        }
        const std::string line = "The bytes received are kept in \"" + kept[0].string() + "\".\n";
        EXPECT_EQ(r.Err.ends_with(line), c.Status != 0) << r.Err;
        EXPECT_EQ(std::filesystem::exists(kept[0].string() + ".saved"), c.Status == 0);
    }
}

// Where the bytes cannot be kept, a failure says so on its last line.
TEST(ZudtoolDownload, SaysWhenTheBytesCouldNotBeKept)
{
    TTempDir dir;
    WriteBytes(dir.File("data"), "a file where the folder would be");
    TSimulator sim({"--tests", "1", "--samples", "20", "--malformed", "sample"});
    const auto r = Download(sim.Path, dir.File("out.ZUD"), "XDG_DATA_HOME=" + ShellQuote(dir.File("data")));
    EXPECT_EQ(r.Status, 1);
    const std::string line = "\nThe bytes received could not be kept: " + dir.File("data") +
                             "/Vovovara/Zerariraru/downloads: Not a directory\n";
    EXPECT_TRUE(r.Err.ends_with(line)) << r.Err;
    EXPECT_NE(r.Err.find(kInvalidDataMessage), std::string::npos) << r.Err;
}

// The serial number is the device's text: the last line shows its control
// characters as "?", so that an escape sequence in it cannot reach the
// terminal.
TEST(ZudtoolDownload, TheSerialNumberReachesTheTerminalWithoutControlCharacters)
{
    TDownloadOptions options;
    options.Tests = 1;
    options.Samples = 20;
    std::string text = GenerateDownload(options);
    const std::string serial = "ZZ04711";
    const auto at = text.find("\r" + serial + "\r");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 1, serial.size(),
                 "ZZ\x1b]0;owned\x07\x1b[2J\x7f\x01"
                 "47");
    TTempDir dir;
    WriteBytes(dir.File("device.txt"), text);
    TSimulator sim({"--file", dir.File("device.txt")});
    const std::string out = dir.File("out.ZUD");
    const auto r = Download(sim.Path, out, "XDG_DATA_HOME=" + ShellQuote(dir.File("data")));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string line =
        "\nDownload completed: serial number ZZ?]0;owned??[2J??47, 1 test, saved to \"" + out + "\".\n";
    EXPECT_TRUE(r.Err.ends_with(line)) << r.Err;
    // The data file keeps the number as the device sent it.
    TTestData got;
    ASSERT_EQ(got.LoadFromFile(out), lrOk);
    EXPECT_EQ(got.Device.SerialNumber, "ZZ\x1b]0;owned\x07\x1b[2J\x7f\x01"
                                       "47");
}
