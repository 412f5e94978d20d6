// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sampletext.h"

#include <algorithm>
#include <cmath>

#include "Numberformat.h"
#include "Roundednumber.h"
#include "Unitconversion.h"

namespace {

// The rounded sample in g, as the number its text "0.52" reads back as.
std::optional<double> SampleInG(double sample)
{
    const auto rounded = RoundedMagnitude(sample, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    return sample < 0 && *rounded != 0 ? -magnitude : magnitude;
}

} // namespace

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs)
{
    return FloatToStrF(static_cast<double>(j) / sampleRate, TFloatFormat::ffNumber, 15, 2, fs);
}

void AppendSampleTimeText(std::string& out, int j, double sampleRate, const TFormatSettings& fs)
{
    AppendFloatToStrF(out, static_cast<double>(j) / sampleRate, TFloatFormat::ffNumber, 15, 2, fs);
}

std::string FixedSampleTimeText(int j, double sampleRate)
{
    return SampleTimeText(j, sampleRate, FixedFormatSettings());
}

std::string SampleValueText(double sample, std::string_view accelUnit, const TFormatSettings& fs)
{
    // Rounded to two decimals in g first, so every view of a sample agrees
    // with the data file. Without thousands separators: the rounded text is
    // read back as a number.
    if (const auto inG = SampleInG(sample))
        return ConvertNumber(*inG, kUnitG, accelUnit, false, fs);
    return ConvertValue(FixedFloatToStrF(sample, TFloatFormat::ffFixed, 15, 2), kUnitG, accelUnit, false, fs);
}

void AppendSampleValueText(std::string& out, double sample, std::string_view accelUnit, const TFormatSettings& fs)
{
    if (const auto inG = SampleInG(sample)) {
        if (accelUnit == kUnitG) {
            AppendFloatToStrF(out, *inG, TFloatFormat::ffFixed, 10, 2, fs);
            return;
        }
        if (const TConversion* found = FindConversion(kUnitG, accelUnit)) {
            const double converted = *inG * found->Factor;
            if (std::isfinite(converted)) {
                AppendFloatToStrF(out, converted, TFloatFormat::ffFixed, 10, found->Decimals, fs);
                return;
            }
        }
    }
    out += SampleValueText(sample, accelUnit, fs);
}

