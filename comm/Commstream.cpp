// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commstream.h"

// Creates the event once and keeps it for the stream's whole life, so the pointer GetIncDataEvent
// hands out stays valid as long as the stream does.
TCommStream::TCommStream() : incDataEvent_(std::make_unique<TEvent>()) {}

TCommStream::~TCommStream() = default;

bool TCommStream::ReadUntil(char delimiter, std::string& out, std::size_t limit)
{
    // The limit counts bytes already in out: with 3 bytes there and a limit of 5, at most 2 more
    // are read. The size test comes before Read, so no byte is taken once out is full. False
    // covers both a full out and no more bytes waiting.
    unsigned char byte = 0;
    while (out.size() < limit && Read(byte)) {
        if (byte == static_cast<unsigned char>(delimiter))
            return true;
        out += static_cast<char>(byte);
    }
    return false;
}

TIncDataNotifyEvent TCommStream::GetOnIncData() const
{
    return CurrentOnIncData();
}

void TCommStream::SetOnIncData(TIncDataNotifyEvent handler)
{
    std::lock_guard lock(handlerLock_);
    onIncData_ = std::move(handler);
}

// Returns a copy, so the caller can run the handler without holding the lock while SetOnIncData
// replaces it.
TIncDataNotifyEvent TCommStream::CurrentOnIncData() const
{
    std::lock_guard lock(handlerLock_);
    return onIncData_;
}

TEvent* TCommStream::GetIncDataEvent()
{
    return incDataEvent_.get();
}
