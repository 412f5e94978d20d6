// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>
#include <csignal>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <termios.h>
#include <vector>

#include "Comport.h"
#include "Deviceprotocol.h"
#include "Mainthreadqueue.h"
#include "Oserror.h"
#include "Ptyhelper.h"
#include "Serialcommstream.h"
#include "TempDir.h"

namespace {

// Each test gets its own main-thread queue, drained by the test itself, and
// records what the exception display was asked to show.
class SerialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadQueue(&queue);
        SetExceptionDisplay([this](const std::string& m) { shown.push_back(m); });
        stream.DeviceName = pty.Path;
    }
    void TearDown() override
    {
        stream.Disconnect();
        SetExceptionDisplay(nullptr);
        SetMainThreadQueue(nullptr);
    }

    // Reads everything the stream has until count bytes arrived, running the
    // queued handler calls meanwhile as a main loop would.
    std::string ReadAll(std::size_t count)
    {
        std::string out;
        std::vector<char> buf(65536);
        const auto ok = WaitUntil([&] {
            queue.ProcessQueued();
            int n;
            while ((n = stream.ReadData(buf.data(), static_cast<int>(buf.size()))) > 0)
                out.append(buf.data(), static_cast<std::size_t>(n));
            return out.size() >= count;
        });
        EXPECT_TRUE(ok) << "got " << out.size() << " of " << count << " bytes";
        return out;
    }

    TLoopMainThreadQueue queue;
    std::vector<std::string> shown;
    TPty pty;
    TSerialCommStream stream;
};

std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rnd(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rnd() & 0xFF);
    return s;
}

} // namespace

TEST(SerialCommStream, FreshStreamHasDefaultsAndRefusesDataOperations)
{
    TSerialCommStream s;
    EXPECT_EQ(s.ComPortNo, 1u);
    EXPECT_EQ(s.BaudRate, 9600u);
    EXPECT_EQ(s.Parity, ptNone);
    EXPECT_EQ(s.DataBits, dbtEight);
    EXPECT_EQ(s.StopBits, sbtOne);
    EXPECT_EQ(s.FlowControl, fctNone);
    EXPECT_EQ(s.DeviceDriverInputBufferSize, 2048u);
    EXPECT_EQ(s.DeviceDriverOutputBufferSize, 2048u);

    EXPECT_FALSE(s.IsConnected());
    unsigned char b = 'q';
    EXPECT_FALSE(s.Read(b));
    EXPECT_EQ(b, 'q');
    char buf[4];
    EXPECT_EQ(s.ReadData(buf, 4), 0);
    EXPECT_FALSE(s.Write('x'));
    EXPECT_EQ(s.WriteString("abc"), 0);
    EXPECT_EQ(s.WriteString(std::string("abc")), 0);
    EXPECT_EQ(s.WriteString(AnsiString{"abc"}), 0);
    EXPECT_EQ(s.WriteData("abc", 3), 0);
    EXPECT_FALSE(s.Flush());
    s.PurgeRxBuffer();
    s.PurgeTxBuffer();
    s.Disconnect();
    s.Disconnect();
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(s.LinkError(), "");
}

TEST(SerialCommStream, ComPortsResolveThroughOverrideThenTable)
{
    const struct {
        unsigned No;
        const char* Path;
    } table[] = {{1, "/dev/ttyUSB0"}, {4, "/dev/ttyUSB3"}, {5, "/dev/ttyACM0"}, {8, "/dev/ttyACM3"},
                 {9, "/dev/ttyS0"},   {20, "/dev/ttyS11"}, {21, "/dev/ttyS12"}, {0, ""}};
    for (const auto& row : table)
        EXPECT_EQ(ResolveComPort(row.No), row.Path) << "COM" << row.No;

    const TPortOverride override = [](unsigned n) { return n == 3 ? std::string("/dev/ttyAMA0") : std::string(); };
    EXPECT_EQ(ResolveComPort(3, override), "/dev/ttyAMA0");
    EXPECT_EQ(ResolveComPort(2, override), "/dev/ttyUSB1");

    TSerialCommStream s;
    s.ComPortNo = 3;
    s.PortOverride = override;
    EXPECT_EQ(s.PortPath(), "/dev/ttyAMA0");
    s.DeviceName = "/dev/pts/77";
    EXPECT_EQ(s.PortPath(), "/dev/pts/77");
}

