// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"

#include "Codepage.h"
#include "Datetimeformat.h"
#include "Linewriter.h"
#include "Numberformat.h"
#include "Sampletext.h"
#include "Unitconversion.h"
#include "Zudkeys.h"

namespace {

// Samples are digits, signs and the two separators. The code page conversion
// maps character by character and digits are ASCII, so the separators
// converted once give the same bytes as every number converted whole.
TFormatSettings AnsiSeparators(const TFormatSettings& fs)
{
    // Copies every setting and replaces only the two separators with their code-page bytes. Only
    // the sample writer formats with this copy; header and record lines keep the UTF-8 settings in
    // fs.
    TFormatSettings ansi = fs;
    ansi.DecimalSeparator = Utf8ToAnsi(fs.DecimalSeparator);
    ansi.ThousandSeparator = Utf8ToAnsi(fs.ThousandSeparator);
    return ansi;
}

// Writes the export's lines; false when a write to the file failed.
class TExportWriter {
public:
    // Members are initialised in declaration order, so units_ is set before accelSuffix_,
    // speedUnit_ and distanceUnit_ read it, and ansi_ before samples_ takes it. With units_.Accel
    // "g" the suffix is " (g)".
    TExportWriter(const TTestData& data, const TUnitSettings& settings, const TFormatSettings& fs)
        : data_(data),
          fs_(fs),
          units_(SelectDisplayUnits(data, settings)),
          accelSuffix_(" (" + units_.Accel + ")"),
          speedUnit_(SpeedUnitFor(units_.System)),
          distanceUnit_(DistanceUnitFor(units_.System)),
          ansi_(AnsiSeparators(fs)),
          samples_(units_.Accel, ansi_)
    {}

    bool Write(TLineWriter& w) const
    {
        // The header is always written. After it, records go out in order, and the first record
        // whose sample lines fail ends the export with false, so no later record is written.
        WriteHeader(w);
        for (std::size_t i = 0; i < data_.Records.size(); ++i)
            if (!WriteRecord(w, i))
                return false;
        return true;
    }

private:
    void WriteHeader(TLineWriter& w) const
    {
        const TDeviceInfo& d = data_.Device;
        w.Line(kSignatureKey, kZudVersion);
        w.Line("Firmware ID\t", d.FirmwareId);
        w.Line("Firmware version\t", d.FirmwareVersion);
        w.Line("Serial number\t", d.SerialNumber);
        w.Line("Calibration date\t", DateText(d.CalibrationDate, fs_));
        w.Line("Calibration due date\t", DateText(d.CalibrationDueDate, fs_));
        w.Line("Acceleration unit Zuraz Rido display setting\t", units_.Accel);
        w.Line("Imperial/metric Zuraz Rido display setting\t", units_.System);
        w.Line("Tests performed since last calibration\t", d.TestsSinceCalibration);
        w.Line("Date and time of data download\t", DateTimeText(d.DownloadDateTime, fs_));
        w.Line("Number of records in file\t", std::to_string(data_.Records.size()));
    }

    // i is zero-based, so the first record is labelled "Test #1:". Decelerations are stored in g,
    // speed in km/h and distance in m, and each is converted to the display units picked in the
    // constructor. Only SampleLines can make the record fail.
    bool WriteRecord(TLineWriter& w, std::size_t i) const
    {
        const TTestRecord& r = data_.Records[i];
        w.Line(kSeparator);
        w.Line("Test #" + std::to_string(i + 1) + ":");
        w.Line("Test date\t", DateText(r.TestDate, fs_));
        w.Line("Test time\t", TimeText(r.TestTime, fs_));
        w.Line("Average forward deceleration" + accelSuffix_ + "\t", Converted(r.AverageDecel, kUnitG, units_.Accel));
        w.Line("Maximum forward deceleration" + accelSuffix_ + "\t", Converted(r.MaximumDecel, kUnitG, units_.Accel));
        w.Line("MFDD (m/s\xC2\xB2)\t", TwoDecimalsText(r.Mfdd, fs_));
        w.Line("Speed (" + speedUnit_ + ")\t", Converted(r.Speed, "km/h", speedUnit_));
        w.Line("Stopping distance (" + distanceUnit_ + ")\t", Converted(r.StoppingDistance, "m", distanceUnit_));
        w.Line("Test duration (s)\t", TwoDecimalsText(r.TestDuration, fs_));
        w.Line("Number of forward deceleration" + accelSuffix_ + " samples\t", std::to_string(r.Samples.size()));
        return w.SampleLines(r, samples_, true);
    }

    // The unit is never appended, because every label already names it. A value text that does not
    // read as a number gives the unknown-value text.
    std::string Converted(std::string_view value, std::string_view from, std::string_view to) const
    {
        return ConvertValue(value, from, to, false, fs_);
    }

    // data_ and fs_ are references, so a writer must not outlive the data and settings it was
    // built from; both export functions keep it only for the duration of one write.
    const TTestData& data_;
    const TFormatSettings& fs_;
    const TDisplayUnits units_;
    const std::string accelSuffix_;
    const std::string speedUnit_;
    const std::string distanceUnit_;
    const TFormatSettings ansi_;
    const TSampleTextWriter samples_;
};

} // namespace

std::string TTestData::ExportToString(const TUnitSettings& settings, const TFormatSettings& fs) const
{
    const TExportWriter writer(*this, settings, fs);
    return WriteToString(Records, [&writer](TLineWriter& w) { return writer.Write(w); });
}

bool TTestData::ExportToFile(const std::string& path, const TUnitSettings& settings, const TFormatSettings& fs)
{
    const TExportWriter writer(*this, settings, fs);
    if (!WriteToFile(path, [&writer](TLineWriter& w) { return writer.Write(w); }))
        return false;
    // Saved and FileName change only after the whole file was written; after a failed write they
    // keep their earlier values.
    Saved = true;
    FileName = path;
    return true;
}
