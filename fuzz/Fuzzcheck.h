// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A property that must hold for every input; a violation is reported like a
// crash, so that libFuzzer keeps the input that shows it.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Chunk sizes for feeding a byte stream in pieces, drawn from a seed so that
// the same input always arrives in the same pieces.
class TChunker {
public:
    explicit TChunker(unsigned seed) : state_(seed * 2654435761u + 1) {}
    std::size_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Mostly small pieces (a serial line delivers a few bytes at a
        // time), now and then a large one.
        return (state_ & 7) == 0 ? 1 + (state_ >> 8) % 4096 : 1 + (state_ >> 8) % 16;
    }

private:
    unsigned state_;
};