TEST(SerialCommStream, OpenFailuresRaiseTheSystemErrorAndLeaveTheStreamDisconnected)
{
    const struct {
        const char* Device;
        unsigned ComNo;
        int Errno;
        const char* Names;
    } cases[] = {
        {"/dev/zuraz-no-such-port", 0, ENOENT, "/dev/zuraz-no-such-port"},
        {"/dev/null", 0, ENOTTY, "/dev/null"},
        {"", 0, ENODEV, "COM0"},
    };
    for (const auto& c : cases) {
        TSerialCommStream s;
        s.DeviceName = c.Device;
        s.ComPortNo = c.ComNo;
        try {
            s.Connect();
            ADD_FAILURE() << c.Names << " opened";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Errno) << e.what();
            const std::string what = e.what();
            EXPECT_NE(what.find(c.Names), std::string::npos) << what;
            EXPECT_NE(what.find(std::strerror(c.Errno)), std::string::npos) << what;
        }
        EXPECT_FALSE(s.IsConnected());
        EXPECT_EQ(s.Handle(), -1);
    }
}

TEST_F(SerialTest, SecondOpenerOfAPortIsRefusedAsBusy)
{
    stream.Connect();
    TSerialCommStream other;
    other.DeviceName = pty.Path;
    try {
        other.Connect();
        FAIL() << "second open succeeded";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EBUSY);
        EXPECT_NE(std::string(e.what()).find(std::strerror(EBUSY)), std::string::npos);
    }
    EXPECT_FALSE(other.IsConnected());
    EXPECT_TRUE(stream.IsConnected());

    // Once the first lets go, the port can be had again, by either.
    stream.Disconnect();
    other.Connect();
    EXPECT_TRUE(other.IsConnected());
    other.Disconnect();
    stream.Connect();
    stream.Connect(); // connecting again re-opens
    EXPECT_TRUE(stream.IsConnected());
    pty.Send("ok");
    EXPECT_EQ(ReadAll(2), "ok");
}

TEST_F(SerialTest, ConnectConfiguresARawLineFromTheProperties)
{
    stream.Connect();
    termios t{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    const struct {
        TParityType Parity;
        TDataBitsType Bits;
        TStopBitsType Stop;
        TFlowControlType Flow;
        unsigned long Baud;
        tcflag_t Cflag;
        tcflag_t Iflag;
        speed_t Speed;
    } cases[] = {
        {ptOdd, dbtSeven, sbtOne, fctNone, 19200, PARENB | PARODD | CS7, 0, B19200},
        {ptEven, dbtSix, sbtTwo, fctSoftware, 4800, PARENB | CS6 | CSTOPB, IXON | IXOFF, B4800},
        {ptMark, dbtFive, sbtOnePointFive, fctHardware, 115200, PARENB | PARODD | CMSPAR | CS5 | CSTOPB | CRTSCTS, 0,
         B115200},
        {ptSpace, dbtEight, sbtOne, fctNone, 1200, PARENB | CMSPAR | CS8, 0, B1200},
    };
    const tcflag_t cmask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    // Pseudo-terminals force eight bits without parity; the rest they keep.
    const tcflag_t ptyKeeps = PARODD | CMSPAR | CSTOPB | CRTSCTS;
    for (const auto& c : cases) {
        stream.Parity = c.Parity;
        stream.DataBits = c.Bits;
        stream.StopBits = c.Stop;
        stream.FlowControl = c.Flow;
        stream.BaudRate = c.Baud;
        termios cooked{};
        cooked.c_cflag = CS8 | HUPCL;
        cooked.c_iflag = ICRNL | IXANY;
        cooked.c_lflag = ICANON | ECHO;
        const termios settings = stream.LineSettings(cooked);
        EXPECT_EQ(settings.c_cflag & cmask, c.Cflag) << c.Baud;
        EXPECT_EQ(settings.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL)) << "unrelated flags are kept";
        EXPECT_EQ(settings.c_iflag, c.Iflag) << c.Baud;
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(cfgetospeed(&settings), c.Speed) << c.Baud;
        EXPECT_EQ(cfgetispeed(&settings), c.Speed) << c.Baud;

        stream.Connect();
        ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
        EXPECT_EQ(t.c_cflag & ptyKeeps, c.Cflag & ptyKeeps) << c.Baud;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.Iflag) << c.Baud;
        EXPECT_EQ(cfgetospeed(&t), c.Speed) << c.Baud;
    }

    // A change while connected waits for the next Connect.
    stream.BaudRate = 9600;
    ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));

    stream.BaudRate = 12345;
    try {
        stream.Connect();
        FAIL() << "odd baud rate accepted";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EINVAL);
    }
    EXPECT_FALSE(stream.IsConnected());
    // The failed Connect let go of the port.
    TSerialCommStream other;
    other.DeviceName = pty.Path;
    EXPECT_NO_THROW(other.Connect());
}

