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

// The dates and times are DateText, TimeText and DateTimeText of Units.h:
// a day/month/year text of the device as a short date, a time of day as a long
// time, a date-time as a date and time, "Unknown value" where one does not read.

// "Test <i + 1>: <date> <time>".
std::string TestChoiceItem(int index, const TTestRecord& record, const TFormatSettings& fs);

// The test block of the view, for one test in the chosen units.
struct TTestFieldTexts {
    std::string TestDate;
    std::string TestTime;
    std::string AveFwdDecel;
    std::string MaxFwdDecel;
    std::string MFDD;         // with " m/s²" (WithUnit)
    std::string TestDuration; // with " s" (WithUnit)
    std::string Speed;
    std::string StopDistance;
};
// A number text and its unit; "Unknown value" alone, as ConvertValue gives it.
std::string WithUnit(const std::string& number, std::string_view unit);
// The test fields that convert a value into the display units.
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
// x of sample k in seconds. Inline: the graph takes it a million times.
inline double GraphPointX(int k, double sampleRate)
{
    return static_cast<double>(k) / sampleRate;
}
// y of a sample: converted to the display unit with the rounding of the
// displayed value (not the two-decimal rounding in g of the table). Throws
// EConvertError when the unit is not known.
double GraphPointY(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs);
// GraphPointY of the first n samples, the unit looked up once.
std::vector<double> GraphPointsY(const std::vector<double>& samplesInG, size_t n, std::string_view accelUnit,
                                 const TFormatSettings& fs);
// The same by way of the texts: the sample formatted with ten decimals,
// ConvertValue, and the result read back with the user's settings.
double GraphPointYByText(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs);
// Throws the graph's EConvertError when the unit cannot be drawn.
void CheckGraphUnit(std::string_view accelUnit, const TFormatSettings& fs);
bool CanDrawUnit(std::string_view accelUnit, const TFormatSettings& fs);
// The message of the first stored text that the view cannot read, in the order
// the view reads them: the calibration dates and every test's date and time
// when withHeader, then test `shown` (none when out of range) with the
// download time and the graph's unit. Empty when everything reads.
std::string ViewReadError(const TTestData& data, bool withHeader, int shown, std::string_view accelUnit,
                          const TFormatSettings& fs);
std::vector<std::string> GraphTitleLines(const std::string& firmwareField, const std::string& serialField,
                                         const TTestFieldTexts& test);

// The caption rule: the file-name part of a path without its extension, and
// the window caption built from it.
std::string BaseFileName(std::string_view path);
std::string CaptionForFile(std::string_view path);

// Rows of the data table as the clipboard gets them: time, tab, deceleration, CR LF.
std::string CopyRowsText(const std::vector<std::pair<std::string, std::string>>& rows);
