// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <vector>

#include "Davuvirerpacketiser.h"
#include "Mainthreadqueue.h"
#include "Memorycommstream.h"
#include "Ptyhelper.h"
#include "Serialcommstream.h"

namespace {

using TPackets = std::vector<std::string>;

class PacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadQueue(&queue);
        SetExceptionDisplay([this](const std::string& m) { shown.push_back(m); });
        stream.DeviceName = pty.Path;
        packetiser.SetCommStream(&stream);
    }
    void TearDown() override
    {
        packetiser.Disconnect();
        SetExceptionDisplay(nullptr);
        SetMainThreadQueue(nullptr);
        EXPECT_TRUE(shown.empty());
    }

    // The packets that have arrived once the device side has sent everything
    // and the packetiser's thread has taken every byte off the stream.
    TPackets Collect(std::size_t expected)
    {
        TPackets got;
        WaitUntil([&] {
            TCommStreamPacket p;
            while (packetiser.ReadPacket(p))
                got.emplace_back(p.begin(), p.end());
            return got.size() >= expected && pty.Pending() == 0;
        });
        // Nothing more than expected turns up a little later.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        TCommStreamPacket p;
        while (packetiser.ReadPacket(p))
            got.emplace_back(p.begin(), p.end());
        return got;
    }

    TLoopMainThreadQueue queue;
    std::vector<std::string> shown;
    TPty pty;
    TSerialCommStream stream;
    TDAVUvirerPacketiser packetiser;
};

} // namespace

