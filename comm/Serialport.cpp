// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and setting up the serial port of a stream.
#include "Serialcommstream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "Oserror.h"

void RaiseLastOSError(const std::string& context)
{
    throw EOSError(errno, context);
}

namespace {

struct TBaud {
    unsigned long Rate;
    speed_t Code;
};

constexpr TBaud kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

} // namespace

// Opens a device for reading and writing, for this program alone: TIOCEXCL
// keeps other programs from opening the terminal (except root), flock makes
// programs that honour locks (and root) fail as well.
int TSerialCommStream::OpenExclusive(const std::string& path, const std::string& display)
{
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

std::string TSerialCommStream::PortPath() const
{
    return DeviceName.empty() ? ResolveComPort(ComPortNo, PortOverride) : DeviceName;
}

termios TSerialCommStream::LineSettings(const termios& current) const
{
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

    const auto baud =
        std::find_if(std::begin(kBauds), std::end(kBauds), [this](const TBaud& b) { return b.Rate == BaudRate; });
    if (baud == std::end(kBauds))
        throw EOSError(EINVAL, PortPath() + ": baud rate " + std::to_string(BaudRate));
    cfsetispeed(&tio, baud->Code);
    cfsetospeed(&tio, baud->Code);

    switch (Parity) {
    case ptNone:
        break;
    case ptOdd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case ptEven:
        tio.c_cflag |= PARENB;
        break;
    case ptMark:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case ptSpace:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    switch (DataBits) {
    case dbtFive:
        tio.c_cflag |= CS5;
        break;
    case dbtSix:
        tio.c_cflag |= CS6;
        break;
    case dbtSeven:
        tio.c_cflag |= CS7;
        break;
    case dbtEight:
        tio.c_cflag |= CS8;
        break;
    }
    // A UART set to two stop bits sends one and a half with five data bits,
    // which is the only size where one and a half exists.
    if (StopBits != sbtOne)
        tio.c_cflag |= CSTOPB;
    switch (FlowControl) {
    case fctNone:
        break;
    case fctSoftware:
        tio.c_iflag |= IXON | IXOFF;
        break;
    case fctHardware:
        tio.c_cflag |= CRTSCTS;
        break;
    }
    return tio;
}

void TSerialCommStream::ConfigureSerialPort()
{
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
