// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "Downloadparser.h"
#include "Fixture.h"
#include "Memorycommstream.h"

// The captured three-test download, as the wizard hands it over.
inline TTestData Downloaded()
{
    TMemoryCommStream stream(ReadFixture("download-3tests.bin"));
    stream.Connect();
    TTestData data;
    EXPECT_EQ(ParseDownload(data, stream, [](bool idle) { return idle; }), TParseResult::prOk);
    data.RecordDownloadTime(TDateTime{2026, 12, 5, 16, 20, 0});
    return data;
}

// The same download with samplesPerRecord samples at 100 per second in
// every test: about 14 bytes of data file per sample.
inline TTestData LargeDownload(int samplesPerRecord)
{
    TTestData data = Downloaded();
    for (TTestRecord& r : data.Records) {
        r.SampleCount = samplesPerRecord;
        r.TestDuration = std::to_string(samplesPerRecord / 100) + "." + std::to_string(samplesPerRecord % 100 / 10) +
                         std::to_string(samplesPerRecord % 10);
        r.SampleRate = *ComputeSampleRate(r.SampleCount, r.TestDuration);
        r.Samples.resize(static_cast<std::size_t>(samplesPerRecord));
        for (int j = 0; j < samplesPerRecord; ++j)
            r.Samples[static_cast<std::size_t>(j)] = (j % 97) / 100.0;
    }
    return data;
}
