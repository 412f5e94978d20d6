// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data file's bytes, read and written apart from a TTestData's own files.

#include <string>
#include <string_view>

#include "Testdata.h"

// Reads a data file's bytes into target (untouched unless lrOk). FileName is
// set to path on success.
TLoadResult LoadFromBytes(TTestData& target, std::string_view bytes, const std::string& path);

// Writes bytes to path as SaveToFile does: a temporary file beside it, renamed
// over it only when complete. False, with the old file left as it was, on failure.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);
