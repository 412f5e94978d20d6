// SPDX-License-Identifier: GPL-3.0-or-later
// convert, export and info: the commands that work on files only.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "Calibrationdue.h"
#include "Controlfilter.h"
#include "Downloadparser.h"
#include "Localesettings.h"
#include "Memorycommstream.h"
#include "Registrysettings.h"
#include "Viewtext.h"
#include "Workbook.h"
#include "Zud.h"
#include "Zudtool.h"

namespace {

// Splits arguments into positional ones and "--name value" options.
struct TArgs {
    // Arguments that do not start with "--", kept in the order they were given.
    std::vector<std::string> Positional;
    // Keyed by the option as typed, "--" included; a repeated option keeps its last value, because
    // the map entry is overwritten.
    std::map<std::string, std::string> Options;
};

// Each argument starting with "--" must be one of known and always takes the next argument as its
// value, even one that starts with "--". For example, "a --accel g b" gives Positional {a, b} and
// Options {--accel: g}. On failure, error gets the message and the result is empty.
std::optional<TArgs> ParseArgs(int argc, char** argv, std::initializer_list<const char*> known, std::string& error)
{
    TArgs args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--")) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || a == k;
            if (!ok) {
                error = "unknown option " + a;
                return std::nullopt;
            }
            // An option given last, with no value after it.
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return std::nullopt;
            }
            // The ++i takes the value, so the loop does not read it again as an argument.
            args.Options[a] = argv[++i];
        } else {
            args.Positional.push_back(a);
        }
    }
    return args;
}

// Loads a data file, printing the program's message for a failure.
bool Load(TTestData& data, const std::string& path)
{
    // Fail's exit code is dropped here; the caller returns kExitFailure itself when this gives
    // false.
    const TLoadResult result = data.LoadFromFile(path);
    if (result != lrOk) {
        Fail(LoadResultMessage(result, FullPath(path)));
        return false;
    }
    return true;
}

// What a download that the parser could not finish holds, on standard
// output: a kept download cut short by a pulled cable, or one with a spoilt
// line, still tells whose it is and how far it got.
void ReportUnfinished(const TTestData& data, int recordsDone, bool cut)
{
    const TDeviceInfo& d = data.Device;
    // The cout buffer is restored when the filter is destroyed at the end of this function.
    const TControlFilter filter(std::cout);
    // A field that is empty or only spaces is skipped; empty firmware parts join to a single " ",
    // which is skipped too.
    for (const auto& [name, value] :
         {std::pair{"Firmware", d.FirmwareId + " " + d.FirmwareVersion}, std::pair{"Serial number", d.SerialNumber},
          std::pair{"Calibration due", d.CalibrationDueDate}})
        if (value.find_first_not_of(' ') != std::string::npos)
            std::cout << name << ": " << value << "\n";
    // RecordCount stays negative until the header is parsed, because convert sets it to -1 first.
    if (data.RecordCount >= 0)
        std::cout << "Tests complete: " << recordsDone << " of " << data.RecordCount << "\n";
    // The test being read when the download stopped: 3 complete tests out of 5 gives "test 4".
    const std::string where =
        data.RecordCount < 0 ? std::string("the header") : "test " + std::to_string(recordsDone + 1);
    if (cut)
        std::cout << "The download ends in " << where << ": it was cut short.\n";
    else
        std::cout << "The download breaks off in " << where << " with a line a Zerozavu Zuraz+ does not send.\n";
}

} // namespace

// Returns the exit code, so a caller can print and exit in one statement.
int Fail(const std::string& message)
{
    std::cerr << message << "\n";
    return kExitFailure;
}

std::string OutputIsInputMessage(const std::string& out)
{
    return WriteFailureMessage(FullPath(out), "The output file is the input file.");
}

// Falls back to the path as given if it cannot be made absolute; lexically_normal turns
// "/work/./a.zud" into "/work/a.zud".
std::string FullPath(const std::string& path)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

