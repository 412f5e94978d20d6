// SPDX-License-Identifier: GPL-3.0-or-later
// zudtool: the data logger's file work without windows, for batch jobs and scripts.
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "Limits.h"
#include "Prefault.h"
#include "Zudtool.h"
#include "ZudVersion.h"

namespace {

struct TCommand {
    const char* Name;
    int (*Run)(int, char**);
};

constexpr TCommand kCommands[] = {
    {"convert", RunConvert},     {"download", RunDownload}, {"export", RunExport}, {"info", RunInfo},
#ifdef ZUDTOOL_REPORT
    {"report", RunReport},
#endif
    {"thumbnail", RunThumbnail},
};

constexpr const char* kUsage =
    "usage: zudtool COMMAND ARGS...\n"
    "       zudtool -h | --help | --version\n"
    "\n"
    "  convert DOWNLOAD OUT.ZUD [--download-time \"D/M/YYYY H:MM:SS\"]\n"
    "      Parse the bytes a Zerozavu Zuraz+ sends after \"DATALOG\" (a capture, or a download kept\n"
    "      in ~/.local/share/Vovovara/Zerariraru/downloads) and save them as a data file.\n"
    "  download [--port COMn|DEVICE] OUT.ZUD\n"
    "      Wait for a Zerozavu Zuraz+ on the port, fetch its tests and save them. The port is\n"
    "      by default the one the download wizard used last (COM1 at first). COMn is the\n"
    "      device that the settings name for it, else COM1-4 are /dev/ttyUSB0-3, COM5-8\n"
    "      /dev/ttyACM0-3 and COM9-20 /dev/ttyS0-11. A port that another program holds, or has\n"
    "      locked with a lock file in /run/lock, is refused. Ctrl+C cancels. The bytes received\n"
    "      are kept in that folder; a failure names the file.\n"
    "  export IN.ZUD OUT.XLS|OUT.xlsx [--accel m/s\xC2\xB2|g|%] [--system Metric|Imperial]\n"
    "      Write tab-separated text, or an Excel workbook when OUT ends in .xlsx.\n"
    "  info IN.ZUD [--accel m/s\xC2\xB2|g|%] [--system Metric|Imperial]\n"
    "      Print the header and each test's values as the main window shows them.\n"
#ifdef ZUDTOOL_REPORT
    "  report IN.ZUD OUT.pdf [--landscape] [--accel m/s\xC2\xB2|g|%] [--system Metric|Imperial]\n"
    "      Print the report of the print dialog into a PDF file (A4).\n"
#endif
    "  thumbnail IN.ZUD OUT.png [--size N]\n"
    "      Draw the first test's deceleration graph into a PNG picture of N by N pixels\n"
    "      (16 to 1024, by default 256), as file managers show data files.\n"
    "\n"
    "Units of export, info and report: those the main window shows, that is the units of\n"
    "the user's settings when they fix them, else the units the device recorded the file in.\n"
    "--accel replaces the acceleration unit and --system the measure system (speed, distance);\n"
    "each option changes only its own unit.\n"
    "Numbers and dates are shown in the formats of the locale (LANG, LC_ALL).\n"
    "Exit status: 0 on success, 1 on failure (the reason on standard error), 2 on wrong usage.\n";

QtMessageHandler g_QtMessages = nullptr;

// Qt's notes (no runtime folder, a painter on a file that cannot be opened)
// are not for the user of a command: the command says itself what failed.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        g_QtMessages(type, context, message);
}

// A listing that never reached its destination (a full disk, a closed file)
// is a failure: a script must not take it for a success.
int FinishOutput(int status)
{
    // The flush gives the system's reason when the output cannot be written.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout) && std::cout.good())
        return status;
    std::cerr << "Failed to write to standard output.";
    if (err != 0)
        std::cerr << "\n" << std::strerror(err);
    std::cerr << "\n";
    return status == kExitOk ? kExitFailure : status;
}

int RunCommandLine(int argc, char** argv);
int RunCommand(int argc, char** argv);

// File managers run the thumbnail command on every data file they show: it
// needs neither the locale of Qt nor a heap that grows by megabytes.
bool IsThumbnail(int argc, char** argv)
{
    return argc >= 2 && std::string_view(argv[1]) == "thumbnail";
}

} // namespace

int main(int argc, char** argv)
{
    if (!IsThumbnail(argc, argv))
        PreferHugePagesForHeap(std::size_t{64} << 20);
    return FinishOutput(RunCommandLine(argc, argv));
}

int UsageError(const std::string& message)
{
    std::cerr << "zudtool: " << message << "\n\n" << kUsage;
    return kExitUsage;
}

namespace {

int RunCommandLine(int argc, char** argv)
{
    // The locale and its formats come from Qt, as in the windowed program.
    g_QtMessages = qInstallMessageHandler(QuietQtMessages);
    std::unique_ptr<QCoreApplication> app;
    if (IsThumbnail(argc, argv))
        return RunCommand(argc, argv);
#ifdef ZUDTOOL_REPORT
    if (argc >= 2 && std::string_view(argv[1]) == "report")
        app = MakeReportApplication(argc, argv);
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (argc < 2)
        return UsageError("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "zudtool " ZUD_VERSION "\n";
        return kExitOk;
    }
    return RunCommand(argc, argv);
}

int RunCommand(int argc, char** argv)
{
    const std::string_view command = argv[1];
    for (const auto& c : kCommands)
        if (command == c.Name) {
            try {
                return c.Run(argc - 1, argv + 1);
            } catch (const std::bad_alloc&) {
                return Fail("zudtool " + std::string(command) + ": " + kOutOfMemoryMessage);
            } catch (const std::exception& e) {
                return Fail("zudtool " + std::string(command) + ": " + e.what());
            }
        }
    return UsageError("unknown command \"" + std::string(command) + "\"");
}

} // namespace
