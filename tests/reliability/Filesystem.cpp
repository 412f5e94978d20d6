// SPDX-License-Identifier: GPL-3.0-or-later
#include "Filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Builds a pattern like tmp/stem.XXXXXX, whose six Xs mkdtemp replaces in place while creating the
// folder, so the buffer must be writable. An empty path means failure and leaves errno for Reason.
std::filesystem::path NewFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Must run straight after the failing call, before anything else can change errno.
std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

TSmallFileSystem::TSmallFileSystem(std::size_t bytes) : path_(NewFolder("zudfull"))
{
    // Leaving error_ set makes Ready() false; with path_ empty the destructor then does nothing.
    if (path_.empty()) {
        error_ = Reason("mkdtemp");
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("zudtest", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error_ = Reason("mounting a small tmpfs");
        return;
    }
    // Unmounting comes first in the destructor so the emptied mount point can then be removed.
    mounted_ = true;
}

TSmallFileSystem::~TSmallFileSystem()
{
    // MNT_DETACH lets the unmount go through even if a test still holds a file open in it.
    if (mounted_)
        umount2(path_.c_str(), MNT_DETACH);
    // The error_code overload keeps remove_all from throwing inside a destructor.
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

bool SetImmutable(const std::filesystem::path& path, bool on, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = Reason("open");
        return false;
    }
    int flags = 0;
    // Reading the flags first keeps every other inode flag as it was and changes only
    // FS_IMMUTABLE_FL.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // errno still comes from the failed ioctl, because close runs only afterwards.
    if (!ok && error)
        *error = Reason("setting the immutable attribute");
    close(fd);
    return ok;
}

TReadOnlyFolder::TReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder)
{
    // Linux ignores MS_RDONLY on the first bind, so a second remount makes it read-only. If that
    // remount fails, the bind is detached again.
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
            how_ = "read-only bind mount";
            return;
        }
        umount2(folder.c_str(), MNT_DETACH);
    }
    // Captured now, before SetImmutable overwrites errno.
    const std::string mountError = Reason("read-only bind mount");
    std::string attrError;
    if (SetImmutable(folder, true, &attrError)) {
        how_ = "immutable attribute";
        return;
    }
    // Root ignores mode bits, so only a non-root process tries the mode, and access confirms that
    // writing is really refused.
    if (geteuid() != 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (access(folder.c_str(), W_OK) != 0) {
            how_ = "folder mode";
            return;
        }
    }
    error_ = "cannot make a folder read-only here (" + mountError + "; " + attrError + ")";
}

TReadOnlyFolder::~TReadOnlyFolder()
{
    // how_ picks the matching undo step; an empty how_ undoes nothing.
    if (how_ == "read-only bind mount")
        umount2(folder_.c_str(), MNT_DETACH);
    else if (how_ == "immutable attribute")
        SetImmutable(folder_, false);
    else if (how_ == "folder mode")
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a missing folder yields an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
