// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data set of the file benchmarks: 100 tests of 10,000 samples in
// hundredths of g, and the same tests as the device sends them.
#include <cmath>
#include <random>
#include <string>

#include "Zud.h"

namespace benchdata {

constexpr int kTests = 100;
constexpr int kSamples = 10000;

inline TTestData MakeData()
{
    // The fixed seed 7 makes every run build the same samples, so timings compare between runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    TTestData data;
    data.Device = {"ZURAZ+", "V2.14", "ZR-004711", "14/02/2026", "14/02/2027", "g", "Metric", "120", ""};
    for (int t = 0; t < kTests; ++t) {
        // Every record carries the same summary strings and only its samples differ.
        TTestRecord r{"3/12/2026", "9:41:07", "0.52", "0.71", "6.12", "48.3", "14.95", "100.00", kSamples, 100.0, {}};
        for (int j = 0; j < kSamples; ++j) {
            const double x = static_cast<double>(j) / kSamples;
            // Each sample is a half sine peaking at 0.7 g mid-test, plus noise within ±0.03,
            // rounded to hundredths: at j = 5000, x = 0.5 and the value is 0.70 plus noise.
            r.Samples.push_back(std::round((0.7 * std::sin(3.14159 * x) + noise(rng)) * 100) / 100);
        }
        data.Records.push_back(std::move(r));
    }
    data.RecordCount = kTests;
    data.RecordDownloadTime(TDateTime{2026, 12, 5, 16, 20, 0});
    return data;
}

// The same data set as the device would send it.
inline std::string DownloadText(const TTestData& d)
{
    // Every field ends in a carriage return; an empty field, that is two returns in a row, closes
    // the device block after the test count and each test after its samples.
    std::string s;
    for (const std::string* f : {&d.Device.FirmwareId, &d.Device.FirmwareVersion, &d.Device.SerialNumber,
                                 &d.Device.CalibrationDate, &d.Device.CalibrationDueDate, &d.Device.AccelUnitSetting,
                                 &d.Device.MeasureSystemSetting, &d.Device.TestsSinceCalibration})
        s += *f + "\r";
    s += std::to_string(d.Records.size()) + "\r\r";
    for (const auto& r : d.Records) {
        for (const std::string* f : {&r.TestDate, &r.TestTime, &r.AverageDecel, &r.MaximumDecel, &r.Mfdd, &r.Speed,
                                     &r.StoppingDistance, &r.TestDuration})
            s += *f + "\r";
        s += std::to_string(r.Samples.size()) + "\r";
        for (double v : r.Samples)
            s += FixedFloatToStrF(v, TFloatFormat::ffFixed, 15, 2) + "\r";
        s += "\r";
    }
    return s;
}

} // namespace benchdata
