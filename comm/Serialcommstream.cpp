// SPDX-License-Identifier: GPL-3.0-or-later
#include "Serialcommstream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Codepage.h"
#include "Commthread.h"
#include "Mainthreadqueue.h"
#include "Oserror.h"

namespace {

// Bytes moved per read or write call on the port.
constexpr int kChunk = 0x6400;

// Received bytes not yet taken beyond which the reader leaves the rest in the
// port (and the line's sender waits, or the driver drops) until they are: a
// line faster than its reader fills no more memory than this.
constexpr std::size_t kReceiveQueueLimit = std::size_t{1} << 20;
// How often a reader held back by a full queue looks again.
constexpr int kFullQueueWaitMs = 10;

} // namespace

void RaiseLastOSError(const std::string& context) { throw EOSError(errno, context); }

// ---------------------------------------------------------------------------
// TFIFOByteBuffer

int TFIFOByteBuffer::Push(const void* data, int count) {
    if (count <= 0)
        return 0;
    const auto* p = static_cast<const unsigned char*>(data);
    std::lock_guard lock(lock_);
    bytes_.insert(bytes_.end(), p, p + count);
    return count;
}

int TFIFOByteBuffer::Push(const char* text) {
    if (text == nullptr)
        return 0;
    return Push(text, static_cast<int>(std::strlen(text)));
}

int TFIFOByteBuffer::Push(const AnsiString& text) {
    return Push(text.Bytes.data(), static_cast<int>(text.Bytes.size()));
}

int TFIFOByteBuffer::Push(const std::string& text) {
    const std::string ansi = Utf8ToAnsi(text);
    return Push(ansi.data(), static_cast<int>(ansi.size()));
}

void TFIFOByteBuffer::PushByte(unsigned char byte) {
    std::lock_guard lock(lock_);
    bytes_.push_back(byte);
}

bool TFIFOByteBuffer::PopByte(unsigned char& byte) {
    std::lock_guard lock(lock_);
    if (bytes_.empty())
        return false;
    byte = bytes_.front();
    bytes_.pop_front();
    return true;
}

int TFIFOByteBuffer::Pop(void* data, int count) {
    if (count <= 0)
        return 0;
    std::lock_guard lock(lock_);
    const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size()));
    std::copy(bytes_.begin(), bytes_.begin() + n, static_cast<unsigned char*>(data));
    bytes_.erase(bytes_.begin(), bytes_.begin() + n);
    return static_cast<int>(n);
}

void TFIFOByteBuffer::Clear() {
    std::lock_guard lock(lock_);
    bytes_.clear();
}

std::size_t TFIFOByteBuffer::Size() const {
    std::lock_guard lock(lock_);
    return bytes_.size();
}

// ---------------------------------------------------------------------------
// Link state shared by the stream and its threads

struct TSerialCommStream::TLinkState {
    mutable std::mutex Lock;
    std::string Error;

    void Fail(const std::string& reason) {
        std::lock_guard lock(Lock);
        if (Error.empty())
            Error = reason;
    }
    std::string Get() const {
        std::lock_guard lock(Lock);
        return Error;
    }
    void Reset() {
        std::lock_guard lock(Lock);
        Error.clear();
    }
};

// ---------------------------------------------------------------------------
// Reader thread

class TSerialCommStream::TReaderThread : public TCommThread {
public:
    TReaderThread(TCommStream* sender, int port, const std::string& portPath, TIncDataNotifyEvent handler,
                  TEvent* incDataEvent, std::shared_ptr<TLinkState> link)
        : sender_(sender), port_(port), portPath_(portPath), link_(std::move(link)),
          handler_(std::move(handler)), incDataEvent_(incDataEvent) {
        Start();
    }

    ~TReaderThread() override {
        StopAndWait();
        // Deliveries not yet run would call into a thread object that is gone.
        MainThreadQueue().RemoveQueued(this);
    }

