// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <future>
#include <string_view>

#include "Zud.h"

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

// The application's identity on the desktop: title and the desktop entry
// that the window belongs to.
void SetUpApplication();
// The windows' icon, in the sizes of the desktop icon.
void SetUpWindowIcon();
// A data file read on a thread of its own while Qt starts and the windows
// are made: with a large file on two cores the window shows sooner.
struct TPreloadedFile {
    TLoadResult Result = lrCannotOpen;
    TTestData Data;
};
// Starts reading the file; an empty name starts nothing.
std::future<TPreloadedFile> PreloadDataFile(const QString& file);
// Whether the file's thread gives way (runs at a lower priority) while the
// window is made, from the text of /proc/loadavg and the processors this
// program may use: only where fewer other threads want a processor now than
// there are processors (its fourth field counts the runnable threads, the
// reading one among them). On a busy machine a thread that gave way would
// wait behind the other programs, and it cannot take its priority back.
bool GiveWayWhileStarting(std::string_view loadavg, int processors);

// Shows the main window (the forms exist) and, once the message loop runs,
// opens the given data file as the Open button does, from what the preload
// read.
void StartMainWindow(const QString& file, std::future<TPreloadedFile> preload);
