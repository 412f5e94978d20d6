// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing the data file's and the export's lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Codepage.h"
#include "Safefile.h"
#include "Sampletext.h"
#include "Testdata.h"

// Appends lines in the file's code page to Text: kept whole for the text of
// a data set, or handed to a file in pieces of about a megabyte, so that an
// export of a million samples never holds more than one piece. A line feed
// inside a value would split the line and make the file unreadable, so it is
// written as a space.
class TLineWriter {
public:
    // Keeps the text, with room for all of it claimed at once: growing by
    // doubling would copy the text over and over and may hold twice its size.
    // Pages reserved but never written take no memory.
    explicit TLineWriter(const std::vector<TTestRecord>& records);
    // Writes the text to file as it grows.
    explicit TLineWriter(TSafeReplace& file);

    std::string Text;

    void Line(std::string_view key, std::string_view value);
    void Line(std::string_view text) { Line(text, {}); }
    // Called between lines: hands a full piece to the file. False once a
    // write has failed (the file has its reason).
    bool Spill() { return file_ == nullptr || Text.size() < kPiece || Drain(); }
    // The lines "time<TAB>value" of a test's samples, the value as the data
    // file keeps it or, with displayValues, in the writer's display unit.
    // False once a write has failed.
    bool SampleLines(const TTestRecord& r, const TSampleTextWriter& numbers, bool displayValues);
    // Hands the rest to the file.
    bool Finish() { return file_ == nullptr || Drain(); }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    bool Drain();
    TSafeReplace* file_ = nullptr;
};

// The data file's or the export's text kept whole, or false when writing it
// to path failed; for the pairs of ...ToString and ...ToFile. write(w) adds
// the lines and returns false when a write failed.
template <class Write>
std::string WriteToString(const std::vector<TTestRecord>& records, Write write)
{
    TLineWriter w(records);
    write(w);
    return std::move(w.Text);
}

template <class Write>
bool WriteToFile(const std::string& path, Write write)
{
    TSafeReplace out;
    if (!out.Begin(path))
        return false;
    TLineWriter w(out);
    return write(w) && w.Finish() && out.Commit();
}
