// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two threads of a connected serial stream and the link state they share
// with it; only the stream's own files include this.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Commthread.h"
#include "Serialcommstream.h"

// Why the link failed, set once by whichever thread saw it first.
struct TSerialCommStream::TLinkState {
    mutable std::mutex Lock;
    std::string Error;

    void Fail(const std::string& reason)
    {
        std::lock_guard lock(Lock);
        if (Error.empty())
            Error = reason;
    }
    std::string Get() const
    {
        std::lock_guard lock(Lock);
        return Error;
    }
    void Reset()
    {
        std::lock_guard lock(Lock);
        Error.clear();
    }
};

// Moves received bytes from the port into the receive queue and announces them.
class TSerialCommStream::TReaderThread : public TCommThread {
public:
    TReaderThread(TCommStream* sender, int port, const std::string& portPath, TIncDataNotifyEvent handler,
                  TEvent* incDataEvent, std::shared_ptr<TLinkState> link);
    ~TReaderThread() override;

    TFIFOByteBuffer& ReceiveQueue() { return rx_; }
    void SetHandler(TIncDataNotifyEvent handler);
    void SetGate(TReceiveGate ends);
    bool Discarding() const { return discarding_; }
    std::uint64_t BytesReceived() const { return received_; }

protected:
    void Execute() override;
    void OnFatal(const std::string& message) override;

private:
    // Reads until the port is empty or, unless the line has hung up (when
    // the last bytes are all there will be), the queue is full. True when it
    // stopped at a full queue, before the empty read that ends a drain.
    bool Drain(std::vector<unsigned char>& buffer, bool hungUp);
    // Queues what the gate lets through; -1 when it kept back every byte
    // and stays shut, which is no news for anyone waiting.
    int Store(const unsigned char* data, int count);
    void NotifyIncData(int count);
    // On the main thread. Nothing of this object is touched after the
    // handler returns: the handler may disconnect, which destroys it.
    void DeliverIncData();

    struct TCallItem {
        TIncDataNotifyEvent Handler;
        int Count = 0;
    };

    TCommStream* const sender_;
    const int port_;
    const std::string portPath_;
    const std::shared_ptr<TLinkState> link_;
    TFIFOByteBuffer rx_;
    // Taken around each store, so that the gate sees the bytes in order.
    std::mutex gateLock_;
    TReceiveGate gate_;
    std::atomic<bool> discarding_{false};
    std::atomic<std::uint64_t> received_{0};
    std::shared_mutex handlerLock_;
    TIncDataNotifyEvent handler_;
    std::mutex callListLock_;
    std::deque<TCallItem> callList_;
    TEvent* const incDataEvent_;
};

// Sends the transmit queue whenever it is woken.
class TSerialCommStream::TWriterThread : public TCommThread {
public:
    TWriterThread(int port, const std::string& portPath, std::shared_ptr<TLinkState> link, TEvent* incDataEvent);
    ~TWriterThread() override;

    TFIFOByteBuffer& TransmitQueue() { return tx_; }
    void Wake() { wake_.SetEvent(); }

protected:
    void Execute() override;
    void OnFatal(const std::string& message) override;

private:
    // The driver's queue is full: sleep until it takes bytes again or the
    // thread is told to stop. A wake for newly queued bytes is consumed here;
    // the loop empties the whole queue anyway.
    void WaitWritable();

    const int port_;
    const std::string portPath_;
    const std::shared_ptr<TLinkState> link_;
    TFIFOByteBuffer tx_;
    TEvent* const incDataEvent_;
};
