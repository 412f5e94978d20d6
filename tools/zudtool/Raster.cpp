// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <zlib.h>

// Negative sizes become 0, which leaves an empty buffer. The byte count is multiplied in size_t,
// at three bytes per pixel, so large dimensions do not overflow int before the fill paints every
// pixel with the background.
TRaster::TRaster(int width, int height, TRgb background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      rgb_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3)
{
    FillRect(0, 0, width_, height_, background);
}

// Precondition: y is within 0 to height - 1; the row starts width * 3 bytes after the previous
// one.
const std::uint8_t* TRaster::Row(int y) const
{
    return rgb_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
}

void TRaster::Blend(int x, int y, TRgb colour, double coverage)
{
    // Written as !(coverage > 0) so that NaN is skipped along with zero and negative coverage.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(coverage > 0))
        return;
    // Coverage in 256ths, rounded: integer mixing is exact enough for 8-bit colours.
    const int a = coverage >= 1 ? 256 : static_cast<int>(coverage * 256 + 0.5);
    std::uint8_t* p =
        &rgb_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3];
    const int c[3] = {colour.R, colour.G, colour.B};
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<std::uint8_t>((p[k] * (256 - a) + c[k] * a + 128) >> 8);
}

void TRaster::FillRect(int x0, int y0, int x1, int y1, TRgb colour)
{
    // The rectangle is half-open, [x0, x1) by [y0, y1), clipped to the picture; it is empty when
    // x1 <= x0 or y1 <= y0.
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
            std::uint8_t* p =
                &rgb_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
                      3];
            p[0] = colour.R;
            p[1] = colour.G;
            p[2] = colour.B;
        }
}

void TRaster::DrawLine(double x0, double y0, double x1, double y1, double width, TRgb colour)
{
    // Each pixel near the segment is covered by how far its centre lies
    // inside the line's edge: one pixel of smoothing either side.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || !(width > 0))
        return;
    const double half = width / 2;
    // The box around the line, within the picture (clamped before the
    // conversion, so that far-off ends stay defined).
    const auto column = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, width_ - 1.0)); };
    const auto row = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, height_ - 1.0)); };
    // The box reaches half the width plus one pixel past each end, which covers the round caps and
    // the smoothed fringe.
    const int left = column(std::floor(std::min(x0, x1) - half - 1));
    const int right = column(std::ceil(std::max(x0, x1) + half + 1));
    const int top = row(std::floor(std::min(y0, y1) - half - 1));
    const int bottom = row(std::ceil(std::max(y0, y1) + half + 1));
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // t is the projection of the pixel centre onto the segment, clamped to [0, 1], so the
            // nearest point never leaves the segment and the ends come out round. A zero-length
            // segment uses t = 0 and draws a disc.
            const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = px - t * dx, ey = py - t * dy;
            // Coverage is reach minus distance, which Blend caps at 1. With width 2, reach is 1.5:
            // a centre at distance 1 gets 0.5, one at 0.4 gets full colour, and one at 1.5 or more
            // gets nothing.
            const double reach = half + 0.5;
            if (ex * ex + ey * ey < reach * reach)
                Blend(x, y, colour, reach - std::sqrt(ex * ex + ey * ey));
        }
}

namespace {

// Appends the four bytes of v, most significant first.
void AppendBigEndian(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The layout is the data length, then the four-byte type, then the data, then a CRC-32 of the type
// and data; start marks where the type begins.
void AppendChunk(std::string& out, const char* type, const std::string& data)
{
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    // The check sum covers the chunk's type and data, not its length.
    const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data() + start),
                           static_cast<uInt>(out.size() - start));
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

} // namespace

// Each row is 1 + 3 * width bytes; for example, width 2 gives 7 bytes: a zero, then two RGB
// triples.
std::string EncodePng(const TRaster& raster)
{
    const auto width = static_cast<std::size_t>(raster.Width());
    const auto height = static_cast<std::size_t>(raster.Height());
    // Each row starts with its filter type, 0: the bytes as they are.
    std::string rows;
    rows.reserve(height * (1 + width * 3));
    for (std::size_t y = 0; y < height; ++y) {
        rows += '\0';
        rows.append(reinterpret_cast<const char*>(raster.Row(static_cast<int>(y))), width * 3);
    }
    // compressBound is zlib's worst-case output size; compress2 lowers packedSize to the bytes
    // actually written, which the resize below keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("The picture could not be compressed.");
    packed.resize(packedSize);

    std::string header;
    // The header chunk starts with the width and then the height, each as four big-endian bytes.
    AppendBigEndian(header, static_cast<std::uint32_t>(width));
    AppendBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits per sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    header += std::string("\x08\x02\x00\x00\x00", 5);

    // The fixed eight-byte signature that every PNG file begins with.
    std::string png("\x89PNG\r\n\x1A\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    // The closing chunk carries no data, only its length, type and CRC.
    AppendChunk(png, "IEND", {});
    return png;
}
