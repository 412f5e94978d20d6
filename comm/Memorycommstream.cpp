// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memorycommstream.h"

#include <algorithm>
#include <cstring>

#include "Codepage.h"

// The initial bytes count as already received: no event is set and no handler is called for them.
TMemoryCommStream::TMemoryCommStream(std::string_view received) : received_(received) {}

TMemoryCommStream::~TMemoryCommStream()
{
    Disconnect();
}

void TMemoryCommStream::Feed(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // Bytes are appended even while disconnected; they wait until Connect. The event and the
    // handler follow, the handler with the count of new bytes, all on the caller's thread.
    received_.append(bytes);
    GetIncDataEvent()->SetEvent();
    if (auto handler = CurrentOnIncData())
        handler(this, static_cast<int>(bytes.size()));
}

void TMemoryCommStream::Connect()
{
    connected_ = true;
}

void TMemoryCommStream::Disconnect()
{
    connected_ = false;
}

bool TMemoryCommStream::IsConnected()
{
    return connected_;
}

bool TMemoryCommStream::Read(unsigned char& byte)
{
    // Disconnected or with nothing waiting, this returns false and leaves byte as it was.
    if (!connected_ || readPos_ == received_.size())
        return false;
    byte = static_cast<unsigned char>(received_[readPos_++]);
    DropRead();
    return true;
}

bool TMemoryCommStream::ReadUntil(char delimiter, std::string& out, std::size_t limit)
{
    // limit caps the total length of out, not the bytes taken: with 3 characters already in out
    // and limit 8, at most 5 are scanned.
    if (!connected_ || out.size() >= limit)
        return false;
    const char* start = received_.data() + readPos_;
    const std::size_t avail = std::min(received_.size() - readPos_, limit - out.size());
    const void* found = std::memchr(start, delimiter, avail);
    // Bytes before the delimiter are appended, and the delimiter is consumed but not appended.
    // With "ab\rc" waiting and '\r', out gains "ab", readPos_ advances 3 and "c" stays. Without a
    // delimiter in range, all scanned bytes are appended and false is returned.
    const std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : avail;
    out.append(start, take);
    readPos_ += take + (found ? 1 : 0);
    DropRead();
    return found != nullptr;
}

std::string_view TMemoryCommStream::Waiting()
{
    if (!connected_)
        return {};
    // The view points into received_ and consumes nothing (Take does). Any later call that changes
    // received_ can invalidate it.
    return std::string_view(received_).substr(readPos_);
}

void TMemoryCommStream::Take(std::size_t count)
{
    // count is clamped to what is waiting.
    readPos_ += std::min(count, received_.size() - readPos_);
    DropRead();
}

void TMemoryCommStream::DropRead()
{
    // Drop what has been read once it is a large share of the buffer.
    if (readPos_ >= 65536 && readPos_ * 2 >= received_.size()) {
        received_.erase(0, readPos_);
        readPos_ = 0;
    }
}

int TMemoryCommStream::ReadData(void* data, int count)
{
    if (!connected_ || count <= 0)
        return 0;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), received_.size() - readPos_);
    std::memcpy(data, received_.data() + readPos_, n);
    readPos_ += n;
    return static_cast<int>(n);
}

bool TMemoryCommStream::Write(unsigned char byte)
{
    if (!connected_)
        return false;
    // sent_ grows only while connected.
    sent_ += static_cast<char>(byte);
    return true;
}

int TMemoryCommStream::WriteData(const void* data, int count)
{
    if (!connected_ || count <= 0)
        return 0;
    sent_.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
    return count;
}

int TMemoryCommStream::WriteString(const char* text)
{
    return WriteData(text, static_cast<int>(std::strlen(text)));
}

int TMemoryCommStream::WriteString(const std::string& text)
{
    const std::string ansi = Utf8ToAnsi(text);
    return WriteData(ansi.data(), static_cast<int>(ansi.size()));
}

int TMemoryCommStream::WriteString(const AnsiString& text)
{
    return WriteData(text.Bytes.data(), static_cast<int>(text.Bytes.size()));
}

bool TMemoryCommStream::Flush()
{
    // Bytes are in sent_ already, so this only reports the connection.
    return connected_;
}

void TMemoryCommStream::PurgeRxBuffer()
{
    if (!connected_)
        return;
    // Unread and already-read bytes are both dropped; ignored while disconnected.
    received_.clear();
    readPos_ = 0;
}

void TMemoryCommStream::PurgeTxBuffer()
{
    if (connected_)
        sent_.clear();
}
