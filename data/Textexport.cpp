// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"

#include <utility>

#include "Codepage.h"
#include "Datetimeformat.h"
#include "Linewriter.h"
#include "Numberformat.h"
#include "Sampletext.h"
#include "Unitconversion.h"
#include "Zudkeys.h"

std::string TTestData::ExportToString(const TUnitSettings& settings, const TFormatSettings& fs) const {
    const TDisplayUnits units = SelectDisplayUnits(*this, settings);
    const std::string accelSuffix = " (" + units.Accel + ")";
    const std::string speedUnit = SpeedUnitFor(units.System);
    const std::string distanceUnit = DistanceUnitFor(units.System);

    // Samples are digits, signs and the two separators. The code page
    // conversion maps character by character and digits are ASCII, so the
    // separators converted once give the same bytes as every number
    // converted whole.
    TFormatSettings ansi = fs;
    ansi.DecimalSeparator = Utf8ToAnsi(fs.DecimalSeparator);
    ansi.ThousandSeparator = Utf8ToAnsi(fs.ThousandSeparator);

    TLineWriter w;
    w.Text.reserve(TextSizeBound(Records));
    w.Line(kSignatureKey, kZudVersion);
    w.Line("Firmware ID\t", Device.FirmwareId);
    w.Line("Firmware version\t", Device.FirmwareVersion);
    w.Line("Serial number\t", Device.SerialNumber);
    w.Line("Calibration date\t", DateText(Device.CalibrationDate, fs));
    w.Line("Calibration due date\t", DateText(Device.CalibrationDueDate, fs));
    w.Line("Acceleration unit Zuraz Rido display setting\t", units.Accel);
    w.Line("Imperial/metric Zuraz Rido display setting\t", units.System);
    w.Line("Tests performed since last calibration\t", Device.TestsSinceCalibration);
    w.Line("Date and time of data download\t", DateTimeText(Device.DownloadDateTime, fs));
    w.Line("Number of records in file\t", std::to_string(Records.size()));
    for (std::size_t i = 0; i < Records.size(); ++i) {
        const TTestRecord& r = Records[i];
        w.Line(kSeparator);
        w.Line("Test #" + std::to_string(i + 1) + ":");
        w.Line("Test date\t", DateText(r.TestDate, fs));
        w.Line("Test time\t", TimeText(r.TestTime, fs));
        w.Line("Average forward deceleration" + accelSuffix + "\t", ConvertValue(r.AverageDecel, kUnitG, units.Accel, false, fs));
        w.Line("Maximum forward deceleration" + accelSuffix + "\t", ConvertValue(r.MaximumDecel, kUnitG, units.Accel, false, fs));
        w.Line("MFDD (m/s\xC2\xB2)\t", TwoDecimalsText(r.Mfdd, fs));
        w.Line("Speed (" + speedUnit + ")\t", ConvertValue(r.Speed, "km/h", speedUnit, false, fs));
        w.Line("Stopping distance (" + distanceUnit + ")\t", ConvertValue(r.StoppingDistance, "m", distanceUnit, false, fs));
        w.Line("Test duration (s)\t", TwoDecimalsText(r.TestDuration, fs));
        w.Line("Number of forward deceleration" + accelSuffix + " samples\t", std::to_string(r.Samples.size()));
        for (std::size_t j = 0; j < r.Samples.size(); ++j) {
            AppendSampleTimeText(w.Text, static_cast<int>(j), r.SampleRate, ansi);
            w.Text += '\t';
            AppendSampleValueText(w.Text, r.Samples[j], units.Accel, ansi);
            w.Text += "\r\n";
        }
    }
    return std::move(w.Text);
}

bool TTestData::ExportToFile(const std::string& path, const TUnitSettings& settings, const TFormatSettings& fs) {
    if (!WriteFileAtomically(path, ExportToString(settings, fs)))
        return false;
    Saved = true;
    FileName = path;
    return true;
}
