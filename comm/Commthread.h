// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "Event.h"

// A background thread of the communication components. The derived class
// builds its members, then calls Start as the last step of its constructor,
// and calls StopAndWait first thing in its destructor, so that Execute never
// runs on a half-built or half-destroyed object.
//
// An exception that ends Execute is caught and, unless the thread was being
// stopped, its message goes to the application's exception display through the
// main-thread queue. The call is queued without an owner, so removing the
// thread's own queued calls never drops it.
class TCommThread {
public:
    TCommThread();
    virtual ~TCommThread();
    TCommThread(const TCommThread&) = delete;
    TCommThread& operator=(const TCommThread&) = delete;

    // Sets the terminated flag and signals the wake event.
    virtual void Stop();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

protected:
    void Start();
    void StopAndWait();
    virtual void Execute() = 0;
    // Runs on the thread after Execute has ended by an exception that was not
    // caused by stopping; message is what the exception said.
    virtual void OnFatal(const std::string& message) { (void)message; }

    TEvent wake_;

private:
    void Run();

    std::thread thread_;
    std::atomic<bool> terminated_{false};
};
