// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the two sample data files of examples/: brake tests made up from a
// simple vehicle model, one set recorded on a device showing g and metric
// units, one on a device showing per cent and imperial units.
// usage: makeexamples OUT-DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Units.h"
#include "Zud.h"

namespace {

// A small deterministic noise source, the same on every machine.
struct TNoise {
    uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
    }
};

double Round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

std::string Fixed(double v, int decimals)
{
    return FixedFloatToStrF(v, TFloatFormat::ffFixed, 15, decimals);
}

// One stop from speedKmh: the pedal is pressed over rampS seconds to a
// deceleration of plateauG, which sags a little as the brakes warm.
TTestRecord BrakeTest(const char* date, const char* time, double speedKmh, double plateauG, double rampS, uint32_t seed)
{
    const double rate = 100.0;
    const double dt = 1.0 / rate;
    TNoise noise{seed};
    double v = speedKmh / 3.6;
    double distance = 0.0;
    std::vector<double> samples;
    // Distance and speed at 80 % and 10 % of the initial speed, for the MFDD.
    double sb = -1, se = -1;
    const double vb = 0.8 * v, ve = 0.1 * v;
    for (int k = 0; v > 0 && k < 2000; ++k) {
        const double t = k * dt;
        double g =
            t < rampS ? plateauG * (0.5 - 0.5 * std::cos(M_PI * t / rampS)) : plateauG * (1.0 - 0.04 * (t - rampS));
        g += 0.018 * noise.Next() + 0.012 * std::sin(2 * M_PI * 3.1 * t) * (t > rampS ? 1 : t / rampS);
        g = std::max(0.0, g);
        const double sample = Round2(g);
        samples.push_back(sample);
        const double a = sample * 9.80665;
        const double vNext = std::max(0.0, v - a * dt);
        distance += (v + vNext) / 2 * dt;
        if (sb < 0 && vNext <= vb)
            sb = distance;
        if (se < 0 && vNext <= ve)
            se = distance;
        v = vNext;
    }
    // The vehicle pitches back as it stops.
    for (double g : {0.21, 0.05, 0.0, 0.02, 0.0})
        samples.push_back(g);

    double sum = 0, peak = 0;
    for (double s : samples) {
        sum += s;
        peak = std::max(peak, s);
    }
    const double v0 = speedKmh;
    const double mfdd = (std::pow(0.8 * v0, 2) - std::pow(0.1 * v0, 2)) / (25.92 * (se - sb));

    TTestRecord r;
    r.TestDate = date;
    r.TestTime = time;
    r.AverageDecel = Fixed(sum / static_cast<double>(samples.size()), 2);
    r.MaximumDecel = Fixed(peak, 2);
    r.Mfdd = Fixed(mfdd, 2);
    r.Speed = Fixed(speedKmh, 1);
    r.StoppingDistance = Fixed(distance, 2);
    r.TestDuration = Fixed(static_cast<double>(samples.size()) / rate, 2);
    r.SampleCount = static_cast<int>(samples.size());
    r.SampleRate = rate;
    r.Samples = samples;
    return r;
}

bool Write(const std::string& path, TTestData data)
{
    data.RecordCount = static_cast<int>(data.Records.size());
    data.HasData = true;
    if (!data.SaveToFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %d tests\n", path.c_str(), data.RecordCount);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeexamples OUT-DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    TTestData car;
    car.Device.FirmwareId = "ZURAZ+";
    car.Device.FirmwareVersion = "V2.14";
    car.Device.SerialNumber = "ZR-004711";
    car.Device.CalibrationDate = "14/02/2026";
    car.Device.CalibrationDueDate = "14/02/2027";
    car.Device.AccelUnitSetting = "g";
    car.Device.MeasureSystemSetting = "Metric";
    car.Device.TestsSinceCalibration = "61";
    car.Device.DownloadDateTime = FixedDateTimeToStr({2026, 3, 18, 16, 42, 5, 0});
    car.Records.push_back(BrakeTest("18/03/2026", "9:14:22", 50.0, 0.74, 0.35, 11));
    car.Records.push_back(BrakeTest("18/03/2026", "9:21:40", 62.0, 0.78, 0.30, 23));
    car.Records.push_back(BrakeTest("18/03/2026", "14:03:09", 80.0, 0.81, 0.28, 37));

    TTestData truck;
    truck.Device.FirmwareId = "ZURAZ+";
    truck.Device.FirmwareVersion = "V2.14";
    truck.Device.SerialNumber = "ZR-005203";
    truck.Device.CalibrationDate = "2/09/2025";
    truck.Device.CalibrationDueDate = "2/09/2026";
    truck.Device.AccelUnitSetting = "%";
    truck.Device.MeasureSystemSetting = "Imperial";
    truck.Device.TestsSinceCalibration = "208";
    truck.Device.DownloadDateTime = FixedDateTimeToStr({2026, 4, 7, 11, 5, 48, 0});
    truck.Records.push_back(BrakeTest("7/04/2026", "8:47:31", 40.0, 0.52, 0.55, 101));
    truck.Records.push_back(BrakeTest("7/04/2026", "10:26:03", 56.0, 0.55, 0.50, 211));

    const bool ok = Write(dir + "/Sedan-brake-tests.ZUD", car) && Write(dir + "/Truck-imperial.ZUD", truck);
    return ok ? 0 : 1;
}
