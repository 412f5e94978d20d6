// SPDX-License-Identifier: GPL-3.0-or-later
#include "Qtmainthreadqueue.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include "Messages.h"

#include <algorithm>
#include <utility>

TQtMainThreadQueue::TQtMainThreadQueue(QObject* parent) : QObject(parent) {}

TQtMainThreadQueue::~TQtMainThreadQueue()
{
    // Background threads must not find a queue that is gone.
    if (&MainThreadQueue() == this)
        SetMainThreadQueue(nullptr);
}

void TQtMainThreadQueue::Queue(const void* owner, std::function<void()> call)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(lock_);
        id = ++nextId_;
        items_.push_back({id, owner, std::move(call)});
    }
    // Posted events of one receiver are delivered in the order posted, so
    // the calls run in the order they were queued.
    QMetaObject::invokeMethod(
        this, [this, id] { Run(id); }, Qt::QueuedConnection);
}

void TQtMainThreadQueue::RemoveQueued(const void* owner)
{
    std::lock_guard lock(lock_);
    std::erase_if(items_, [owner](const TItem& item) { return item.Owner == owner; });
}

std::size_t TQtMainThreadQueue::Pending() const
{
    std::lock_guard lock(lock_);
    return items_.size();
}

void TQtMainThreadQueue::Run(std::uint64_t id)
{
    std::function<void()> call;
    {
        std::lock_guard lock(lock_);
        const auto it = std::find_if(items_.begin(), items_.end(), [id](const TItem& item) { return item.Id == id; });
        if (it == items_.end())
            return; // removed by its owner before its turn
        // Taken out before it runs, so that it may remove its owner's calls.
        call = std::move(it->Call);
        items_.erase(it);
    }
    call();
}

void InstallQtMainThreadQueue()
{
    static QPointer<TQtMainThreadQueue> installed;
    if (installed)
        return;
    installed = new TQtMainThreadQueue(QCoreApplication::instance());
    SetMainThreadQueue(installed);
    SetExceptionDisplay(ShowCommThreadFailure);
}

void ShowCommThreadFailure(const std::string& message)
{
    ShowException(QString::fromStdString(message));
}