int RunConvert(int argc, char** argv)
{
    std::string error;
    const auto args = ParseArgs(argc, argv, {"--download-time"}, error);
    if (!args)
        return UsageError(error);
    if (args->Positional.size() != 2)
        return UsageError("convert needs DOWNLOAD and OUT.ZUD");
    std::optional<TDateTime> downloadTime;
    if (const auto it = args->Options.find("--download-time"); it != args->Options.end()) {
        try {
            // Bad text throws EConvertError, which becomes a usage error here, before any file is
            // opened.
            downloadTime = FixedStrToDateTime(it->second);
        } catch (const EConvertError& e) {
            return UsageError(std::string("--download-time: ") + e.what());
        }
    }
    const std::string& in = args->Positional[0];
    const std::string& out = args->Positional[1];
    // Checked before opening, so the output can never overwrite the capture being read.
    if (IsSameFile(in, out))
        return Fail(OutputIsInputMessage(out));
    const auto readFailure = [&] {
        return Fail("Failed to read from file \"" + FullPath(in) +
                    "\", check that it is not already in use and you have read permission on the file/folder.");
    };
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(in.c_str(), "rbe"), std::fclose);
    if (!file)
        return readFailure();

    // The parser is fed from the file as it asks for bytes, as the serial
    // line feeds it: memory stays bounded however long the capture (a line
    // without end is refused at its 2048th byte).
    TMemoryCommStream stream;
    stream.Connect();
    // Up to 64 KiB is read each time the parser runs out of bytes.
    std::vector<char> chunk(65536);
    bool readError = false;
    const TCancelCheck feed = [&](bool idle) {
        // Calls that are not idle read nothing and let the parse go on.
        if (!idle)
            return false;
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n > 0) {
            stream.Feed(std::string_view(chunk.data(), n));
            return false;
        }
        // The capture is all there is: running out of bytes means the download was cut short.
        readError = std::ferror(file.get()) != 0;
        // Returning true ends the parse as cancelled.
        return true;
    };
    TTestData data;
    // The -1 lets ReportUnfinished tell a parse that stopped inside the header from one that
    // stopped inside a test.
    data.RecordCount = -1;
    int recordsDone = 0;
    const TParseResult result =
        ParseDownload(data, stream, feed, [&recordsDone](int done, int) { recordsDone = done; });
    // Checked first: a read error also ends the parse as cancelled, but it must not be reported as
    // a cut download.
    if (readError)
        return readFailure();
    if (result == TParseResult::prTooLarge)
        return Fail(TooLargeDownloadMessage());
    // prCancelled here means the file ended early; any other result means a line was refused.
    if (result != TParseResult::prOk) {
        ReportUnfinished(data, recordsDone, result == TParseResult::prCancelled);
        return Fail(kInvalidDataMessage);
    }
    // The time is recorded only when --download-time is given.
    if (downloadTime)
        data.RecordDownloadTime(*downloadTime);
    if (!data.SaveToFile(out))
        return Fail(WriteFailureMessage(FullPath(out), LastWriteError()));
    return kExitOk;
}

namespace {

// Options not given stay empty, so CommandUnits keeps the units chosen for the file.
TUnitOptions UnitOptions(const TArgs& args)
{
    TUnitOptions options;
    if (const auto it = args.Options.find("--accel"); it != args.Options.end())
        options.Accel = it->second;
    if (const auto it = args.Options.find("--system"); it != args.Options.end())
        options.System = it->second;
    return options;
}

} // namespace

// Rewrites the ASCII spellings "m/s^2" and "m/s2" to kUnitMs2 in place, then accepts only the
// listed values. It returns an empty string when both options are valid or absent.
std::string CheckUnitOptions(TUnitOptions& options)
{
    if (options.Accel && (*options.Accel == "m/s^2" || *options.Accel == "m/s2"))
        options.Accel = std::string(kUnitMs2);
    if (options.Accel && *options.Accel != kUnitMs2 && *options.Accel != kUnitG && *options.Accel != kUnitPercent)
        return "--accel must be m/s\xC2\xB2, g or %";
    if (options.System && *options.System != kSystemMetric && *options.System != kSystemImperial)
        return "--system must be Metric or Imperial";
    return {};
}

// Starts from the units SelectDisplayUnits picks from the file and the saved settings, then
// replaces each one that was given on the command line.
TUnitSettings CommandUnits(const TTestData& data, const TUnitOptions& options)
{
    TDisplayUnits units = SelectDisplayUnits(data, LoadUnitSettings());
    if (options.Accel)
        units.Accel = *options.Accel;
    if (options.System)
        units.System = *options.System;
    return TUnitSettings{units.Accel, units.System, true};
}

