// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <string>

// Whether a user who is neither owner nor in the group may pass through every
// folder from / down to the path. Tests that take another identity need it: a
// build tree under a private folder, or a chroot whose / is 0700, shuts that
// user out of what the test prepared.
inline bool OthersCanEnter(const std::string& path)
{
    std::string at;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = path.find('/', from);
        at = slash == std::string::npos ? path : path.substr(0, slash == 0 ? 1 : slash);
        struct stat st {};
        if (stat(at.c_str(), &st) != 0 || (S_ISDIR(st.st_mode) && (st.st_mode & S_IXOTH) == 0))
            return false;
        if (slash == std::string::npos)
            return true;
        from = slash + 1;
    }
}
