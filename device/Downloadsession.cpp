// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadsession.h"

#include <cerrno>
#include <ctime>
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
// Bytes waiting after the parser has ended that still go into the kept file.
constexpr std::size_t kKeptAfterEndMax = std::size_t{4} << 20;
// The device's third line is its serial number.
constexpr int kSerialNumberLine = 2;

// The stream as the parser reads it, every byte taken also going to the kept
// file, line ends included: the file holds what the device sent.
class TKeepingStream : public TCommStream {
public:
    TKeepingStream(TCommStream& inner, TKeptDownload& kept) : inner_(inner), kept_(kept) {}

    void Connect() override { inner_.Connect(); }
    void Disconnect() override { inner_.Disconnect(); }
    bool IsConnected() override { return inner_.IsConnected(); }
    bool Read(unsigned char& byte) override
    {
        if (!inner_.Read(byte))
            return false;
        Took(std::string_view(reinterpret_cast<const char*>(&byte), 1));
        return true;
    }
    bool ReadUntil(char delimiter, std::string& out, std::size_t limit) override
    {
        const std::size_t before = out.size();
        const bool ended = inner_.ReadUntil(delimiter, out, limit);
        Took(std::string_view(out).substr(before));
        if (ended)
            Took(std::string_view(&delimiter, 1));
        return ended;
    }
    bool Write(unsigned char byte) override { return inner_.Write(byte); }
    bool Flush() override { return inner_.Flush(); }
    void PurgeRxBuffer() override { inner_.PurgeRxBuffer(); }
    void PurgeTxBuffer() override { inner_.PurgeTxBuffer(); }
    int ReadData(void* data, int count) override
    {
        const int n = inner_.ReadData(data, count);
        if (n > 0)
            Took(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(n)));
        return n;
    }
    int WriteString(const char* text) override { return inner_.WriteString(text); }
    int WriteString(const std::string& text) override { return inner_.WriteString(text); }
    int WriteString(const AnsiString& text) override { return inner_.WriteString(text); }
    int WriteData(const void* data, int count) override { return inner_.WriteData(data, count); }
    TEvent* GetIncDataEvent() override { return inner_.GetIncDataEvent(); }
    std::string LinkError() const override { return inner_.LinkError(); }

private:
    void Took(std::string_view bytes)
    {
        kept_.Append(bytes);
        // The file is named after the serial number once that line is whole.
        for (const char c : bytes) {
            if (line_ > kSerialNumberLine)
                return;
            if (c == '\r') {
                if (line_ == kSerialNumberLine)
                    kept_.NameAfter(serial_);
                ++line_;
            } else if (line_ == kSerialNumberLine) {
                serial_ += c;
            }
        }
    }

    TCommStream& inner_;
    TKeptDownload& kept_;
    int line_ = 0;
    std::string serial_;
};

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
        FinishKept();
        result.KeptFile = kept_.Path();
        result.KeepError = kept_.Error();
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
    kept_.Reset();
    if (!KeepFolder.empty())
        kept_.Open(KeepFolder, std::time(nullptr));
    TKeepingStream keeping(stream_, kept_);
    const TParseResult parsed = ParseDownload(
        data_, keeping, [this](bool idle) { return CheckCancelled(idle); }, onRecord);
    // What came after a line the parser refused, or before Cancel, is kept
    // too, as far as it is here: a line that talks without end stops the
    // keeping at a bound, not the session.
    if (parsed != TParseResult::prOk) {
        std::string rest;
        for (std::size_t kept = 0; kept < kKeptAfterEndMax;) {
            rest.clear();
            if (!keeping.ReadUntil('\r', rest, 65536) && rest.empty())
                break;
            kept += rest.size() + 1;
        }
    }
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

void TDownloadSession::FinishKept()
{
    if (!kept_.IsOpen())
        return;
    kept_.Close();
    PruneKeptDownloads(KeepFolder);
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
    // Nothing more is waiting: what came is put on disk before the wait.
    kept_.Flush();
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
