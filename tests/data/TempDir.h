// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A folder of its own for each test, removed afterwards.
class TTempDir {
public:
    TTempDir()
    {
        // mkdtemp replaces the six X's in the buffer itself and creates the folder. The pointer
        // comes from the buffer returned by data(), which is writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "zudtest.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TTempDir()
    {
        std::error_code ec;
        // Owner permissions are restored first so remove_all can enter and delete folders a test
        // left locked. Errors go to ec, so the destructor does not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // Joins the name under the folder without creating any file.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path)
{
    // Reads in binary, so CR LF pairs come back as written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Creates or truncates the file and writes in binary, with no newline translation.
    std::ofstream(path, std::ios::binary) << bytes;
}
