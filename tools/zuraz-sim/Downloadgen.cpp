// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadgen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A small generator of our own so that a seed gives the same text with any
// standard library.
class TRandom {
public:
    // The same seed always gives the same sequence, because all of the state comes from the seed.
    explicit TRandom(std::uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Uniform(double lo, double hi)
    {
        // The top 53 bits, divided by 2 to the 53rd, lie in [0, 1), so the result lies in [lo,
        // hi).
        return lo + (hi - lo) * (static_cast<double>(Next() >> 11) / 9007199254740992.0);
    }
    // Both ends are included, for example Int(0, 59) gives 0 to 59; hi must not be less than lo.
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }

private:
    // Three xor-shifts update the state, and the output is the state multiplied by an odd
    // constant.
    std::uint64_t Next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ull;
    }
    std::uint64_t state_;
};

// The device writes a decimal point whatever the locale the simulator runs in.
std::string Fixed(double value, int decimals)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Writes the given number of decimals without the locale; if the conversion fails, the text is
    // "0".
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string TwoDigits(int v)
{
    char buf[8];
    // Pads to two digits, so 7 becomes "07".
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Collects the lines in order; GenerateDownload joins them with the chosen line ending at the end.
struct TLines {
    std::vector<std::string> Lines;
    void Add(std::string line) { Lines.push_back(std::move(line)); }
};

constexpr double kG = 9.80665;

// One brake test: the deceleration rises over a fraction of a second, holds
// with some judder while the car slows, and falls off as it stops.
void AddTest(TLines& out, TRandom& rnd, int index, int samples)
{
    const double speedKmh = rnd.Uniform(30.0, 90.0);
    const double plateauG = rnd.Uniform(0.45, 0.95);
    const double rise = rnd.Uniform(0.25, 0.5);
    const double v0 = speedKmh / 3.6;
    // Time to stop: the rise costs half its length at full deceleration.
    const double duration = v0 / (plateauG * kG) + rise / 2.0 + 0.1;

    std::vector<double> decel(static_cast<std::size_t>(std::max(samples, 0)));
    const double dt = samples > 0 ? duration / samples : 0.0;
    double v = v0, distance = 0.0, sum = 0.0, maximum = 0.0;
    // sb and se record the distances at which the speed first falls to 80 % and 10 %; -1 means
    // that speed has not been reached yet.
    double vb = 0.8 * v0, ve = 0.1 * v0, sb = -1.0, se = -1.0;
    for (std::size_t i = 0; i < decel.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        double g = t < rise ? plateauG * t / rise : plateauG;
        g += rnd.Uniform(-0.03, 0.03);
        // Once the car has stopped, only small noise around zero is recorded.
        if (v <= 0.0)
            g = rnd.Uniform(-0.01, 0.01);
        // Rounded to the three decimals that are printed, so the average and maximum agree with
        // the printed samples.
        g = std::round(g * 1000.0) / 1000.0;
        decel[i] = g;
        sum += g;
        maximum = std::max(maximum, g);
        // A negative reading never speeds the car up.
        const double a = std::max(g, 0.0) * kG;
        distance += v * dt;
        v = std::max(0.0, v - a * dt);
        if (sb < 0 && v <= vb)
            sb = distance;
        if (se < 0 && v <= ve)
            se = distance;
    }
    const double average = decel.empty() ? 0.0 : sum / static_cast<double>(decel.size());
    // Mean fully developed deceleration between 80 % and 10 % of the speed.
    const double mfdd = (se > sb && sb >= 0) ? (vb * vb - ve * ve) / (2.0 * (se - sb)) : plateauG * kG;
    // With no samples, the distance is taken as v0² / (2a) at the plateau deceleration.
    if (decel.empty())
        distance = v0 * v0 / (2.0 * plateauG * kG);

    // For example, index 10 gives day 3, month 2 and hour 8.
    const int day = 1 + (index * 3) % 28, month = 1 + (index / 9) % 12, hour = 8 + index % 10;
    out.Add(TwoDigits(day) + "/" + TwoDigits(month) + "/2026");
    out.Add(TwoDigits(hour) + ":" + TwoDigits(rnd.Int(0, 59)) + ":" + TwoDigits(rnd.Int(0, 59)));
    out.Add(Fixed(average, 3));
    out.Add(Fixed(maximum, 3));
    out.Add(Fixed(mfdd, 2));
    out.Add(Fixed(speedKmh, 1));
    out.Add(Fixed(distance, 2));
    out.Add(Fixed(duration, 3));
    // Each test uses nine value lines (date, time, average, maximum, mfdd, speed, distance,
    // duration, sample count), then its samples and "END"; the switch below relies on these
    // offsets.
    out.Add(std::to_string(samples));
    for (double g : decel)
        out.Add(Fixed(g, 3));
    out.Add("END");
}

} // namespace

