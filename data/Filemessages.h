// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "Testdata.h"

// The messages the program shows for the results of the file operations.
std::string LoadResultMessage(TLoadResult result, const std::string& path);
// A write failure's message names the file; the reason, when given (as
// LastWriteError() has it), goes on a second line.
std::string WriteFailureMessage(const std::string& path, const std::string& reason = {});
