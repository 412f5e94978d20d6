// SPDX-License-Identifier: GPL-3.0-or-later
#include "Event.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

TEvent::TEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

TEvent::~TEvent()
{
    close(fd_);
}

void TEvent::SetEvent()
{
    const std::uint64_t one = 1;
    // EAGAIN only happens when the counter is at its maximum, which still means "set".
    [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}

bool TEvent::Consume()
{
    std::uint64_t value = 0;
    return read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

void TEvent::ResetEvent()
{
    Consume();
}

bool TEvent::WaitFor(int timeoutMs)
{
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (r == 0)
            return false;
        // Another waiter may have taken it between poll() and read().
        if (Consume())
            return true;
        if (timeoutMs >= 0)
            return false;
    }
}