std::optional<TRoundedNumber> SampleTimeNumber(int j, double sampleRate)
{
    const double seconds = static_cast<double>(j) / sampleRate;
    const auto rounded = RoundedMagnitude(seconds, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    return TRoundedNumber{seconds < 0 && *rounded != 0 ? -magnitude : magnitude, 2};
}

std::optional<TRoundedNumber> SampleValueNumber(double sample, std::string_view accelUnit)
{
    const auto inG = SampleInG(sample);
    if (!inG)
        return std::nullopt;
    double number = *inG;
    int decimals = 2;
    if (accelUnit != kUnitG) {
        const TConversion* found = FindConversion(kUnitG, accelUnit);
        if (!found)
            return std::nullopt;
        number *= found->Factor;
        decimals = found->Decimals;
    }
    const auto rounded = RoundedMagnitude(number, 10, decimals);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / kPowersOf10[decimals];
    return TRoundedNumber{number < 0 && *rounded != 0 ? -magnitude : magnitude, decimals};
}

TSampleTextWriter::TSampleTextWriter(std::string_view accelUnit, const TFormatSettings& fs)
    : unit_(accelUnit),
      fs_(fs),
      conversion_(FindConversion(kUnitG, accelUnit)),
      inG_(accelUnit == kUnitG),
      fits_(FitsFormatBuffer(fs)),
      point_(fs.DecimalSeparator.size() == 1 ? fs.DecimalSeparator[0] : '\0')
{}

char* TSampleTextWriter::WriteNumber(char* o, std::uint64_t rounded, bool negative, TFloatFormat format,
                                     int digits) const
{
    if (point_ != '\0' && digits <= 2 && rounded < 1000 * static_cast<std::uint64_t>(kPowersOf10[digits]))
        return WriteSmallRounded(o, rounded, negative, digits, point_);
    return o + WriteRounded(o, rounded, negative, format, digits, fs_);
}

char* TSampleTextWriter::WriteHundredths(char* o, double value) const
{
    std::uint64_t rounded = 0;
    if (fits_ && std::isfinite(value) && RoundedMagnitude(value, 15, 2, rounded))
        return WriteNumber(o, rounded, value < 0, TFloatFormat::ffNumber, 2);
    return nullptr;
}

char* TSampleTextWriter::WriteValue(char* o, double sample) const
{
    std::uint64_t inG = 0;
    if (!fits_ || !std::isfinite(sample) || !RoundedMagnitude(sample, 15, 2, inG))
        return nullptr;
    if (inG_ && inG < 1000000000) {
        // The sample in g, r/100, has at most 11 digits, so it reads back
        // as itself and rounds to r again: AppendFloatToStrF(r/100, ffFixed, 10, 2).
        return WriteNumber(o, inG, sample < 0, TFloatFormat::ffFixed, 2);
    }
    if (conversion_) {
        const double magnitude = static_cast<double>(inG) / 100;
        const double converted = (sample < 0 && inG != 0 ? -magnitude : magnitude) * conversion_->Factor;
        const int decimals = conversion_->Decimals;
        std::uint64_t rounded = 0;
        if (std::isfinite(converted) && RoundedMagnitude(converted, 10, decimals, rounded))
            return WriteNumber(o, rounded, converted < 0, TFloatFormat::ffFixed, decimals);
    }
    return nullptr;
}

void TSampleTextWriter::AppendHundredths(std::string& out, double value) const
{
    char buf[kRoundedBuffer];
    if (const char* end = WriteHundredths(buf, value)) {
        out.append(buf, static_cast<std::size_t>(end - buf));
        return;
    }
    AppendFloatToStrF(out, value, TFloatFormat::ffNumber, 15, 2, fs_);
}

void TSampleTextWriter::AppendValue(std::string& out, double sample) const
{
    char buf[kRoundedBuffer];
    if (const char* end = WriteValue(buf, sample)) {
        out.append(buf, static_cast<std::size_t>(end - buf));
        return;
    }
    AppendSampleValueText(out, sample, unit_, fs_);
}

namespace {

// The time's hundredths where rounding it cannot be a near tie: away from
// the halfway points by far more than the error of these sums (and of the
// shortest decimal), the time rounds to the whole number below, as
// RoundedMagnitude's shortcut finds.
bool ClearHundredths(int j, double sampleRate, std::uint64_t& whole)
{
    const double seconds = static_cast<double>(j) / sampleRate;
    if (!(seconds >= 0 && seconds < 1e6))
        return false;
    const double shifted = seconds * 100 + 0.5;
    whole = static_cast<std::uint64_t>(shifted);
    const double fraction = shifted - static_cast<double>(whole);
    return fraction > 1e-5 && fraction < 1 - 1e-5;
}

} // namespace

TSampleTimeTexts::TSampleTimeTexts(const TSampleTextWriter& numbers) : numbers_(numbers)
{
    const auto digitFree = [](const std::string& separator) {
        return std::none_of(separator.begin(), separator.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    stepInText_ = digitFree(numbers.fs_.DecimalSeparator) && digitFree(numbers.fs_.ThousandSeparator);
    long_.reserve(kRoundedBuffer);
}

bool TSampleTimeTexts::ShortHundredths(int j, double sampleRate, std::uint64_t& hundredths)
{
    return ClearHundredths(j, sampleRate, hundredths) && hundredths < 100000;
}

std::string_view TSampleTimeTexts::At(int j, double sampleRate)
{
    // The times of one hundredth share its text.
    std::uint64_t whole = 0;
    if (numbers_.fits_ && ClearHundredths(j, sampleRate, whole)) {
        if (!text_.empty() && (whole == whole_ || (whole == whole_ + 1 && NextHundredth()))) {
            whole_ = whole;
            return text_;
        }
        whole_ = whole;
        const char* end = numbers_.WriteNumber(buf_, whole, false, TFloatFormat::ffNumber, 2);
        return text_ = std::string_view(buf_, static_cast<std::size_t>(end - buf_));
    }
    // Read again next time: the text in buf_ is no longer the current one.
    text_ = {};
    long_.clear();
    numbers_.AppendHundredths(long_, static_cast<double>(j) / sampleRate);
    return long_;
}

bool TSampleTimeTexts::NextHundredth()
{
    // Counting up in the text: the last digit that is not a 9 goes up and
    // the 9s after it become 0s, across the separators. Where every digit is
    // a 9 the text grows a digit, and perhaps a separator: written anew.
    if (!stepInText_)
        return false;
    for (std::size_t i = text_.size(); i-- > 0;) {
        char& c = buf_[i];
        if (c < '0' || c > '9')
            continue;
        if (c != '9') {
            ++c;
            return true;
        }
        c = '0';
    }
    return false;
}
