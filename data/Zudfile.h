// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data file's bytes, read and written apart from a TTestData's own files.

#include <cstdint>
#include <string>
#include <string_view>

#include "Testdata.h"

// Reads a data file's bytes into target (untouched unless lrOk). FileName is
// set to path on success.
// Reads the header and at most the first maxRecords tests of a data file, as
// LoadFromFile reads them, for a reader that shows only those (a thumbnail):
// the rest of the file is not read, and RecordCount keeps the file's count.
// A file of more than maxBytes is refused as lrTooLarge before it is read.
TLoadResult LoadFirstRecords(TTestData& target, const std::string& path, int maxRecords, std::uint64_t maxBytes);

TLoadResult LoadFromBytes(TTestData& target, std::string_view bytes, const std::string& path);

// Writes bytes to path as SaveToFile does: a temporary file beside it, renamed
// over it only when complete. False, with the old file left as it was, on failure.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);