// A port starts empty, as a freshly opened port does on Windows: what was
// sent before Connect (old prompts of a device that was switched on earlier)
// is not part of the conversation.
TEST_F(SerialTest, BytesSentBeforeConnectAreDiscarded)
{
    pty.Send("Ready>\rReady>\r");
    ASSERT_TRUE(WaitUntil([&] { return pty.Pending() == 14; }));
    stream.Connect();
    EXPECT_EQ(pty.Pending(), 0);
    pty.Send(std::string(kDevicePrompt));
    EXPECT_EQ(ReadAll(kDevicePrompt.size()), kDevicePrompt);
}

// While the prompt is awaited the bytes before it are dropped as they
// arrive: a line that talks without end leaves nothing queued, and the bytes
// after the prompt are queued as usual. Bytes already queued go first.
TEST_F(SerialTest, DiscardingUntilThePromptKeepsNothingOfAFlood)
{
    stream.Connect();
    pty.Send("noise Ready>\rfirst line\r");
    ASSERT_TRUE(WaitUntil([&] { return stream.BytesReceived() == 24; }));
    stream.DiscardUntil(PromptRecogniser());
    EXPECT_FALSE(stream.Discarding());
    EXPECT_EQ(ReadAll(11), "first line\r");

    stream.DiscardUntil(PromptRecogniser());
    EXPECT_TRUE(stream.Discarding());
    const std::size_t flood = 16 << 20;
    std::thread device([&] {
        const std::string junk(65536, 'x');
        for (std::size_t sent = 0; sent < flood; sent += junk.size())
            pty.Send(junk);
        pty.Send("Ready>\rafter");
    });
    // A byte taken while still discarding was queued before the prompt.
    std::size_t queued = 0;
    std::string after;
    while (stream.Discarding()) {
        unsigned char byte;
        if (stream.ReadData(&byte, 1) == 1) {
            if (stream.Discarding())
                ++queued;
            else
                after += static_cast<char>(byte);
        }
        queue.ProcessQueued();
    }
    device.join();
    EXPECT_EQ(queued, 0u) << "bytes before the prompt were queued";
    EXPECT_EQ(after + ReadAll(5 - after.size()), "after");
    EXPECT_EQ(stream.BytesReceived(), 24 + flood + 12);
}

