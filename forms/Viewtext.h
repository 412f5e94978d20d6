// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of the main window's view, built from the data set without any
// window, so that the view, the report and the tests share one definition.

#include <string>
#include <string_view>
#include <vector>

#include "Units.h"
#include "Zud.h"

inline constexpr const char* kAppTitle = "Zerozavu Zuraz+ Zerariraru";

// leFirmware: firmware id, a space, firmware version.
std::string FirmwareText(const TDeviceInfo& device);

// A day/month/year text of the device as a short date, a time of day as a long
// time, a date-time as a date and time, all in the user's settings. Throw
// EConvertError when the stored text does not parse.
std::string DateFieldText(std::string_view fixedDate, const TFormatSettings& fs);
std::string TimeFieldText(std::string_view fixedTime, const TFormatSettings& fs);
std::string DateTimeFieldText(std::string_view fixedDateTime, const TFormatSettings& fs);

// "Test <i + 1>: <date> <time>".
std::string TestChoiceItem(int index, const TTestRecord& record, const TFormatSettings& fs);
std::vector<std::string> TestChoiceItems(const TTestData& data, const TFormatSettings& fs);

// A stored MFDD or duration: fixed-point, two decimals, the user's separator.
// Throws EConvertError when the stored text is not a number.
std::string PlainNumberText(std::string_view fixedValue, const TFormatSettings& fs);

// The test block of the view, for one test in the chosen units.
struct TTestFieldTexts {
    std::string TestDate;
    std::string TestTime;
    std::string AveFwdDecel;
    std::string MaxFwdDecel;
    std::string MfddNumber;      // without unit
    std::string MFDD;            // with " m/s²"
    std::string DurationNumber;  // without unit
    std::string TestDuration;    // with " s"
    std::string Speed;
    std::string StopDistance;
};
// Built field by field in the order the view writes them.
std::string AccelFieldText(std::string_view valueInG, std::string_view accelUnit, const TFormatSettings& fs);
std::string SpeedFieldText(std::string_view valueInKmh, std::string_view measureSystem, const TFormatSettings& fs);
std::string DistanceFieldText(std::string_view valueInM, std::string_view measureSystem, const TFormatSettings& fs);
TTestFieldTexts TestFieldTexts(const TTestRecord& record, const TDisplayUnits& units, const TFormatSettings& fs);

// The data table: row 0 holds the column titles, row j + 1 sample j.
std::string TimeColumnTitle();
std::string DecelColumnTitle(std::string_view accelUnit);
std::string TableCellText(const TTestRecord& record, int column, int row, std::string_view accelUnit,
                          const TFormatSettings& fs);

// The graph.
std::string DecelAxisTitle(std::string_view accelUnit);
// x of sample k in seconds.
double GraphPointX(int k, double sampleRate);
// y of a sample: converted to the display unit with the rounding of the
// displayed value (not the two-decimal rounding in g of the table). Throws
// EConvertError when the unit is not known.
double GraphPointY(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs);
// The same by way of the texts: the sample formatted with ten decimals,
// ConvertValue, and the result read back with the user's settings.
double GraphPointYByText(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs);
// Throws the graph's EConvertError when the unit cannot be drawn, so that
// whatever checks the units first fails with the view's own message.
void CheckGraphUnit(std::string_view accelUnit, const TFormatSettings& fs);
std::vector<std::string> GraphTitleLines(const std::string& firmwareField, const std::string& serialField,
                                         const TTestFieldTexts& test);

// The caption rule: the file-name part of a path without its extension, and
// the window caption built from it.
std::string BaseFileName(std::string_view path);
std::string CaptionForFile(std::string_view path);

// Rows of the data table as the clipboard gets them: time, tab, deceleration, CR LF.
std::string CopyRowsText(const std::vector<std::pair<std::string, std::string>>& rows);
