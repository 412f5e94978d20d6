// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed-format readers and writers that every number, date and time of
// the device text and the data files goes through.
//
// Checked for every input:
// - TryStrToInt takes exactly a 32-bit decimal integer with one optional sign
//   (spaces around it allowed), worked out here independently, and reads back
//   what std::to_string writes;
// - the throwing and the non-throwing float readers agree, accept only finite
//   numbers made of digits, one point, an exponent and a sign, and agree with
//   the C library's reading of the same text;
// - a number formatted with FixedFloatToStrF reads back within its rounding,
//   whatever the precision and decimals;
// - a date, time or date and time that reads is a valid calendar value and
//   reads back from the text the program writes for it;
// - ConvertValue gives a number with its unit, or "Unknown value" for a text
//   that is not a number or a number that overflows when converted, or
//   "Unknown units"; and
//   FormatDateTime with any pattern gives output bounded by the pattern.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Fuzzcheck.h"
#include "Units.h"

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::optional<int> ModelInt(std::string_view text)
{
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 1LL << 32)
            v = 1LL << 32; // beyond the range either way
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

void CheckInt(std::string_view text)
{
    const auto got = TryStrToInt(text);
    const auto want = ModelInt(text);
    FUZZ_CHECK(got == want);
    if (got)
        FUZZ_CHECK(TryStrToInt(std::to_string(*got)) == got);
}

bool SameDouble(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

void CheckReadsBack(double v, int precision, int digits)
{
    const std::string text = FixedFloatToStrF(v, TFloatFormat::ffFixed, precision, digits);
    const auto back = TryFixedStrToFloat(text);
    FUZZ_CHECK(back.has_value());
    const int p = precision < 1 ? 1 : precision > 18 ? 18 : precision;
    const int d = digits < 0 ? 0 : digits > 18 ? 18 : digits;
    // Rounded either to d decimals or to p significant digits.
    const double tolerance =
        std::max(0.5 * std::pow(10.0, -d), std::fabs(v) * std::pow(10.0, 1 - p)) * (1 + 1e-9) + std::fabs(v) * 1e-15;
    FUZZ_CHECK(std::fabs(*back - v) <= tolerance);
    // ffNumber is the same text with thousands separators.
    std::string grouped = FixedFloatToStrF(v, TFloatFormat::ffNumber, precision, digits);
    std::erase(grouped, ',');
    FUZZ_CHECK(grouped == text);
}

void CheckFloat(std::string_view text)
{
    std::optional<double> thrown;
    try {
        thrown = FixedStrToFloat(text);
    } catch (const EConvertError& e) {
        FUZZ_CHECK(std::strlen(e.what()) > 0);
    }
    const auto tried = TryFixedStrToFloat(text);
    FUZZ_CHECK(thrown.has_value() == tried.has_value());
    if (!tried)
        return;
    const double v = *tried;
    FUZZ_CHECK(SameDouble(*thrown, v));
    FUZZ_CHECK(std::isfinite(v));
    const std::string_view s = Trim(text);
    FUZZ_CHECK(s.find_first_not_of("0123456789+-.eE") == std::string_view::npos);
    const std::string c(s);
    errno = 0;
    char* end = nullptr;
    const double libc = std::strtod(c.c_str(), &end);
    FUZZ_CHECK(end == c.c_str() + c.size());
    if (errno != ERANGE)
        FUZZ_CHECK(libc == v);
    for (int digits : {0, 2, 15})
        CheckReadsBack(v, 15, digits);
}

void CheckDate(const TDateTime& dt)
{
    FUZZ_CHECK(dt.Year >= 1 && dt.Year <= 9999);
    FUZZ_CHECK(dt.Month >= 1 && dt.Month <= 12);
    FUZZ_CHECK(dt.Day >= 1 && dt.Day <= 31);
}

void CheckTime(const TDateTime& dt)
{
    FUZZ_CHECK(dt.Hour >= 0 && dt.Hour <= 23);
    FUZZ_CHECK(dt.Minute >= 0 && dt.Minute <= 59);
    FUZZ_CHECK(dt.Second >= 0 && dt.Second <= 59);
    FUZZ_CHECK(dt.Millisecond >= 0 && dt.Millisecond <= 999);
}

template <class F>
std::optional<TDateTime> Try(F read, std::string_view text)
{
    try {
        return read(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

void CheckDates(std::string_view text)
{
    if (const auto d = Try(FixedStrToDate, text)) {
        CheckDate(*d);
        FUZZ_CHECK(d->Hour == 0 && d->Minute == 0 && d->Second == 0 && d->Millisecond == 0);
        const auto back = Try(FixedStrToDateTime, FixedDateTimeToStr(*d));
        FUZZ_CHECK(back && *back == *d);
    }
    if (const auto t = Try(FixedStrToTime, text)) {
        CheckTime(*t);
        const std::string written = FormatDateTime("H:mm:ss.zzz", *t, FixedFormatSettings());
        const auto back = Try(FixedStrToTime, written);
        FUZZ_CHECK(back && *back == *t);
    }
    if (const auto dt = Try(FixedStrToDateTime, text)) {
        CheckDate(*dt);
        CheckTime(*dt);
        auto expected = *dt;
        expected.Millisecond = 0; // the written form has whole seconds
        const auto back = Try(FixedStrToDateTime, FixedDateTimeToStr(*dt));
        FUZZ_CHECK(back && *back == expected);
    }
}

void CheckConvert(std::string_view text)
{
    // One pair per kind of conversion: none, a factor with two decimals, a
    // factor with none, and a pair without a conversion.
    static const std::pair<std::string_view, std::string_view> pairs[] = {
        {kUnitG, kUnitG}, {kUnitG, kUnitMs2}, {kUnitMs2, kUnitPercent}, {"km/h", "mph"}, {"m", "furlong"}};
    const auto number = TryFixedStrToFloat(text);
    for (const auto& [from, to] : pairs) {
        const std::string out = ConvertValue(text, from, to, true, FixedFormatSettings());
        if (!number) {
            FUZZ_CHECK(out == "Unknown value");
        } else if (to == "furlong") {
            FUZZ_CHECK(out == "Unknown units");
        } else if (out == "Unknown value") {
            // Only a number that overflows when multiplied by the factor (at most 100).
            FUZZ_CHECK(from != to && std::fabs(*number) > 1e306);
        } else {
            FUZZ_CHECK(out.ends_with(" " + std::string(to)));
            FUZZ_CHECK(TryFixedStrToFloat(std::string_view(out).substr(0, out.size() - to.size() - 1)).has_value());
        }
    }
}

void CheckPattern(std::string_view pattern)
{
    const TDateTime dt{2026, 9, 30, 23, 59, 58, 7};
    const std::string out = FormatDateTime(pattern, dt, FixedFormatSettings());
    // No element of a pattern writes more than the longest day or month name.
    FUZZ_CHECK(out.size() <= 9 * pattern.size() + 9);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckInt(text);
    CheckFloat(text);
    CheckDates(text);
    CheckConvert(text);
    CheckPattern(text);
    if (size >= 10) {
        double v;
        std::memcpy(&v, data, sizeof v);
        if (std::isfinite(v))
            CheckReadsBack(v, static_cast<int8_t>(data[8]) % 24, static_cast<int8_t>(data[9]) % 24);
    }
    return 0;
}
