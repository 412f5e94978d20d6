// SPDX-License-Identifier: GPL-3.0-or-later
#include "Keptdownloads.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every kept download's name ends in this, and Numbered strips exactly this many bytes off a name
// before numbering it. Pruning looks only at files with this extension.
constexpr std::string_view kExtension = ".raw";
// A download counts as saved while an empty file exists at its path plus this suffix. Pruning
// removes that mark together with the download.
constexpr std::string_view kSavedMark = ".saved";
// Bytes held before they are written even while more keep coming.
constexpr std::size_t kFlushAt = 64 * 1024;
// The cap counts output bytes. FileNamePart turns each input byte into one output byte, so at most
// this many bytes of the trimmed text are looked at.
constexpr std::size_t kSerialMax = 40;
// Names tried for one second before giving up.
constexpr int kNameTries = 100;

// The name must end in kExtension. With n of 1 the path keeps the name as it is. With n of 3,
// "AB_stamp.raw" becomes folder + "/AB_stamp-3.raw".
std::string Numbered(const std::string& folder, const std::string& name, int n)
{
    std::string stem = name.substr(0, name.size() - kExtension.size());
    if (n > 1)
        stem += "-" + std::to_string(n);
    return folder + "/" + stem + std::string(kExtension);
}

// A write may take only part of the bytes, so the loop goes on from where it stopped and retries
// after EINTR. On false, errno is still the failing write's, which Flush reports.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string KeptDownloadsFolder()
{
    std::string base;
    // Only an absolute XDG_DATA_HOME is used; a relative or empty one falls through to HOME. With
    // an empty or unset HOME, the result is an empty string.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        base = std::string(home) + "/.local/share";
    else
        return {};
    return base + "/Vovovara/Zerariraru/downloads";
}

std::string FileNamePart(std::string_view text)
{
    // Spaces and line ends around the number are not part of it.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string part;
    for (const char c : text) {
        if (part.size() >= kSerialMax)
            break;
        // Bytes of 128 and above, such as UTF-8 letters, become one '_' each. A dot is allowed
        // only after the first byte, so ".x" gives "_x". " .!" trims to ".!", becomes "__", and
        // the check below then clears it.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '+' || (c == '.' && !part.empty());
        part += plain ? c : '_';
    }
    // A serial number that is all spaces or signs names nothing.
    if (std::all_of(part.begin(), part.end(), [](char c) { return c == '_'; }))
        part.clear();
    return part;
}

std::string KeptDownloadName(std::string_view serialNumber, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &local);
    const std::string serial = FileNamePart(serialNumber);
    // An empty serial gives just the stamp plus ".raw", which is the name Open uses while no
    // serial is known.
    return (serial.empty() ? std::string() : serial + "_") + stamp + std::string(kExtension);
}

TKeptDownload::~TKeptDownload()
{
    Close();
}

void TKeptDownload::Reset()
{
    Close();
    error_.clear();
    path_.clear();
    pending_.clear();
    named_ = false;
}

bool TKeptDownload::Open(const std::string& folder, std::time_t when)
{
    // Reset closes any earlier file first, so one object writes one download at a time.
    Reset();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error_ = folder + ": " + ec.message();
        return false;
    }
    folder_ = folder;
    when_ = when;
    const std::string name = KeptDownloadName({}, when);
    // Only EEXIST moves on to the next number. Any other failure stops at once, and its errno is
    // the one reported below.
    for (int n = 1; n <= kNameTries; ++n) {
        const std::string path = Numbered(folder, name, n);
        // O_EXCL: a download never takes the place of another.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            path_ = path;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    // Reached on a non-EEXIST failure or once every numbered name was taken. errno is the last
    // open's.
    error_ = folder + ": " + std::strerror(errno);
    return false;
}

void TKeptDownload::Append(std::string_view bytes)
{
    if (fd_ < 0)
        return;
    // Bytes appended before a successful Open, or after one failed, are dropped without any error.
    pending_.append(bytes);
    if (pending_.size() >= kFlushAt)
        Flush();
}

void TKeptDownload::Flush()
{
    if (fd_ < 0 || pending_.empty())
        return;
    // Only the first error is kept. pending_ is cleared even when the write failed, so those bytes
    // are not tried again.
    if (!WriteAll(fd_, pending_) && error_.empty())
        error_ = std::strerror(errno);
    pending_.clear();
}