TEST_F(PacketTest, FramesAreCutFromTheByteStream)
{
    const struct {
        std::vector<std::string> Arrivals; // sent one after the other
        TPackets Expected;
    } cases[] = {
        {{"xx+AB\r"}, {"AB"}},
        {{"+AB+CD\r"}, {"CD"}},
        {{"+\r"}, {""}},
        {{"AB\r", "+C\r"}, {"C"}},
        {{"+HEL", "LO", "\r"}, {"HELLO"}},
        {{"+1\r+2\r+3\r"}, {"1", "2", "3"}},
        {{"+\x01\xFF\n\r"}, {"\x01\xFF\n"}},
    };
    for (const auto& c : cases) {
        packetiser.Connect(); // every case starts afresh
        for (const std::string& a : c.Arrivals) {
            pty.Send(a);
            WaitUntil([&] { return pty.Pending() == 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(Collect(c.Expected.size()), c.Expected) << c.Arrivals.front();
    }
}

TEST_F(PacketTest, ThreePacketsAtOnceGiveThreeCallsInOrder)
{
    TPackets seen;
    packetiser.SetOnIncPacket([&](TObject* sender) {
        EXPECT_EQ(sender, &packetiser);
        TCommStreamPacket p;
        if (packetiser.ReadPacket(p))
            seen.emplace_back(p.begin(), p.end());
    });
    packetiser.Connect();
    pty.Send("+one\r+two\r+three\r");
    ASSERT_TRUE(WaitUntil([&] {
        queue.ProcessQueued();
        return seen.size() == 3;
    }));
    EXPECT_EQ(seen, (TPackets{"one", "two", "three"}));
    EXPECT_TRUE(packetiser.GetIncPacketEvent()->WaitFor(0));

    // A handler set while connected gets the next packets.
    int second = 0;
    packetiser.SetOnIncPacket([&](TObject*) { ++second; });
    pty.Send("+four\r");
    ASSERT_TRUE(WaitUntil([&] {
        queue.ProcessQueued();
        return second == 1;
    }));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(PacketTest, WritePacketFramesAndFlushes)
{
    packetiser.Connect();
    EXPECT_TRUE(packetiser.WritePacket({0x41, 0x42}));
    EXPECT_EQ(pty.Receive(4), "+AB\r");
    // An empty packet writes nothing after the start marker and fails there.
    EXPECT_FALSE(packetiser.WritePacket({}));
    EXPECT_TRUE(packetiser.WritePacket({'C'}));
    EXPECT_EQ(pty.Receive(4), "++C\r");
}

TEST_F(PacketTest, NoPacketsOutsideAConnection)
{
    TCommStreamPacket p{9, 9};
    EXPECT_FALSE(packetiser.ReadPacket(p));
    packetiser.Connect();
    EXPECT_TRUE(packetiser.IsConnected());
    pty.Send("+left over\r");
    WaitUntil([&] { return packetiser.GetIncPacketEvent()->WaitFor(0); });
    packetiser.Disconnect();
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_FALSE(packetiser.ReadPacket(p));
    EXPECT_EQ(p, (TCommStreamPacket{9, 9}));

    // Purge drops the queued packets.
    int arrived = 0;
    packetiser.SetOnIncPacket([&](TObject*) { ++arrived; });
    packetiser.Connect();
    pty.Send("+a\r+b\r");
    ASSERT_TRUE(WaitUntil([&] {
        queue.ProcessQueued();
        return arrived == 2;
    }));
    packetiser.PurgeRxBuffer();
    EXPECT_FALSE(packetiser.ReadPacket(p));
    pty.Send("+c\r");
    EXPECT_EQ(Collect(1), (TPackets{"c"}));
}

TEST_F(PacketTest, SwitchingStreamsWhileConnected)
{
    TPty other;
    TSerialCommStream otherStream;
    otherStream.DeviceName = other.Path;
    otherStream.Connect();
    packetiser.Connect();
    pty.Send("+fir");
    WaitUntil([&] { return pty.Pending() == 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    packetiser.SetCommStream(&otherStream);
    // The half packet of the first stream is gone; the new one's bytes count.
    other.Send("st\r+second\r");
    EXPECT_EQ(Collect(1), (TPackets{"second"}));
    packetiser.Disconnect(); // disconnects the stream it now has
    EXPECT_FALSE(otherStream.IsConnected());
    packetiser.SetCommStream(&stream);
}

namespace {

// A stream that notes when the packet link's thread asks for its data event
// after a client has replaced it (and may have destroyed it). The thread
// asks once to wait on the event and once when the event woke it; the second
// time, the stream holds the thread back until the client has replaced it
// or a while has passed.
class TWatchedStream : public TMemoryCommStream {
public:
    TEvent* GetIncDataEvent() override
    {
        // Feed sets the event from the test's own thread.
        if (std::this_thread::get_id() == owner_)
            return TMemoryCommStream::GetIncDataEvent();
        if (replaced_)
            usedAfterReplacement_ = true;
        if (++calls_ == 2) {
            std::unique_lock lock(lock_);
            changed_.wait_for(lock, std::chrono::milliseconds(300), [this] { return replaced_.load(); });
            if (replaced_)
                usedAfterReplacement_ = true;
        }
        return TMemoryCommStream::GetIncDataEvent();
    }
    void Replaced()
    {
        std::lock_guard lock(lock_);
        replaced_ = true;
        changed_.notify_all();
    }
    int Calls() const { return calls_; }
    bool UsedAfterReplacement() const { return usedAfterReplacement_; }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<int> calls_{0};
    std::atomic<bool> replaced_{false}, usedAfterReplacement_{false};
    std::mutex lock_;
    std::condition_variable changed_;
};

} // namespace

// The thread checks the stream under the lock before it touches the event
// that woke it: once SetCommStream has returned, the old stream is the
// client's to destroy.
TEST(Packetiser, AReplacedStreamIsNotTouchedAfterSetCommStreamReturns)
{
    TLoopMainThreadQueue queue;
    SetMainThreadQueue(&queue);
    TWatchedStream first;
    TMemoryCommStream second;
    second.Connect();
    TDAVUvirerPacketiser packetiser;
    packetiser.SetCommStream(&first);
    packetiser.Connect();
    ASSERT_TRUE(WaitUntil([&] { return first.Calls() == 1; })); // the thread waits on its event
    first.Feed("+a\r");
    ASSERT_TRUE(WaitUntil([&] { return first.Calls() == 2; })); // woken by it
    packetiser.SetCommStream(&second);
    first.Replaced();
    second.Feed("+b\r");
    TCommStreamPacket p;
    ASSERT_TRUE(WaitUntil([&] { return packetiser.ReadPacket(p) && p == TCommStreamPacket{'b'}; }));
    packetiser.Disconnect();
    SetMainThreadQueue(nullptr);
    EXPECT_FALSE(first.UsedAfterReplacement());
}

TEST(Packetiser, WithoutAStreamConnectRaisesNamingTheComponent)
{
    TDAVUvirerPacketiser p("LinkPacketiser");
    const std::string expected = "LinkPacketiser: CommStream property must point to a valid TCommStream object.";
    for (auto op :
         {+[](TDAVUvirerPacketiser& x) { x.Connect(); }, +[](TDAVUvirerPacketiser& x) { (void)x.IsConnected(); },
          +[](TDAVUvirerPacketiser& x) { (void)x.WritePacket({1}); }}) {
        try {
            op(p);
            ADD_FAILURE() << "no exception";
        } catch (const ECommStream& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    TCommStreamPacket packet;
    EXPECT_NO_THROW(p.Disconnect());
    EXPECT_FALSE(p.ReadPacket(packet));
    EXPECT_NO_THROW(p.PurgeRxBuffer());
    EXPECT_NO_THROW(p.PurgeTxBuffer());
}
