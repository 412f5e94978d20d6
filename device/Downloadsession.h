// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One download from a Zerozavu Zuraz+, as the wizard and zudtool both run it:
// wait for the device's prompt, send the command, receive and parse the
// stored tests with running counts, see a lost link only once every byte
// received before it has been read, end early when cancelled.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "Event.h"
#include "Keptdownloads.h"
#include "Zud.h"

class TSerialCommStream;
class TMainThreadQueue;

struct TDownloadProgress {
    // Taken from the port since it was opened: the bytes before the prompt
    // and every line end included.
    std::uint64_t BytesReceived = 0;
    int RecordsDone = 0;
    // From the device's header; -1 until that line has come.
    int RecordCount = -1;
};

enum class TDownloadEnd { deCompleted, deCancelled, deLinkLost, deInvalidData, deTooLarge, deFailed };

struct TDownloadResult {
    TDownloadEnd End = TDownloadEnd::deCancelled;
    // False when it ended while waiting for the prompt (the command was not sent).
    bool Downloading = false;
    // deInvalidData, deTooLarge: the message for the user. deLinkLost: the
    // system's reason (may be empty).
    std::string Message;
    // deFailed: what the session's thread raised, for the front end to
    // raise again where it shows exceptions.
    std::exception_ptr Failure;
    TDownloadProgress Progress;
    // Where the bytes received after the command were kept; empty when the
    // command was not sent or no file could be made or written.
    std::string KeptFile;
    // Why the bytes could not be kept, or not all of them; empty when they were.
    std::string KeepError;
};

// What a front end is told. Calls come on the thread the session was told
// to deliver to (see TDownloadSession::Start), in order; Ended comes last.
class TDownloadObserver {
public:
    virtual ~TDownloadObserver() = default;
    // The prompt came and the command is on its way: the data follows.
    virtual void DownloadStarted() {}
    // Now and then while bytes come (at most every few tens of milliseconds).
    virtual void ProgressChanged(const TDownloadProgress&) {}
    virtual void Ended(const TDownloadResult& result) = 0;
};

class TDownloadSession {
public:
    // The stream must be connected when Start is called and stay connected
    // until the session has ended; data receives the download.
    TDownloadSession(TSerialCommStream& stream, TTestData& data);
    // Cancels a session that still runs and waits for its thread.
    ~TDownloadSession();
    TDownloadSession(const TDownloadSession&) = delete;
    TDownloadSession& operator=(const TDownloadSession&) = delete;

    // Runs the conversation on a thread of its own. The observer's calls are
    // queued on deliverTo (they then run on the thread that drains it: the
    // user-interface thread for the windowed program), or, when it is null,
    // made on the session's thread. Queued calls not yet run are dropped when
    // the session goes, so the session is destroyed on deliverTo's thread.
    void Start(TDownloadObserver& observer, TMainThreadQueue* deliverTo);
    // Ends the wait for the prompt or the download soon; from any thread.
    void Cancel();
    // Waits until the thread has ended; the data set is then the caller's again.
    void Wait();

    // The folder that keeps the bytes of each download (see Keptdownloads.h);
    // empty for none. Set before Start.
    std::string KeepFolder;

private:
    TDownloadResult Run();
    template <typename Call>
    void Tell(Call call);
    TDownloadEnd WaitForPrompt(std::string& reason);
    TDownloadEnd Receive(std::string& message);
    // Closes the kept file and lets old ones go.
    void FinishKept();
    bool CheckCancelled(bool idle);
    // Sleeps until bytes may have come, the link failed or Cancel was called,
    // or timeoutMs passed (negative: no limit).
    void WaitForActivity(int timeoutMs = -1);
    void Report(bool force);
    TDownloadProgress Progress() const;

    TSerialCommStream& stream_;
    TTestData& data_;
    TDownloadObserver* observer_ = nullptr;
    TMainThreadQueue* deliverTo_ = nullptr;
    std::thread thread_;
    TEvent wake_;
    std::atomic<bool> cancelled_{false};
    // The link has been seen failed once; the bytes queued before are read first.
    bool linkSeen_ = false;
    bool linkLost_ = false;
    unsigned taken_ = 0;
    int recordsDone_ = 0;
    std::chrono::steady_clock::time_point lastReport_{};
    // Counts changed since the last report, held back by its interval.
    bool unreported_ = false;
    TKeptDownload kept_;
};