void TKeptDownload::NameAfter(std::string_view serialNumber)
{
    if (fd_ < 0 || named_)
        return;
    // Set before any attempt: a rename that fails is not tried again, and the file keeps its
    // unnamed path.
    named_ = true;
    const std::string name = KeptDownloadName(serialNumber, when_);
    if (FileNamePart(serialNumber).empty())
        return;
    for (int n = 1; n <= kNameTries; ++n) {
        const std::string path = Numbered(folder_, name, n);
        // Never over another download: a link fails where the name is taken.
        if (::link(path_.c_str(), path.c_str()) == 0) {
            ::unlink(path_.c_str());
            path_ = path;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

void TKeptDownload::Close()
{
    if (fd_ < 0)
        return;
    // Flushed before fstat so that the size includes the last bytes held.
    Flush();
    // A file that could take none of the bytes (a full disk) would only
    // pretend to keep them: it goes, and the reason is all that is told.
    struct stat st {};
    // If fstat fails, the file counts as not empty and is kept.
    const bool empty = ::fstat(fd_, &st) == 0 && st.st_size == 0;
    ::close(fd_);
    fd_ = -1;
    // A file that kept some bytes stays, with the unprefixed error. Only a removed file's error
    // gets the folder in front.
    if (!error_.empty() && empty) {
        ::unlink(path_.c_str());
        path_.clear();
        error_ = folder_ + ": " + error_;
    }
}

bool MarkKeptDownloadSaved(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string mark = path + std::string(kSavedMark);
    // There is no O_EXCL, so marking an already marked download succeeds again.
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsKeptDownloadSaved(const std::string& path)
{
    std::error_code ec;
    // An error while checking counts as not saved, so that download stays.
    return fs::exists(path + std::string(kSavedMark), ec);
}

int PruneKeptDownloads(const std::string& folder, std::size_t maxCount, std::uintmax_t maxBytes)
{
    struct TKept {
        fs::path Path;
        fs::file_time_type Time;
        std::uintmax_t Size;
    };
    std::vector<TKept> kept;
    std::error_code ec;
    // An error while listing ends the scan. A missing folder yields nothing and 0 is returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        const fs::path& p = it->path();
        // The ".raw.saved" marks have the extension ".saved", so they are skipped here.
        if (p.extension() != kExtension || !it->is_regular_file(e))
            continue;
        const auto time = it->last_write_time(e);
        const auto size = it->file_size(e);
        // A file whose time or size could not be read is left out entirely, including from the
        // totals.
        if (!e)
            kept.push_back({p, time, size});
    }
    // Oldest first; the same second goes by name.
    std::sort(kept.begin(), kept.end(), [](const TKept& a, const TKept& b) {
        return a.Time != b.Time ? a.Time < b.Time : a.Path.filename() < b.Path.filename();
    });
    // The limits hold for the whole folder, unsaved downloads included: they
    // take room like any other, they only cannot be the ones to go.
    std::size_t count = kept.size();
    std::uintmax_t bytes = 0;
    for (const TKept& k : kept)
        bytes += k.Size;
    int removed = 0;
    // For example, with maxCount 200 and 203 files, the three oldest saved files go. Unsaved files
    // among the oldest are passed over, and newer saved ones go instead.
    for (const TKept& k : kept) {
        if (count <= maxCount && bytes <= maxBytes)
            break;
        if (!IsKeptDownloadSaved(k.Path.string()))
            continue;
        std::error_code e;
        // If removal fails, the totals stay unchanged and the next file is tried.
        if (fs::remove(k.Path, e)) {
            fs::remove(k.Path.string() + std::string(kSavedMark), e);
            ++removed;
            --count;
            bytes -= k.Size;
        }
    }
    return removed;
}

std::string KeptDownloadLine(const std::string& path, const std::string& error)
{
    if (path.empty())
        return error.empty() ? std::string() : "The bytes received could not be kept: " + error;
    if (!error.empty())
        return "The bytes received are kept in \"" + path + "\" only in part: " + error;
    return "The bytes received are kept in \"" + path + "\".";
}
