#pragma once

#include <memory>
#include <string>

class QCoreApplication;

// Every command takes the arguments after the program name (argv[0] is the
// command's own name) and returns the process exit status.
int RunConvert(int argc, char** argv);
int RunDownload(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunInfo(int argc, char** argv);
// Built when the Qt printing parts are (ZUDTOOL_REPORT).
int RunReport(int argc, char** argv);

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

// The application object the report command needs (widgets, offscreen by default).
std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv);
