// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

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
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

void StartMainWindow(const QString& file)
{
    Main->show();
    if (file.isEmpty())
        return;
    // Queued, so the window is on screen (and its settings loaded) before the
    // file is read, and a message about the file stands above it. A value of
    // the file that does not read is told as the Open button tells it.
    QMetaObject::invokeMethod(
        Main, [file] { Guarded([&] { Main->OpenDataFile(file); }); }, Qt::QueuedConnection);
}
