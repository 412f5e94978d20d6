// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commthread.h"

#include <exception>
#include <utility>

#include "Mainthreadqueue.h"

TCommThread::TCommThread() = default;

TCommThread::~TCommThread()
{
    StopAndWait();
}

void TCommThread::Start()
{
    thread_ = std::thread(&TCommThread::Run, this);
}

void TCommThread::Stop()
{
    // The release store pairs with the acquire load in Terminated. Signalling the wake event
    // rouses a thread blocked on it so that it sees the flag.
    terminated_.store(true, std::memory_order_release);
    wake_.SetEvent();
}

void TCommThread::StopAndWait()
{
    Stop();
    // The joinable test lets StopAndWait run twice, as the base destructor does after a derived
    // one, or before Start.
    if (thread_.joinable())
        thread_.join();
}

void TCommThread::Run()
{
    std::string message;
    bool failed = false;
    try {
        Execute();
    } catch (const std::exception& e) {
        failed = true;
        message = e.what();
    } catch (...) {
        failed = true;
        message = "Unknown exception in a communication thread";
    }
    // An exception that arrives after Stop counts as part of shutting down and is not shown. The
    // message is copied into the queued call because Run's locals are gone by the time the main
    // thread runs it.
    if (failed && !Terminated()) {
        OnFatal(message);
        MainThreadQueue().Queue(nullptr, [message] { ShowException(message); });
    }
}