std::string GenerateDownload(const TDownloadOptions& options)
{
    return GenerateDownload(options, TMalformation::None);
}

std::string GenerateDownload(const TDownloadOptions& options, TMalformation malformation)
{
    TRandom rnd(options.Seed);
    TLines lines;
    lines.Add("ZURAZ+ DECELEROMETER");
    lines.Add("V2.07");
    lines.Add(options.SerialNumber);
    lines.Add("14/01/2026");
    lines.Add("14/01/2027");
    lines.Add(options.AccelUnit);
    lines.Add(options.MeasureSystem);
    lines.Add(std::to_string(37 + options.Tests));
    // The position of the test count line, kept so that a malformation can overwrite it.
    const std::size_t countLine = lines.Lines.size();
    lines.Add(std::to_string(options.Tests));
    lines.Add("LOG");
    const std::size_t firstTest = lines.Lines.size();
    for (int i = 0; i < options.Tests; ++i)
        AddTest(lines, rnd, i, options.Samples);

    auto& l = lines.Lines;
    const bool haveTest = options.Tests > 0;
    // Each malformation spoils one line. When there is no test, or no sample, to spoil, the test
    // count line is spoiled instead, so the text is always malformed.
    switch (malformation) {
    case TMalformation::None:
    case TMalformation::CrLf:
        break;
    case TMalformation::RecordCount:
        l[countLine] += "x";
        break;
    case TMalformation::SampleCount:
        if (haveTest)
            l[firstTest + 8] = "five hundred";
        else
            l[countLine] = "none";
        break;
    case TMalformation::Duration:
        if (haveTest)
            l[firstTest + 7] = "fast";
        else
            l[countLine] = "none";
        break;
    case TMalformation::Sample:
        if (haveTest && options.Samples > 0) {
            // This is the middle sample of the first test, at offset 9 plus half the sample count.
            std::string& s = l[firstTest + 9 + static_cast<std::size_t>(options.Samples / 2)];
            std::replace(s.begin(), s.end(), '.', ',');
        } else {
            l[countLine] = "none";
        }
        break;
    case TMalformation::LongLine:
        // The serial number line becomes 3000 digits long.
        l[2] = std::string(3000, '7');
        break;
    }

    // Every line, the last one included, ends with a CR, or with CR LF for the CrLf case.
    const std::string end = malformation == TMalformation::CrLf ? "\r\n" : "\r";
    std::string text;
    for (const std::string& line : l) {
        text += line;
        text += end;
    }
    return text;
}

bool MalformationFromName(const std::string& name, TMalformation& out)
{
    static const struct {
        const char* Name;
        TMalformation Value;
    } kNames[] = {
        {"count", TMalformation::RecordCount}, {"samplecount", TMalformation::SampleCount},
        {"duration", TMalformation::Duration}, {"sample", TMalformation::Sample},
        {"long", TMalformation::LongLine},     {"crlf", TMalformation::CrLf},
    };
    for (const auto& n : kNames)
        if (name == n.Name) {
            // On a match, out is set and true is returned; an unknown name leaves out unchanged
            // and returns false.
            out = n.Value;
            return true;
        }
    return false;
}
