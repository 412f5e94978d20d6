// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <memory>
#include <new>

#include "Appforms.h"
#include "Messages.h"
#include "Startup.h"

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const TCommandLine cmd = ParseCommandLine(args);
    // Answered before the application object exists: they need no display.
    switch (cmd.Action) {
    case TCommandLine::caHelp:
        std::fputs(UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::caVersion:
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::caUsageError:
        // A usage error exits with status 2 after printing the reason, a blank line and the usage
        // text.
        std::fprintf(stderr, "zerariraru: %s\n\n%s", cmd.Error.toLocal8Bit().constData(),
                     UsageText().toLocal8Bit().constData());
        return 2;
    case TCommandLine::caRun:
        break;
    }

    // Reading starts before the application object exists, so the file loads while Qt starts; with
    // no file the future is empty, which StartMainWindow checks with valid().
    std::future<TPreloadedFile> preload = PreloadDataFile(cmd.File);
    // Qt sees only the program's name: the command line was ours.
    static int qtArgc = 1;
    std::unique_ptr<TApplication> app;
    Guarded([&] {
        app = std::make_unique<TApplication>(qtArgc, argv);
        SetUpApplication();
        // The forms live only inside this call, so they are destroyed when exec returns, before
        // the application object is.
        TAppForms forms;
        StartMainWindow(cmd.File, std::move(preload));
        app->exec();
    });
    return 0;
}
