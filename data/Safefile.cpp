// SPDX-License-Identifier: GPL-3.0-or-later
#include "Safefile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local std::string lastWriteError;

constexpr const char* kTempPrefix = ".zerariraru-";
constexpr const char* kTempSuffix = ".tmp";

// ---------------------------------------------------------------- removal on a signal

// The temporary files that exist now, for the signal handler: fixed storage,
// so that the handler reads nothing that may be freed under it.
struct TSlot {
    std::atomic<bool> Used{false};
    char Path[PATH_MAX]{};
};
constexpr int kSlots = 16;
TSlot slots[kSlots];

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::mutex handlerMutex;
int liveSlots = 0;
bool installed[std::size(kSignals)]{};

extern "C" void RemoveTempFilesAndDie(int sig)
{
    const int saved = errno;
    for (TSlot& s : slots)
        if (s.Used.load(std::memory_order_acquire))
            unlink(s.Path);
    errno = saved;
    // SA_RESETHAND has put the default action back: the signal, pending until
    // this handler returns, ends the process as it would have.
    raise(sig);
}

// Our handler goes only where the signal would end the process: a program
// that handles a signal itself (zudtool's Ctrl+C) keeps its own way.
void InstallHandlers()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction old {};
        if (sigaction(kSignals[i], nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act {};
        act.sa_handler = RemoveTempFilesAndDie;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND;
        installed[i] = sigaction(kSignals[i], &act, nullptr) == 0;
    }
}

void RemoveHandlers()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (!installed[i])
            continue;
        struct sigaction now {};
        if (sigaction(kSignals[i], nullptr, &now) == 0 && now.sa_handler == RemoveTempFilesAndDie) {
            struct sigaction def {};
            def.sa_handler = SIG_DFL;
            sigemptyset(&def.sa_mask);
            sigaction(kSignals[i], &def, nullptr);
        }
        installed[i] = false;
    }
}

int ClaimSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    const std::lock_guard lock(handlerMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].Used.load(std::memory_order_relaxed))
            continue;
        std::memcpy(slots[i].Path, path.c_str(), path.size() + 1);
        slots[i].Used.store(true, std::memory_order_release);
        if (liveSlots++ == 0)
            InstallHandlers();
        return i;
    }
    return -1;
}

void ReleaseSlot(int slot)
{
    if (slot < 0)
        return;
    const std::lock_guard lock(handlerMutex);
    slots[slot].Used.store(false, std::memory_order_release);
    if (--liveSlots == 0)
        RemoveHandlers();
}

// ---------------------------------------------------------------- names

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ".zerariraru-PID-RANDOM.tmp": at most 34 bytes, whatever the target's name.
std::string TempName()
{
    unsigned long long r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
        r = static_cast<unsigned long long>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&r);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string random;
    for (int i = 0; i < 10; ++i, r /= 36)
        random += digits[r % 36];
    return kTempPrefix + std::to_string(getpid()) + "-" + random + kTempSuffix;
}

// The process number in a name of ours; 0 when the name is not one of ours.
pid_t TempNamePid(std::string_view name)
{
    const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
    if (!name.starts_with(prefix) || !name.ends_with(suffix))
        return 0;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 10)
        return 0;
    long long pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > INT_MAX / 10)
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return static_cast<pid_t>(pid);
}

bool WriteAllTo(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Claims room for size bytes; a file system that cannot reserve room is
// written all the same.
bool Reserve(int fd, off_t size)
{
    if (size == 0)
        return true;
    const int err = posix_fallocate(fd, 0, size);
    if (err == ENOSPC || err == EFBIG || err == EDQUOT) {
        errno = err;
        return false;
    }
    return true;
}

} // namespace

const std::string& LastWriteError()
{
    return lastWriteError;
}

void SetLastWriteError(std::string reason)
{
    lastWriteError = std::move(reason);
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---------------------------------------------------------------- TTempFile

TTempFile::~TTempFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!path_.empty())
        unlink(path_.c_str());
    ReleaseSlot(slot_);
}

bool TTempFile::Create(const std::string& folder, unsigned mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = InFolder(folder, TempName());
        // Registered before it exists, so that no moment is left in which a
        // signal would leave it behind.
        const int slot = ClaimSlot(path);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                            static_cast<mode_t>(mode));
        if (fd >= 0) {
            fd_ = fd;
            slot_ = slot;
            path_ = std::move(path);
            return true;
        }
        const int err = errno;
        ReleaseSlot(slot);
        if (err != EEXIST) {
            errno = err;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

void TTempFile::Release()
{
    path_.clear();
    ReleaseSlot(slot_);
    slot_ = -1;
}

bool TTempFile::Close()
{
    if (fd_ < 0)
        return true;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
}

int RemoveStaleTempFiles(const std::string& folder, long minAgeSeconds)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = readdir(dir)) {
        const pid_t pid = TempNamePid(e->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || st.st_nlink != 1 || now - st.st_mtime < minAgeSeconds)
            continue;
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        removed += unlinkat(dirfd(dir), e->d_name, 0) == 0;
    }
    closedir(dir);
    return removed;
}

// ---------------------------------------------------------------- TSafeReplace

bool TSafeReplace::Failed(int error)
{
    return Failed(error ? std::string(std::strerror(error)) : std::string());
}

bool TSafeReplace::Failed(std::string reason)
{
    if (!failed_)
        SetLastWriteError(std::move(reason));
    failed_ = true;
    pending_.clear();
    return false;
}

void TSafeReplace::Fail(int error)
{
    Failed(error);
}

