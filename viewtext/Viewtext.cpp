// SPDX-License-Identifier: GPL-3.0-or-later
#include "Viewtext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "Prefault.h"

std::string FirmwareText(const TDeviceInfo& device)
{
    return device.FirmwareId + " " + device.FirmwareVersion;
}

std::string TestChoiceItem(int index, const TTestRecord& record, const TFormatSettings& fs)
{
    return "Test " + std::to_string(index + 1) + ": " + DateText(record.TestDate, fs) + " " +
           TimeText(record.TestTime, fs);
}

std::string WithUnit(const std::string& number, std::string_view unit)
{
    return number == kUnknownValue ? number : number + " " + std::string(unit);
}

std::string AccelFieldText(std::string_view valueInG, std::string_view accelUnit, const TFormatSettings& fs)
{
    return ConvertValue(valueInG, kUnitG, accelUnit, true, fs);
}

std::string SpeedFieldText(std::string_view valueInKmh, std::string_view measureSystem, const TFormatSettings& fs)
{
    return ConvertValue(valueInKmh, "km/h", SpeedUnitFor(measureSystem), true, fs);
}

std::string DistanceFieldText(std::string_view valueInM, std::string_view measureSystem, const TFormatSettings& fs)
{
    return ConvertValue(valueInM, "m", DistanceUnitFor(measureSystem), true, fs);
}

TTestFieldTexts TestFieldTexts(const TTestRecord& record, const TDisplayUnits& units, const TFormatSettings& fs)
{
    TTestFieldTexts t;
    t.TestDate = DateText(record.TestDate, fs);
    t.TestTime = TimeText(record.TestTime, fs);
    t.AveFwdDecel = AccelFieldText(record.AverageDecel, units.Accel, fs);
    t.MaxFwdDecel = AccelFieldText(record.MaximumDecel, units.Accel, fs);
    t.MFDD = WithUnit(TwoDecimalsText(record.Mfdd, fs), kUnitMs2);
    t.TestDuration = WithUnit(TwoDecimalsText(record.TestDuration, fs), "s");
    t.Speed = SpeedFieldText(record.Speed, units.System, fs);
    t.StopDistance = DistanceFieldText(record.StoppingDistance, units.System, fs);
    return t;
}

std::string TimeColumnTitle()
{
    return "Time (s)";
}

std::string DecelColumnTitle(std::string_view accelUnit)
{
    return "Decel. (" + std::string(accelUnit) + ")";
}

std::string TableCellText(const TTestRecord& record, int column, int row, std::string_view accelUnit,
                          const TFormatSettings& fs)
{
    if (row == 0)
        return column == 0 ? TimeColumnTitle() : DecelColumnTitle(accelUnit);
    const int j = row - 1;
    if (j < 0 || j >= static_cast<int>(record.Samples.size()))
        return std::string();
    if (column == 0)
        return SampleTimeText(j, record.SampleRate, fs);
    return SampleValueText(record.Samples[j], accelUnit, fs);
}

std::string DecelAxisTitle(std::string_view accelUnit)
{
    return "Deceleration (" + std::string(accelUnit) + ")";
}

double GraphPointYByText(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs)
{
    const std::string inG = FixedFloatToStrF(sampleInG, TFloatFormat::ffFixed, 10, 10);
    return StrToFloat(ConvertValue(inG, kUnitG, accelUnit, false, fs), fs);
}

namespace {

// The same value as GraphPointYByText, computed without texts: the sample is
// rounded to ten decimals, converted with the same factor, rounded half away
// from zero to the unit's decimals. Near a rounding tie, where the two could
// part, there is no result and the caller takes the text route.
struct TGraphUnit {
    bool Known = true;
    bool InG = false;
    double Factor = 1.0, Scale = 100.0;
};

TGraphUnit GraphUnit(std::string_view accelUnit)
{
    TGraphUnit u;
    if (accelUnit == kUnitMs2)
        u.Factor = 9.80665;
    else if (accelUnit == kUnitPercent)
        u.Factor = 100.0, u.Scale = 1.0;
    else if (accelUnit == kUnitG)
        u.InG = true;
    else
        u.Known = false;
    return u;
}

// std::trunc and std::round for |x| < 2^52, as all values below are, with
// the same results (the sign of a zero too) and without a call into the
// maths library: a test's line takes a million of each.
double TruncSmall(double x)
{
    return std::copysign(static_cast<double>(static_cast<std::int64_t>(x)), x);
}

double RoundSmall(double x)
{
    const double t = TruncSmall(x);
    return std::abs(x - t) >= 0.5 ? t + std::copysign(1.0, x) : t;
}

// The value through y; false where the text route must decide. Inline, with
// the result in a register: a test's line takes it a million times.
inline bool GraphPointYByNumber(double sampleInG, const TGraphUnit& unit, double& y)
{
    if (!unit.Known || !(std::abs(sampleInG) < 100.0))
        return false;
    const double tenDecimals = sampleInG * 1e10;
    if (std::abs(std::abs(tenDecimals - TruncSmall(tenDecimals)) - 0.5) < 1e-3)
        return false;
    const double inG = RoundSmall(tenDecimals) / 1e10;
    const double converted = unit.InG ? inG : inG * unit.Factor;
    const double scaled = converted * unit.Scale;
    if (std::abs(std::abs(scaled - TruncSmall(scaled)) - 0.5) < 1e-6)
        return false;
    y = RoundSmall(scaled) / unit.Scale;
    return true;
}

double GraphPointYSlow(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs)
{
    // A sample near the largest double has no converted value: the graph
    // draws it at its edge.
    if ((accelUnit == kUnitMs2 && !std::isfinite(sampleInG * 9.80665)) ||
        (accelUnit == kUnitPercent && !std::isfinite(sampleInG * 100.0)))
        return std::copysign(std::numeric_limits<double>::infinity(), sampleInG);
    // Nor has one whose product is finite but whose rounding to the unit's
    // decimals passes the largest double: it is drawn at the edge too, where
    // the table tells it cannot be read.
    try {
        return GraphPointYByText(sampleInG, accelUnit, fs);
    } catch (const EConvertError&) {
        if (!GraphUnit(accelUnit).Known || !std::isfinite(sampleInG))
            throw;
        return std::copysign(std::numeric_limits<double>::infinity(), sampleInG);
    }
}

} // namespace

