// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include "Commstream.h"
#include "Comport.h"
#include "Fifobytebuffer.h"
#include "Portlock.h"

struct termios;

enum TParityType { ptEven, ptMark, ptNone, ptOdd, ptSpace };
enum TDataBitsType { dbtFive, dbtSix, dbtSeven, dbtEight };
enum TStopBitsType { sbtOne, sbtOnePointFive, sbtTwo };
enum TFlowControlType { fctNone, fctSoftware, fctHardware };

// The serial-port comm stream. Settings are plain fields read by Connect; a
// change takes effect at the next Connect. While connected a reader thread
// moves received bytes from the port into the receive queue and a writer
// thread sends the transmit queue; the data operations only touch the queues.
class TSerialCommStream : public TCommStream {
public:
    class TReaderThread;
    class TWriterThread;

    TSerialCommStream();
    ~TSerialCommStream() override;

    unsigned int ComPortNo = 1;
    unsigned long BaudRate = 9600;
    TParityType Parity = ptNone;
    TDataBitsType DataBits = dbtEight;
    TStopBitsType StopBits = sbtOne;
    TFlowControlType FlowControl = fctNone;
    // Kept for the settings' sake; the Linux serial drivers size their own
    // queues, and the program's queues are unbounded anyway.
    unsigned long DeviceDriverInputBufferSize = 2048;
    unsigned long DeviceDriverOutputBufferSize = 2048;

    // When not empty, Connect opens this device path instead of COMn.
    std::string DeviceName;
    // Consulted before the default table when COMn is resolved.
    TPortOverride PortOverride;
    // The path that Connect opens with the current settings.
    std::string PortPath() const;
    // Where the UUCP lock files of serial ports are (see TPortLock); empty
    // for none.
    std::string LockFolder = DefaultLockFolder();

    // Opens the port exclusively and configures it; raises EOSError with the
    // system's text when the port is missing, busy or not a serial device.
    // A port that another program has locked with a lock file is not opened;
    // while connected the stream holds the lock file itself. Bytes that
    // arrived before Connect are discarded, as on a freshly opened port.
    void Connect() override;
    void Disconnect() override;
    // True from a successful Connect until Disconnect, as long as the link
    // has not failed (see LinkError).
    bool IsConnected() override;
    // Bytes received before a link failure can still be read until Disconnect.
    bool Read(unsigned char& byte) override;
    bool Write(unsigned char byte) override;
    bool Flush() override;
    void PurgeRxBuffer() override;
    void PurgeTxBuffer() override;
    int ReadData(void* data, int count) override;
    int WriteString(const char* text) override;
    int WriteString(const std::string& text) override;
    int WriteString(const AnsiString& text) override;
    int WriteData(const void* data, int count) override;
    void SetOnIncData(TIncDataNotifyEvent handler) override;

    // Waiting for a device's prompt, none of the bytes before it are wanted:
    // from here on the reader thread drops received bytes, the queued ones
    // first, until ends returns true for one; the bytes after that one are
    // queued as usual. Nothing piles up however fast a line talks without
    // the prompt, and dropped bytes are not announced. Ends is called on the
    // reader thread. Does nothing when disconnected.
    using TReceiveGate = std::function<bool(unsigned char byte)>;
    void DiscardUntil(TReceiveGate ends);
    // True from DiscardUntil until ends has returned true, while connected.
    // The data-arrival event is set when that happens.
    bool Discarding() const;
    // Bytes taken from the port since Connect, dropped ones included.
    std::uint64_t BytesReceived() const;

    // Why a background thread ended (the port hung up or failed), empty while
    // the link is sound; cleared by Connect.
    std::string LinkError() const override;

    // The open port's descriptor, -1 when disconnected.
    int Handle() const { return port_; }

    struct TLinkState;

    // The line settings that Connect gives the port: current with the
    // properties applied, raw, reads returning at once. Raises EOSError
    // (EINVAL) for a baud rate the system has no code for.
    termios LineSettings(const termios& current) const;

private:
    // Opens the device for this program alone; display names it in errors.
    static int OpenExclusive(const std::string& path, const std::string& display);
    void ConfigureSerialPort();
    template <typename Pusher>
    int QueueForWriter(Pusher push);

    int port_ = -1;
    std::string portPath_;
    TPortLock lock_;
    std::shared_ptr<TLinkState> link_;
    // Guards the two thread pointers against a client that reads from another
    // thread (the packet link does) while the main thread disconnects.
    mutable std::shared_mutex threadsLock_;
    std::unique_ptr<TReaderThread> reader_;
    std::unique_ptr<TWriterThread> writer_;
};
