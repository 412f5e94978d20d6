// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data set: the device's details and its tests with their samples.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Datetimeformat.h"
#include "Formatsettings.h"
#include "Unitconversion.h"

struct TDeviceInfo {
    std::string FirmwareId;
    std::string FirmwareVersion;
    std::string SerialNumber;
    std::string CalibrationDate;
    std::string CalibrationDueDate;
    std::string AccelUnitSetting;
    std::string MeasureSystemSetting;
    std::string TestsSinceCalibration;
    std::string DownloadDateTime;
    bool operator==(const TDeviceInfo&) const = default;
};

struct TTestRecord {
    std::string TestDate;
    std::string TestTime;
    std::string AverageDecel;
    std::string MaximumDecel;
    std::string Mfdd;
    std::string Speed;
    std::string StoppingDistance;
    std::string TestDuration;
    int SampleCount = 0;
    double SampleRate = 0.0;
    std::vector<double> Samples;
    bool operator==(const TTestRecord&) const = default;
};

// lrTooLarge: more tests, samples or text than a data set takes (Limits.h).
enum TLoadResult {
    lrOk = 0,
    lrCannotOpen = 1,
    lrBadSignature = 2,
    lrWrongVersion = 3,
    lrInvalidData = 4,
    lrTooLarge = 5
};

inline constexpr const char* kZudVersion = "1.10";

// Samples per second from a record's sample count and its duration text; no
// value when the duration is not a number, is negative or not finite, or,
// while there are samples, is zero or too small to give a finite rate. A
// record without samples has a rate of 0.
std::optional<double> ComputeSampleRate(int sampleCount, std::string_view duration);

// Called when the clock cannot be read: shows "Error getting current time!".
using TClockErrorReporter = void (*)();

class TTestData {
public:
    bool HasData = false;
    bool Saved = false;
    std::string FileName;
    TDeviceInfo Device;
    int RecordCount = 0;
    std::vector<TTestRecord> Records;

    TTestData() = default;
    void Clear();
    void Assign(const TTestData& source);
    // Stamps DownloadDateTime with the local time and sets HasData when there
    // are records. The reporter is called when the clock fails.
    void RecordDownloadTime(TClockErrorReporter reportClockError = nullptr);
    void RecordDownloadTime(const TDateTime& now);

    // UTF-8 paths. Written through TSafeReplace (Safefile.h): a failure leaves
    // the old file as it was and its reason in LastWriteError().
    bool SaveToFile(const std::string& path);
    TLoadResult LoadFromFile(const std::string& path);
    // A date, time, MFDD or duration that does not parse is written as
    // "Unknown value", so a test with one bad text can still be exported.
    bool ExportToFile(const std::string& path, const TUnitSettings& settings, const TFormatSettings& fs);

    // The data file's bytes, as SaveToFile writes them.
    std::string SaveToString() const;
    // The export's bytes.
    std::string ExportToString(const TUnitSettings& settings, const TFormatSettings& fs) const;

    bool operator==(const TTestData&) const = default;
};
