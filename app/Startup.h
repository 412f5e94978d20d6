// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Besides the settings file the program's
// only input at start is an optional data file to open.
struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion, caUsageError };
    TAction Action = caRun;
    QString File;  // the absolute path of the data file to open; empty for none
    QString Error; // why the command line was refused
};

// Reads the arguments after the program's name.
TCommandLine ParseCommandLine(const QStringList& args);
QString UsageText();
QString VersionText();

// The application's identity on the desktop: title, window icon and the
// desktop entry that the window belongs to.
void SetUpApplication();
// Shows the main window (the forms exist) and, once the message loop runs,
// opens the given data file as the Open button does.
void StartMainWindow(const QString& file);
