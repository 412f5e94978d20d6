// SPDX-License-Identifier: GPL-3.0-or-later
// thumbnail: the first test's deceleration graph as a small PNG picture, for
// file managers (desktop/zerariraru.thumbnailer). File managers run it on any
// file that has the data file's type, so it reads no more of a file than the
// first test and refuses large files before reading them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "Raster.h"
#include "Zud.h"
#include "Zudtool.h"

namespace {

constexpr int kDefaultSize = 256;
constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;
// The first test at the data set's cap of 4,194,304 samples takes about
// 70 MB of file; anything larger is not a data file worth a thumbnail.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{128} << 20;

constexpr TRgb kBackground{255, 255, 255};
constexpr TRgb kFrame{200, 200, 200};
constexpr TRgb kZeroLine{225, 225, 225};
// The main window's graph line.
constexpr TRgb kLine{0, 64, 128};

struct TPoint {
    double X, Y;
};

// The samples to join, in order: all of them when there are few; else, per
// pixel column, the first, the lowest, the highest and the last, which draw
// the same picture as every sample would.
std::vector<std::size_t> PointsToDraw(const std::vector<double>& samples, int columns)
{
    const std::size_t n = samples.size();
    std::vector<std::size_t> chosen;
    if (n <= static_cast<std::size_t>(columns) * 4) {
        for (std::size_t i = 0; i < n; ++i)
            chosen.push_back(i);
        return chosen;
    }
    const auto cols = static_cast<std::size_t>(columns);
    for (std::size_t c = 0; c < cols; ++c) {
        const std::size_t begin = c * n / cols, end = (c + 1) * n / cols;
        if (begin >= end)
            continue;
        std::size_t lo = begin, hi = begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (samples[i] < samples[lo])
                lo = i;
            if (samples[i] > samples[hi])
                hi = i;
        }
        std::size_t four[] = {begin, std::min(lo, hi), std::max(lo, hi), end - 1};
        for (std::size_t i : four)
            if (chosen.empty() || chosen.back() != i)
                chosen.push_back(i);
    }
    return chosen;
}

TRaster DrawGraph(const std::vector<double>& samples, int size)
{
    TRaster raster(size, size, kBackground);
    const int margin = std::max(2, size / 16);
    const int left = margin, top = margin, right = size - margin, bottom = size - margin;
    // The frame of the plot area.
    raster.FillRect(left, top, right, top + 1, kFrame);
    raster.FillRect(left, bottom - 1, right, bottom, kFrame);
    raster.FillRect(left, top, left + 1, bottom, kFrame);
    raster.FillRect(right - 1, top, right, bottom, kFrame);

    // The value range, zero included, as a deceleration graph is read from zero.
    double lo = 0, hi = 0;
    for (double v : samples)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (hi <= lo) {
        lo -= 1;
        hi += 1;
    }
    // Halved before subtracting, so that values near the largest double do not
    // overflow; a range too small to halve (the least denormal) is drawn flat.
    if (!(hi / 2 - lo / 2 > 0)) {
        lo -= 1;
        hi += 1;
    }
    const double span = hi / 2 - lo / 2;
    const double inner = margin / 2.0;
    const double x0 = left + inner, x1 = right - inner, y0 = top + inner, y1 = bottom - inner;
    const auto yOf = [&](double v) { return y1 - (v / 2 - lo / 2) / span * (y1 - y0); };
    if (lo < 0) {
        const int zero = static_cast<int>(std::lround(yOf(0)));
        raster.FillRect(left + 1, zero, right - 1, zero + 1, kZeroLine);
    }
    if (samples.empty())
        return raster;
    const double last = static_cast<double>(std::max<std::size_t>(samples.size() - 1, 1));
    const auto xOf = [&](std::size_t i) { return samples.size() == 1 ? (x0 + x1) / 2 : x0 + i / last * (x1 - x0); };
    const double width = std::max(1.5, size / 170.0);
    const std::vector<std::size_t> points = PointsToDraw(samples, std::max(1, right - left));
    bool havePrevious = false;
    TPoint previous{};
    for (std::size_t i : points) {
        if (!std::isfinite(samples[i])) {
            havePrevious = false;
            continue;
        }
        const TPoint p{xOf(i), yOf(samples[i])};
        const TPoint from = havePrevious ? previous : p;
        raster.DrawLine(from.X, from.Y, p.X, p.Y, width, kLine);
        previous = p;
        havePrevious = true;
    }
    return raster;
}

std::optional<int> ParseSize(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < kMinSize || value > kMaxSize)
        return std::nullopt;
    return value;
}

} // namespace

int RunThumbnail(int argc, char** argv)
{
    std::vector<std::string> positional;
    int size = kDefaultSize;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--size") {
            if (i + 1 >= argc)
                return UsageError("option --size needs a value");
            const auto parsed = ParseSize(argv[++i]);
            if (!parsed)
                return UsageError("--size must be a whole number from 16 to 1024");
            size = *parsed;
        } else if (a.starts_with("--")) {
            return UsageError("unknown option " + std::string(a));
        } else {
            positional.emplace_back(a);
        }
    }
    if (positional.size() != 2)
        return UsageError("thumbnail needs IN.ZUD and OUT.png");
    const std::string& in = positional[0];
    const std::string& out = positional[1];
    if (IsSameFile(in, out))
        return Fail(OutputIsInputMessage(out));
    // Told apart from a data set past the caps: the file is not read at all.
    struct stat st {};
    if (stat(in.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
        return Fail("The file \"" + FullPath(in) + "\" is larger than 128 MB, more than a thumbnail reads.");

    TTestData data;
    const TLoadResult result = LoadFirstRecords(data, in, 1, kMaxFileBytes);
    if (result != lrOk)
        return Fail(LoadResultMessage(result, FullPath(in)));
    static const std::vector<double> kNoSamples;
    const std::string png = EncodePng(DrawGraph(data.Records.empty() ? kNoSamples : data.Records[0].Samples, size));

    TSafeReplace file;
    if (!file.Begin(out) || !file.Write(png) || !file.Commit())
        return Fail(WriteFailureMessage(FullPath(out), LastWriteError()));
    return kExitOk;
}
