// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

#include "Decimalreference.h"
#include "Formats.h"
#include "Roundednumber.h"
#include "Units.h"
#include "Zud.h"

namespace {

// The fixed formats group thousands with "," and use "." as the decimal point, as "1,234,567.89"
// below shows.
const TFormatSettings& Fixed()
{
    return FixedFormatSettings();
}
// A std::string copy, so c_str() can fill the cases and the value can be joined with other
// strings.
const std::string Ms2(kUnitMs2);

TEST(ConvertValue, ConvertsBetweenEveryKnownPairWithItsDecimals)
{
    struct Case {
        const char *value, *from, *to;
        bool append;
        std::string expected;
    };
    // 0.52 * 9.80665 = 5.0995 gives 5.10. Converting into % from g or m/s² gives no decimals,
    // while %-to-% keeps two, as "52.00" shows. 100 / 1.609344 = 62.137 gives 62.14, and 10 *
    // 3.28084 = 32.808 gives 32.81. With append the text gets a space and the unit.
    const Case cases[] = {
        {"0.52", "g", Ms2.c_str(), true, "5.10 " + Ms2},
        {"0.52", "g", "%", true, "52 %"},
        {"0.52", "g", "g", true, "0.52 g"},
        {"1.234", "g", "g", false, "1.23"},
        {"52", "%", "%", false, "52.00"},
        {"52", "%", "g", false, "0.52"},
        {"52", "%", Ms2.c_str(), false, "5.10"},
        {"5.1", Ms2.c_str(), "%", false, "52"},
        {"5.1", Ms2.c_str(), "g", false, "0.52"},
        {"100", "km/h", "mph", false, "62.14"},
        {"62.14", "mph", "km/h", false, "100.00"},
        {"10", "m", "ft", false, "32.81"},
        {"32.81", "ft", "m", false, "10.00"},
        {"-0.25", "g", "%", false, "-25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertValue(c.value, c.from, c.to, c.append, Fixed()), c.expected)
            << c.value << " " << c.from << " -> " << c.to;
}

TEST(ConvertValue, ReportsWhatItCannotConvert)
{
    // A decimal comma, hex, a doubled sign, inf, nan and an overflowing exponent all count as
    // unreadable.
    for (const char* bad : {"", "abc", "0,52", "1.2.3", "--1", "0x10", "inf", "nan", "1e999"})
        EXPECT_EQ(ConvertValue(bad, "g", Ms2, true, Fixed()), "Unknown value") << bad;
    // Numbers that read but overflow once converted.
    EXPECT_EQ(ConvertValue("1.0110455171061e308", "g", Ms2, true, Fixed()), "Unknown value");
    EXPECT_EQ(ConvertValue("-1e308", "m/s\xC2\xB2", "%", false, Fixed()), "Unknown value");
    EXPECT_EQ(ConvertValue("1e308", "g", "g", false, Fixed()).substr(0, 5), "1E308");
    EXPECT_EQ(ConvertValue("0.52", "g", "m/s^2", true, Fixed()), "Unknown units");
    EXPECT_EQ(ConvertValue("0.52", "G", "g", true, Fixed()), "Unknown units");
    // An unreadable value is reported before an unknown unit pair.
    EXPECT_EQ(ConvertValue("x", "g", "m/s^2", true, Fixed()), "Unknown value");
}

TEST(ConvertValue, FormatsWithTheUsersSeparator)
{
    const TFormatSettings comma = DecimalCommaSettings();
    EXPECT_EQ(ConvertValue("0.52", "g", Ms2, false, comma), "5,10");
    // The value is not grouped here, although these settings give "." as the thousands separator.
    EXPECT_EQ(ConvertValue("1234.5", "g", "g", false, comma), "1234,50");
}

TEST(FloatToStrF, RoundsTiesAwayFromZero)
{
    struct Case {
        double value;
        TFloatFormat format;
        int precision, digits;
        const char* expected;
    };
    // -0.001 rounds to zero and loses its minus. Precision 10 keeps ten significant digits, so
    // 123456789.987 becomes 123456790.00. Values whose integer part exceeds the precision switch
    // to E notation, such as 1.5E25.
    const Case cases[] = {
        {0.125, TFloatFormat::ffFixed, 15, 2, "0.13"},
        {-0.125, TFloatFormat::ffFixed, 15, 2, "-0.13"},
        {0.375, TFloatFormat::ffFixed, 15, 2, "0.38"},
        {2.5, TFloatFormat::ffFixed, 10, 0, "3"},
        {0.995, TFloatFormat::ffFixed, 15, 2, "1.00"},
        {9.995, TFloatFormat::ffFixed, 15, 2, "10.00"},
        {-0.001, TFloatFormat::ffFixed, 15, 2, "0.00"},
        {0.0, TFloatFormat::ffFixed, 10, 2, "0.00"},
        {1234567.891, TFloatFormat::ffNumber, 15, 2, "1,234,567.89"},
        {-1234.5, TFloatFormat::ffNumber, 15, 2, "-1,234.50"},
        {999.999, TFloatFormat::ffNumber, 15, 2, "1,000.00"},
        {123456789.987, TFloatFormat::ffFixed, 10, 2, "123456790.00"},
        {1.5e25, TFloatFormat::ffFixed, 10, 2, "1.5E25"},
        {-2e20, TFloatFormat::ffNumber, 15, 2, "-2E20"},
        {1e-7, TFloatFormat::ffFixed, 15, 2, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, Fixed()), c.expected) << c.value;
}

TEST(FloatToStrF, LargestNumbersStillReadBack)
{
    // Fifteen significant digits would round this to 1.79769313486232E308, which is above the
    // largest double. The written text must still read back as a number.
    const std::string text = FixedFloatToStrF(1.7976931348623157e308, TFloatFormat::ffNumber, 15, 2);
    EXPECT_TRUE(TryFixedStrToFloat(text).has_value()) << text;
}

TEST(FixedStrToFloat, AcceptsPlainDecimalNumbersOnly)
{
    // Spaces around the number, one sign, a point with digits on only one side, and an exponent
    // are accepted. 1e-400 underflows to 0 and is accepted, while 1e400 overflows and throws. A
    // tab or a newline does not count as a space.
    EXPECT_DOUBLE_EQ(FixedStrToFloat("0.48"), 0.48);
    EXPECT_DOUBLE_EQ(FixedStrToFloat(" -1.5 "), -1.5);
    EXPECT_DOUBLE_EQ(FixedStrToFloat("+2"), 2.0);
    EXPECT_DOUBLE_EQ(FixedStrToFloat(".5"), 0.5);
    EXPECT_DOUBLE_EQ(FixedStrToFloat("5."), 5.0);
    EXPECT_DOUBLE_EQ(FixedStrToFloat("1.5E2"), 150.0);
    EXPECT_DOUBLE_EQ(FixedStrToFloat("1e-400"), 0.0);
    for (const char* bad : {"", " ", ".", "-", "1,000.00", "0,5", "1e", "1e+", "\n1", "1\t", "INF", "NaN", "1e400"})
        EXPECT_THROW(FixedStrToFloat(bad), EConvertError) << bad;
}

// Decimal texts of up to 17 digits read as the nearest double, exactly as
// the standard reader reads them, whatever their length.
TEST(FixedStrToFloat, ReadsDecimalsToTheNearestDouble)
{
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        // A minus sign is added one time in four.
        std::string text = rng() % 4 == 0 ? "-" : "";
        const int digits = static_cast<int>(rng() % 17) + 1;
        // The point index lies in [0, digits). Index 0 adds no point, so some texts are whole
        // numbers and none start with a point.
        const int point = static_cast<int>(rng() % static_cast<std::uint64_t>(digits));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        double expected = 0;
        // from_chars gives the correctly rounded double, and the bits of both results must agree.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto got = TryFixedStrToFloat(text);
        ASSERT_TRUE(got.has_value()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

// The short-decimal readers of the file and download readers (by table for
// a device's hundredths, by division beyond) read as the standard reader
// does: every hundredth around the table's end, and random texts.
TEST(ReadShortDecimal, ReadsAsTheStandardReader)
{
    std::vector<std::string> texts;
    // Every hundredth from 0.00 to 50.00, with and without a minus, is included. The "-0.00"
    // entries check that the sign of zero is kept.
    for (int n = 0; n <= 5000; ++n)
        for (const char* sign : {"", "-"})
            texts.push_back(sign + std::to_string(n / 100) + "." + static_cast<char>('0' + n / 10 % 10) +
                            static_cast<char>('0' + n % 10));
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string text = rng() % 2 ? "-" : "";
        text += std::to_string(rng() % 100000);
        // Three times in four a fraction of one to three digits is added, from to_string of a
        // number below 1000, so it is not zero-padded.
        if (rng() % 4 != 0)
            text += "." + std::to_string(rng() % 1000);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        double read = -1, scanned = -1;
        ASSERT_TRUE(ReadShortDecimal(text, read)) << text;
        // Forty zero bytes after the CR keep any read-ahead inside the buffer. The scanner must
        // stop at the CR, text.size() bytes in.
        const std::string line = text + "\r" + std::string(40, '\0');
        ASSERT_EQ(ScanShortDecimal(line.data(), scanned), line.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected)) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(scanned), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

TEST(TryStrToInt, Takes32BitDecimalIntegers)
{
    // The accepted range is exactly that of a 32-bit int, and spaces around the number are
    // allowed. Hex, "$", a second sign, a space after the sign and a newline are all rejected.
    EXPECT_EQ(TryStrToInt("2147483647"), 2147483647);
    EXPECT_EQ(TryStrToInt("-2147483648"), -2147483648LL);
    EXPECT_EQ(TryStrToInt(" 12 "), 12);
    for (const char* bad :
         {"", "2147483648", "1.0", "0x10", "$10", "12a", "\n3", "- 1", "+-1", "-+1", "++1", "--1", "+", "-"})
        EXPECT_FALSE(TryStrToInt(bad).has_value()) << bad;
}

TEST(FixedDates, ReadDeviceAndWindowsTexts)
{
    // Dates are read as day/month/year. A two-digit 26 reads as 2026 and 99 as 1999. Times fall on
    // 30/12/1899, the zero date.
    EXPECT_EQ(FixedStrToDate("14/02/2026"), (TDateTime{2026, 2, 14}));
    EXPECT_EQ(FixedStrToDate("4/12/26"), (TDateTime{2026, 12, 4}));
    EXPECT_EQ(FixedStrToDate("4/12/99"), (TDateTime{1999, 12, 4}));
    EXPECT_EQ(FixedStrToDate("29/2/2024"), (TDateTime{2024, 2, 29}));
    EXPECT_EQ(FixedStrToTime("9:41:07"), (TDateTime{1899, 12, 30, 9, 41, 7}));
    EXPECT_EQ(FixedStrToTime("14:02"), (TDateTime{1899, 12, 30, 14, 2, 0}));
    // In 12-hour form 12 AM is hour 0 and 3 PM is 15. The AM/PM letters match in either case, and
    // hours outside 1 to 12 with AM or PM throw.
    EXPECT_EQ(FixedStrToTime("12:05:00 AM"), (TDateTime{1899, 12, 30, 0, 5, 0}));
    EXPECT_EQ(FixedStrToTime("3:45:12 pm"), (TDateTime{1899, 12, 30, 15, 45, 12}));
    EXPECT_EQ(FixedStrToDateTime("1/1/1900 00:00"), (TDateTime{1900, 1, 1}));
    EXPECT_EQ(FixedStrToDateTime("5/12/2026 3:04:05 PM"), (TDateTime{2026, 12, 5, 15, 4, 5}));
    // A date without a time is accepted and reads as midnight.
    EXPECT_EQ(FixedStrToDateTime("5/12/2026"), (TDateTime{2026, 12, 5}));
    // The 29th of February 2023 and the 31st of April do not exist, and ISO order, dots and a
    // missing year are rejected.
    for (const char* bad : {"", "29/2/2023", "31/04/2026", "2026-02-14", "14.02.2026", "0/1/2026", "1/13/2026", "1/1"})
        EXPECT_THROW(FixedStrToDate(bad), EConvertError) << bad;
    for (const char* bad : {"", "24:00", "9:60", "13:00 PM", "0:10 AM", "9", "9:41:07 XM", "9:41:07.1234"})
        EXPECT_THROW(FixedStrToTime(bad), EConvertError) << bad;
    EXPECT_THROW(FixedStrToDateTime("5/12/2026 25:00"), EConvertError);
}

TEST(FixedDates, DownloadTimeReadsBackUnchanged)
{
    const TDateTime t{2026, 3, 5, 14, 7, 9};
    const std::string text = FixedDateTimeToStr(t);
    // The day is not padded but the month, hours, minutes and seconds are.
    EXPECT_EQ(text, "5/03/2026 14:07:09");
    EXPECT_EQ(FixedStrToDateTime(text), t);
}

TEST(FormatDateTime, FollowsTheUsersPatterns)
{
    const TDateTime t{2026, 3, 5, 15, 7, 9};
    // M/d/yy gives 3/5/26. AP gives an uppercase PM, ap a lowercase pm, hh a padded 12-hour hour,
    // and dddd and MMMM the full day and month names.
    EXPECT_EQ(DateToStr(t, UsSettings()), "3/5/26");
    EXPECT_EQ(TimeToStr(t, UsSettings()), "3:07:09 PM");
    EXPECT_EQ(DateTimeToStr(t, DecimalCommaSettings()), "05.03.2026 15:07:09");
    EXPECT_EQ(FormatDateTime("dddd d MMMM yyyy 'at' hh:mm ap", t, Fixed()), "Thursday 5 March 2026 at 03:07 pm");
    EXPECT_EQ(FormatDateTime("ddd dd MMM", TDateTime{2026, 12, 13}, Fixed()), "Sun 13 Dec");
}

// Quotes, a quote left open, a quoted AM/PM letter (which keeps "h" a
// 24-hour hour) and the time zone, which local times leave out.
TEST(FormatDateTime, QuotedTextAndTimeZone)
{
    const TDateTime t{2026, 3, 5, 15, 7, 9, 42};
    // With 42 ms, z gives 42 and zzz gives 042. A quoted empty pair '' gives one quote, so four
    // quotes give two. yyy gives the two-digit year and y the full year, and t gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"h 'a'", "15 a"},
        {"h a", "3 pm"},
        {"h ''a", "3 'pm"},
        {"H:mm t", "15:07 "},
        {"HH 'unclosed", "15 unclosed"},
        {"z.zzz", "42.042"},
        {"''''", "''"},
        {"yyy-y", "26-2026"},
    };
    for (const auto& [pattern, text] : cases)
        EXPECT_EQ(FormatDateTime(pattern, t, Fixed()), text) << pattern;
}

TEST(SampleTimes, RunFromZeroInHundredths)
{
    // The time is j / rate in seconds, to two decimals and grouped. 123456 / 100 gives 1,234.56,
    // and 1 / 3 gives 0.33.
    EXPECT_EQ(SampleTimeText(0, 100, Fixed()), "0.00");
    EXPECT_EQ(SampleTimeText(25, 100, Fixed()), "0.25");
    EXPECT_EQ(SampleTimeText(123456, 100, Fixed()), "1,234.56");
    EXPECT_EQ(SampleTimeText(123456, 100, DecimalCommaSettings()), "1.234,56");
    EXPECT_EQ(FixedSampleTimeText(1, 3), "0.33");
}

TEST(SampleValueText, RoundsInGBeforeConverting)
{
    // 0.125 g rounds to 0.13 g first, so it shows 13 % rather than 12.5 -> 13 by chance.
    EXPECT_EQ(SampleValueText(0.125, "%", Fixed()), "13");
    // 0.124 g rounds to 0.12 g, and 0.12 * 9.80665 = 1.1768 gives 1.18.
    EXPECT_EQ(SampleValueText(0.124, Ms2, Fixed()), "1.18");
    EXPECT_EQ(SampleValueText(0.48, "g", DecimalCommaSettings()), "0,48");
    // A sample above a thousand g (line noise) still shows its number.
    EXPECT_EQ(SampleValueText(1234.5, "g", Fixed()), "1234.50");
}

// The values the exports write by the million, and the ties and carries
// where a rounding shortcut would go wrong, against the digit-string
// reference, with each kind of separator (a two-byte one included).
std::vector<double> RoundingProbe()
{
    // Ties and carries: 9.995 must become 10.00, and 999999.995 carries into a new group of three.
    // 1e8 and larger go past the fixed range at some precisions and are skipped there.
    std::vector<double> values = {0,      -0.0,          0.005,  0.015,   0.125,     1.005,   2.675,        0.0049999,
                                  0.0005, 0.00051,       0.0015, 9.995,   99.995,    999.995, 999999.995,   1234.565,
                                  0.045,  1e-7,          4.35,   8.345,   1.0000005, 0.99995, 0.5,          2.5,
                                  1e8,    123456789.125, 5e-5,   0.00995, 1e9,       4.5e9,   99999999.995, 1e-300};
    // Each of the 8000 rounds adds three values. The first is a hundredth within ±2000.00. The
    // second is a count divided by a rate, like a sample time. The third is a 53-bit mantissa,
    // from rng() >> 11, scaled by 2 to the power 0 down to -69, with a random sign.
    std::mt19937_64 rng(19);
    for (int i = 0; i < 8000; ++i) {
        // Hundredths as stored samples hold them, times j / rate, and any bits.
        values.push_back(static_cast<double>(static_cast<int>(rng() % 400001) - 200000) / 100);
        values.push_back(static_cast<double>(rng() % 1000000) / (static_cast<double>(rng() % 100000 + 1) / 7));
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 70)) *
                         (rng() % 2 ? 1 : -1));
    }
    // The neighbours of ties, one unit in the last place away.
    for (const double tie : {0.125, 0.005, 1.005, 2.675, 1.115, 1234.5})
        for (const double v : {std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)})
            values.push_back(v);
    return values;
}