int RunExport(int argc, char** argv)
{
    std::string error;
    const auto args = ParseArgs(argc, argv, {"--accel", "--system"}, error);
    if (!args)
        return UsageError(error);
    if (args->Positional.size() != 2)
        return UsageError("export needs IN.ZUD and OUT.XLS");
    TUnitOptions options = UnitOptions(*args);
    // Checked before the file is read, so a wrong unit is a usage error whatever the file.
    if (error = CheckUnitOptions(options); !error.empty())
        return UsageError(error);
    const std::string& out = args->Positional[1];
    // Checked before loading, so nothing is read when the output would replace the input.
    if (IsSameFile(args->Positional[0], out))
        return Fail(OutputIsInputMessage(out));
    TTestData data;
    if (!Load(data, args->Positional[0]))
        return kExitFailure;
    const TFormatSettings fs = UserFormatSettings();
    try {
        const TUnitSettings settings = CommandUnits(data, options);
        // The output name chooses the format: a workbook path goes to ExportToWorkbook, anything
        // else to the data file's own export.
        const bool written =
            IsWorkbookPath(out) ? ExportToWorkbook(data, out, settings, fs) : data.ExportToFile(out, settings, fs);
        if (!written)
            return Fail(WriteFailureMessage(FullPath(out), LastWriteError()));
    } catch (const EConvertError& e) {
        return Fail(e.what());
    }
    return kExitOk;
}

int RunInfo(int argc, char** argv)
{
    std::string error;
    const auto args = ParseArgs(argc, argv, {"--accel", "--system"}, error);
    if (!args)
        return UsageError(error);
    if (args->Positional.size() != 1)
        return UsageError("info needs IN.ZUD");
    // The file's texts reach the terminal, in the values and in the messages.
    TControlFilter filterOut(std::cout), filterErr(std::cerr);
    TUnitOptions options = UnitOptions(*args);
    if (error = CheckUnitOptions(options); !error.empty())
        return UsageError(error);
    TTestData data;
    if (!Load(data, args->Positional[0]))
        return kExitFailure;
    const TFormatSettings fs = UserFormatSettings();
    const TDeviceInfo& d = data.Device;
    try {
        // The combined settings go through SelectDisplayUnits again before use.
        const TDisplayUnits units = SelectDisplayUnits(data, CommandUnits(data, options));
        // Printed once complete: a value that fails leaves no half listing on standard output.
        std::ostringstream out;
        out << "Firmware: " << FirmwareText(d) << "\n"
            << "Serial No: " << d.SerialNumber << "\n"
            << "Last cal: " << DateText(d.CalibrationDate, fs) << "\n"
            << "Cal due: " << DateText(d.CalibrationDueDate, fs) << "\n"
            << "D/loaded: " << DateTimeText(d.DownloadDateTime, fs) << "\n";
        // The overdue line appears only when DownloadOverdue holds for the device.
        if (DownloadOverdue(d))
            out << OverdueSinceText(d, fs) << "\n";
        out << "Acceleration unit: " << units.Accel << "\n"
            << "Measure system: " << units.System << "\n"
            << "Tests since calibration: " << d.TestsSinceCalibration << "\n"
            << "Tests: " << data.Records.size() << "\n";
        for (std::size_t i = 0; i < data.Records.size(); ++i) {
            const TTestRecord& r = data.Records[i];
            const TTestFieldTexts t = TestFieldTexts(r, units, fs);
            // The heading for each test comes from its index and record.
            out << TestChoiceItem(static_cast<int>(i), r, fs) << "\n"
                << "  Test date: " << t.TestDate << "\n"
                << "  Test time: " << t.TestTime << "\n";
            if (TestOverdue(d, r))
                out << "  " << OverdueSinceText(d, fs) << "\n";
            out << "  Ave fwd decel: " << t.AveFwdDecel << "\n"
                << "  Max fwd decel: " << t.MaxFwdDecel << "\n"
                << "  MFDD: " << t.MFDD << "\n"
                << "  Speed: " << t.Speed << "\n"
                << "  Stop distance: " << t.StopDistance << "\n"
                << "  Test duration: " << t.TestDuration << "\n"
                << "  Samples: " << r.Samples.size() << "\n";
        }
        // The whole listing is written in one piece, only after every value has been formatted.
        std::cout << out.str();
    } catch (const EConvertError& e) {
        return Fail(e.what());
    }
    return kExitOk;
}
