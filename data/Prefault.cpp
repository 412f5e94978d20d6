// SPDX-License-Identifier: GPL-3.0-or-later
#include "Prefault.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void PrefaultForWrite(void* begin, std::size_t bytes)
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void PreferHugePagesForHeap(std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    // Blocks of samples and output come from the heap rather than mappings
    // of their own, and the heap grows (and is kept) in steps of bytes.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes / 2));
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes * 2));
    // Growing the heap once now gives the span to mark: what it grew by.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (void* grow = std::malloc(mallinfo2().keepcost + 64))
        std::free(grow);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (start + kHuge - 1) / kHuge * kHuge;
    const std::uintptr_t to = end / kHuge * kHuge;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
