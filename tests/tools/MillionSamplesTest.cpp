// SPDX-License-Identifier: GPL-3.0-or-later
// A data set of a million samples through save, load and zudtool export,
// every sample line checked against the digit-string reference: the same
// bytes whatever the locale, unit and size of the numbers.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <locale.h>
#include <random>

#include "Decimalreference.h"
#include "Run.h"
#include "TempDir.h"
#include "Zud.h"

namespace {

const std::string kTool = ZUDTOOL;
constexpr int kTests = 10;
constexpr int kSamples = 100000;

// Rates of 100 Hz, odd ones whose times have endless decimals, and a slow
// one whose times pass a thousand seconds; samples in hundredths of g with
// ties, line-noise values above a thousand g, and values of more decimals.
TTestData MillionSamples()
{
    const char* durations[] = {"1000.00", "3000",  "777.77",   "250000", "1.5",
                               "1000.00", "99.99", "12345.67", "7",      "1000.00"};
    std::mt19937 rng(1);
    TTestData data;
    data.Device = {"ZURAZ+", "V2.14",  "ZR-004711", "14/02/2026",        "14/02/2027",
                   "g",      "Metric", "120",       "5/12/2026 16:20:00"};
    for (int t = 0; t < kTests; ++t) {
        TTestRecord r{"3/12/2026", "9:41:07", "0.52", "0.71", "6.12", "48.3", "14.95", durations[t], kSamples, 0, {}};
        r.SampleRate = *ComputeSampleRate(kSamples, r.TestDuration);
        for (int j = 0; j < kSamples; ++j) {
            const int kind = static_cast<int>(rng() % 100);
            const double hundredths = static_cast<double>(static_cast<int>(rng() % 401) - 200);
            r.Samples.push_back(kind == 0   ? hundredths * 10 + 0.125 // 1,000 g and more, ties
                                : kind == 1 ? static_cast<double>(rng() % 100000) / 1e5 - 0.5
                                            : hundredths / 100);
        }
        data.Records.push_back(std::move(r));
    }
    data.RecordCount = kTests;
    data.HasData = true;
    return data;
}

double Read(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The sample lines of a file, in order.
std::vector<std::string_view> SampleLines(const std::string& bytes)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while ((pos = bytes.find(" samples\t", pos)) != std::string::npos) {
        pos = bytes.find("\r\n", pos) + 2;
        for (int j = 0; j < kSamples && pos < bytes.size(); ++j) {
            const std::size_t end = bytes.find("\r\n", pos);
            lines.push_back(std::string_view(bytes).substr(pos, end - pos));
            pos = end + 2;
        }
    }
    return lines;
}

// Compares line by line and names the first difference.
void ExpectLines(const std::vector<std::string_view>& got, const std::vector<std::string>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << what << ", sample line " << i;
}

struct TLocaleCase {
    const char* Locale;
    const char* Decimal;
    const char* Thousands;
    std::string Accel; // as given to --accel, UTF-8
    double Factor;     // from g
    int Decimals;
};

TEST(MillionSamples, SaveLoadAndExportWriteTheReferenceBytes)
{
    TTempDir dir;
    const TTestData data = MillionSamples();
    ASSERT_TRUE(TTestData(data).SaveToFile(dir.File("big.ZUD")));
    const std::string saved = ReadBytes(dir.File("big.ZUD"));

    std::vector<std::string> expected;
    std::vector<double> inG;
    for (const TTestRecord& r : data.Records)
        for (int j = 0; j < kSamples; ++j) {
            const std::string value = ReferenceDecimal(r.Samples[static_cast<std::size_t>(j)], 2, ".", ",");
            expected.push_back(ReferenceDecimal(j / r.SampleRate, 2, ".", ",") + "\t" + value);
            inG.push_back(Read(ReferenceDecimal(r.Samples[static_cast<std::size_t>(j)], 2, ".", "")));
        }
    ExpectLines(SampleLines(saved), expected, "saved .ZUD");

    // Read back: the rounded samples, and the same bytes saved again.
    TTestData loaded;
    ASSERT_EQ(loaded.LoadFromFile(dir.File("big.ZUD")), lrOk);
    std::size_t k = 0;
    for (const TTestRecord& r : loaded.Records)
        for (const double v : r.Samples)
            ASSERT_EQ(v, inG[k++]) << "sample " << k - 1;
    ASSERT_EQ(k, inG.size());
    EXPECT_EQ(loaded.SaveToString(), saved);

    const TLocaleCase cases[] = {
        {"de_DE.UTF-8", ",", ".", "m/s\xC2\xB2", 9.80665, 2},
        {"en_AU.UTF-8", ".", ",", "%", 100, 0},
        {"en_AU.UTF-8", ".", ",", "g", 1, 2},
    };
    for (const TLocaleCase& c : cases) {
        // The export follows the locale the program sets from the environment;
        // a machine without it cannot show what this test is about.
        locale_t available = newlocale(LC_ALL_MASK, c.Locale, nullptr);
        ASSERT_NE(available, nullptr) << "locale " << c.Locale
                                      << " is not installed (scripts/setup.sh test installs it)";
        freelocale(available);
        const std::string out = dir.File(std::string(c.Locale) + ".XLS");
        const auto run = RunCommand({kTool, "export", dir.File("big.ZUD"), out, "--accel", c.Accel},
                                    "XDG_CONFIG_HOME=" + ShellQuote(dir.Path().string()) + " LC_ALL=" + c.Locale);
        ASSERT_EQ(run.Status, 0) << run.Err;
        std::vector<std::string> lines;
        k = 0;
        for (const TTestRecord& r : data.Records)
            for (int j = 0; j < kSamples; ++j) {
                const double converted = c.Factor == 1 ? inG[k] : inG[k] * c.Factor;
                lines.push_back(ReferenceDecimal(j / r.SampleRate, 2, c.Decimal, c.Thousands) + "\t" +
                                ReferenceDecimal(converted, c.Decimals, c.Decimal, ""));
                ++k;
            }
        ExpectLines(SampleLines(ReadBytes(out)), lines, c.Locale);
    }
}

} // namespace
