// SPDX-License-Identifier: GPL-3.0-or-later
#include "Linewriter.h"

TLineWriter::TLineWriter(const std::vector<TTestRecord>& records)
{
    std::size_t size = 4096;
    for (const TTestRecord& r : records)
        size += 1024 + r.Samples.size() * 24;
    Text.reserve(size);
}

TLineWriter::TLineWriter(TSafeReplace& file) : file_(&file)
{
    // A piece and the longest line that may end it.
    Text.reserve(kPiece + 16384);
}

void TLineWriter::Line(std::string_view key, std::string_view value)
{
    Text += Utf8ToAnsi(key);
    const std::size_t start = Text.size();
    Text += Utf8ToAnsi(value);
    for (std::size_t i = start; i < Text.size(); ++i)
        if (Text[i] == '\n')
            Text[i] = ' ';
    Text += "\r\n";
}

bool TLineWriter::Drain()
{
    const bool ok = file_->Write(Text);
    Text.clear();
    return ok;
}