TEST(FloatToStrF, EqualsTheShortestDecimalRoundedHalfAwayFromZero)
{
    TFormatSettings nbsp = Fixed();
    nbsp.DecimalSeparator = ",";
    nbsp.ThousandSeparator = "\xC2\xA0";
    for (const TFormatSettings& fs : {Fixed(), DecimalCommaSettings(), nbsp})
        for (const double v : RoundingProbe())
            for (const int digits : {0, 1, 2, 3, 4})
                for (const int precision : {10, 15}) {
                    // With precision 10 and 2 digits the limit is 1e7, so for example 1e8 is left
                    // out for that pair.
                    if (std::fabs(v) >= std::pow(10.0, precision - digits - 1))
                        continue; // scientific notation, another test's matter
                    const std::string expected = ReferenceDecimal(v, digits, fs.DecimalSeparator, fs.ThousandSeparator);
                    ASSERT_EQ(FloatToStrF(v, TFloatFormat::ffNumber, precision, digits, fs), expected)
                        << std::hexfloat << v << " digits " << digits << " precision " << precision;
                    // The text starts with "x" to check that the append keeps what it is given.
                    std::string appended = "x";
                    AppendFloatToStrF(appended, v, TFloatFormat::ffNumber, precision, digits, fs);
                    ASSERT_EQ(appended, "x" + expected);
                    // The ffFixed format is compared against the reference with no thousands
                    // separator.
                    ASSERT_EQ(FloatToStrF(v, TFloatFormat::ffFixed, precision, digits, fs),
                              ReferenceDecimal(v, digits, fs.DecimalSeparator, ""))
                        << std::hexfloat << v << " digits " << digits;
                }
}

