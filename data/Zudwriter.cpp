// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testdata.h"
#include "Zudfile.h"

#include <utility>

#include "Linewriter.h"
#include "Numberformat.h"
#include "Sampletext.h"
#include "Zudkeys.h"

std::string TTestData::SaveToString() const {
    TLineWriter w;
    w.Text.reserve(TextSizeBound(Records));
    w.Line(kSignatureKey, kZudVersion);
    for (int i = 0; i < 9; ++i)
        w.Line(kHeaderKeys[i], *HeaderField(Device, i));
    w.Line("Number of records in file\t", std::to_string(Records.size()));
    for (std::size_t i = 0; i < Records.size(); ++i) {
        const TTestRecord& r = Records[i];
        w.Line(kSeparator);
        w.Line("Test #" + std::to_string(i + 1) + ":");
        for (int k = 0; k < 8; ++k)
            w.Line(kRecordKeys[k], *RecordField(r, k));
        w.Line("Number of forward deceleration samples\t", std::to_string(r.Samples.size()));
        for (std::size_t j = 0; j < r.Samples.size(); ++j) {
            AppendSampleTimeText(w.Text, static_cast<int>(j), r.SampleRate, FixedFormatSettings());
            w.Text += '\t';
            AppendFloatToStrF(w.Text, r.Samples[j], TFloatFormat::ffNumber, 15, 2, FixedFormatSettings());
            w.Text += "\r\n";
        }
    }
    return std::move(w.Text);
}

bool TTestData::SaveToFile(const std::string& path) {
    if (!WriteFileAtomically(path, SaveToString()))
        return false;
    Saved = true;
    FileName = path;
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
    return WriteFileAtomically(path, bytes);
}
