// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tests of what writes numbers and dates run in the user's locales with the
// C library's locale really set from the environment, as the programs set it
// at start. A locale that is not installed must fail such a run: falling back
// to "C" would hide exactly the faults the run is for.

#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <langinfo.h>
#include <string>

// Sets the process locale from LANG/LC_* and, when ZUD_TEST_DECIMAL_POINT
// names the decimal point the run is meant for, checks that the locale took
// and has it. Returns the reason when it did not, else an empty text.
inline std::string UseEnvironmentLocale()
{
    const char* wanted = std::getenv("ZUD_TEST_DECIMAL_POINT");
    const bool set = std::setlocale(LC_ALL, "") != nullptr;
    if (!wanted || !*wanted)
        return {};
    const auto named = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(name) + "=" + (v ? v : "");
    };
    const std::string environment = named("LC_ALL") + " " + named("LC_NUMERIC") + " " + named("LANG");
    if (!set)
        return "the locale of this test run (" + environment +
               ") is not installed: run scripts/setup.sh test, which generates it";
    const std::string point = nl_langinfo(RADIXCHAR);
    if (point != wanted)
        return "the locale of this test run (" + environment + ") has the decimal point \"" + point + "\", not \"" +
               wanted + "\"";
    return {};
}

// Empty when the named locale is installed, else the reason for a test that
// needs it to fail.
inline std::string LocaleMissing(const char* name)
{
    const locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
    if (l) {
        freelocale(l);
        return {};
    }
    return std::string("the locale ") + name + " is not installed: run scripts/setup.sh test, which generates it";
}
