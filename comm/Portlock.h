// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The lock folder of UUCP-style serial port locks: /run/lock where it exists,
// else /var/lock.
std::string DefaultLockFolder();

// A UUCP lock file ("LCK.." and the device's name in the lock folder) that
// serial programs such as minicom write while they use a port; they take no
// other lock, so a port they hold can only be recognised by it. The file
// holds the holder's process ID as ten ASCII characters and a line feed.
class TPortLock {
public:
    TPortLock() = default;
    ~TPortLock() { Release(); }
    TPortLock(const TPortLock&) = delete;
    TPortLock& operator=(const TPortLock&) = delete;

    // Before devicePath is opened: raises EOSError (EBUSY) naming the holder
    // when a running process holds a lock on the device, removes a lock left
    // by a process that has ended, and writes this process's lock. A folder
    // in which this user may not write gets no lock of ours: the port is then
    // opened without one (a live lock is still refused). display names the
    // port in the message.
    void Acquire(const std::string& folder, const std::string& devicePath, const std::string& display);
    // Removes the lock files written by Acquire that still are this process's.
    void Release();

private:
    // Writes one lock; false when it could not be written and no running
    // process holds it.
    bool Write(const std::string& lockPath, const std::string& display);

    std::vector<std::string> paths_;
};
