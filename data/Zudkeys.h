// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keys of the data file's lines, shared by its reader, its writer and
// the export, which uses the same layout.

inline constexpr const char* kSignatureKey = "Software version\tZUD ";
// Written before each record; the reader only checks that a record's first line begins with
// "#####".
inline constexpr const char* kSeparator = "#################################################################";

// Nine keys in file order; key i labels the field HeaderField gives for i, so the two lists must
// change together.
inline constexpr const char* kHeaderKeys[] = {
    "Firmware ID\t",
    "Firmware version\t",
    "Serial number\t",
    "Calibration date\t",
    "Calibration due date\t",
    "Acceleration unit Zuraz Rido display setting\t",
    "Imperial/metric Zuraz Rido display setting\t",
    "Tests performed since last calibration\t",
    "Date and time of data download\t",
};

// Eight keys in file order, paired by index with RecordField's list in the same way.
inline constexpr const char* kRecordKeys[] = {
    "Test date\t",
    "Test time\t",
    "Average forward deceleration\t",
    "Maximum forward deceleration\t",
    "MFDD\t",
    "Speed\t",
    "Stopping distance\t",
    "Test duration\t",
};

template <class Info>
auto* HeaderField(Info& d, int i)
{
    // All nine pointers share FirmwareId's type, so every field must have that type; i must lie in
    // 0 to 8.
    decltype(&d.FirmwareId) fields[] = {&d.FirmwareId,           &d.FirmwareVersion,       &d.SerialNumber,
                                        &d.CalibrationDate,      &d.CalibrationDueDate,    &d.AccelUnitSetting,
                                        &d.MeasureSystemSetting, &d.TestsSinceCalibration, &d.DownloadDateTime};
    return fields[i];
}

template <class Record>
auto* RecordField(Record& r, int i)
{
    // Likewise every field has TestDate's type, and i must lie in 0 to 7.
    decltype(&r.TestDate) fields[] = {&r.TestDate, &r.TestTime, &r.AverageDecel,     &r.MaximumDecel,
                                      &r.Mfdd,     &r.Speed,    &r.StoppingDistance, &r.TestDuration};
    return fields[i];
}
