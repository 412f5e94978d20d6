// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An auto-reset event on an eventfd, so that one poll() can wait on several
// events and a port at once.
class TEvent {
public:
    TEvent();
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits until the event is set, then clears it. A negative timeout waits
    // without limit. Returns false on time-out.
    bool WaitFor(int timeoutMs = -1);
    // The descriptor to put into a poll() set; readable while the event is set.
    int Handle() const { return fd_; }
    // Clears the event after poll() reported it readable; true if it was set.
    bool Consume();

private:
    int fd_;
};
