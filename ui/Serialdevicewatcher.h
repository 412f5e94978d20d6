// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

class QFileSystemWatcher;

// Tells when serial adapters are plugged in or out: inotify (through
// QFileSystemWatcher) on /dev, /dev/serial and /dev/serial/by-id, under the
// device root of TSerialDevices. udev makes several nodes and links for one
// adapter, so Changed comes once they have settled. Idle, it costs nothing.
class TSerialDeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSerialDeviceWatcher(QObject* parent = nullptr);

    void Start();
    void Stop();
    bool Watching() const { return m_watcher != nullptr; }

    // How long the folders must stay still before Changed.
    static constexpr int kSettleMs = 150;

signals:
    void Changed();

private:
    void WatchWhatExists();

    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_settle;
};
