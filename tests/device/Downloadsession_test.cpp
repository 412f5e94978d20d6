// SPDX-License-Identifier: GPL-3.0-or-later
// The download session over a pseudo-terminal, the test playing the device.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/resource.h>

#include "Downloadgen.h"
#include "Downloadparser.h"
#include "Downloadsession.h"
#include "Ptyhelper.h"
#include "Serialcommstream.h"
#include "TempDir.h"

namespace {

// What a front end would be told, as the session's thread tells it.
class TRecorder : public TDownloadObserver {
public:
    bool Started() const
    {
        std::lock_guard lock(lock_);
        return started_;
    }
    std::optional<TDownloadResult> Result() const
    {
        std::lock_guard lock(lock_);
        return result_;
    }
    std::vector<TDownloadProgress> Reports() const
    {
        std::lock_guard lock(lock_);
        return reports_;
    }
    bool Reported(int recordsDone, int recordCount) const
    {
        for (const TDownloadProgress& p : Reports())
            if (p.RecordsDone == recordsDone && p.RecordCount == recordCount)
                return true;
        return false;
    }
    bool CalledAfterEnd() const { return calledAfterEnd_; }

private:
    void DownloadStarted() override
    {
        Note([this] { started_ = true; });
    }
    void ProgressChanged(const TDownloadProgress& p) override
    {
        Note([&] { reports_.push_back(p); });
    }
    void Ended(const TDownloadResult& r) override
    {
        Note([&] { result_ = r; });
    }
    template <typename F>
    void Note(F f)
    {
        std::lock_guard lock(lock_);
        if (result_)
            calledAfterEnd_ = true;
        f();
    }

    mutable std::mutex lock_;
    bool started_ = false;
    std::vector<TDownloadProgress> reports_;
    std::optional<TDownloadResult> result_;
    std::atomic<bool> calledAfterEnd_{false};
};

// A port with a session on it, waiting for the prompt.
template <typename Stream = TSerialCommStream>
struct TLine {
    TPty Pty;
    Stream Port;
    TTestData Data;
    TRecorder View;
    TDownloadSession Session{Port, Data};

    explicit TLine(const std::string& keepFolder = {})
    {
        Port.DeviceName = Pty.Path;
        Port.LockFolder.clear();
        Port.Connect();
        Session.KeepFolder = keepFolder;
        Session.Start(View, nullptr);
    }
    ~TLine()
    {
        Session.Cancel();
        Session.Wait();
    }
    // Sends the prompt; true once the command has come back.
    bool Prompt()
    {
        Pty.Send("Ready>\r");
        return Pty.Receive(8) == "DATALOG\r";
    }
    TDownloadResult End()
    {
        EXPECT_TRUE(WaitUntil([this] { return View.Result().has_value(); }));
        Session.Wait();
        return View.Result().value_or(TDownloadResult{});
    }
};

std::string Text(int tests, int samples)
{
    TDownloadOptions options;
    options.Tests = tests;
    options.Samples = samples;
    return GenerateDownload(options);
}

} // namespace

// Every byte taken from the port is counted, the noise before the prompt
// too; the header's count is told before the records are in.
TEST(DownloadSession, CountsBytesAndRecordsAndTellsTheHeadersCountFirst)
{
    TLine<> line;
    const std::string noise = "x\r\nRRe";
    line.Pty.Send(noise);
    ASSERT_TRUE(line.Prompt());
    const std::string text = Text(3, 40);
    // The nine header lines and the line after them.
    std::size_t header = 0;
    for (int i = 0; i < 10; ++i)
        header = text.find('\r', header) + 1;
    line.Pty.Send(text.substr(0, header));
    EXPECT_TRUE(WaitUntil([&] { return line.View.Reported(0, 3); }));
    line.Pty.Send(text.substr(header));

    const TDownloadResult r = line.End();
    EXPECT_EQ(r.End, TDownloadEnd::deCompleted);
    EXPECT_TRUE(r.Downloading && line.View.Started());
    EXPECT_EQ(r.Progress.BytesReceived, noise.size() + 7 + text.size());
    EXPECT_EQ(r.Progress.RecordsDone, 3);
    EXPECT_EQ(r.Progress.RecordCount, 3);
    ASSERT_EQ(line.Data.Records.size(), 3u);
    EXPECT_EQ(line.Data.Records[2].Samples.size(), 40u);
    EXPECT_FALSE(line.Data.Device.DownloadDateTime.empty());
    EXPECT_FALSE(line.View.CalledAfterEnd());
    const auto reports = line.View.Reports();
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].BytesReceived, reports[i - 1].BytesReceived);
        EXPECT_GE(reports[i].RecordsDone, reports[i - 1].RecordsDone);
    }
    // Nothing but the command went to the device.
    EXPECT_EQ(line.Pty.Receive(1, 100), "");
}

