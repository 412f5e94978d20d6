// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads back the PNG files that zudtool thumbnail writes, checking every part
// of the file on the way: the signature, each chunk's length and check sum,
// the header, the compressed rows and their filters. Only 8-bit RGB without
// interlacing, the kind zudtool writes; anything else is an error.

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// When Error is set, Width, Height and Rgb may hold whatever was read before the failure.
struct TPngPicture {
    std::string Error; // empty when the file is sound
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb; // Width * Height * 3 bytes, row by row

    // Callers keep x in [0, Width) and y in [0, Height), because the index is not checked; for
    // example, pixel (2, 1) of a picture 10 wide starts at byte (1 * 10 + 2) * 3 = 36.
    const std::uint8_t* At(int x, int y) const { return &Rgb[(static_cast<std::size_t>(y) * Width + x) * 3]; }
    bool Has(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) const
    {
        const std::uint8_t* p = At(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
};

namespace pngread {

// Reads four bytes as an unsigned big-endian number, the byte order PNG uses for lengths, sizes
// and check sums; s must hold at least at + 4 bytes.
inline std::uint32_t BigEndian(const std::string& s, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// Predicts from left a, up b and up-left c: whichever lies nearest to a + b - c, with ties going
// to a, then b. With a=10, b=20, c=15 the estimate is 15, so c is chosen (distances 5, 5, 0).
inline int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace pngread

inline TPngPicture ReadPng(const std::string& file)
{
    using namespace pngread;
    TPngPicture pic;
    if (file.size() < 8 || file.compare(0, 8, std::string("\x89PNG\r\n\x1A\n", 8)) != 0) {
        pic.Error = "no PNG signature";
        return pic;
    }
    std::string idat;
    bool header = false, end = false;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte check sum: 12 bytes
    // besides the data. The loop ends only at IEND or on an error.
    for (std::size_t at = 8; !end;) {
        if (at + 12 > file.size()) {
            pic.Error = "the file ends inside a chunk";
            return pic;
        }
        const std::uint32_t length = BigEndian(file, at);
        // The check above makes at + 12 <= size, so this subtraction cannot wrap; a huge length is
        // caught here before substr or crc32 reads past the end.
        if (length > file.size() - at - 12) {
            pic.Error = "a chunk is longer than the file";
            return pic;
        }
        const std::string type = file.substr(at + 4, 4);
        const std::string data = file.substr(at + 8, length);
        // The check sum covers the type and the data but not the length field.
        const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
        if (crc != BigEndian(file, at + 8 + length)) {
            pic.Error = "bad check sum of chunk " + type;
            return pic;
        }
        if (!header && type != "IHDR") {
            pic.Error = "the first chunk is " + type + ", not IHDR";
            return pic;
        }
        if (type == "IHDR") {
            // Bytes 8 to 12 must be: bit depth 8, colour type 2 (RGB), compression 0, filter
            // method 0 and no interlacing.
            if (length != 13 || data.substr(8) != std::string("\x08\x02\x00\x00\x00", 5)) {
                pic.Error = "not an 8-bit RGB picture without interlacing";
                return pic;
            }
            pic.Width = static_cast<int>(BigEndian(data, 0));
            pic.Height = static_cast<int>(BigEndian(data, 4));
            header = true;
        } else if (type == "IDAT") {
            // IDAT chunks join into one zlib stream. Other chunk types are checked only for their
            // check sum.
            idat += data;
        } else if (type == "IEND") {
            end = true;
            if (at + 12 != file.size()) {
                pic.Error = "bytes after IEND";
                return pic;
            }
        }
        at += 12 + length;
    }
    const std::size_t stride = static_cast<std::size_t>(pic.Width) * 3;
    // Each row inflates to one filter byte plus Width * 3 bytes. A 4×2 picture needs exactly (12 +
    // 1) * 2 = 26 bytes, so short or extra data is refused.
    std::vector<std::uint8_t> raw((stride + 1) * pic.Height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        rawSize != raw.size()) {
        pic.Error = "the rows do not inflate to the picture's size";
        return pic;
    }
    pic.Rgb.resize(stride * pic.Height);
    for (int y = 0; y < pic.Height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &pic.Rgb[y * stride];
        // Filters refer to the rebuilt bytes of the row above, so each row is decoded into Rgb
        // before the next.
        const std::uint8_t* up = y > 0 ? out - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // a, b and c are the same channel left, up and up-left. Past the picture's edge they
            // count as 0.
            const int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = Paeth(a, b, c);
                break;
            default:
                pic.Error = "unknown row filter";
                return pic;
            }
            // The sum wraps modulo 256, as PNG filtering requires.
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return pic;
}
