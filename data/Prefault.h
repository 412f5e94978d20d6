// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Backs the whole pages within [begin, begin + bytes) with memory now, in one
// call to the kernel rather than one page fault per page, for the buffers of a
// million samples that are about to be written. Only a hint: the contents are
// unchanged, and nothing happens where the kernel does not offer it.
void PrefaultForWrite(void* begin, std::size_t bytes);
