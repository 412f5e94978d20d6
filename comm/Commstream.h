// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Event.h"

// Bytes that already are in the device's single-byte code page.
struct AnsiString {
    std::string Bytes;
};

// Base of every object that can be the Sender of a notification.
class TObject {
public:
    virtual ~TObject() = default;
};

// Called on the main thread after received bytes have been stored.
using TIncDataNotifyEvent = std::function<void(TObject* Sender, int NumberOfBytes)>;

class ECommStream : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The abstract byte stream through which the program talks to a device.
// All operations are called from the main thread; none of them blocks on the link.
class TCommStream : public TObject {
public:
    TCommStream();
    ~TCommStream() override;
    TCommStream(const TCommStream&) = delete;
    TCommStream& operator=(const TCommStream&) = delete;

    virtual TIncDataNotifyEvent GetOnIncData() const;
    virtual void SetOnIncData(TIncDataNotifyEvent handler);

    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual bool Read(unsigned char& byte) = 0;
    // Appends the bytes waiting, up to the delimiter, to out, stopping once
    // out holds limit bytes. The delimiter is taken but not appended; true
    // when it was. Byte by byte through Read unless a stream has a faster way.
    virtual bool ReadUntil(char delimiter, std::string& out, std::size_t limit);
    // The bytes waiting where the stream holds them in one piece, so that a
    // reader can take many short lines at once; empty for a stream that does
    // not (every byte then goes through ReadUntil). Take(count) reads the
    // first count of them.
    virtual std::string_view Waiting() { return {}; }
    virtual void Take(std::size_t /*count*/) {}
    virtual bool Write(unsigned char byte) = 0;
    virtual bool Flush() = 0;
    virtual void PurgeRxBuffer() = 0;
    virtual void PurgeTxBuffer() = 0;
    virtual int ReadData(void* data, int count) = 0;
    // Zero-terminated bytes, sent as they are.
    virtual int WriteString(const char* text) = 0;
    // UTF-8 text, converted to Windows-1252 before it is sent.
    virtual int WriteString(const std::string& text) = 0;
    virtual int WriteString(const AnsiString& text) = 0;
    virtual int WriteData(const void* data, int count) = 0;

    // Signalled each time a chunk of received bytes has been stored.
    virtual TEvent* GetIncDataEvent();

    // Set when the link has failed (for example the cable was pulled): the
    // reason, empty while the link is sound. Waiting clients check it so that
    // they do not wait for bytes that can no longer come.
    virtual std::string LinkError() const { return {}; }

protected:
    // Reads the handler under the lock that SetOnIncData takes.
    TIncDataNotifyEvent CurrentOnIncData() const;

private:
    std::unique_ptr<TEvent> incDataEvent_;
    mutable std::mutex handlerLock_;
    TIncDataNotifyEvent onIncData_;
};
