// SPDX-License-Identifier: GPL-3.0-or-later
#include "Portlock.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Oserror.h"

namespace {

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process a lock file names: 0 when the file is gone, -1 when it names
// none (empty, garbled, unreadable). Most programs write the number as text;
// old UUCP programs wrote it as a binary int of four bytes.
pid_t LockHolder(const std::string& lockPath)
{
    const int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buf))
        return -1;
    const auto size = static_cast<std::size_t>(n);
    std::size_t i = 0;
    while (i < size && std::isspace(static_cast<unsigned char>(buf[i])))
        ++i;
    long pid = 0;
    std::size_t digits = 0;
    for (; i < size && std::isdigit(static_cast<unsigned char>(buf[i])) && digits < 10; ++i, ++digits)
        pid = pid * 10 + (buf[i] - '0');
    while (i < size && std::isspace(static_cast<unsigned char>(buf[i])))
        ++i;
    if (digits == 0 && n == 4) {
        int binary = 0;
        static_assert(sizeof binary == 4);
        std::memcpy(&binary, buf, sizeof binary);
        pid = binary;
    } else if (digits == 0 || i != size) {
        return -1;
    }
    // Linux numbers processes up to 2^22.
    return pid > 0 && pid <= (1L << 22) ? static_cast<pid_t>(pid) : -1;
}

bool Running(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The name of a running program, for the message; empty when unknown.
std::string ProgramName(pid_t pid)
{
    std::string name;
    if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, f))
            name = buf;
        std::fclose(f);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

// Refuses a lock held by a running process, and one that names no process
// (another program may be writing it, or it holds something this program
// does not understand: the user decides); removes one whose holder has ended
// (a folder that keeps it is no reason to refuse the port).
void CheckLock(const std::string& lockPath, const std::string& display)
{
    struct stat st {};
    if (lstat(lockPath.c_str(), &st) != 0)
        return;
    const pid_t holder = LockHolder(lockPath);
    if (holder < 0)
        throw EOSError(EBUSY, display + " is locked by the lock file " + lockPath +
                                  ", which names no process; remove it if no program uses the port");
    if (Running(holder)) {
        const std::string program = ProgramName(holder);
        throw EOSError(EBUSY, display + " is in use by process " + std::to_string(holder) +
                                  (program.empty() ? "" : " (" + program + ")") + ", which holds the lock file " +
                                  lockPath);
    }
    unlink(lockPath.c_str());
}

} // namespace

std::string DefaultLockFolder()
{
    struct stat st {};
    return stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock" : "/var/lock";
}

void TPortLock::Acquire(const std::string& folder, const std::string& devicePath, const std::string& display)
{
    Release();
    if (folder.empty() || devicePath.empty())
        return;
    // Programs name the lock after the device name they were given, which may
    // be a symbolic link (/dev/serial/by-id/..., a simulator's link): the
    // locks of both the given name and the device's own name count, and both
    // are written.
    std::string device = devicePath;
    if (char* real = realpath(devicePath.c_str(), nullptr)) {
        device = real;
        std::free(real);
    }
    std::vector<std::string> locks{folder + "/LCK.." + BaseName(device)};
    if (BaseName(devicePath) != BaseName(device))
        locks.push_back(folder + "/LCK.." + BaseName(devicePath));
    for (const std::string& lockPath : locks)
        CheckLock(lockPath, display);
    try {
        for (const std::string& lockPath : locks)
            if (!Write(lockPath, display))
                return; // no lock of ours where this user may not write
    } catch (...) {
        Release();
        throw;
    }
}

bool TPortLock::Write(const std::string& lockPath, const std::string& display)
{
    // Written whole under another name and linked into place, so that no
    // other program ever reads a half-written lock, and two programs that
    // lock at the same moment cannot both win.
    std::string temp = lockPath.substr(0, lockPath.rfind('/') + 1) + ".LCK.XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    const std::string content = text;
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && fchmod(fd, 0644) == 0;
    close(fd);
    const bool linked = written && link(temp.c_str(), lockPath.c_str()) == 0;
    const int linkError = errno;
    unlink(temp.c_str());
    if (linked) {
        paths_.push_back(lockPath);
        return true;
    }
    // Another program locked the port between the check and now.
    if (written && linkError == EEXIST)
        CheckLock(lockPath, display);
    return false;
}

void TPortLock::Release()
{
    for (const std::string& path : paths_)
        if (LockHolder(path) == getpid())
            unlink(path.c_str());
    paths_.clear();
}
