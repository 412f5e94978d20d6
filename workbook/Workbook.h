// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data set as an .xlsx workbook for spreadsheets: the same values as the
// tab-separated export, but stored as numbers and dates, with a chart per test.

#include <string>
#include <string_view>

#include "Units.h"
#include "Zud.h"

// Whether an export path names a workbook (".xlsx", any case) rather than the
// tab-separated text.
bool IsWorkbookPath(std::string_view path);

// A date/time pattern of the format settings as a spreadsheet number format
// ("d/MM/yyyy" gives "d/mm/yyyy", "h:mm:ss AP" gives "h:mm:ss AM/PM").
std::string SpreadsheetDateFormat(std::string_view pattern, const TFormatSettings& fs);

// Writes the workbook to path as every save does (a temporary file beside it,
// renamed over it when complete). On success sets Saved and FileName, as the
// tab-separated export does. Returns false when the file cannot be written;
// throws EConvertError, leaving the file as it was, when a test has more
// samples than a worksheet holds. A date, time, MFDD or duration that does not
// parse is written as the text "Unknown value", as in the tab-separated export.
bool ExportToWorkbook(TTestData& data, const std::string& path, const TUnitSettings& settings,
                      const TFormatSettings& fs);
