// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fifobytebuffer.h"

#include <algorithm>
#include <cstring>

#include "Codepage.h"

int TFIFOByteBuffer::Push(const void* data, int count)
{
    // A zero or negative count queues nothing and returns 0, so a length computed from an empty
    // source is harmless.
    if (count <= 0)
        return 0;
    const auto* p = static_cast<const unsigned char*>(data);
    std::lock_guard lock(lock_);
    bytes_.insert(bytes_.end(), p, p + count);
    return count;
}

int TFIFOByteBuffer::Push(const char* text)
{
    if (text == nullptr)
        return 0;
    // strlen gives the count, so the terminating zero is never queued.
    return Push(text, static_cast<int>(std::strlen(text)));
}

int TFIFOByteBuffer::Push(const AnsiString& text)
{
    return Push(text.Bytes.data(), static_cast<int>(text.Bytes.size()));
}

int TFIFOByteBuffer::Push(const std::string& text)
{
    // The conversion runs before the lock is taken. The return value counts the converted bytes,
    // which can differ from text.size(): a two-byte UTF-8 "é" is queued as one byte.
    const std::string ansi = Utf8ToAnsi(text);
    return Push(ansi.data(), static_cast<int>(ansi.size()));
}

void TFIFOByteBuffer::PushByte(unsigned char byte)
{
    std::lock_guard lock(lock_);
    bytes_.push_back(byte);
}

bool TFIFOByteBuffer::PopByte(unsigned char& byte)
{
    // When the queue is empty this returns false and leaves byte as it was.
    std::lock_guard lock(lock_);
    if (bytes_.empty())
        return false;
    byte = bytes_.front();
    bytes_.pop_front();
    return true;
}

int TFIFOByteBuffer::Pop(void* data, int count)
{
    if (count <= 0)
        return 0;
    std::lock_guard lock(lock_);
    // n is the smaller of count and the bytes queued. Asking for 10 while 4 are queued copies 4,
    // removes them and returns 4.
    const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size()));
    std::copy(bytes_.begin(), bytes_.begin() + n, static_cast<unsigned char*>(data));
    bytes_.erase(bytes_.begin(), bytes_.begin() + n);
    return static_cast<int>(n);
}

void TFIFOByteBuffer::Clear()
{
    std::lock_guard lock(lock_);
    bytes_.clear();
}

std::size_t TFIFOByteBuffer::Size() const
{
    std::lock_guard lock(lock_);
    return bytes_.size();
}
