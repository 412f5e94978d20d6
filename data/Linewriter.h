// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing the data file's and the export's lines.

#include <string>
#include <string_view>
#include <vector>

#include "Codepage.h"
#include "Safefile.h"
#include "Testdata.h"

// Appends a line in the file's code page. A line feed inside a value would
// split the line and make the file unreadable, so it is written as a space.
class TLineWriter {
public:
    std::string Text;
    void Line(std::string_view key, std::string_view value) {
        Text += Utf8ToAnsi(key);
        const std::size_t start = Text.size();
        Text += Utf8ToAnsi(value);
        for (std::size_t i = start; i < Text.size(); ++i)
            if (Text[i] == '\n')
                Text[i] = ' ';
        Text += "\r\n";
    }
    void Line(std::string_view text) { Line(text, {}); }
};


// Writes bytes to a temporary file beside path and puts it in the old one's
// place only when everything is on disk, so a failure leaves the old file intact.
inline bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    TSafeReplace out;
    return out.Begin(path) && out.Write(bytes) && out.Commit();
}

// Room for a data file's or an export's text, claimed at once: growing by
// doubling would copy the text over and over and may hold twice its size.
// Pages reserved but never written take no memory.
inline std::size_t TextSizeBound(const std::vector<TTestRecord>& records) {
    std::size_t size = 4096;
    for (const TTestRecord& r : records)
        size += 1024 + r.Samples.size() * 24;
    return size;
}