namespace {

// Holds the received bytes back until the session has looked at the failed
// link: a read that found the queue empty just before the reader stored the
// last bytes and hung up, made certain.
class TLateBytesStream : public TSerialCommStream {
public:
    bool Read(unsigned char& byte) override { return released_ && TSerialCommStream::Read(byte); }
    std::string LinkError() const override
    {
        std::string reason = TSerialCommStream::LinkError();
        if (!reason.empty())
            released_ = true;
        return reason;
    }

private:
    mutable std::atomic<bool> released_{false};
};

} // namespace

// A device that sends everything and is switched off at once: what it sent
// before the hang-up is all read, and the download is complete.
TEST(DownloadSession, ReadsTheBytesQueuedBeforeALostLinkBeforeGivingUp)
{
    TLine<TLateBytesStream> line;
    ASSERT_TRUE(line.Prompt());
    const std::string text = Text(2, 30);
    line.Pty.Send(text);
    // A terminal drops what its reader has not taken when it hangs up.
    ASSERT_TRUE(WaitUntil([&] { return line.Port.BytesReceived() == 7 + text.size(); }));
    line.Pty.Cut();
    const TDownloadResult r = line.End();
    EXPECT_EQ(r.End, TDownloadEnd::deCompleted) << r.Message;
    EXPECT_EQ(line.Data.Records.size(), 2u);
}

// A link that breaks ends the session with the system's reason, whether it
// waits for the prompt or downloads; a partial download is not complete.
TEST(DownloadSession, ALostLinkEndsTheSessionWithTheReason)
{
    for (const bool downloading : {false, true}) {
        TLine<> line;
        if (downloading) {
            ASSERT_TRUE(line.Prompt());
            const std::string text = Text(3, 40);
            line.Pty.Send(text.substr(0, text.size() / 2));
        }
        line.Pty.Cut();
        const TDownloadResult r = line.End();
        EXPECT_EQ(r.End, TDownloadEnd::deLinkLost) << downloading;
        EXPECT_EQ(r.Downloading, downloading);
        EXPECT_EQ(line.View.Started(), downloading);
        EXPECT_NE(r.Message.find("hung up"), std::string::npos) << r.Message;
        EXPECT_NE(r.Message.find(line.Pty.Path), std::string::npos) << r.Message;
    }
}

// Cancel wakes a session asleep on a silent line, before the prompt and in
// the middle of a download; no command goes out after a cancelled wait.
TEST(DownloadSession, CancelEndsASessionAsleepOnASilentLine)
{
    for (const bool downloading : {false, true}) {
        TLine<> line;
        if (downloading) {
            ASSERT_TRUE(line.Prompt());
            line.Pty.Send("ZURAZ+\rV2.14\r");
            ASSERT_TRUE(WaitUntil([&] { return line.View.Started(); }));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        line.Session.Cancel();
        const TDownloadResult r = line.End();
        EXPECT_EQ(r.End, TDownloadEnd::deCancelled) << downloading;
        EXPECT_EQ(r.Downloading, downloading);
        line.Pty.Send("Ready>\r");
        EXPECT_EQ(line.Pty.Receive(8, 200), "");
    }
}

// The parser's refusals come with the message the user is shown.
TEST(DownloadSession, InvalidDataEndsWithTheMessage)
{
    TLine<> line;
    ASSERT_TRUE(line.Prompt());
    TDownloadOptions options;
    options.Tests = 2;
    line.Pty.Send(GenerateDownload(options, TMalformation::Sample));
    const TDownloadResult r = line.End();
    EXPECT_EQ(r.End, TDownloadEnd::deInvalidData);
    EXPECT_EQ(r.Message, kInvalidDataMessage);
}

namespace {

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path().string());
    return files;
}

} // namespace