namespace {

// A process that runs until it is destroyed, to stand for the program that
// holds a lock; or one that has already ended.
class TChild {
public:
    explicit TChild(bool running)
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (running)
                pause();
            _exit(0);
        }
        if (!running) {
            waitpid(pid_, nullptr, 0);
            ended_ = true;
        }
    }
    ~TChild()
    {
        if (!ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

std::vector<std::string> Entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

std::string LockText(pid_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
    return text;
}

} // namespace

// Programs such as minicom mark the port they use with a lock file only. A
// live one refuses the port with its holder named; one left by an ended
// process is removed; one that names no process is refused; while connected
// the stream holds its own, written as those programs write it, and removes
// it on Disconnect.
TEST_F(SerialTest, LockFilesOfOtherProgramsAreHonouredAndOneIsHeldWhileConnected)
{
    const TTempDir locks;
    stream.LockFolder = locks.Path().string();
    const std::string name = std::filesystem::path(pty.Path).filename().string();
    const std::string lockFile = locks.File("LCK.." + name);

    {
        const TChild holder(true);
        WriteBytes(lockFile, LockText(holder.Pid()));
        try {
            stream.Connect();
            FAIL() << "a locked port was opened";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), EBUSY);
            const std::string what = e.what();
            EXPECT_NE(what.find("process " + std::to_string(holder.Pid())), std::string::npos) << what;
            EXPECT_NE(what.find(lockFile), std::string::npos) << what;
        }
        EXPECT_FALSE(stream.IsConnected());
        EXPECT_EQ(ReadBytes(lockFile), LockText(holder.Pid())) << "another program's lock is left alone";
    }

    // A lock that names no process (being written, or not understood) is
    // refused with the file named, as minicom refuses it, and left alone.
    for (const std::string& garbled : {std::string(), std::string("garbage\n"), std::string("  123x\n"),
                                       std::string("0\n"), std::string(100, '7')}) {
        WriteBytes(lockFile, garbled);
        try {
            stream.Connect();
            FAIL() << "a port with the lock \"" << garbled << "\" was opened";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), EBUSY);
            EXPECT_NE(std::string(e.what()).find(lockFile), std::string::npos) << e.what();
        }
        EXPECT_FALSE(stream.IsConnected());
        EXPECT_EQ(ReadBytes(lockFile), garbled);
    }

    const TChild ended(false);
    for (const std::string& stale : {LockText(ended.Pid()), std::to_string(ended.Pid()) + "\n"}) {
        WriteBytes(lockFile, stale);
        stream.Connect();
        EXPECT_TRUE(stream.IsConnected());
        EXPECT_EQ(ReadBytes(lockFile), LockText(getpid()));
        EXPECT_EQ(Entries(locks.Path()), std::vector<std::string>{"LCK.." + name});

        // Another stream, here or in another program, finds the port locked.
        TSerialCommStream other;
        other.DeviceName = pty.Path;
        other.LockFolder = stream.LockFolder;
        EXPECT_THROW(other.Connect(), EOSError);

        stream.Disconnect();
        EXPECT_FALSE(std::filesystem::exists(lockFile));
    }

    // A device opened through a symbolic link (as /dev/serial/by-id/...):
    // other programs name their lock after either name; both are held.
    const TTempDir links;
    const std::string link = links.File("ttyZURAZ");
    ASSERT_EQ(symlink(pty.Path.c_str(), link.c_str()), 0);
    stream.DeviceName = link;
    {
        const TChild holder(true);
        WriteBytes(locks.File("LCK..ttyZURAZ"), LockText(holder.Pid()));
        EXPECT_THROW(stream.Connect(), EOSError);
        std::filesystem::remove(locks.File("LCK..ttyZURAZ"));
    }
    stream.Connect();
    auto held = Entries(locks.Path());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"LCK.." + name, "LCK..ttyZURAZ"}));
    stream.Disconnect();
    EXPECT_TRUE(Entries(locks.Path()).empty());
    stream.DeviceName = pty.Path;

    // A lock folder that cannot be written: the port opens without a lock.
    stream.LockFolder = locks.File("missing");
    stream.Connect();
    EXPECT_TRUE(stream.IsConnected());
    EXPECT_TRUE(Entries(locks.Path()).empty());
}

