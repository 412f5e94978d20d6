// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "Mainthreadqueue.h"

// The main-thread queue of the windowed program: each call is posted to the
// user-interface thread as a queued invocation and runs there in order. A
// call removed before its turn is dropped when its invocation arrives.
class TQtMainThreadQueue : public QObject, public TMainThreadQueue {
public:
    explicit TQtMainThreadQueue(QObject* parent = nullptr);
    ~TQtMainThreadQueue() override;

    void Queue(const void* owner, std::function<void()> call) override;
    void RemoveQueued(const void* owner) override;
    // Calls queued and neither run nor removed yet.
    std::size_t Pending() const;

private:
    void Run(std::uint64_t id);

    struct TItem {
        std::uint64_t Id;
        const void* Owner;
        std::function<void()> Call;
    };
    mutable std::mutex lock_;
    std::deque<TItem> items_;
    std::uint64_t nextId_ = 0;
};

// Installs one queue for the whole run (owned by the application object) and
// routes the messages of failed communication threads to
// ShowCommThreadFailure; does nothing when called again. Needs the
// application object.
void InstallQtMainThreadQueue();
// The application's standard display of a failed communication thread
// (the same error box as for any exception that reaches the user interface).
void ShowCommThreadFailure(const std::string& message);
