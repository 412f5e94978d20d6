// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "Zud.h"

class TCommStream;

// Called while a line is awaited: idle is true when no byte was waiting (the
// caller may then wait for data or for the user), false after a line or a
// part of one was taken (the caller may let its user interface process
// events). Returns true when the user has cancelled.
using TCancelCheck = std::function<bool(bool idle)>;

// prTooLarge: more tests, samples or text than a data set takes (Limits.h).
enum class TParseResult { prOk, prInvalidData, prCancelled, prTooLarge };

inline constexpr int kMaxDeviceLine = 2047;

inline constexpr const char* kInvalidDataMessage =
    "Invalid data received from Zerozavu Zuraz+.  This is possibly the result of serial "
    "communication transfer error, please retry download again.";

// The message for prTooLarge.
std::string TooLargeDownloadMessage();

// Reads one carriage-return-terminated line (without it), converted to UTF-8.
TParseResult ReadDeviceLine(TCommStream& stream, const TCancelCheck& cancelled, std::string& line);

// Reads the whole download text into data. On success the download time is
// stamped and HasData set when there are records.
TParseResult ParseDownload(TTestData& data, TCommStream& stream, const TCancelCheck& cancelled,
                           TClockErrorReporter reportClockError = nullptr);

// Observer for progress: called after each record with the records done.
// Optional; set before ParseDownload.
using TParseProgress = std::function<void(int recordsDone, int recordCount)>;
TParseResult ParseDownload(TTestData& data, TCommStream& stream, const TCancelCheck& cancelled,
                           const TParseProgress& progress, TClockErrorReporter reportClockError = nullptr);