TEST_F(SerialTest, MegabyteBurstsPassBothWaysInOrderWithNotificationsThatAddUp)
{
    std::vector<int> counts;
    stream.SetOnIncData([&](TObject* sender, int n) {
        EXPECT_EQ(sender, &stream);
        counts.push_back(n);
    });
    stream.Connect();

    const std::string in = RandomBytes(1 << 20, 1), out = RandomBytes(1 << 20, 2);
    // The megabyte fills the receive queue to its limit with the last byte:
    // the drain stops there, before its empty read, and must end that read
    // once the program has taken the bytes, although nothing more arrives.
    pty.Send(in);
    ASSERT_TRUE(WaitUntil([&] { return stream.BytesReceived() == in.size(); }));
    std::string sentByProgram;
    std::thread deviceReader([&] { sentByProgram = pty.Receive(out.size()); });
    // Queued in pieces of every size, as a program would.
    std::size_t pos = 0;
    for (int piece = 1; pos < out.size(); piece = piece * 3 % 70001 + 1) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(piece), out.size() - pos));
        ASSERT_EQ(stream.WriteData(out.data() + pos, n), n);
        pos += static_cast<std::size_t>(n);
    }
    const std::string received = ReadAll(in.size());
    deviceReader.join();
    EXPECT_TRUE(received == in) << "received bytes differ";
    EXPECT_TRUE(sentByProgram == out) << "sent " << sentByProgram.size() << " bytes, differing";

    // Every drain ends with an empty read, announced like any other.
    WaitUntil([&] {
        queue.ProcessQueued();
        return !counts.empty() && counts.back() == 0;
    });
    long long total = 0;
    for (int n : counts)
        total += n;
    EXPECT_EQ(total, static_cast<long long>(in.size()));
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(SerialTest, ReadTakesOneByteAtATimeAndReadDataWhatIsThere)
{
    stream.Connect();
    pty.Send("abcdef");
    std::string got;
    WaitUntil([&] {
        unsigned char b;
        while (got.size() < 2 && stream.Read(b))
            got += static_cast<char>(b);
        return got.size() == 2;
    });
    EXPECT_EQ(got, "ab");
    char buf[16];
    EXPECT_EQ(stream.ReadData(buf, 0), 0);
    WaitUntil([&] { return pty.Pending() == 0; });
    EXPECT_EQ(stream.ReadData(buf, 16), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(stream.ReadData(buf, 16), 0);
}

TEST_F(SerialTest, WriteStringFormsSendTheirBytesWithoutTerminator)
{
    stream.Connect();
    EXPECT_TRUE(stream.Write('<'));
    EXPECT_EQ(stream.WriteString("DATALOG\r"), 8);
    EXPECT_EQ(stream.WriteString(std::string("m/s\xC2\xB2")), 4); // UTF-8 in, Windows-1252 out
    EXPECT_EQ(stream.WriteString(AnsiString{"\xB2|"}), 2);
    EXPECT_EQ(stream.WriteString(""), 0);
    EXPECT_EQ(stream.WriteData("x", 0), 0);
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(pty.Receive(15), "<DATALOG\rm/s\xB2\xB2|");
}

TEST_F(SerialTest, PurgeRxDropsWhatWasQueuedAndLaterBytesStillCome)
{
    int stored = 0;
    stream.SetOnIncData([&](TObject*, int n) { stored += n; });
    stream.Connect();
    pty.Send("old bytes");
    // Announced, so they are in the receive queue.
    ASSERT_TRUE(WaitUntil([&] {
        queue.ProcessQueued();
        return stored == 9;
    }));
    stream.PurgeRxBuffer();
    char buf[32];
    EXPECT_EQ(stream.ReadData(buf, 32), 0);
    pty.Send("new");
    EXPECT_EQ(ReadAll(3), "new");
}

TEST_F(SerialTest, PurgeTxDropsWhatTheWriterHasNotTakenYet)
{
    stream.Connect();
    // Nobody reads the device side, so the terminal's queue fills and the
    // writer waits with the rest of the data still in the transmit queue.
    const std::string data = RandomBytes(4 << 20, 3);
    ASSERT_EQ(stream.WriteData(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    ASSERT_TRUE(WaitUntil([&] {
        int n = 0;
        return ioctl(pty.Master(), FIONREAD, &n) == 0 && n > 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stream.PurgeTxBuffer();
    const std::string got = pty.Receive(data.size(), 500);
    EXPECT_LT(got.size(), data.size());
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got, data.substr(0, got.size())) << "what was sent is not the start of the data";
    // The queue is usable afterwards.
    EXPECT_EQ(stream.WriteString("after"), 5);
    EXPECT_EQ(pty.Receive(5), "after");
}

TEST_F(SerialTest, HandlerChangesApplyToLaterStoresAndQueuedCallsKeepTheirHandler)
{
    std::vector<std::pair<char, int>> calls;
    auto handler = [&](char tag) { return [&calls, tag](TObject*, int n) { calls.emplace_back(tag, n); }; };
    stream.Connect();
    // No handler at connect time: only the event is set.
    pty.Send("1");
    EXPECT_TRUE(stream.GetIncDataEvent()->WaitFor(10000));
    ASSERT_TRUE(WaitUntil([&] { return pty.Pending() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(queue.Pending(), 0u);

    stream.SetOnIncData(handler('A'));
    EXPECT_TRUE(static_cast<bool>(stream.GetOnIncData()));
    pty.Send("22");
    ASSERT_TRUE(WaitUntil([&] { return queue.Pending() >= 2; })); // 2 bytes, then the empty read
    // Replaced before those calls ran: they still go to A.
    stream.SetOnIncData(handler('B'));
    queue.ProcessQueued();
    pty.Send("333");
    ReadAll(6);
    WaitUntil([&] {
        queue.ProcessQueued();
        return !calls.empty() && calls.back() == std::make_pair('B', 0);
    });
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair('A', 2));
    EXPECT_EQ(calls[1], std::make_pair('A', 0));
    int bBytes = 0;
    for (std::size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, 'B');
        bBytes += calls[i].second;
    }
    EXPECT_EQ(bBytes, 3);

    // Emptied: no more calls.
    stream.SetOnIncData(nullptr);
    const std::size_t before = calls.size();
    pty.Send("4444");
    EXPECT_EQ(ReadAll(4).size(), 4u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.ProcessQueued();
    EXPECT_EQ(calls.size(), before);
}

TEST_F(SerialTest, DisconnectDropsNotificationsNotYetDelivered)
{
    int calls = 0;
    stream.SetOnIncData([&](TObject*, int) { ++calls; });
    stream.Connect();
    pty.Send("abc");
    ASSERT_TRUE(WaitUntil([&] { return queue.Pending() >= 2; }));
    stream.Disconnect();
    EXPECT_EQ(queue.Pending(), 0u);
    queue.ProcessQueued();
    EXPECT_EQ(calls, 0);
}

TEST_F(SerialTest, HandlerMayDisconnectTheStreamThatCalledIt)
{
    int calls = 0;
    stream.SetOnIncData([&](TObject*, int) {
        ++calls;
        stream.Disconnect();
    });
    stream.Connect();
    pty.Send("abc");
    ASSERT_TRUE(WaitUntil([&] { return queue.Pending() >= 1; }));
    WaitUntil([&] { return queue.ProcessQueued() > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(stream.IsConnected());
    queue.ProcessQueued();
    EXPECT_EQ(calls, 1);
}

TEST_F(SerialTest, PulledCableIsReportedAndWhatCameBeforeIsKept)
{
    stream.Connect();
    pty.Send("last words");
    // Cut only once the bytes are in the stream's queue: a terminal that
    // hangs up discards what it still holds itself.
    ASSERT_TRUE(stream.GetIncDataEvent()->WaitFor(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Cut();

    // A waiter on the data-arrival event wakes up and learns why.
    ASSERT_TRUE(WaitUntil([&] { return !stream.LinkError().empty(); }));
    EXPECT_NE(stream.LinkError().find(pty.Path), std::string::npos) << stream.LinkError();
    EXPECT_NE(stream.LinkError().find("hung up"), std::string::npos) << stream.LinkError();
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_TRUE(stream.GetIncDataEvent()->WaitFor(1000));
    EXPECT_FALSE(stream.Write('x'));
    EXPECT_EQ(stream.WriteString("DATALOG\r"), 0);
    EXPECT_FALSE(stream.Flush());

    char buf[32];
    const int n = stream.ReadData(buf, 32);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max(n, 0))), "last words");

    // The exception reaches the application's display on the main thread.
    ASSERT_TRUE(WaitUntil([&] {
        queue.ProcessQueued();
        return !shown.empty();
    }));
    EXPECT_EQ(shown.front(), stream.LinkError());

    stream.Disconnect();
    EXPECT_FALSE(stream.IsConnected());
}

// The writer may find the hang-up before the reader does (the terminal
// refuses the write): the user is told the same.
TEST_F(SerialTest, AWriteToALineThatHungUpNamesTheHangUp)
{
    stream.Connect();
    pty.Cut();
    stream.WriteString("DATALOG\r");
    ASSERT_TRUE(WaitUntil([&] { return !stream.LinkError().empty(); }));
    EXPECT_NE(stream.LinkError().find("hung up"), std::string::npos) << stream.LinkError();
}

TEST(FIFOByteBuffer, QueuesInOrderAndPopsWhatItHas)
{
    TFIFOByteBuffer q;
    EXPECT_EQ(q.Push("abc"), 3);
    EXPECT_EQ(q.Push(AnsiString{"\x80"}), 1);
    EXPECT_EQ(q.Push(std::string("\xE2\x82\xAC\xC2\xB2")), 2); // "€²" becomes 80 B2
    q.PushByte('z');
    EXPECT_EQ(q.Push("", 0), 0);
    EXPECT_EQ(q.Size(), 7u);
    unsigned char b = 0;
    ASSERT_TRUE(q.PopByte(b));
    EXPECT_EQ(b, 'a');
    char buf[16] = {};
    EXPECT_EQ(q.Pop(buf, 0), 0);
    EXPECT_EQ(q.Pop(buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), "bc\x80\x80\xB2z");
    EXPECT_FALSE(q.PopByte(b));
    q.Push("xy");
    q.Clear();
    EXPECT_EQ(q.Pop(buf, 16), 0);
}

TEST(MainThreadQueue, RunsInOrderAndDropsRemovedOwnersCalls)
{
    TLoopMainThreadQueue q;
    std::string log;
    int a = 0, b = 0;
    q.Queue(&a, [&] { log += "a1 "; });
    q.Queue(&b, [&] { log += "b1 "; });
    q.Queue(&a, [&] {
        log += "a2 ";
        q.RemoveQueued(&b); // a call may remove others
    });
    q.Queue(&b, [&] { log += "b2 "; });
    q.Queue(nullptr, [&] { log += "n "; });
    EXPECT_EQ(q.Pending(), 5u);
    EXPECT_EQ(q.ProcessQueued(), 4u);
    EXPECT_EQ(log, "a1 b1 a2 n ");

    std::thread t([&] { q.Queue(&a, [&] { log += "t"; }); });
    t.join();
    EXPECT_EQ(q.WaitAndProcess(1000), 1u);
    EXPECT_EQ(log, "a1 b1 a2 n t");
    EXPECT_EQ(q.WaitAndProcess(0), 0u);
}

TEST(PromptMatcher, RecognisesThePromptOnItsLastByte)
{
    const struct {
        const char* Bytes;
        int MatchAt; // index of the byte that completes the prompt, -1 for none
    } cases[] = {
        {"Ready>\r", 6},         {"xxReady>\r", 8}, {"RReady>\r", -1},   {"ReReady>\r", -1},
        {"Ready>\rReady>\r", 6}, {"Ready>\n", -1},  {"\x80Ready>\r", 7},
    };
    for (const auto& c : cases) {
        TPromptMatcher m;
        int at = -1;
        const std::string bytes = c.Bytes;
        for (std::size_t i = 0; i < bytes.size() && at < 0; ++i)
            if (m.Feed(static_cast<unsigned char>(bytes[i])))
                at = static_cast<int>(i);
        EXPECT_EQ(at, c.MatchAt) << c.Bytes;
    }
}
