// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

// A pseudo-terminal whose terminal side the stream under test opens as its
// serial port; the test plays the device on the master side. The test keeps
// the terminal side open too, raw, so that the terminal outlives the stream.
class TPty {
public:
    TPty()
    {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        Path = name;
        termios tio{};
        tcgetattr(slave_, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    ~TPty()
    {
        Cut();
        if (slave_ >= 0)
            close(slave_);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    std::string Path;

    int Master() const { return master_; }
    int Slave() const { return slave_; }

    // Sends bytes as the device; blocks while the terminal's queue is full.
    void Send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0)
                throw std::runtime_error(std::string("write to master: ") + std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
    }

    // What the program sent, until count bytes came or timeoutMs passed
    // without any byte.
    std::string Receive(std::size_t count, int timeoutMs = 10000)
    {
        std::string out;
        char buf[65536];
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                break;
            const ssize_t n = read(master_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // Bytes waiting in the terminal's receive queue (sent, not yet read).
    int Pending() const
    {
        int n = 0;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }

    // Pulls the cable: the terminal side hangs up.
    void Cut()
    {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Waits up to timeoutMs for a condition that the threads under test bring
// about; the limit only keeps a broken build from hanging the test run.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
