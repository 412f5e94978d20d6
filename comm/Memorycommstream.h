// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "Commstream.h"

// A comm stream whose received bytes come from memory (a captured download,
// a file) and whose transmitted bytes are collected in memory. It lets the
// same parser that reads the serial line read a capture.
class TMemoryCommStream : public TCommStream {
public:
    explicit TMemoryCommStream(std::string_view received = {});
    ~TMemoryCommStream() override;

    // Appends bytes as if they had just arrived on the line.
    void Feed(std::string_view bytes);
    // Everything written while connected, in order.
    const std::string& Sent() const { return sent_; }

    void Connect() override;
    void Disconnect() override;
    bool IsConnected() override;
    bool Read(unsigned char& byte) override;
    bool ReadUntil(char delimiter, std::string& out, std::size_t limit) override;
    std::string_view Waiting() override;
    void Take(std::size_t count) override;
    bool Write(unsigned char byte) override;
    bool Flush() override;
    void PurgeRxBuffer() override;
    void PurgeTxBuffer() override;
    int ReadData(void* data, int count) override;
    int WriteString(const char* text) override;
    int WriteString(const std::string& text) override;
    int WriteString(const AnsiString& text) override;
    int WriteData(const void* data, int count) override;

private:
    void DropRead();
    std::string received_;
    std::size_t readPos_ = 0;
    std::string sent_;
    bool connected_ = false;
};