// The writers of a million samples reuse a time's text while the time rounds
// to it and look the unit up once: the texts stay those of one sample alone.
TEST(SampleTexts, InTurnAsEachAlone)
{
    TFormatSettings nbsp = Fixed();
    nbsp.DecimalSeparator = ",";
    nbsp.ThousandSeparator = "\xE2\x80\xAF";
    for (const TFormatSettings& fs : {Fixed(), DecimalCommaSettings(), nbsp}) {
        const TSampleTextWriter grams(kUnitG, fs);
        for (const double rate : {2500.0, 200.0, 100.0, 99.7, 40.0, 3.0, 1.0 / 3, 0.1, 0.0001, 1234.5678}) {
            // A fresh times object for each rate, so a text cached for one rate is never reused
            // under another.
            TSampleTimeTexts times(grams);
            for (int j = 0; j < 30000; ++j)
                ASSERT_EQ(times.At(j, rate), SampleTimeText(j, rate, fs)) << j << " at " << rate;
        }
        // Times a hundredth apart, where they gain a digit and a separator.
        for (const int from : {99000, 999000, 9999000, 99999000}) {
            TSampleTimeTexts times(grams);
            for (int j = from; j < from + 2000; ++j)
                ASSERT_EQ(times.At(j, 100.0), SampleTimeText(j, 100.0, fs)) << j;
        }
        for (const std::string& unit : {std::string("g"), std::string("%"), Ms2, std::string("ft/s")}) {
            // "ft/s" is in the list, so the unit lookup done once must give the same text for an
            // unknown unit as well.
            const TSampleTextWriter writer(unit, fs);
            for (const double v : RoundingProbe()) {
                std::string text;
                writer.AppendValue(text, v);
                ASSERT_EQ(text, SampleValueText(v, unit, fs)) << std::hexfloat << v << " " << unit;
            }
        }
    }
}

