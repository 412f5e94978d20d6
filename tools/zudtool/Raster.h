// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small RGB picture drawn without a window system, and its PNG file: what a
// file manager's thumbnail needs, with no display and no toolkit.

#include <cstdint>
#include <string>
#include <vector>

struct TRgb {
    std::uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TRgb&) const = default;
};

class TRaster {
public:
    TRaster(int width, int height, TRgb background);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The bytes of row y: red, green and blue of each pixel from the left.
    const std::uint8_t* Row(int y) const;
    // Mixes colour into the pixel by coverage (0 to 1); outside the picture nothing happens.
    void Blend(int x, int y, TRgb colour, double coverage);
    void FillRect(int x0, int y0, int x1, int y1, TRgb colour);
    // A line of the given width with round ends, its edges smoothed.
    void DrawLine(double x0, double y0, double x1, double y1, double width, TRgb colour);

private:
    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

// The picture as a PNG file (8-bit RGB, deflated with zlib); throws
// std::runtime_error when compression fails.
std::string EncodePng(const TRaster& raster);
