// SPDX-License-Identifier: GPL-3.0-or-later
#include "Linewriter.h"

#include <cstring>

#include "Roundednumber.h"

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

bool TLineWriter::SampleLines(const TTestRecord& r, const TSampleTextWriter& numbers, bool displayValues)
{
    // Lines are gathered in a block and added to Text together: a million
    // small appends cost more than the formatting.
    char block[16384];
    char* o = block;
    const auto flush = [&] {
        Text.append(block, static_cast<std::size_t>(o - block));
        o = block;
        return Spill();
    };
    TSampleTimeTexts times(numbers);
    const std::size_t n = r.Samples.size();
    std::string_view time = n > 0 ? times.At(0, r.SampleRate) : std::string_view();
    for (std::size_t j = 0; j < n; ++j) {
        const double sample = r.Samples[j];
        const std::size_t room = time.size() + kRoundedBuffer + 3;
        if (static_cast<std::size_t>(block + sizeof block - o) < room && !flush())
            return false;
        char* end = nullptr;
        std::string_view next;
        bool counted = false;
        if (room <= sizeof block) {
            constexpr std::size_t kShortTime = 16;
            static_assert(kShortTime <= kRoundedBuffer);
            if (time.size() <= kShortTime)
                std::memcpy(o, time.data(), kShortTime);
            else
                std::memcpy(o, time.data(), time.size());
            o[time.size()] = '\t';
            // The next time is counted up in its text now, while the value is
            // written: copied straight after the change, the text would wait
            // for the changed byte to reach the cache.
            if (j + 1 < n) {
                next = times.At(static_cast<int>(j + 1), r.SampleRate);
                counted = true;
            }
            end = displayValues ? numbers.WriteValue(o + time.size() + 1, sample)
                                : numbers.WriteHundredths(o + time.size() + 1, sample);
        }
        if (end == nullptr) {
            // The values (and times) only the general path writes. A time
            // counted on from already lies copied at o.
            const std::string timeText = counted ? std::string(o, time.size()) : std::string(time);
            if (!flush())
                return false;
            Text += timeText;
            Text += '\t';
            if (displayValues)
                numbers.AppendValue(Text, sample);
            else
                numbers.AppendHundredths(Text, sample);
            Text += "\r\n";
            if (!Spill())
                return false;
            if (!counted && j + 1 < n)
                next = times.At(static_cast<int>(j + 1), r.SampleRate);
            time = next;
            continue;
        }
        end[0] = '\r';
        end[1] = '\n';
        o = end + 2;
        time = next;
    }
    return flush();
}
