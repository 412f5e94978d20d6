// SPDX-License-Identifier: GPL-3.0-or-later
#include "Serialdevicewatcher.h"

#include <QDir>
#include <QFileSystemWatcher>

#include "Serialdevices.h"

TSerialDeviceWatcher::TSerialDeviceWatcher(QObject* parent) : QObject(parent)
{
    // The timer is single-shot and restarted on every folder change, so Changed fires once,
    // kSettleMs after the last change in a burst.
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TSerialDeviceWatcher::Changed);
}

void TSerialDeviceWatcher::Start()
{
    // Calling Start again while watching does nothing.
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // /dev/serial/by-id comes with the first adapter and goes with the last.
        WatchWhatExists();
        m_settle.start();
    });
    WatchWhatExists();
}

void TSerialDeviceWatcher::Stop()
{
    // Stopping the timer keeps a pending Changed from firing after Stop.
    m_settle.stop();
    delete m_watcher;
    m_watcher = nullptr;
}

void TSerialDeviceWatcher::WatchWhatExists()
{
    const TSerialDevices devices;
    QStringList missing;
    for (const char* folder : {"/dev", "/dev/serial", TSerialDevices::kByIdFolder}) {
        const QString path = QString::fromStdString(devices.Local(folder));
        // Folders that are missing now, or already watched, are skipped. The paths go through the
        // device root of TSerialDevices.
        if (QDir(path).exists() && !m_watcher->directories().contains(path))
            missing << path;
    }
    if (!missing.isEmpty())
        m_watcher->addPaths(missing);
}