    TFIFOByteBuffer& ReceiveQueue() { return rx_; }

    void SetHandler(TIncDataNotifyEvent handler) {
        std::unique_lock lock(handlerLock_);
        handler_ = std::move(handler);
    }

    void SetGate(TReceiveGate ends) {
        std::lock_guard gateLock(gateLock_);
        unsigned char byte;
        while (rx_.PopByte(byte))
            if (ends(byte))
                return;
        gate_ = std::move(ends);
        discarding_ = true;
    }
    bool Discarding() const { return discarding_; }
    std::uint64_t BytesReceived() const { return received_; }

protected:
    void Execute() override {
        std::vector<unsigned char> buffer(kChunk);
        pollfd fds[2] = {{port_, POLLIN, 0}, {wake_.Handle(), POLLIN, 0}};
        while (!Terminated()) {
            const bool full = rx_.Size() >= kReceiveQueueLimit;
            fds[0].events = full ? 0 : POLLIN;
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds, 2, full ? kFullQueueWaitMs : -1) < 0) {
                if (errno == EINTR)
                    continue;
                RaiseLastOSError("poll " + portPath_);
            }
            if (fds[1].revents & POLLIN) {
                wake_.Consume();
                continue;
            }
            const short ev = fds[0].revents;
            if (ev & (POLLIN | POLLHUP | POLLERR))
                Drain(buffer, (ev & (POLLHUP | POLLERR)) != 0);
            if (ev & POLLNVAL)
                throw EOSError(EBADF, portPath_);
            // What arrived before the hang-up is queued; then the thread ends
            // rather than spin on a port that will stay hung up.
            if ((ev & (POLLHUP | POLLERR)) && !Terminated())
                throw EOSError(EIO, portPath_ + ": the line hung up (device unplugged or switched off)");
        }
    }

    void OnFatal(const std::string& message) override {
        link_->Fail(message);
        // Wakes whoever waits for bytes, so that it looks at LinkError().
        incDataEvent_->SetEvent();
    }

private:
    // Reads until the port is empty or, unless the line has hung up (when
    // the last bytes are all there will be), the queue is full.
    void Drain(std::vector<unsigned char>& buffer, bool hungUp) {
        ssize_t n;
        do {
            n = read(port_, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    RaiseLastOSError("read " + portPath_);
                n = 0;
            }
            received_ += static_cast<std::uint64_t>(n);
            const int stored = Store(buffer.data(), static_cast<int>(n));
            if (stored >= 0)
                NotifyIncData(stored);
        } while (n > 0 && !Terminated() && (hungUp || rx_.Size() < kReceiveQueueLimit));
    }

    // Queues what the gate lets through; -1 when it kept back every byte
    // and stays shut, which is no news for anyone waiting.
    int Store(const unsigned char* data, int count) {
        std::lock_guard gateLock(gateLock_);
        int skip = 0;
        if (gate_) {
            while (skip < count)
                if (gate_(data[skip++])) {
                    gate_ = nullptr;
                    discarding_ = false;
                    break;
                }
            if (gate_)
                return -1;
        }
        return rx_.Push(data + skip, count - skip);
    }

    void NotifyIncData(int count) {
        incDataEvent_->SetEvent();
        std::shared_lock handlerLock(handlerLock_);
        if (!handler_)
            return;
        {
            std::lock_guard listLock(callListLock_);
            callList_.push_back({handler_, count});
        }
        MainThreadQueue().Queue(this, [this] { DeliverIncData(); });
    }

    // On the main thread. Nothing of this object is touched after the
    // handler returns: the handler may disconnect, which destroys it.
    void DeliverIncData() {
        TCallItem item;
        {
            std::lock_guard listLock(callListLock_);
            if (callList_.empty())
                return;
            item = std::move(callList_.front());
            callList_.pop_front();
        }
        item.Handler(sender_, item.Count);
    }

    struct TCallItem {
        TIncDataNotifyEvent Handler;
        int Count = 0;
    };

    TCommStream* const sender_;
    const int port_;
    const std::string portPath_;
    const std::shared_ptr<TLinkState> link_;
    TFIFOByteBuffer rx_;
    // Taken around each store, so that the gate sees the bytes in order.
    std::mutex gateLock_;
    TReceiveGate gate_;
    std::atomic<bool> discarding_{false};
    std::atomic<std::uint64_t> received_{0};
    std::shared_mutex handlerLock_;
    TIncDataNotifyEvent handler_;
    std::mutex callListLock_;
    std::deque<TCallItem> callList_;
    TEvent* const incDataEvent_;
};

