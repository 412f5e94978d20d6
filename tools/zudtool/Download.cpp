// SPDX-License-Identifier: GPL-3.0-or-later
// download: fetches the stored tests from a Zerozavu Zuraz+ over a serial
// port, as the download wizard does, and saves them as a data file.
#include <QString>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

#include "Comport.h"
#include "Controlfilter.h"
#include "Downloadsession.h"
#include "Keptdownloads.h"
#include "Mainthreadqueue.h"
#include "Serialcommstream.h"
#include "Zud.h"
#include "Registrysettings.h"
#include "Zudtool.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int)
{
    interrupted = 1;
}

// Ctrl+C only sets a flag; the main thread wakes up at least every 200 ms to
// look at it and cancels the session, so the port is always closed properly.
class TInterruptGuard {
public:
    TInterruptGuard()
    {
        interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~TInterruptGuard()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

class TQueueInstaller {
public:
    explicit TQueueInstaller(TMainThreadQueue& q) { SetMainThreadQueue(&q); }
    ~TQueueInstaller()
    {
        SetMainThreadQueue(nullptr);
        SetExceptionDisplay(nullptr);
    }
};

constexpr int kIdleWaitMs = 200;

// The user's choice of device for COMn, from the same settings the windowed program uses.
std::string PortOverride(unsigned comNo)
{
    return ReadPortPathOverride(static_cast<int>(comNo));
}

bool ParseComPort(const std::string& text, unsigned& comNo)
{
    if (text.size() < 4 || (text.compare(0, 3, "COM") != 0 && text.compare(0, 3, "com") != 0))
        return false;
    unsigned n = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || n > 100000)
            return false;
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    comNo = n;
    return true;
}

// Progress on standard error, counting every byte taken from the port since
// the wait for the prompt began (line ends and the bytes before the prompt
// included): rewritten in place on a terminal, a line a second otherwise.
class TProgress {
public:
    TProgress() : tty_(isatty(STDERR_FILENO) != 0) {}

    long long Bytes = 0;
    int RecordsDone = 0;
    int RecordCount = -1;

    void Maybe()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < (tty_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000)))
            return;
        last_ = now;
        Print();
    }
    void Print()
    {
        std::string text = "received " + std::to_string(Bytes) + " bytes";
        if (RecordCount >= 0)
            text += ", " + std::to_string(RecordsDone) + " of " + std::to_string(RecordCount) + " records";
        if (tty_)
            std::cerr << "\r" << text << "\x1b[K" << std::flush;
        else
            std::cerr << text << "\n";
        printed_ = true;
    }
    void End()
    {
        Print();
        if (tty_ && printed_)
            std::cerr << "\n";
    }

private:
    bool tty_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// The session's news on standard error; its calls come on the main thread.
class TConsoleView : public TDownloadObserver {
public:
    TConsoleView(TSerialCommStream& stream, TProgress& progress) : stream_(stream), progress_(progress) {}

    bool Downloading = false;
    std::optional<TDownloadResult> Result;

    // After each wake of the main thread: the bytes the port has given so far.
    void Refresh() { Show(stream_.BytesReceived()); }

private:
    void Show(std::uint64_t bytes)
    {
        progress_.Bytes = static_cast<long long>(bytes);
        if (Downloading)
            progress_.Maybe();
    }
    void DownloadStarted() override
    {
        std::cerr << "Downloading...\n";
        Downloading = true;
    }
    void ProgressChanged(const TDownloadProgress& p) override
    {
        progress_.RecordsDone = p.RecordsDone;
        progress_.RecordCount = p.RecordCount;
        Show(p.BytesReceived);
    }
    void Ended(const TDownloadResult& result) override { Result = result; }

    TSerialCommStream& stream_;
    TProgress& progress_;
};

// Runs the session on the open port until it has ended; the queue's calls
// (the session's news, the stream's) run here meanwhile.
TDownloadResult Converse(TLoopMainThreadQueue& queue, TSerialCommStream& stream, TTestData& data)
{
    TProgress progress;
    TConsoleView view(stream, progress);
    TDownloadSession session(stream, data);
    session.KeepFolder = KeptDownloadsFolder();
    session.Start(view, &queue);
    while (!view.Result) {
        queue.WaitAndProcess(kIdleWaitMs);
        if (interrupted)
            session.Cancel();
        view.Refresh();
    }
    session.Wait();
    const TDownloadResult& result = *view.Result;
    progress.Bytes = static_cast<long long>(result.Progress.BytesReceived);
    progress.RecordsDone = result.Progress.RecordsDone;
    // A failure raised in the session goes on as it is, as if raised here.
    if (result.Downloading && result.End != TDownloadEnd::deFailed) {
        stream.Disconnect();
        queue.ProcessQueued();
        progress.RecordCount = data.RecordCount;
        progress.End();
    }
    return result;
}

