// SPDX-License-Identifier: GPL-3.0-or-later
#include "Davuvirerpacketiser.h"

#include <cerrno>
#include <poll.h>
#include <shared_mutex>
#include <utility>

#include "Commthread.h"
#include "Mainthreadqueue.h"
#include "Oserror.h"

namespace {
// Framing: "+" opens a packet and carriage return closes it. Neither byte is stored in the packet,
// and WritePacket adds both around the payload.
constexpr unsigned char kStart = 0x2B; // "+"
constexpr unsigned char kEnd = 0x0D;   // carriage return
} // namespace

// ---------------------------------------------------------------------------

void TFIFOPacketBuffer::Push(const TCommStreamPacket& packet)
{
    std::lock_guard lock(lock_);
    // The reader thread pushes and the main thread pops, so both sides take the lock.
    packets_.push_back(packet);
}

bool TFIFOPacketBuffer::Pop(TCommStreamPacket& packet)
{
    std::lock_guard lock(lock_);
    if (packets_.empty())
        return false;
    // On an empty queue packet is left as it was.
    packet = std::move(packets_.front());
    packets_.pop_front();
    return true;
}

void TFIFOPacketBuffer::Clear()
{
    std::lock_guard lock(lock_);
    packets_.clear();
}

// ---------------------------------------------------------------------------

TCommStreamPacketiser::TCommStreamPacketiser() : incPacketEvent_(std::make_unique<TEvent>()) {}

TCommStreamPacketiser::~TCommStreamPacketiser() = default;

TNotifyEvent TCommStreamPacketiser::GetOnIncPacket() const
{
    return CurrentOnIncPacket();
}

void TCommStreamPacketiser::SetOnIncPacket(TNotifyEvent handler)
{
    std::lock_guard lock(handlerLock_);
    onIncPacket_ = std::move(handler);
}

TNotifyEvent TCommStreamPacketiser::CurrentOnIncPacket() const
{
    std::lock_guard lock(handlerLock_);
    return onIncPacket_;
}

TEvent* TCommStreamPacketiser::GetIncPacketEvent()
{
    return incPacketEvent_.get();
}

// ---------------------------------------------------------------------------

class TDAVUvirerPacketiser::TReaderThread : public TCommThread {
public:
    TReaderThread(TObject* sender, TEvent* incPacketEvent, TNotifyEvent handler, TCommStream* stream)
        : sender_(sender), incPacketEvent_(incPacketEvent), stream_(stream), handler_(std::move(handler))
    {
        // Start is the last step, after every member has been built by the initialiser list, so
        // Execute never sees a half-built object.
        Start();
    }

    ~TReaderThread() override
    {
        StopAndWait();
        // The thread is joined first so that it can queue nothing more. Then its pending
        // deliveries are dropped, so none runs on the destroyed object.
        MainThreadQueue().RemoveQueued(this);
    }

    TFIFOPacketBuffer& Packets() { return packets_; }

    void SetHandler(TNotifyEvent handler)
    {
        std::unique_lock lock(handlerLock_);
        handler_ = std::move(handler);
    }

