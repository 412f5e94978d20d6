// SPDX-License-Identifier: GPL-3.0-or-later
#include "Serialthreads.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include "Mainthreadqueue.h"
#include "Oserror.h"

namespace {

// Bytes moved per read or write call on the port.
constexpr int kChunk = 0x6400;

// Received bytes not yet taken beyond which the reader leaves the rest in the
// port (and the line's sender waits, or the driver drops) until they are: a
// line faster than its reader fills no more memory than this.
constexpr std::size_t kReceiveQueueLimit = std::size_t{1} << 20;
// How often a reader held back by a full queue looks again.
constexpr int kFullQueueWaitMs = 10;

// What a lost line is called, whichever of the threads finds it first.
EOSError HungUp(const std::string& portPath)
{
    return EOSError(EIO, portPath + ": the line hung up (device unplugged or switched off)");
}

} // namespace

TSerialCommStream::TReaderThread::TReaderThread(TCommStream* sender, int port, const std::string& portPath,
                                                TIncDataNotifyEvent handler, TEvent* incDataEvent,
                                                std::shared_ptr<TLinkState> link)
    : sender_(sender),
      port_(port),
      portPath_(portPath),
      link_(std::move(link)),
      handler_(std::move(handler)),
      incDataEvent_(incDataEvent)
{
    Start();
}

TSerialCommStream::TReaderThread::~TReaderThread()
{
    StopAndWait();
    // Deliveries not yet run would call into a thread object that is gone.
    MainThreadQueue().RemoveQueued(this);
}

void TSerialCommStream::TReaderThread::SetHandler(TIncDataNotifyEvent handler)
{
    std::unique_lock lock(handlerLock_);
    handler_ = std::move(handler);
}

void TSerialCommStream::TReaderThread::SetGate(TReceiveGate ends)
{
    std::lock_guard gateLock(gateLock_);
    unsigned char byte;
    while (rx_.PopByte(byte))
        if (ends(byte))
            return;
    gate_ = std::move(ends);
    discarding_ = true;
}

void TSerialCommStream::TReaderThread::Execute()
{
    std::vector<unsigned char> buffer(kChunk);
    pollfd fds[2] = {{port_, POLLIN, 0}, {wake_.Handle(), POLLIN, 0}};
    // A drain that a full queue stopped goes on once there is room, even
    // when nothing more arrives: its end (the empty read) is news too.
    bool unfinished = false;
    while (!Terminated()) {
        const bool full = rx_.Size() >= kReceiveQueueLimit;
        fds[0].events = full ? 0 : POLLIN;
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, full ? kFullQueueWaitMs : unfinished ? 0 : -1) < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError("poll " + portPath_);
        }
        if (fds[1].revents & POLLIN) {
            wake_.Consume();
            continue;
        }
        const short ev = fds[0].revents;
        if ((ev & (POLLIN | POLLHUP | POLLERR)) || (unfinished && !full))
            unfinished = Drain(buffer, (ev & (POLLHUP | POLLERR)) != 0);
        if (ev & POLLNVAL)
            throw EOSError(EBADF, portPath_);
        // What arrived before the hang-up is queued; then the thread ends
        // rather than spin on a port that will stay hung up.
        if ((ev & (POLLHUP | POLLERR)) && !Terminated())
            throw HungUp(portPath_);
    }
}

void TSerialCommStream::TReaderThread::OnFatal(const std::string& message)
{
    link_->Fail(message);
    // Wakes whoever waits for bytes, so that it looks at LinkError().
    incDataEvent_->SetEvent();
}

bool TSerialCommStream::TReaderThread::Drain(std::vector<unsigned char>& buffer, bool hungUp)
{
    ssize_t n;
    do {
        n = read(port_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A terminal whose other end has just closed refuses reads with
            // EIO until its hang-up is complete: that is the same lost line.
            if (errno == EIO)
                throw HungUp(portPath_);
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                RaiseLastOSError("read " + portPath_);
            n = 0;
        }
        received_ += static_cast<std::uint64_t>(n);
        const int stored = Store(buffer.data(), static_cast<int>(n));
        if (stored >= 0)
            NotifyIncData(stored);
    } while (n > 0 && !Terminated() && (hungUp || rx_.Size() < kReceiveQueueLimit));
    return n > 0;
}

int TSerialCommStream::TReaderThread::Store(const unsigned char* data, int count)
{
    std::lock_guard gateLock(gateLock_);
    int skip = 0;
    if (gate_) {
        while (skip < count)
            if (gate_(data[skip++])) {
                gate_ = nullptr;
                discarding_ = false;
                break;
            }
        if (gate_)
            return -1;
    }
    return rx_.Push(data + skip, count - skip);
}

void TSerialCommStream::TReaderThread::NotifyIncData(int count)
{
    incDataEvent_->SetEvent();
    std::shared_lock handlerLock(handlerLock_);
    if (!handler_)
        return;
    {
        std::lock_guard listLock(callListLock_);
        callList_.push_back({handler_, count});
    }
    MainThreadQueue().Queue(this, [this] { DeliverIncData(); });
}

void TSerialCommStream::TReaderThread::DeliverIncData()
{
    TCallItem item;
    {
        std::lock_guard listLock(callListLock_);
        if (callList_.empty())
            return;
        item = std::move(callList_.front());
        callList_.pop_front();
    }
    item.Handler(sender_, item.Count);
}

TSerialCommStream::TWriterThread::TWriterThread(int port, const std::string& portPath, std::shared_ptr<TLinkState> link,
                                                TEvent* incDataEvent)
    : port_(port), portPath_(portPath), link_(std::move(link)), incDataEvent_(incDataEvent)
{
    Start();
}

TSerialCommStream::TWriterThread::~TWriterThread()
{
    StopAndWait();
}

void TSerialCommStream::TWriterThread::Execute()
{
    std::vector<unsigned char> buffer(kChunk);
    while (!Terminated()) {
        wake_.WaitFor(-1);
        int n = tx_.Pop(buffer.data(), kChunk);
        while (n > 0 && !Terminated()) {
            const ssize_t w = write(port_, buffer.data(), static_cast<std::size_t>(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                // A terminal that has hung up refuses writes with EIO; the
                // writer may find that before the reader sees the hang-up.
                if (errno == EIO)
                    throw HungUp(portPath_);
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    RaiseLastOSError("write " + portPath_);
                WaitWritable();
                continue;
            }
            if (w < n)
                std::memmove(buffer.data(), buffer.data() + w, static_cast<std::size_t>(n - w));
            n -= static_cast<int>(w);
            if (n == 0)
                n = tx_.Pop(buffer.data(), kChunk);
        }
    }
}

void TSerialCommStream::TWriterThread::OnFatal(const std::string& message)
{
    link_->Fail(message);
    incDataEvent_->SetEvent();
}

void TSerialCommStream::TWriterThread::WaitWritable()
{
    pollfd fds[2] = {{port_, POLLOUT, 0}, {wake_.Handle(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError("poll " + portPath_);
        }
        break;
    }
    if (fds[1].revents & POLLIN)
        wake_.Consume();
    if (fds[0].revents & POLLNVAL)
        throw EOSError(EBADF, portPath_);
    if ((fds[0].revents & (POLLHUP | POLLERR)) && !Terminated())
        throw HungUp(portPath_);
}
