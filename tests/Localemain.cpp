// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the GoogleTest programs that run in the user's locales.
#include <gtest/gtest.h>

#include <cstdio>

#include "Testlocale.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const std::string reason = UseEnvironmentLocale(); !reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
