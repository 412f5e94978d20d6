// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Units.h"

class QCoreApplication;

// Every command takes the arguments after the program name (argv[0] is the
// command's own name) and returns the process exit status.
int RunConvert(int argc, char** argv);
int RunDownload(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunInfo(int argc, char** argv);
// Built when the Qt printing parts are (ZUDTOOL_REPORT).
int RunReport(int argc, char** argv);
int RunThumbnail(int argc, char** argv);

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints a message on standard error and returns kExitFailure.
int Fail(const std::string& message);
// Prints "zudtool <command>: <message>" and the usage, returns kExitUsage.
int UsageError(const std::string& message);
// A path as the messages name it: absolute, as the user's program shows it.
std::string FullPath(const std::string& path);
// The refusal of an output file that is the input file (through any link).
std::string OutputIsInputMessage(const std::string& out);

// --accel and --system as given on the command line.
struct TUnitOptions {
    std::optional<std::string> Accel;
    std::optional<std::string> System;
};
// Empty when the options name known units (an ASCII spelling of m/s² becomes
// m/s²), else the usage error.
std::string CheckUnitOptions(TUnitOptions& options);
// The units export, info and report show: what the main window would show
// with the user's settings, each of the two replaced by its option when
// given. A unit that is not known shows "Unknown units" where a value needs
// it, as in the main window.
TUnitSettings CommandUnits(const TTestData& data, const TUnitOptions& options);

// The application object the report command needs (widgets, offscreen by default).
std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv);
