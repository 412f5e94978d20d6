// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mainthreadqueue.h"

#include <atomic>
#include <cstdio>
#include <utility>

void TLoopMainThreadQueue::Queue(const void* owner, std::function<void()> call)
{
    {
        std::lock_guard lock(lock_);
        items_.push_back({owner, std::move(call)});
    }
    // The event is set only after the item is in the deque and the lock is released, so a woken
    // waiter finds the call.
    event_.SetEvent();
}

void TLoopMainThreadQueue::RemoveQueued(const void* owner)
{
    std::lock_guard lock(lock_);
    // Every queued call of this owner goes in one pass; a call that ProcessQueued has already
    // taken out and is running is not affected.
    std::erase_if(items_, [owner](const TItem& item) { return item.Owner == owner; });
}

std::size_t TLoopMainThreadQueue::ProcessQueued()
{
    std::size_t ran = 0;
    // One call is taken per pass and run without the lock. Calls queued meanwhile, by other
    // threads or by the call itself, are also run before this returns.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(lock_);
            if (items_.empty())
                return ran;
            // Taken out before it runs, so that the call may remove its own
            // owner's calls or destroy the owner.
            call = std::move(items_.front().Call);
            items_.pop_front();
        }
        call();
        ++ran;
    }
}

std::size_t TLoopMainThreadQueue::WaitAndProcess(int timeoutMs)
{
    // The eventfd stays set after calls it announced have already been run. WaitFor can then
    // return at once with nothing pending, and this returns 0 without waiting.
    if (Pending() == 0)
        event_.WaitFor(timeoutMs);
    else
        event_.ResetEvent();
    return ProcessQueued();
}

std::size_t TLoopMainThreadQueue::Pending() const
{
    std::lock_guard lock(lock_);
    return items_.size();
}

namespace {

// An atomic with release/acquire ordering, so background threads see the installed queue without
// taking a lock.
std::atomic<TMainThreadQueue*> installedQueue{nullptr};

std::mutex displayLock;
TExceptionDisplay exceptionDisplay;

} // namespace

TLoopMainThreadQueue& DefaultMainThreadQueue()
{
    // A function-local static: built on first use, with thread-safe initialisation.
    static TLoopMainThreadQueue queue;
    return queue;
}

TMainThreadQueue& MainThreadQueue()
{
    if (TMainThreadQueue* q = installedQueue.load(std::memory_order_acquire))
        return *q;
    return DefaultMainThreadQueue();
}

void SetMainThreadQueue(TMainThreadQueue* queue)
{
    installedQueue.store(queue, std::memory_order_release);
}

void SetExceptionDisplay(TExceptionDisplay display)
{
    std::lock_guard lock(displayLock);
    exceptionDisplay = std::move(display);
}

void ShowException(const std::string& message)
{
    TExceptionDisplay display;
    {
        std::lock_guard lock(displayLock);
        // The display is copied under the lock and called outside it. A display that calls
        // SetExceptionDisplay cannot deadlock, and a replacement made during the call does not
        // affect this one.
        display = exceptionDisplay;
    }
    if (display)
        display(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}