// ---------------------------------------------------------------------------
// Writer thread

class TSerialCommStream::TWriterThread : public TCommThread {
public:
    TWriterThread(int port, const std::string& portPath, std::shared_ptr<TLinkState> link, TEvent* incDataEvent)
        : port_(port), portPath_(portPath), link_(std::move(link)), incDataEvent_(incDataEvent) {
        Start();
    }

    ~TWriterThread() override { StopAndWait(); }

    TFIFOByteBuffer& TransmitQueue() { return tx_; }
    void Wake() { wake_.SetEvent(); }

protected:
    void Execute() override {
        std::vector<unsigned char> buffer(kChunk);
        while (!Terminated()) {
            wake_.WaitFor(-1);
            int n = tx_.Pop(buffer.data(), kChunk);
            while (n > 0 && !Terminated()) {
                const ssize_t w = write(port_, buffer.data(), static_cast<std::size_t>(n));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        RaiseLastOSError("write " + portPath_);
                    WaitWritable();
                    continue;
                }
                if (w < n)
                    std::memmove(buffer.data(), buffer.data() + w, static_cast<std::size_t>(n - w));
                n -= static_cast<int>(w);
                if (n == 0)
                    n = tx_.Pop(buffer.data(), kChunk);
            }
        }
    }

    void OnFatal(const std::string& message) override {
        link_->Fail(message);
        incDataEvent_->SetEvent();
    }

private:
    // The driver's queue is full: sleep until it takes bytes again or the
    // thread is told to stop. A wake for newly queued bytes is consumed here;
    // the loop empties the whole queue anyway.
    void WaitWritable() {
        pollfd fds[2] = {{port_, POLLOUT, 0}, {wake_.Handle(), POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                RaiseLastOSError("poll " + portPath_);
            }
            break;
        }
        if (fds[1].revents & POLLIN)
            wake_.Consume();
        if (fds[0].revents & POLLNVAL)
            throw EOSError(EBADF, portPath_);
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !Terminated())
            throw EOSError(EIO, portPath_ + ": the line hung up (device unplugged or switched off)");
    }

    const int port_;
    const std::string portPath_;
    const std::shared_ptr<TLinkState> link_;
    TFIFOByteBuffer tx_;
    TEvent* const incDataEvent_;
};

// ---------------------------------------------------------------------------
// TSerialCommStream

namespace {

struct TBaud {
    unsigned long Rate;
    speed_t Code;
};

constexpr TBaud kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Opens a device for reading and writing, for this program alone: TIOCEXCL
// keeps other programs from opening the terminal (except root), flock makes
// programs that honour locks (and root) fail as well.
int OpenExclusive(const std::string& path, const std::string& display) {
    if (path.empty())
        throw EOSError(ENODEV, display);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        RaiseLastOSError(display);
    auto fail = [&](int err) {
        close(fd);
        throw EOSError(err, display);
    };
    if (!isatty(fd))
        fail(ENOTTY);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (ioctl(fd, TIOCEXCL) != 0)
        fail(errno);
    return fd;
}

} // namespace

TSerialCommStream::TSerialCommStream() : link_(std::make_shared<TLinkState>()) {}

TSerialCommStream::~TSerialCommStream() { Disconnect(); }

