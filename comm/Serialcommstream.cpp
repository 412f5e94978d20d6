// SPDX-License-Identifier: GPL-3.0-or-later
#include "Serialcommstream.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "Serialthreads.h"

// The link state is shared with the reader and writer threads, which record a link error in it
// that the stream reads.
TSerialCommStream::TSerialCommStream() : link_(std::make_shared<TLinkState>()) {}

TSerialCommStream::~TSerialCommStream()
{
    Disconnect();
}

void TSerialCommStream::Connect()
{
    // Any earlier connection is closed first, so Connect can reopen the port under a new path.
    Disconnect();
    const std::string path = PortPath();
    std::string display = path;
    // Without DeviceName, messages name the port by its number, followed by the path in
    // parentheses when there is one.
    if (DeviceName.empty())
        display = path.empty() ? ComPortName(ComPortNo) : ComPortName(ComPortNo) + " (" + path + ")";
    try {
        // The lock is looked at before the open: opening a port changes its
        // modem lines, which would disturb the program that has it.
        lock_.Acquire(LockFolder, path, display);
        port_ = OpenExclusive(path, display);
        portPath_ = path;
        // Cleared before the threads start, so an error from the previous connection does not mark
        // this one as failed.
        link_->Reset();
        ConfigureSerialPort();
        auto reader =
            std::make_unique<TReaderThread>(this, port_, portPath_, CurrentOnIncData(), GetIncDataEvent(), link_);
        auto writer = std::make_unique<TWriterThread>(port_, portPath_, link_, GetIncDataEvent());
        // The threads are built outside threadsLock_ and then published under the exclusive lock.
        std::unique_lock lock(threadsLock_);
        reader_ = std::move(reader);
        writer_ = std::move(writer);
    } catch (...) {
        // A failure at any step is undone in full: threads stopped, port closed, lock files
        // released.
        Disconnect();
        throw;
    }
}

void TSerialCommStream::Disconnect()
{
    std::unique_ptr<TReaderThread> reader;
    std::unique_ptr<TWriterThread> writer;
    {
        std::unique_lock lock(threadsLock_);
        // The threads are taken out under the lock and destroyed after it is released. Callers
        // holding the shared lock see no reader or writer from then on.
        reader = std::move(reader_);
        writer = std::move(writer_);
    }
    // Both threads were handed port_, so they are destroyed before the descriptor is closed.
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
    // The lock files go last, after the port is closed.
    lock_.Release();
}

bool TSerialCommStream::IsConnected()
{
    // Connected means an open port and no error recorded in link_. A thread that records an error
    // makes this false while the port is still open.
    return port_ >= 0 && link_->Get().empty();
}

std::string TSerialCommStream::LinkError() const
{
    return link_->Get();
}

bool TSerialCommStream::Read(unsigned char& byte)
{
    // The shared lock lets reads and writes run together; it excludes only Connect and Disconnect
    // swapping the threads.
    std::shared_lock lock(threadsLock_);
    return reader_ && reader_->ReceiveQueue().PopByte(byte);
}

int TSerialCommStream::ReadData(void* data, int count)
{
    std::shared_lock lock(threadsLock_);
    return reader_ ? reader_->ReceiveQueue().Pop(data, count) : 0;
}

template <typename Pusher>
int TSerialCommStream::QueueForWriter(Pusher push)
{
    std::shared_lock lock(threadsLock_);
    // A failed link takes nothing more: the bytes could never be sent.
    if (!writer_ || !link_->Get().empty())
        return 0;
    const int n = push(writer_->TransmitQueue());
    // The writer is woken only when something was queued.
    if (n > 0)
        writer_->Wake();
    return n;
}

bool TSerialCommStream::Write(unsigned char byte)
{
    return QueueForWriter([byte](TFIFOByteBuffer& q) {
               q.PushByte(byte);
               return 1;
           }) == 1;
}

int TSerialCommStream::WriteData(const void* data, int count)
{
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(data, count); });
}

int TSerialCommStream::WriteString(const char* text)
{
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(text); });
}

int TSerialCommStream::WriteString(const std::string& text)
{
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(text); });
}

int TSerialCommStream::WriteString(const AnsiString& text)
{
    return QueueForWriter([&](TFIFOByteBuffer& q) { return q.Push(text); });
}

bool TSerialCommStream::Flush()
{
    std::shared_lock lock(threadsLock_);
    // Nothing here waits for the transmit queue to drain: true only means a writer exists and the
    // link has no error.
    return writer_ != nullptr && link_->Get().empty();
}

void TSerialCommStream::PurgeRxBuffer()
{
    std::shared_lock lock(threadsLock_);
    if (reader_)
        reader_->ReceiveQueue().Clear();
}

void TSerialCommStream::PurgeTxBuffer()
{
    std::shared_lock lock(threadsLock_);
    if (writer_)
        writer_->TransmitQueue().Clear();
}

void TSerialCommStream::DiscardUntil(TReceiveGate ends)
{
    std::shared_lock lock(threadsLock_);
    // No effect while disconnected; the gate belongs to the current reader only.
    if (reader_)
        reader_->SetGate(std::move(ends));
}

bool TSerialCommStream::Discarding() const
{
    std::shared_lock lock(threadsLock_);
    return reader_ && reader_->Discarding();
}

std::uint64_t TSerialCommStream::BytesReceived() const
{
    std::shared_lock lock(threadsLock_);
    return reader_ ? reader_->BytesReceived() : 0;
}

void TSerialCommStream::SetOnIncData(TIncDataNotifyEvent handler)
{
    // Stored in the base first, so the next Connect hands it to its new reader; the running reader
    // gets it too.
    TCommStream::SetOnIncData(handler);
    std::shared_lock lock(threadsLock_);
    if (reader_)
        reader_->SetHandler(std::move(handler));
}
