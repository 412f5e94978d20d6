// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include <charconv>
#include <cstdio>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "Mainform.h"
#include "Messages.h"
#include "Viewtext.h"
#include "ZudVersion.h"

TCommandLine ParseCommandLine(const QStringList& args)
{
    TCommandLine cmd;
    bool optionsEnded = false;
    for (const QString& a : args) {
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            return {TCommandLine::caHelp, {}, {}};
        } else if (!optionsEnded && a == QLatin1String("--version")) {
            return {TCommandLine::caVersion, {}, {}};
        } else if (!optionsEnded && a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            return {TCommandLine::caUsageError, {}, QStringLiteral("unknown option \"%1\"").arg(a)};
        } else if (!cmd.File.isEmpty()) {
            return {TCommandLine::caUsageError, {}, QStringLiteral("only one data file can be opened")};
        } else if (a.isEmpty()) {
            return {TCommandLine::caUsageError, {}, QStringLiteral("the file name is empty")};
        } else {
            // Messages name a file by its full path, as the Open dialog gives it.
            cmd.File = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
        }
    }
    return cmd;
}

QString UsageText()
{
    return QStringLiteral("Usage: zerariraru [FILE]\n"
                          "       zerariraru --help | --version\n"
                          "\n"
                          "The data logger of the Zerozavu Zuraz+ brake-test decelerometer: downloads the\n"
                          "device's tests, shows them, saves and opens .ZUD data files, exports and prints.\n"
                          "FILE is a data file to open when the window appears.\n"
                          "\n"
                          "  -h, --help     print this text and exit\n"
                          "  --version      print the version and exit\n");
}

QString VersionText()
{
    return QStringLiteral("%1 %2\n").arg(QString::fromUtf8(kAppTitle), QStringLiteral(ZUD_VERSION));
}

void SetUpApplication()
{
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    QApplication::setApplicationVersion(QStringLiteral(ZUD_VERSION));
    // Ties the windows to the installed desktop entry (its name and icon on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.vovovara.Zerariraru"));
}

void SetUpWindowIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

std::future<TPreloadedFile> PreloadDataFile(const QString& file)
{
    if (file.isEmpty())
        return {};
    // Read before the thread starts, while this is the program's only one.
    bool giveWay = false;
    if (std::FILE* f = std::fopen("/proc/loadavg", "re")) {
        char loadavg[128] = {};
        const std::size_t got = std::fread(loadavg, 1, sizeof loadavg - 1, f);
        std::fclose(f);
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
            giveWay = GiveWayWhileStarting(std::string_view(loadavg, got), CPU_COUNT(&cpus));
    }
    // The reader is plain C++ without locale or Qt state, so it may run
    // before the application object exists.
    return std::async(std::launch::async, [path = file.toStdString(), giveWay] {
        // The window is made meanwhile, with the display server's help: on a
        // machine of two cores the reading gives way to them (the window
        // waits for it only once it is made, and then it has a core).
        if (giveWay)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        TPreloadedFile f;
        f.Result = f.Data.LoadFromFile(path);
        return f;
    });
}

bool GiveWayWhileStarting(std::string_view loadavg, int processors)
{
    // "0.52 0.58 0.59 1/467 12345": the fourth field is runnable/all.
    for (int field = 0; field < 3; ++field) {
        const std::size_t space = loadavg.find(' ');
        if (space == std::string_view::npos)
            return false;
        loadavg.remove_prefix(space + 1);
    }
    int runnable = 0;
    const auto [end, error] = std::from_chars(loadavg.data(), loadavg.data() + loadavg.size(), runnable);
    // Fewer others than processors: once the window waits for the file, its
    // thread has a processor of its own, whatever its priority.
    return error == std::errc() && end != loadavg.data() + loadavg.size() && *end == '/' && runnable <= processors;
}

void StartMainWindow(const QString& file, std::future<TPreloadedFile> preload)
{
    Main->show();
    if (!file.isEmpty() && preload.valid()) {
        // Queued, so the window is on screen (and its settings loaded) before
        // the file is shown, and a message about the file stands above it. A
        // value of the file that does not read is told as the Open button tells it.
        auto pending = std::make_shared<std::future<TPreloadedFile>>(std::move(preload));
        QMetaObject::invokeMethod(
            Main,
            [file, pending] {
                Guarded([&] {
                    TPreloadedFile f = pending->get();
                    Main->OpenDataFile(file, f.Result, std::move(f.Data));
                });
            },
            Qt::QueuedConnection);
    }
    // The icon's eight sizes are decoded and handed to the window manager
    // once the window is on screen and its file shown, not before. Every
    // window takes it from the application then, the dialogs made before too.
    QMetaObject::invokeMethod(
        Main, [] { SetUpWindowIcon(); }, Qt::QueuedConnection);
}
