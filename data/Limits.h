// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one data set may hold. The device stores a few hundred tests of a few
// thousand samples; these caps lie far above that and keep the memory of a
// download or a data file bounded whatever the line speed or the file size:
// a count beyond them is refused when it is read, and values beyond them as
// they arrive.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kMaxRecords = 65536;
// Samples of all tests together (8 bytes each: 32 MB).
inline constexpr std::int64_t kMaxSamples = 4194304;
// Header and test texts together, by their length.
inline constexpr std::size_t kMaxTextBytes = 16u << 20;

// Shown, instead of ending the program, when memory runs out.
inline constexpr const char* kOutOfMemoryMessage = "There was not enough memory to complete the operation.";

inline std::string DataSetLimitText()
{
    return "The program takes at most 65,536 tests, 4,194,304 samples and 16 MB of text in one data set.";
}

// Counts what a parse or a load has taken so far against the caps.
class TDataSetBudget {
public:
    bool Records(long long count) const { return count >= 0 && count <= kMaxRecords; }
    // Takes count samples; false when they would pass the cap.
    bool Samples(long long count)
    {
        if (count < 0 || count > kMaxSamples - samples_)
            return false;
        samples_ += count;
        return true;
    }
    bool Text(std::size_t bytes)
    {
        if (bytes > kMaxTextBytes - text_)
            return false;
        text_ += bytes;
        return true;
    }

private:
    std::int64_t samples_ = 0;
    std::size_t text_ = 0;
};
