// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadsession.h"

#include <cerrno>
#include <poll.h>

#include "Deviceprotocol.h"
#include "Downloadparser.h"
#include "Mainthreadqueue.h"
#include "Serialcommstream.h"

namespace {

// Counts go out no more often than this: a front end redraws at its own pace.
constexpr auto kReportInterval = std::chrono::milliseconds(50);
// While lines keep coming, the clock and the counts are looked at once per
// this many lines (a few kilobytes).
constexpr unsigned kLinesPerLook = 0x200;

} // namespace

TDownloadSession::TDownloadSession(TSerialCommStream& stream, TTestData& data) : stream_(stream), data_(data) {}

TDownloadSession::~TDownloadSession()
{
    Cancel();
    Wait();
    if (deliverTo_)
        deliverTo_->RemoveQueued(this);
}

void TDownloadSession::Start(TDownloadObserver& observer, TMainThreadQueue* deliverTo)
{
    Wait();
    observer_ = &observer;
    deliverTo_ = deliverTo;
    cancelled_ = false;
    wake_.ResetEvent();
    thread_ = std::thread([this] {
        TDownloadResult result;
        try {
            result = Run();
        } catch (...) {
            result.End = TDownloadEnd::deFailed;
            result.Failure = std::current_exception();
        }
        Tell([result](TDownloadObserver& o) { o.Ended(result); });
    });
}

void TDownloadSession::Cancel()
{
    cancelled_ = true;
    wake_.SetEvent();
}

void TDownloadSession::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

template <typename Call>
void TDownloadSession::Tell(Call call)
{
    if (deliverTo_)
        deliverTo_->Queue(this, [observer = observer_, call] { call(*observer); });
    else
        call(*observer_);
}

TDownloadResult TDownloadSession::Run()
{
    linkSeen_ = linkLost_ = false;
    taken_ = 0;
    recordsDone_ = 0;
    unreported_ = false;
    TDownloadResult result;
    result.End = WaitForPrompt(result.Message);
    if (result.End == TDownloadEnd::deCompleted) {
        result.Downloading = true;
        Tell([](TDownloadObserver& o) { o.DownloadStarted(); });
        result.End = Receive(result.Message);
    }
    result.Progress = Progress();
    return result;
}

TDownloadEnd TDownloadSession::WaitForPrompt(std::string& reason)
{
    // Whatever comes before the prompt is dropped as it arrives, by the
    // stream's reader: a line that talks without end neither fills memory
    // nor keeps this wait from seeing Cancel.
    stream_.DiscardUntil(PromptRecogniser());
    for (;;) {
        if (!stream_.Discarding())
            break;
        if (cancelled_)
            return TDownloadEnd::deCancelled;
        if (!stream_.LinkError().empty()) {
            // The reader queues what came before it fails, the prompt too.
            if (!stream_.Discarding())
                break;
            reason = stream_.LinkError();
            return TDownloadEnd::deLinkLost;
        }
        WaitForActivity();
    }
    // Nothing is purged: the bytes after the prompt belong to the first line.
    const AnsiString command{std::string(kDownloadCommand)};
    if (stream_.WriteString(command) != static_cast<int>(kDownloadCommand.size())) {
        reason = stream_.LinkError();
        return TDownloadEnd::deLinkLost;
    }
    return TDownloadEnd::deCompleted;
}

TDownloadEnd TDownloadSession::Receive(std::string& message)
{
    // The parser sets the count when the header's line comes.
    data_.RecordCount = -1;
    Report(true);
    const TParseProgress onRecord = [this](int done, int) {
        recordsDone_ = done;
        Report(false);
    };
    const TParseResult parsed = ParseDownload(
        data_, stream_, [this](bool idle) { return CheckCancelled(idle); }, onRecord);
    // A download cut before its header has no records, as an empty data set.
    if (data_.RecordCount < 0)
        data_.RecordCount = 0;
    switch (parsed) {
    case TParseResult::prOk:
        return TDownloadEnd::deCompleted;
    case TParseResult::prInvalidData:
        message = kInvalidDataMessage;
        return TDownloadEnd::deInvalidData;
    case TParseResult::prTooLarge:
        message = TooLargeDownloadMessage();
        return TDownloadEnd::deTooLarge;
    case TParseResult::prCancelled:
        break;
    }
    if (!linkLost_)
        return TDownloadEnd::deCancelled;
    message = stream_.LinkError();
    return TDownloadEnd::deLinkLost;
}

bool TDownloadSession::CheckCancelled(bool idle)
{
    if (!idle) {
        // A line or part of one was taken; look around now and then only.
        if ((++taken_ % kLinesPerLook) == 0)
            Report(false);
        return cancelled_.load(std::memory_order_relaxed);
    }
    if (cancelled_)
        return true;
    if (!stream_.LinkError().empty()) {
        // Every byte received before the failure was queued before it: the
        // link is lost once the queue has been found empty after it.
        if (linkSeen_) {
            linkLost_ = true;
            return true;
        }
        linkSeen_ = true;
        return false;
    }
    Report(false);
    // Counts held back by the interval go out once it has passed, even when
    // the line has fallen silent.
    int timeoutMs = -1;
    if (unreported_) {
        const auto left = lastReport_ + kReportInterval - std::chrono::steady_clock::now();
        timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        timeoutMs = timeoutMs < 0 ? 0 : timeoutMs;
    }
    WaitForActivity(timeoutMs);
    return cancelled_;
}

void TDownloadSession::WaitForActivity(int timeoutMs)
{
    // The stream sets its event after each store of received bytes and when
    // the link fails; Cancel sets the session's.
    pollfd fds[2] = {{stream_.GetIncDataEvent()->Handle(), POLLIN, 0}, {wake_.Handle(), POLLIN, 0}};
    while (poll(fds, 2, timeoutMs) < 0) {
        if (errno != EINTR)
            return;
    }
    if (fds[0].revents & POLLIN)
        stream_.GetIncDataEvent()->Consume();
    if (fds[1].revents & POLLIN)
        wake_.Consume();
}

TDownloadProgress TDownloadSession::Progress() const
{
    TDownloadProgress p;
    p.BytesReceived = stream_.BytesReceived();
    p.RecordsDone = recordsDone_;
    p.RecordCount = data_.RecordCount;
    return p;
}

void TDownloadSession::Report(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastReport_ < kReportInterval) {
        unreported_ = true;
        return;
    }
    unreported_ = false;
    lastReport_ = now;
    Tell([progress = Progress()](TDownloadObserver& o) { o.ProgressChanged(progress); });
}
