// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Commstream.h"
#include "Event.h"

using TCommStreamPacket = std::vector<unsigned char>;

// Called on the main thread once per arrived packet.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A first-in first-out queue of packets under its own lock.
class TFIFOPacketBuffer {
public:
    void Push(const TCommStreamPacket& packet);
    // Takes the oldest packet into packet; false (packet untouched) when empty.
    bool Pop(TCommStreamPacket& packet);
    void Clear();

private:
    std::mutex lock_;
    std::deque<TCommStreamPacket> packets_;
};

// Turns a comm stream into a stream of packets.
class TCommStreamPacketiser : public TObject {
public:
    TCommStreamPacketiser();
    ~TCommStreamPacketiser() override;
    TCommStreamPacketiser(const TCommStreamPacketiser&) = delete;
    TCommStreamPacketiser& operator=(const TCommStreamPacketiser&) = delete;

    // The component's name, used in its error messages.
    std::string Name;

    virtual TNotifyEvent GetOnIncPacket() const;
    virtual void SetOnIncPacket(TNotifyEvent handler);
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual bool ReadPacket(TCommStreamPacket& packet) = 0;
    virtual bool WritePacket(const TCommStreamPacket& packet) = 0;
    virtual void PurgeRxBuffer() = 0;
    virtual void PurgeTxBuffer() = 0;
    // Set once per arrived packet (auto-reset: several packets may be queued
    // by the time a waiter wakes).
    virtual TEvent* GetIncPacketEvent();

protected:
    TNotifyEvent CurrentOnIncPacket() const;

private:
    mutable std::mutex handlerLock_;
    TNotifyEvent onIncPacket_;
    std::unique_ptr<TEvent> incPacketEvent_;
};

// Packets framed as "+", the payload, carriage return. The payload is sent
// as it is: it must not contain "+" or a carriage return.
class TDAVUvirerPacketiser : public TCommStreamPacketiser {
public:
    class TReaderThread;

    explicit TDAVUvirerPacketiser(std::string name = "DAVUvirerPacketiser1");
    ~TDAVUvirerPacketiser() override;

    void SetOnIncPacket(TNotifyEvent handler) override;
    // Connects the comm stream and starts reading packets from it.
    void Connect() override;
    void Disconnect() override;
    // The comm stream's state.
    bool IsConnected() override;
    bool ReadPacket(TCommStreamPacket& packet) override;
    bool WritePacket(const TCommStreamPacket& packet) override;
    void PurgeRxBuffer() override;
    // The packetiser keeps no transmit queue of its own.
    void PurgeTxBuffer() override;

    virtual TCommStream* GetCommStream() const;
    virtual void SetCommStream(TCommStream* stream);

private:
    void ValidateCommStream() const;

    TCommStream* commStream_ = nullptr;
    std::unique_ptr<TReaderThread> reader_;
    std::mutex writeLock_;
};
