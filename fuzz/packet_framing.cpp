// SPDX-License-Identifier: GPL-3.0-or-later
// The packet link's framing, on the real packetiser and its reader thread,
// over a stream whose bytes arrive in pieces from this (the main) thread
// while the reader takes them.
//
// Checked for every input:
// - the packets read are exactly those that the framing rules give for the
//   whole input ("+" starts a packet and drops an unfinished one, carriage
//   return ends it, bytes outside a packet are dropped), in order, however
//   the bytes were cut into arrivals;
// - no packet holds a start or end marker;
// - a packet written goes out as "+", its bytes, carriage return.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Davuvirerpacketiser.h"
#include "Fuzzcheck.h"

namespace {

// A comm stream whose bytes are fed by one thread and read by another.
class TLockedMemoryStream : public TCommStream {
public:
    void Feed(std::string_view bytes)
    {
        {
            std::lock_guard lock(lock_);
            received_.insert(received_.end(), bytes.begin(), bytes.end());
        }
        GetIncDataEvent()->SetEvent();
    }
    std::string Sent()
    {
        std::lock_guard lock(lock_);
        return sent_;
    }

    void Connect() override { connected_ = true; }
    void Disconnect() override { connected_ = false; }
    bool IsConnected() override { return connected_; }
    bool Read(unsigned char& byte) override
    {
        std::lock_guard lock(lock_);
        if (!connected_ || received_.empty())
            return false;
        byte = static_cast<unsigned char>(received_.front());
        received_.pop_front();
        return true;
    }
    bool Write(unsigned char byte) override
    {
        std::lock_guard lock(lock_);
        if (!connected_)
            return false;
        sent_ += static_cast<char>(byte);
        return true;
    }
    bool Flush() override { return connected_; }
    void PurgeRxBuffer() override
    {
        std::lock_guard lock(lock_);
        received_.clear();
    }
    void PurgeTxBuffer() override
    {
        std::lock_guard lock(lock_);
        sent_.clear();
    }
    int ReadData(void* data, int count) override
    {
        int n = 0;
        auto* out = static_cast<unsigned char*>(data);
        while (n < count && Read(out[n]))
            ++n;
        return n;
    }
    int WriteString(const char* text) override
    {
        return WriteData(text, static_cast<int>(std::string_view(text).size()));
    }
    int WriteString(const std::string& text) override { return WriteData(text.data(), static_cast<int>(text.size())); }
    int WriteString(const AnsiString& text) override { return WriteString(text.Bytes); }
    int WriteData(const void* data, int count) override
    {
        std::lock_guard lock(lock_);
        if (!connected_ || count <= 0)
            return 0;
        sent_.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
        return count;
    }

private:
    std::mutex lock_;
    std::deque<char> received_;
    std::string sent_;
    std::atomic<bool> connected_ = false;
};

std::vector<TCommStreamPacket> Frame(std::string_view bytes)
{
    std::vector<TCommStreamPacket> packets;
    TCommStreamPacket buffer;
    bool inPacket = false;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '+') {
            buffer.clear();
            inPacket = true;
        } else if (inPacket && b == '\r') {
            packets.push_back(buffer);
            buffer.clear();
            inPacket = false;
        } else if (inPacket) {
            buffer.push_back(b);
        }
    }
    return packets;
}

// Ends the input's bytes with a packet of its own, so that once it has been
// read every byte before it has been through the reader.
constexpr std::string_view kLast = "+\x01last\x02\r";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TChunker chunker(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto expected = Frame(std::string(input) + std::string(kLast));

    TLockedMemoryStream stream;
    TDAVUvirerPacketiser packetiser;
    packetiser.SetCommStream(&stream);
    packetiser.Connect();
    for (std::size_t fed = 0; fed < input.size();) {
        const std::size_t n = std::min(chunker.Next(), input.size() - fed);
        stream.Feed(input.substr(fed, n));
        fed += n;
    }
    stream.Feed(kLast);

    std::vector<TCommStreamPacket> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    TCommStreamPacket packet;
    while (got.size() < expected.size()) {
        if (packetiser.ReadPacket(packet)) {
            got.push_back(packet);
            continue;
        }
        // A packet that never comes is a hang of the reader.
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        packetiser.GetIncPacketEvent()->WaitFor(100);
    }
    FUZZ_CHECK(!packetiser.ReadPacket(packet));
    FUZZ_CHECK(got == expected);
    for (const auto& p : got)
        for (unsigned char b : p)
            FUZZ_CHECK(b != 0x2B && b != 0x0D);

    // Writing: the input's bytes without markers, framed.
    TCommStreamPacket out;
    for (char c : input.substr(0, 256))
        if (c != '+' && c != '\r')
            out.push_back(static_cast<unsigned char>(c));
    stream.PurgeTxBuffer();
    const bool written = packetiser.WritePacket(out);
    const std::string sent = stream.Sent();
    if (out.empty()) {
        // An empty packet fails once "+" is queued: the stream wrote nothing.
        FUZZ_CHECK(!written && sent == "+");
    } else {
        FUZZ_CHECK(written);
        FUZZ_CHECK(sent == "+" + std::string(out.begin(), out.end()) + "\r");
        FUZZ_CHECK(Frame(sent) == std::vector<TCommStreamPacket>{out});
    }
    packetiser.Disconnect();
    return 0;
}
