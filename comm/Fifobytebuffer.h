// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "Commstream.h"

// A first-in first-out queue of bytes shared by one thread that appends and
// one that takes; every operation holds the lock for its whole duration.
class TFIFOByteBuffer {
public:
    int Push(const void* data, int count);
    // The bytes before the terminating zero.
    int Push(const char* text);
    int Push(const AnsiString& text);
    // UTF-8 text, converted to Windows-1252 first.
    int Push(const std::string& text);
    void PushByte(unsigned char byte);
    bool PopByte(unsigned char& byte);
    int Pop(void* data, int count);
    void Clear();
    std::size_t Size() const;

private:
    mutable std::mutex lock_;
    std::deque<unsigned char> bytes_;
};
