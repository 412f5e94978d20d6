// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replacing a file without ever losing the old one: the new contents go to a
// temporary file of our own beside the target and take its place only when
// every byte is on disk.

#include <cstddef>
#include <string>
#include <string_view>

// Why the last failed write of this thread failed, in the system's words
// ("No space left on device"); empty when no reason is known.
const std::string& LastWriteError();
void SetLastWriteError(std::string reason);

// Whether two paths name the same file (device and inode, after every link).
bool IsSameFile(const std::string& a, const std::string& b);

// A hidden file of this process in a folder, removed when this object goes,
// and removed too when the process is ended by SIGTERM, SIGINT or SIGHUP
// while it exists. Its name is short whatever the target's, and marks it as
// ours, so that a later save into the folder can clear one left by a process
// that was killed outright.
class TTempFile {
public:
    TTempFile() = default;
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    // Creates the file in folder ("" for the current one) with the mode given,
    // less the umask; false with errno set when it cannot.
    bool Create(const std::string& folder, unsigned mode);
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // The file has been renamed away: nothing left to remove.
    void Release();
    // Closes the descriptor; false, with errno set, when the close fails.
    bool Close();

private:
    int fd_ = -1;
    int slot_ = -1;
    std::string path_;
};

// Removes hidden temporary files of ours in folder that a killed process left:
// owned by this user, named for a process that no longer runs, and untouched
// for at least minAgeSeconds. Returns how many it removed.
int RemoveStaleTempFiles(const std::string& folder, long minAgeSeconds = 600);

// Why a replacement of path (TSafeReplace below) would be refused, looked at
// before anything is written: the checks Begin makes, and for a new file a
// folder that takes it. Empty when it would go ahead.
std::string ReplaceProblem(const std::string& path);

// One replacement of a file. Begin checks the target, Write adds bytes (each
// write's result is checked), Commit puts the new contents in place. Any
// failure leaves the old file as it was, no temporary file behind, and the
// reason in LastWriteError().
//
// The target may be a new name or an existing regular file that the user may
// write; a symbolic link is followed only where the kernel would follow it
// for this user (in a sticky world-writable folder, a link of the user's or
// of the folder's owner). The new file keeps the old one's mode, owner and
// group as far as the user may give them, and every hard link. A file whose
// folder takes no new file from the user is written in place.
class TSafeReplace {
public:
    TSafeReplace() = default;
    TSafeReplace(const TSafeReplace&) = delete;
    TSafeReplace& operator=(const TSafeReplace&) = delete;

    bool Begin(const std::string& path);
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // A writer outside this object reports a failure (errno value or 0).
    void Fail(int error);
    bool Commit();

    // The temporary file, for a writer that needs a name of its own (empty
    // when the target is written in place).
    const std::string& TempPath() const { return temp_.Path(); }
    // The file that is replaced, after symbolic links.
    const std::string& Target() const { return target_; }

private:
    bool Failed(int error);
    bool Failed(std::string reason);
    bool CopyTempInto();

    std::string target_;
    TTempFile temp_;
    bool begun_ = false;
    bool failed_ = false;
    bool existed_ = false;
    bool inPlace_ = false;
    unsigned mode_ = 0;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
    unsigned long long dev_ = 0;
    unsigned long long ino_ = 0;
    unsigned long long links_ = 0;
    std::string pending_;
};