// Every download's bytes after the command are kept as they came, line ends
// and all, in a file named after the serial number: a complete one, one the
// parser refuses (with what followed the refused line), one cut by a pulled
// cable and one the user cancelled. A wait that never saw the prompt keeps
// nothing.
TEST(DownloadSession, KeepsTheBytesOfEveryDownload)
{
    TDownloadOptions options;
    options.Tests = 2;
    options.Samples = 30;
    const std::string good = GenerateDownload(options);
    const std::string bad = GenerateDownload(options, TMalformation::Sample);
    enum class TEnding { Whole, Cut, Cancel, NoPrompt };
    struct TCase {
        const char* Name;
        std::string Text;
        TEnding Ending;
        TDownloadEnd End;
    };
    const TCase cases[] = {
        {"complete", good, TEnding::Whole, TDownloadEnd::deCompleted},
        {"invalid", bad, TEnding::Whole, TDownloadEnd::deInvalidData},
        {"cut", good.substr(0, good.size() / 2), TEnding::Cut, TDownloadEnd::deLinkLost},
        {"cancelled", good.substr(0, 300), TEnding::Cancel, TDownloadEnd::deCancelled},
        {"no prompt", "", TEnding::NoPrompt, TDownloadEnd::deCancelled},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const std::string folder = dir.File("kept");
        TLine<> line(folder);
        if (c.Ending != TEnding::NoPrompt) {
            ASSERT_TRUE(line.Prompt()) << c.Name;
            line.Pty.Send(c.Text);
            ASSERT_TRUE(WaitUntil([&] { return line.Port.BytesReceived() == 7 + c.Text.size(); })) << c.Name;
        }
        if (c.Ending == TEnding::Cut)
            line.Pty.Cut();
        if (c.Ending == TEnding::Cancel || c.Ending == TEnding::NoPrompt)
            line.Session.Cancel();
        const TDownloadResult r = line.End();
        EXPECT_EQ(r.End, c.End) << c.Name;
        const auto files = FilesIn(folder);
        if (c.Ending == TEnding::NoPrompt) {
            EXPECT_TRUE(r.KeptFile.empty()) << c.Name;
            EXPECT_TRUE(files.empty()) << c.Name;
            continue;
        }
        ASSERT_EQ(files, std::vector<std::string>{r.KeptFile}) << c.Name;
        EXPECT_TRUE(std::filesystem::path(r.KeptFile).filename().string().starts_with("ZZ04711_")) << r.KeptFile;
        EXPECT_EQ(ReadBytes(r.KeptFile), c.Text) << c.Name;
        EXPECT_FALSE(IsKeptDownloadSaved(r.KeptFile));
    }
}

// The bytes are in the file while the download still runs, so a crash keeps
// what had come.
TEST(DownloadSession, WritesTheKeptBytesAsTheyCome)
{
    TTempDir dir;
    TLine<> line(dir.File("kept"));
    ASSERT_TRUE(line.Prompt());
    const std::string text = Text(2, 40);
    const std::string first = text.substr(0, 500);
    line.Pty.Send(first);
    std::string path;
    EXPECT_TRUE(WaitUntil([&] {
        const auto files = FilesIn(dir.File("kept"));
        path = files.empty() ? "" : files[0];
        return !path.empty() && ReadBytes(path) == first;
    }));
    EXPECT_FALSE(line.View.Result().has_value());
    line.Pty.Send(text.substr(500));
    const TDownloadResult r = line.End();
    EXPECT_EQ(r.End, TDownloadEnd::deCompleted);
    EXPECT_EQ(ReadBytes(r.KeptFile), text);
}

// A folder that cannot be made costs the kept bytes, never the download:
// the result says why.
TEST(DownloadSession, ADownloadGoesOnWhereItsBytesCannotBeKept)
{
    TTempDir dir;
    WriteBytes(dir.File("file"), "not a folder");
    TLine<> line(dir.File("file/kept"));
    ASSERT_TRUE(line.Prompt());
    line.Pty.Send(Text(1, 20));
    const TDownloadResult r = line.End();
    EXPECT_EQ(r.End, TDownloadEnd::deCompleted);
    EXPECT_EQ(line.Data.Records.size(), 1u);
    EXPECT_TRUE(r.KeptFile.empty());
    EXPECT_TRUE(r.KeepError.starts_with(dir.File("file/kept") + ": ")) << r.KeepError;
    EXPECT_EQ(KeptDownloadLine(r.KeptFile, r.KeepError), "The bytes received could not be kept: " + r.KeepError);
}