std::string TSerialCommStream::PortPath() const {
    return DeviceName.empty() ? ResolveComPort(ComPortNo, PortOverride) : DeviceName;
}

void TSerialCommStream::Connect() {
    Disconnect();
    const std::string path = PortPath();
    std::string display = path;
    if (DeviceName.empty())
        display = path.empty() ? ComPortName(ComPortNo) : ComPortName(ComPortNo) + " (" + path + ")";
    try {
        // The lock is looked at before the open: opening a port changes its
        // modem lines, which would disturb the program that has it.
        lock_.Acquire(LockFolder, path, display);
        port_ = OpenExclusive(path, display);
        portPath_ = path;
        link_->Reset();
        ConfigureSerialPort();
        auto reader = std::make_unique<TReaderThread>(this, port_, portPath_, CurrentOnIncData(), GetIncDataEvent(), link_);
        auto writer = std::make_unique<TWriterThread>(port_, portPath_, link_, GetIncDataEvent());
        std::unique_lock lock(threadsLock_);
        reader_ = std::move(reader);
        writer_ = std::move(writer);
    } catch (...) {
        Disconnect();
        throw;
    }
}

termios TSerialCommStream::LineSettings(const termios& current) const {
    termios tio = current;

    // Raw bytes both ways: no line editing, echo, signals, translation of
    // carriage returns, or output processing.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | INPCK | IUCLC | IMAXBEL);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    // Reads return at once with whatever the driver holds.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    const auto baud = std::find_if(std::begin(kBauds), std::end(kBauds), [this](const TBaud& b) { return b.Rate == BaudRate; });
    if (baud == std::end(kBauds))
        throw EOSError(EINVAL, PortPath() + ": baud rate " + std::to_string(BaudRate));
    cfsetispeed(&tio, baud->Code);
    cfsetospeed(&tio, baud->Code);

    switch (Parity) {
    case ptNone: break;
    case ptOdd: tio.c_cflag |= PARENB | PARODD; break;
    case ptEven: tio.c_cflag |= PARENB; break;
    case ptMark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case ptSpace: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    switch (DataBits) {
    case dbtFive: tio.c_cflag |= CS5; break;
    case dbtSix: tio.c_cflag |= CS6; break;
    case dbtSeven: tio.c_cflag |= CS7; break;
    case dbtEight: tio.c_cflag |= CS8; break;
    }
    // A UART set to two stop bits sends one and a half with five data bits,
    // which is the only size where one and a half exists.
    if (StopBits != sbtOne)
        tio.c_cflag |= CSTOPB;
    switch (FlowControl) {
    case fctNone: break;
    case fctSoftware: tio.c_iflag |= IXON | IXOFF; break;
    case fctHardware: tio.c_cflag |= CRTSCTS; break;
    }
    return tio;
}

void TSerialCommStream::ConfigureSerialPort() {
    termios tio{};
    if (tcgetattr(port_, &tio) != 0)
        RaiseLastOSError("tcgetattr " + portPath_);
    tio = LineSettings(tio);

    if (tcsetattr(port_, TCSANOW, &tio) != 0)
        RaiseLastOSError("tcsetattr " + portPath_);
    // A port starts empty: what the driver or an adapter kept from before
    // (old prompts, noise of the plugging in) is not part of this conversation.
    if (tcflush(port_, TCIFLUSH) != 0)
        RaiseLastOSError("tcflush " + portPath_);
    // tcsetattr succeeds when any part applied. A driver that kept another
    // speed would garble every byte, so that is an error. (Pseudo-terminals
    // always report eight bits without parity, so those are not checked.)
    termios check{};
    if (tcgetattr(port_, &check) != 0)
        RaiseLastOSError("tcgetattr " + portPath_);
    if (cfgetospeed(&check) != cfgetospeed(&tio))
        throw EOSError(EINVAL, portPath_ + ": baud rate " + std::to_string(BaudRate) + " not accepted");

    // Without a handshake the DTR and RTS lines are held inactive; with the
    // hardware handshake they are raised (the driver then drives RTS).
    // Pseudo-terminals and some adapters have no modem lines; that is not an
    // error for a port that needs none.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(port_, FlowControl == fctHardware ? TIOCMBIS : TIOCMBIC, &lines) != 0 && errno != ENOTTY &&
        errno != EINVAL)
        RaiseLastOSError("modem lines " + portPath_);
}

