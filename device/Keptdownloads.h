// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every download's bytes, as the device sent them after the command, kept in
// a folder of the user's: a download the parser refuses, one cut short by a
// pulled cable, or one the user never saved can still be turned into a data
// file later (zudtool convert). The file is written while the bytes come, so
// a crash keeps what had come. Old ones go, but never one whose data set was
// not saved.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// $XDG_DATA_HOME/Vovovara/Zerariraru/downloads (XDG_DATA_HOME defaults to
// ~/.local/share); empty when neither it nor HOME is set.
std::string KeptDownloadsFolder();

// A serial number as a part of a file name: spaces and control characters
// around it go; letters, digits, '-', '.' and '+' stay, anything else becomes
// '_'; no leading dot; at most 40 bytes.
// Empty when nothing is left of it.
std::string FileNamePart(std::string_view text);

// The name of a kept download, before any "-2" that keeps it apart from
// another of the same second: "SERIAL_YYYY-MM-DD_HHMMSS.raw", or without
// "SERIAL_" while the serial number is not known. Local time.
std::string KeptDownloadName(std::string_view serialNumber, std::time_t when);

// One kept download being written.
class TKeptDownload {
public:
    TKeptDownload() = default;
    ~TKeptDownload();
    TKeptDownload(const TKeptDownload&) = delete;
    TKeptDownload& operator=(const TKeptDownload&) = delete;

    // Creates a new file in folder (made when missing) for a download begun
    // at when; never replaces a file. False, with Error() set, when it cannot:
    // the download goes on without it.
    bool Open(const std::string& folder, std::time_t when);
    bool IsOpen() const { return fd_ >= 0; }
    // Held until Flush, or written at once when much has piled up.
    void Append(std::string_view bytes);
    // Puts what has been appended into the file.
    void Flush();
    // Renames the file for the serial number once it has been read (the file
    // stays open and keeps its bytes).
    void NameAfter(std::string_view serialNumber);
    // Closes the file; one that could take none of its bytes is removed, its
    // path then empty and Error() saying why.
    void Close();
    // Closes the file and forgets it and any error.
    void Reset();
    // The file's path; empty when none could be made.
    const std::string& Path() const { return path_; }
    // The system's reason when the file could not be made or written.
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string folder_;
    std::string path_;
    std::string pending_;
    std::string error_;
    std::time_t when_ = 0;
    bool named_ = false;
};

// Marks a kept download as one whose data set was saved: it may then go when
// there are too many. False when the mark cannot be made.
bool MarkKeptDownloadSaved(const std::string& path);
bool IsKeptDownloadSaved(const std::string& path);

inline constexpr std::size_t kKeptDownloadsMax = 200;
inline constexpr std::uintmax_t kKeptBytesMax = std::uintmax_t{200} << 20;

// Removes the oldest saved downloads while more than maxCount are kept or
// they take more than maxBytes together, saved and unsaved ones counted
// alike; unsaved ones always stay. Returns how many went.
int PruneKeptDownloads(const std::string& folder, std::size_t maxCount = kKeptDownloadsMax,
                       std::uintmax_t maxBytes = kKeptBytesMax);

// The line that front ends add to a failure: where the bytes are, or why
// they could not be kept (error: TKeptDownload::Error); empty when the
// download kept nothing (the command was not sent, or no folder is known).
std::string KeptDownloadLine(const std::string& path, const std::string& error = {});