namespace {

std::string ErrorText(int error)
{
    return error ? std::string(std::strerror(error)) : std::string();
}

// The file that a replacement of target writes, found as the kernel follows
// symbolic links for this user: in a sticky folder that others may write,
// only a link of the user's or of the folder's owner, so that a link planted
// there by someone else cannot send the save onto a file of the user's. An
// existing one (exists, st) must be a regular file the user may write.
// False, with the reason, when the replacement cannot be made.
bool FindTarget(std::string& target, bool& exists, struct stat& st, std::string& reason)
{
    if (target.empty()) {
        reason = ErrorText(ENOENT);
        return false;
    }
    for (int hops = 0;; ++hops) {
        if (lstat(target.c_str(), &st) != 0) {
            const int error = errno;
            exists = false;
            reason = ErrorText(error);
            return error == ENOENT;
        }
        exists = true;
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops == 40) {
            reason = ErrorText(ELOOP);
            return false;
        }
        const std::string folder = FolderOf(target);
        struct stat dir {};
        char link[PATH_MAX];
        ssize_t n = -1;
        if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0)
            reason = ErrorText(errno);
        else if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && st.st_uid != geteuid() &&
                 st.st_uid != dir.st_uid)
            reason = "A symbolic link of another user in a shared folder is not followed.";
        else if ((n = readlink(target.c_str(), link, sizeof link - 1)) < 0)
            reason = ErrorText(errno);
        if (n < 0)
            return false;
        link[n] = '\0';
        target = link[0] == '/' || folder.empty() ? std::string(link) : InFolder(folder, link);
    }
    if (!S_ISREG(st.st_mode))
        reason = S_ISDIR(st.st_mode) ? ErrorText(EISDIR) : std::string("Not a regular file");
    // The rename would replace a file the user may not write.
    else if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        reason = ErrorText(errno);
    else
        return true;
    return false;
}

} // namespace

std::string ReplaceProblem(const std::string& path)
{
    std::string target = path, reason;
    bool exists = false;
    struct stat st {};
    if (!FindTarget(target, exists, st, reason))
        return reason;
    // An existing file is written in place where its folder takes no new one.
    if (exists)
        return {};
    const std::string folder = FolderOf(target);
    struct stat dir {};
    if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0)
        return ErrorText(errno);
    if (!S_ISDIR(dir.st_mode))
        return ErrorText(ENOTDIR);
    if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return ErrorText(errno);
    return {};
}

bool TSafeReplace::Begin(const std::string& path)
{
    SetLastWriteError({});
    begun_ = true;
    target_ = path;
    struct stat st {};
    std::string reason;
    if (!FindTarget(target_, existed_, st, reason))
        return Failed(std::move(reason));
    if (existed_) {
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        links_ = st.st_nlink;
    }
    const std::string folder = FolderOf(target_);
    RemoveStaleTempFiles(folder);
    // A new file gets the usual mode less the umask from the kernel; the
    // replacement of an existing one stays private until it has that one's mode.
    if (!temp_.Create(folder, existed_ ? 0600 : 0666)) {
        // A folder that takes no new file from this user: the only way to
        // save there is into the file itself.
        if (existed_ && (errno == EACCES || errno == EPERM)) {
            inPlace_ = true;
            return true;
        }
        return Failed(errno);
    }
    return true;
}

bool TSafeReplace::Write(const void* data, std::size_t size)
{
    if (failed_ || !begun_)
        return false;
    if (inPlace_) {
        pending_.append(static_cast<const char*>(data), size);
        return true;
    }
    return WriteAllTo(temp_.Fd(), static_cast<const char*>(data), size) || Failed(errno);
}

// Writes the complete temporary file into the target itself, keeping its
// inode: the room is claimed before the first byte changes, so that a full
// disk leaves the file as it was.
bool TSafeReplace::CopyTempInto()
{
    const int fd = open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failed(errno);
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
    if (!ok) {
        close(fd);
        return Failed("The file was replaced while it was saved.");
    }
    off_t size = 0;
    if (inPlace_) {
        size = static_cast<off_t>(pending_.size());
        ok = Reserve(fd, size) && WriteAllTo(fd, pending_.data(), pending_.size());
    } else {
        struct stat ts {};
        ok = fstat(temp_.Fd(), &ts) == 0 && Reserve(fd, ts.st_size);
        size = ts.st_size;
        char buffer[65536];
        for (off_t at = 0; ok && at < size;) {
            const ssize_t n = pread(temp_.Fd(), buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                ok = false;
                break;
            }
            ok = WriteAllTo(fd, buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }
    ok = ok && ftruncate(fd, size) == 0;
    ok = ok && fsync(fd) == 0;
    const int err = errno;
    ok = close(fd) == 0 && ok;
    return ok || Failed(err);
}

bool TSafeReplace::Commit()
{
    if (failed_ || !begun_)
        return false;
    if (inPlace_)
        return CopyTempInto();
    const int fd = temp_.Fd();
    if (existed_) {
        // Owner before mode: a change of owner clears the set-ID bits. A user
        // who may not give the file away keeps at least its group if allowed;
        // otherwise the file becomes theirs, as a new file would.
        if (fchown(fd, uid_, gid_) != 0 && fchown(fd, static_cast<uid_t>(-1), gid_) != 0) {
        }
        if (fchmod(fd, static_cast<mode_t>(mode_)) != 0)
            return Failed(errno);
    }
    if (fsync(fd) != 0)
        return Failed(errno);
    // Other hard links would keep the old contents after a rename.
    if (existed_ && links_ > 1) {
        if (!CopyTempInto())
            return false;
        return temp_.Close() || Failed(errno);
    }
    if (!temp_.Close())
        return Failed(errno);
    if (rename(temp_.Path().c_str(), target_.c_str()) != 0)
        return Failed(errno);
    temp_.Release();
    return true;
}
