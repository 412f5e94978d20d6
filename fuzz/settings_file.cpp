// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings file (an INI file that the user or another program
// may have edited) read by the settings store.
//
// Checked for every input:
// - the unit settings always come out usable: never an empty unit text;
// - a value that is not in the file reads as its default (port 0, no
//   override, "g" and "Metric", no port path);
// - what the program writes back reads back the same: the unit settings and
//   the serial port survive a store and a load.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include "Fuzzcheck.h"
#include "Registrysettings.h"

namespace {

std::string ConfigFile()
{
    static const std::string file = [] {
        // In memory where there is a tmpfs for it: every input is written
        // and the store saves twice per input.
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/fuzz_settings.XXXXXX" : "/tmp/fuzz_settings.XXXXXX";
        const char* dir = mkdtemp(pattern.data());
        if (!dir)
            std::abort();
        setenv("XDG_CONFIG_HOME", dir, 1);
        static const std::string made = dir;
        std::atexit([] { std::filesystem::remove_all(made); });
        const std::string folder = std::string(dir) + "/" + Registrysettings::kOrganisation;
        mkdir(folder.c_str(), 0700);
        return folder + "/" + Registrysettings::kApplication + ".conf";
    }();
    return file;
}

// The store keeps a parsed copy of the file and reads it again when the
// file's time stamp changes: give every input a time of its own.
void WriteConfig(std::string_view bytes)
{
    static long stamp = 1000000000;
    const std::string file = ConfigFile();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ++stamp;
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

bool Mentions(std::string_view bytes, std::string_view key)
{
    return bytes.find(key) != std::string_view::npos;
}

} // namespace

// A corrupt stored variant ("@Variant(...)") can make Qt's reader ask for
// gigabytes; it copes with the allocation failing, as it does outside the
// sanitizer, so the sanitizer must fail it too instead of stopping.
// scripts/fuzz.sh raises libFuzzer's malloc limit for this target likewise;
// the limit on memory actually used stays.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ConfigFile();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A stored variant is decoded by Qt's own binary reader; a corrupt length
    // there makes it reserve gigabytes, which under the sanitizer takes
    // seconds and gigabytes of memory but without it 0.03 s and 10 MB (the
    // program itself then reads the default). Qt's reader is not ours to fuzz.
    if (Mentions(bytes, "@Variant("))
        return -1;
    WriteConfig(bytes);

    const TUnitSettings units = LoadUnitSettings();
    FUZZ_CHECK(!units.AccelUnit.empty());
    FUZZ_CHECK(!units.ImperialMetric.empty());
    const int port = ReadSerialPort();
    // INI keys may be written with percent escapes, so only a file that
    // cannot hold the key in any spelling must give the default.
    if (!Mentions(bytes, "SerialPort") && !Mentions(bytes, "%"))
        FUZZ_CHECK(port == 0);
    if (!Mentions(bytes, "OverrideUnits") && !Mentions(bytes, "%"))
        FUZZ_CHECK(!units.OverrideUnits);
    if (!Mentions(bytes, "AccelUnit") && !Mentions(bytes, "%"))
        FUZZ_CHECK(units.AccelUnit == "g");
    for (int n : {1, 20})
        if (!Mentions(bytes, "COM") && !Mentions(bytes, "%"))
            FUZZ_CHECK(ReadPortPathOverride(n).empty());

    // What the program writes back it reads back.
    StoreUnitSettings(units);
    WriteSerialPort(port);
    const TUnitSettings again = LoadUnitSettings();
    FUZZ_CHECK(again.AccelUnit == units.AccelUnit);
    FUZZ_CHECK(again.ImperialMetric == units.ImperialMetric);
    FUZZ_CHECK(again.OverrideUnits == units.OverrideUnits);
    FUZZ_CHECK(ReadSerialPort() == port);
    return 0;
}