// The workbook's numbers are those its texts read back as.
TEST(SampleNumbers, AreTheNumbersTheirTextsReadBackAs)
{
    TFormatSettings plain = Fixed();
    // No thousands separator, so from_chars reads each text whole.
    plain.ThousandSeparator.clear();
    // Returns 0 if the text does not read, and such a value fails the comparison below.
    const auto read = [](const std::string& text) {
        double v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    const auto decimals = [](const std::string& text) {
        const auto point = text.find('.');
        return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    };
    int numbers = 0;
    for (const double v : RoundingProbe()) {
        for (const std::string& unit : {std::string("g"), std::string("%"), Ms2}) {
            const std::string text = SampleValueText(v, unit, plain);
            // A number, where one is given, must equal its text read back exactly, with as many
            // decimals as the text shows.
            if (const auto n = SampleValueNumber(v, unit)) {
                ASSERT_EQ(n->Value, read(text)) << std::hexfloat << v << " " << unit;
                ASSERT_EQ(n->Decimals, decimals(text));
                ++numbers;
            } else {
                // Only huge values take the way through the text.
                EXPECT_GE(std::fabs(v), 1e5) << text;
            }
        }
        // Only non-negative values below 1e6 serve as sample indices, truncated to an int. Each
        // time number carries two decimals.
        if (std::fabs(v) < 1e6 && v >= 0) {
            const int j = static_cast<int>(v);
            for (const double rate : {100.0, 3.0, 1000.0 / 7, 0.001}) {
                const auto n = SampleTimeNumber(j, rate);
                ASSERT_TRUE(n.has_value()) << j << " " << rate;
                EXPECT_EQ(n->Value, read(SampleTimeText(j, rate, plain))) << j << " " << rate;
                EXPECT_EQ(n->Decimals, 2);
            }
        }
    }
    // The probe has about 24,000 values in three units, and more than 20,000 of those 72,000 pairs
    // must give a number.
    EXPECT_GT(numbers, 20000);
    // A zero rate gives no time number, and the unknown unit "G" gives no value number.
    EXPECT_FALSE(SampleTimeNumber(5, 0.0).has_value());
    EXPECT_FALSE(SampleValueNumber(0.5, "G").has_value());
}

TEST(DisplayUnits, ComeFromTheDeviceUnlessOverridden)
{
    TTestData data;
    data.Device.AccelUnitSetting = "%";
    data.Device.MeasureSystemSetting = "Imperial";
    // With override false the device's "%" and Imperial are used whatever is passed.
    const TDisplayUnits device = SelectDisplayUnits(data, {Ms2, "Metric", false});
    EXPECT_EQ(device.Accel, "%");
    EXPECT_EQ(device.System, "Imperial");
    const TDisplayUnits fixed = SelectDisplayUnits(data, {Ms2, "Metric", true});
    EXPECT_EQ(fixed.Accel, Ms2);
    EXPECT_EQ(fixed.System, "Metric");
    // Only the exact "Imperial" selects mph and ft. Other case forms and empty text fall back to
    // the metric units.
    for (const char* metricLike : {"Metric", "metric", "", "IMPERIAL"}) {
        EXPECT_EQ(SpeedUnitFor(metricLike), "km/h");
        EXPECT_EQ(DistanceUnitFor(metricLike), "m");
    }
    EXPECT_EQ(SpeedUnitFor("Imperial"), "mph");
    EXPECT_EQ(DistanceUnitFor("Imperial"), "ft");
}

} // namespace