int Download(TLoopMainThreadQueue& queue, const std::string& port, const std::string& out)
{
    // Looked at before the device is: a finished download is not thrown away
    // for want of a place.
    if (const std::string problem = ReplaceProblem(out); !problem.empty())
        return Fail(WriteFailureMessage(FullPath(out)) + "\n" + problem);
    TSerialCommStream stream;
    unsigned comNo = 0;
    if (ParseComPort(port, comNo)) {
        stream.ComPortNo = comNo;
        stream.PortOverride = PortOverride;
    } else {
        stream.DeviceName = port;
    }

    // An exception that ends a stream thread is shown here, unless it is the
    // lost link, which the end of the download reports itself.
    SetExceptionDisplay([&stream](const std::string& message) {
        if (message != stream.LinkError())
            std::cerr << "zudtool download: " << message << "\n";
    });

    try {
        stream.Connect();
    } catch (const std::exception& e) {
        std::string message = std::string("zudtool download: failed to open serial port ") + e.what();
        if (IsPermissionDenied(e))
            message += "\n" + std::string(kPortPermissionHint);
        return Fail(message);
    }

    std::cerr << "Waiting for the Zerozavu Zuraz+ on "
              << (comNo ? ComPortName(comNo) + " (" + stream.PortPath() + ")" : port) << ": switch it off and on.\n";
    TTestData data;
    const TDownloadResult result = Converse(queue, stream, data);
    // A download that was not saved says where its bytes are.
    const std::string keptLine = KeptDownloadLine(result.KeptFile, result.KeepError);
    const std::string kept = keptLine.empty() ? "" : "\n" + keptLine;
    switch (result.End) {
    case TDownloadEnd::deInvalidData:
    case TDownloadEnd::deTooLarge:
        return Fail(result.Message + kept);
    case TDownloadEnd::deCancelled:
        std::cerr << "\n";
        return Fail("zudtool download: cancelled; nothing was saved" + kept);
    case TDownloadEnd::deLinkLost:
        return Fail("zudtool download: the serial link was lost: " + result.Message + kept);
    case TDownloadEnd::deFailed:
        std::rethrow_exception(result.Failure);
    case TDownloadEnd::deCompleted:
        break;
    }
    if (data.Records.empty())
        return Fail("Download completed, but there is no data in the Zerozavu Zuraz+. Nothing was saved." + kept);
    if (!data.SaveToFile(out))
        return Fail(WriteFailureMessage(FullPath(out), LastWriteError()) + kept);
    MarkKeptDownloadSaved(result.KeptFile);
    // The serial number is the device's text: an escape sequence in it must
    // not reach the terminal.
    const TControlFilter filter(std::cerr);
    std::cerr << "Download completed: serial number " << data.Device.SerialNumber << ", " << data.RecordCount
              << (data.RecordCount == 1 ? " test" : " tests") << ", saved to \"" << FullPath(out) << "\".\n";
    return kExitOk;
}

} // namespace

int RunDownload(int argc, char** argv)
{
    // The port the wizard used last, as the wizard selects it.
    const int remembered = std::clamp(ReadSerialPort(), 0, kComPortCount - 1);
    std::string port = ComPortName(static_cast<unsigned>(remembered + 1)), out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port") {
            if (i + 1 >= argc)
                return UsageError("option --port needs a value");
            port = argv[++i];
        } else if (a.starts_with("--")) {
            return UsageError("unknown option " + a);
        } else if (out.empty()) {
            out = a;
        } else {
            return UsageError("download takes one OUT.ZUD");
        }
    }
    if (out.empty())
        return UsageError("download needs OUT.ZUD");

    TInterruptGuard interruptGuard;
    TLoopMainThreadQueue queue;
    TQueueInstaller installer(queue);
    return Download(queue, port, out);
}