// A disk that takes none of the bytes (here: a file size limit, as a full disk
// refuses them) leaves no empty file pretending to keep them; the line says
// why instead. One that took some keeps them and says they are in part.
TEST(DownloadSession, AKeptFileThatTookNoBytesGoesAndTellsWhy)
{
    const std::string text = Text(1, 20);
    enum class TEnding { Whole, Cut };
    struct TCase {
        const char* Name;
        rlim_t Limit;
        TEnding Ending;
        TDownloadEnd End;
    };
    const TCase cases[] = {
        {"nothing written, complete", 0, TEnding::Whole, TDownloadEnd::deCompleted},
        {"nothing written, cut", 0, TEnding::Cut, TDownloadEnd::deLinkLost},
        {"part written, cut", 100, TEnding::Cut, TDownloadEnd::deLinkLost},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const std::string folder = dir.File("kept");
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = c.Limit;
        setrlimit(RLIMIT_FSIZE, &small);
        TDownloadResult r;
        {
            TLine<> line(folder);
            const bool prompted = line.Prompt();
            if (prompted) {
                line.Pty.Send(c.Ending == TEnding::Cut ? text.substr(0, text.size() / 2) : text);
                if (c.Ending == TEnding::Cut) {
                    WaitUntil([&] { return line.Port.BytesReceived() == 7 + text.size() / 2; });
                    line.Pty.Cut();
                }
                r = line.End();
            }
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
            ASSERT_TRUE(prompted) << c.Name;
        }
        EXPECT_EQ(r.End, c.End) << c.Name;
        const std::string reason = std::strerror(EFBIG);
        const auto files = FilesIn(folder);
        if (c.Limit == 0) {
            EXPECT_TRUE(files.empty()) << c.Name;
            EXPECT_TRUE(r.KeptFile.empty()) << c.Name;
            EXPECT_EQ(KeptDownloadLine(r.KeptFile, r.KeepError),
                      "The bytes received could not be kept: " + folder + ": " + reason)
                << c.Name;
            // Nothing is there to be marked saved.
            EXPECT_FALSE(MarkKeptDownloadSaved(r.KeptFile)) << c.Name;
        } else {
            ASSERT_EQ(files, std::vector<std::string>{r.KeptFile}) << c.Name;
            EXPECT_EQ(ReadBytes(r.KeptFile), text.substr(0, c.Limit)) << c.Name;
            EXPECT_EQ(KeptDownloadLine(r.KeptFile, r.KeepError),
                      "The bytes received are kept in \"" + r.KeptFile + "\" only in part: " + reason)
                << c.Name;
        }
    }
}

// A device that talks on without end after a line the parser refused: the
// session ends all the same, and the kept file stops at a bound.
TEST(DownloadSession, KeepingAfterARefusedLineIsBoundedOnAnEndlessLine)
{
    TTempDir dir;
    TLine<> line(dir.File("kept"));
    ASSERT_TRUE(line.Prompt());
    std::atomic<bool> stop{false};
    std::thread device([&] {
        // Nonblocking, so that the thread sees stop while the line is full.
        fcntl(line.Pty.Master(), F_SETFL, fcntl(line.Pty.Master(), F_GETFL) | O_NONBLOCK);
        const std::string chunk(4096, '7');
        while (!stop)
            if (write(line.Pty.Master(), chunk.data(), chunk.size()) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const bool ended = WaitUntil([&] { return line.View.Result().has_value(); }, 30000);
    stop = true;
    device.join();
    ASSERT_TRUE(ended);
    const TDownloadResult r = line.End();
    EXPECT_EQ(r.End, TDownloadEnd::deInvalidData);
    const auto size = std::filesystem::file_size(r.KeptFile);
    EXPECT_GT(size, 2047u);
    EXPECT_LT(size, (std::uintmax_t{5} << 20));
}
