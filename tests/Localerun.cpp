// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a test program in the locale of the environment after checking that
// the locale is installed and is the one the run is meant for.
#include <cstdio>
#include <unistd.h>

#include "Testlocale.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: locale_run PROGRAM [ARGS...]\n");
        return 2;
    }
    if (const std::string reason = UseEnvironmentLocale(); !reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 1;
}