    void SetStream(TCommStream* stream)
    {
        {
            std::unique_lock lock(streamLock_);
            stream_ = stream;
        }
        // The wake makes the thread drop any partial packet and wait on the new stream's event
        // instead of the old one's.
        wake_.SetEvent();
    }

protected:
    void Execute() override
    {
        TCommStreamPacket buffer;
        bool inPacket = false;
        TCommStream* bufferStream = nullptr;
        while (!Terminated()) {
            TCommStream* stream;
            {
                std::shared_lock lock(streamLock_);
                stream = stream_;
            }
            // A packet begun on one stream is never finished with the bytes
            // of another.
            if (stream != bufferStream) {
                buffer.clear();
                inPacket = false;
                bufferStream = stream;
            }
            // The wait has no timeout: the thread blocks until the wake event or the stream's data
            // event fires.
            pollfd fds[2] = {{wake_.Handle(), POLLIN, 0}, {-1, POLLIN, 0}};
            // Without a stream there is nothing to wait for but the wake event.
            if (stream)
                fds[1].fd = stream->GetIncDataEvent()->Handle();
            // An interrupted poll is simply retried. Any other failure throws, which ends Execute
            // and is reported through TCommThread.
            if (poll(fds, stream ? 2 : 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                RaiseLastOSError("poll");
            }
            // A wake takes precedence over data, so a new stream or Stop is seen before more bytes
            // are read.
            if (fds[0].revents & POLLIN) {
                wake_.Consume();
                continue;
            }

            // The lock comes first: a client that has replaced the stream
            // may already have destroyed the one waited on, whose event
            // must then not be touched.
            std::shared_lock lock(streamLock_);
            // The stream was replaced while poll waited, so the partial packet belongs to the old
            // stream and is dropped.
            if (stream_ != stream) {
                buffer.clear();
                inPacket = false;
                continue;
            }
            stream->GetIncDataEvent()->Consume();
            unsigned char b;
            // The event may stand for several stores: take all that is there.
            while (stream->Read(b)) {
                if (b == kStart) {
                    // A "+" always starts a new packet; an unfinished one is dropped.
                    buffer.clear();
                    inPacket = true;
                    continue;
                }
                // Bytes outside a packet are discarded: "x+AB\r" gives one packet "AB", and the
                // "x" is lost.
                if (inPacket) {
                    if (b == kEnd) {
                        packets_.Push(buffer);
                        buffer.clear();
                        inPacket = false;
                        NotifyIncPacket();
                    } else {
                        buffer.push_back(b);
                    }
                }
                // Checked after each byte, so Stop does not wait for a busy stream to run dry.
                if (Terminated())
                    break;
            }
        }
    }

private:
    void NotifyIncPacket()
    {
        // The event is set for every packet, even when no handler is set.
        incPacketEvent_->SetEvent();
        std::shared_lock handlerLock(handlerLock_);
        if (!handler_)
            return;
        {
            std::lock_guard lock(notificationLock_);
            // One copy of the handler is queued per packet, so a packet is delivered to the
            // handler that was set when it completed, even if it is replaced before delivery.
            notifications_.push_back(handler_);
        }
        // The call is queued with this as owner, so the destructor's RemoveQueued cancels it.
        MainThreadQueue().Queue(this, [this] { DeliverIncPacket(); });
    }

    // On the main thread; this object is not touched after the handler runs.
    void DeliverIncPacket()
    {
        TNotifyEvent handler;
        {
            std::lock_guard lock(notificationLock_);
            // Each queued call takes exactly one handler. The deque is empty only if nothing was
            // pushed for this call.
            if (notifications_.empty())
                return;
            handler = std::move(notifications_.front());
            notifications_.pop_front();
        }
        handler(sender_);
    }

    TObject* const sender_;
    TEvent* const incPacketEvent_;
    TFIFOPacketBuffer packets_;
    std::shared_mutex streamLock_;
    TCommStream* stream_;
    std::shared_mutex handlerLock_;
    TNotifyEvent handler_;
    std::mutex notificationLock_;
    std::deque<TNotifyEvent> notifications_;
};

// ---------------------------------------------------------------------------

TDAVUvirerPacketiser::TDAVUvirerPacketiser(std::string name)
{
    Name = std::move(name);
}

TDAVUvirerPacketiser::~TDAVUvirerPacketiser()
{
    // Destroying the reader before the stream disconnects means the thread has stopped and been
    // joined first.
    Disconnect();
}

void TDAVUvirerPacketiser::ValidateCommStream() const
{
    if (!commStream_)
        throw ECommStream(Name + ": CommStream property must point to a valid TCommStream object.");
}

void TDAVUvirerPacketiser::SetOnIncPacket(TNotifyEvent handler)
{
    // The base keeps the handler for the next Connect, and a running reader takes it at once.
    TCommStreamPacketiser::SetOnIncPacket(handler);
    if (reader_)
        reader_->SetHandler(std::move(handler));
}

void TDAVUvirerPacketiser::Connect()
{
    ValidateCommStream();
    // The old reader ends first, so only one thread ever reads the stream. The new one starts only
    // after the stream is connected.
    Disconnect();
    commStream_->Connect();
    reader_ = std::make_unique<TReaderThread>(this, GetIncPacketEvent(), CurrentOnIncPacket(), commStream_);
}

void TDAVUvirerPacketiser::Disconnect()
{
    reader_.reset();
    if (commStream_)
        commStream_->Disconnect();
}

bool TDAVUvirerPacketiser::IsConnected()
{
    ValidateCommStream();
    return commStream_->IsConnected();
}

bool TDAVUvirerPacketiser::ReadPacket(TCommStreamPacket& packet)
{
    // False when no reader is running or no complete packet is queued.
    return reader_ && reader_->Packets().Pop(packet);
}

bool TDAVUvirerPacketiser::WritePacket(const TCommStreamPacket& packet)
{
    ValidateCommStream();
    // The lock keeps the bytes of packets from different writers from interleaving. The chain
    // stops at the first step that fails, and a WriteData result of 0 counts as a failure.
    std::lock_guard lock(writeLock_);
    return commStream_->Write(kStart) && commStream_->WriteData(packet.data(), static_cast<int>(packet.size())) != 0 &&
           commStream_->Write(kEnd) && commStream_->Flush();
}

void TDAVUvirerPacketiser::PurgeRxBuffer()
{
    // Only complete, queued packets are dropped. A packet the reader is still assembling is kept.
    if (reader_)
        reader_->Packets().Clear();
}

void TDAVUvirerPacketiser::PurgeTxBuffer() {}

TCommStream* TDAVUvirerPacketiser::GetCommStream() const
{
    return commStream_;
}

void TDAVUvirerPacketiser::SetCommStream(TCommStream* stream)
{
    // The stream is not owned here. A running reader switches to it and discards its partial
    // packet.
    commStream_ = stream;
    if (reader_)
        reader_->SetStream(stream);
}
