// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Builds download texts as a Zerozavu Zuraz+ sends them after "DATALOG\r":
// the device header, then each test with its summary values and its
// forward-deceleration samples, every line ended by a carriage return.
// The same options give the same text, byte for byte.
struct TDownloadOptions {
    int Tests = 5;
    int Samples = 500;
    std::uint32_t Seed = 1;
    // Header line 6 and 7, as the device writes them.
    std::string AccelUnit = "m/s^2";
    std::string MeasureSystem = "Metric";
    std::string SerialNumber = "ZZ04711";
};

// Ways to spoil a generated text, one per failure the receiving side has to
// report; each one hits the first test (or the header when there is none).
enum class TMalformation {
    None,
    RecordCount, // the record count is not an integer
    SampleCount, // the first test's sample count is not an integer
    Duration,    // the first test's duration is not a number
    Sample,      // a sample of the first test has a decimal comma
    LongLine,    // a line of 3000 bytes
    CrLf,        // every line ends with carriage return and line feed
};

std::string GenerateDownload(const TDownloadOptions& options);
std::string GenerateDownload(const TDownloadOptions& options, TMalformation malformation);

// Parses the names used on the command line ("count", "samplecount",
// "duration", "sample", "long", "crlf"); false when unknown.
bool MalformationFromName(const std::string& name, TMalformation& out);
