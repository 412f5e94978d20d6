// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "Event.h"

// Hands calls from background threads to the main (user-interface) thread.
// Calls are run in the order they were queued. The owner tags a call so that
// whoever is about to destroy the owner can drop its calls that have not run
// yet; RemoveQueued is only called on the main thread.
class TMainThreadQueue {
public:
    virtual ~TMainThreadQueue() = default;
    virtual void Queue(const void* owner, std::function<void()> call) = 0;
    virtual void RemoveQueued(const void* owner) = 0;
};

// A queue for programs without an event loop of a toolkit (command-line
// tools, tests): the main thread drains it with ProcessQueued, and may wait
// for work on Event() (for example in one poll() together with other
// descriptors) or with WaitAndProcess.
class TLoopMainThreadQueue : public TMainThreadQueue {
public:
    void Queue(const void* owner, std::function<void()> call) override;
    void RemoveQueued(const void* owner) override;

    // Runs the calls queued so far, and those they queue themselves; returns
    // how many ran. A call may remove queued calls, also its owner's.
    std::size_t ProcessQueued();
    // Waits up to timeoutMs (negative: no limit) for a queued call, then
    // runs what is queued. Returns how many ran.
    std::size_t WaitAndProcess(int timeoutMs);
    std::size_t Pending() const;
    // Set whenever a call is queued.
    TEvent& Event() { return event_; }

private:
    struct TItem {
        const void* Owner;
        std::function<void()> Call;
    };
    mutable std::mutex lock_;
    std::deque<TItem> items_;
    TEvent event_;
};

// The queue that the communication threads use. Until an application
// installs its own, a process-wide TLoopMainThreadQueue serves (see
// DefaultMainThreadQueue); nothing runs its calls unless someone drains it.
TMainThreadQueue& MainThreadQueue();
// Installs the application's queue; nullptr returns to the default one. Set it
// before any stream connects and keep it alive while any stream is connected.
void SetMainThreadQueue(TMainThreadQueue* queue);
TLoopMainThreadQueue& DefaultMainThreadQueue();

// The application's standard display of an exception that ended a background
// thread; runs on the main thread. The default writes the message to the
// standard error stream.
using TExceptionDisplay = std::function<void(const std::string& message)>;
void SetExceptionDisplay(TExceptionDisplay display);
void ShowException(const std::string& message);
