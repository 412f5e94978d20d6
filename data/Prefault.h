// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Backs the whole pages within [begin, begin + bytes) with memory now, in one
// call to the kernel rather than one page fault per page, for the buffers of a
// million samples that are about to be written. Only a hint: the contents are
// unchanged, and nothing happens where the kernel does not offer it.
void PrefaultForWrite(void* begin, std::size_t bytes);

// Lets the heap grow by at least bytes at a time and asks for that span to be
// backed by huge pages, where the kernel offers them: a process about to
// fill megabytes of samples then takes one fault per 2 MB rather than one per
// page (each costly under virtualisation). Only a hint, for a process's start.
void PreferHugePagesForHeap(std::size_t bytes);