void TSerialCommStream::Disconnect() {
    std::unique_ptr<TReaderThread> reader;
    std::unique_ptr<TWriterThread> writer;
    {
        std::unique_lock lock(threadsLock_);
        reader = std::move(reader_);
        writer = std::move(writer_);
    }
    reader.reset();
    writer.reset();
    if (port_ >= 0) {
        // Failures here change nothing for the caller: the port is going.
        tcflush(port_, TCIOFLUSH);
        ioctl(port_, TIOCNXCL);
        flock(port_, LOCK_UN);
        close(port_);
        port_ = -1;
    }
    lock_.Release();
}

bool TSerialCommStream::IsConnected() { return port_ >= 0 && link_->Get().empty(); }

std::string TSerialCommStream::LinkError() const { return link_->Get(); }

bool TSerialCommStream::Read(unsigned char& byte) {
    std::shared_lock lock(threadsLock_);
    return reader_ && reader_->ReceiveQueue().PopByte(byte);
}

int TSerialCommStream::ReadData(void* data, int count) {
    std::shared_lock lock(threadsLock_);
    return reader_ ? reader_->ReceiveQueue().Pop(data, count) : 0;
}

template <typename Pusher> int TSerialCommStream::QueueForWriter(Pusher push) {
    std::shared_lock lock(threadsLock_);
    // A failed link takes nothing more: the bytes could never be sent.
    if (!writer_ || !link_->Get().empty())
        return 0;
    const int n = push(writer_->TransmitQueue());
    if (n > 0)
        writer_->Wake();
    return n;
}

bool TSerialCommStream::Write(unsigned char byte) {
    return QueueForWriter([byte](TFIFOByteBuffer& q) {
               q.PushByte(byte);
               return 1;
           }) == 1;
}

int TSerialCommStream::WriteData(const void* data, int count) {
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(data, count); });
}

int TSerialCommStream::WriteString(const char* text) {
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(text); });
}

int TSerialCommStream::WriteString(const std::string& text) {
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(text); });
}

int TSerialCommStream::WriteString(const AnsiString& text) {
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(text); });
}

bool TSerialCommStream::Flush() {
    std::shared_lock lock(threadsLock_);
    return writer_ != nullptr && link_->Get().empty();
}

void TSerialCommStream::PurgeRxBuffer() {
    std::shared_lock lock(threadsLock_);
    if (reader_)
        reader_->ReceiveQueue().Clear();
}

void TSerialCommStream::PurgeTxBuffer() {
    std::shared_lock lock(threadsLock_);
    if (writer_)
        writer_->TransmitQueue().Clear();
}

void TSerialCommStream::DiscardUntil(TReceiveGate ends) {
    std::shared_lock lock(threadsLock_);
    if (reader_)
        reader_->SetGate(std::move(ends));
}

bool TSerialCommStream::Discarding() const {
    std::shared_lock lock(threadsLock_);
    return reader_ && reader_->Discarding();
}

std::uint64_t TSerialCommStream::BytesReceived() const {
    std::shared_lock lock(threadsLock_);
    return reader_ ? reader_->BytesReceived() : 0;
}

void TSerialCommStream::SetOnIncData(TIncDataNotifyEvent handler) {
    TCommStream::SetOnIncData(handler);
    std::shared_lock lock(threadsLock_);
    if (reader_)
        reader_->SetHandler(std::move(handler));
}