double GraphPointY(double sampleInG, std::string_view accelUnit, const TFormatSettings& fs)
{
    if (double y = 0; GraphPointYByNumber(sampleInG, GraphUnit(accelUnit), y))
        return y;
    return GraphPointYSlow(sampleInG, accelUnit, fs);
}

std::vector<double> GraphPointsY(const std::vector<double>& samplesInG, size_t n, std::string_view accelUnit,
                                 const TFormatSettings& fs)
{
    const TGraphUnit unit = GraphUnit(accelUnit);
    n = std::min(n, samplesInG.size());
    // Filled as computed: a vector made at its size would be written twice.
    std::vector<double> ys;
    ys.reserve(n);
    PrefaultForWrite(ys.data(), n * sizeof(double));
    // A test's samples are hundredths of a g, a few hundred values over and
    // over: each value's point is worked out once and kept by the value's
    // bits. Every slot starts as zero's, so each holds a true pair.
    struct TSlot {
        std::uint64_t Bits;
        double Y;
    };
    constexpr int kSlotBits = 12;
    std::vector<TSlot> slots;
    if (n > 4 << kSlotBits)
        slots.assign(std::size_t{1} << kSlotBits, TSlot{0, GraphPointY(0.0, accelUnit, fs)});
    for (size_t k = 0; k < n; ++k) {
        const double sample = samplesInG[k];
        TSlot* slot = nullptr;
        if (!slots.empty()) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &sample, sizeof bits);
            slot = &slots[(bits * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
            if (slot->Bits == bits) {
                ys.push_back(slot->Y);
                continue;
            }
            slot->Bits = bits;
        }
        double y = 0;
        if (!GraphPointYByNumber(sample, unit, y))
            y = GraphPointYSlow(sample, accelUnit, fs);
        if (slot != nullptr)
            slot->Y = y;
        ys.push_back(y);
    }
    return ys;
}

void CheckGraphUnit(std::string_view accelUnit, const TFormatSettings& fs)
{
    GraphPointYByText(0.0, accelUnit, fs);
}

bool CanDrawUnit(std::string_view accelUnit, const TFormatSettings& fs)
{
    try {
        CheckGraphUnit(accelUnit, fs);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

std::string ViewReadError(const TTestData& data, bool withHeader, int shown, std::string_view accelUnit,
                          const TFormatSettings& fs)
{
    const int tests = std::min(data.RecordCount, static_cast<int>(data.Records.size()));
    try {
        if (withHeader) {
            FixedStrToDate(data.Device.CalibrationDate);
            FixedStrToDate(data.Device.CalibrationDueDate);
            for (int i = 0; i < tests; ++i) {
                FixedStrToDate(data.Records[i].TestDate);
                FixedStrToTime(data.Records[i].TestTime);
            }
        }
        if (shown < 0 || shown >= tests)
            return {};
        const TTestRecord& r = data.Records[shown];
        FixedStrToDate(r.TestDate);
        FixedStrToTime(r.TestTime);
        FixedStrToFloat(r.Mfdd);
        FixedStrToFloat(r.TestDuration);
        FixedStrToDateTime(data.Device.DownloadDateTime);
        CheckGraphUnit(accelUnit, fs);
    } catch (const EConvertError& e) {
        return e.what();
    }
    return {};
}

std::vector<std::string> GraphTitleLines(const std::string& firmwareField, const std::string& serialField,
                                         const TTestFieldTexts& test)
{
    return {
        firmwareField + ", S/N: " + serialField,
        "Test time: " + test.TestDate + " " + test.TestTime,
        "Average / maximum forward deceleration: " + test.AveFwdDecel + " / " + test.MaxFwdDecel,
        "MFDD / Speed: " + test.MFDD + " / " + test.Speed,
        "Stopping distance / Test duration: " + test.StopDistance + " / " + test.TestDuration,
    };
}

std::string BaseFileName(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string CaptionForFile(std::string_view path)
{
    return BaseFileName(path) + " - " + kAppTitle;
}

std::string CopyRowsText(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string text;
    for (const auto& [time, decel] : rows)
        text += time + "\t" + decel + "\r\n";
    return text;
}
