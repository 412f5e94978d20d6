// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Real file systems with real faults for the tests: each one says why it
// could not be set up, so that a test can skip with that reason.

// A tmpfs of a few pages mounted on a folder of its own (needs the right to
// mount, which root has outside a locked-down container).
class TSmallFileSystem {
public:
    explicit TSmallFileSystem(std::size_t bytes);
    ~TSmallFileSystem();
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string error_;
};

// Makes an existing folder refuse every change: a read-only bind mount of it
// on itself, or else the immutable attribute, or else (not root) its mode.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const std::filesystem::path& folder);
    ~TReadOnlyFolder();
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // How the folder was made read-only.
    const std::string& How() const { return how_; }

private:
    std::filesystem::path folder_;
    std::string how_;
    std::string error_;
};

// Sets or clears the immutable attribute of a file or folder; false with the
// reason when the file system or the process cannot.
bool SetImmutable(const std::filesystem::path& path, bool on, std::string* error = nullptr);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);
