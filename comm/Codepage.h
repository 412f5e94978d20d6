// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The device's text, data files and exports are Windows-1252 bytes; the
// program holds text as UTF-8.

// Every byte maps to one character; the five bytes the code page leaves
// undefined map to the control characters of the same value, as Windows does,
// so that a conversion there and back returns the same bytes.
std::string AnsiToUtf8(std::string_view ansi);

// Characters the code page lacks, and malformed UTF-8, become "?"; the
// narrow no-break space (U+202F) becomes the no-break space (byte A0).
std::string Utf8ToAnsi(std::string_view utf8);
