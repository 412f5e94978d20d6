// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"
#include "Zudfile.h"

#include "Linewriter.h"
#include "Sampletext.h"
#include "Zudkeys.h"

namespace {

// The data file's lines; false when a write to the file failed.
bool WriteDataFile(const TTestData& data, TLineWriter& w)
{
    // These are the same settings the reader uses to rebuild each sample's time text, so the
    // written times match what it expects.
    const TSampleTextWriter numbers(kUnitG, FixedFormatSettings());
    w.Line(kSignatureKey, kZudVersion);
    for (int i = 0; i < 9; ++i)
        w.Line(kHeaderKeys[i], *HeaderField(data.Device, i));
    // This counts the records held, not RecordCount; the reader refuses a file whose count outruns
    // its records.
    w.Line("Number of records in file\t", std::to_string(data.Records.size()));
    for (std::size_t i = 0; i < data.Records.size(); ++i) {
        const TTestRecord& r = data.Records[i];
        w.Line(kSeparator);
        w.Line("Test #" + std::to_string(i + 1) + ":");
        for (int k = 0; k < 8; ++k)
            w.Line(kRecordKeys[k], *RecordField(r, k));
        // Written from the samples held; the reader derives the sample rate from this count and
        // TestDuration.
        w.Line("Number of forward deceleration samples\t", std::to_string(r.Samples.size()));
        // Stops at the first record whose sample lines fail to write.
        if (!w.SampleLines(r, numbers, false))
            return false;
    }
    return true;
}

} // namespace

std::string TTestData::SaveToString() const
{
    return WriteToString(Records, [this](TLineWriter& w) { return WriteDataFile(*this, w); });
}

bool TTestData::SaveToFile(const std::string& path)
{
    // Saved and FileName change only after the whole file was written.
    if (!WriteToFile(path, [this](TLineWriter& w) { return WriteDataFile(*this, w); }))
        return false;
    Saved = true;
    FileName = path;
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes)
{
    TSafeReplace out;
    // Each step runs only if the one before it succeeded.
    return out.Begin(path) && out.Write(bytes) && out.Commit();
}
