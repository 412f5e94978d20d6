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
    // The magnitude as a whole number of hundredths, rounded as the two-decimal text is: a sample
    // of -0.517 gives 52, so the result is -0.52.
    const auto rounded = RoundedMagnitude(sample, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    // The sign comes back only for a nonzero result, so -0.004 rounds to 0 and reads as 0, not as
    // minus zero.
    return sample < 0 && *rounded != 0 ? -magnitude : magnitude;
}

} // namespace

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs)
{
    // The sample's time in seconds: j of 25 at a rate of 100 is 0.25, written "0.25" with the
    // settings' separators.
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
    // Reached when the sample cannot be rounded this way. The fixed two-decimal text is converted
    // as text instead.
    return ConvertValue(FixedFloatToStrF(sample, TFloatFormat::ffFixed, 15, 2), kUnitG, accelUnit, false, fs);
}

void AppendSampleValueText(std::string& out, double sample, std::string_view accelUnit, const TFormatSettings& fs)
{
    // Writes straight into out where the unit is g, or where its conversion gives a finite number.
    // Every other case takes the general text of SampleValueText.
    if (const auto inG = SampleInG(sample)) {
        if (accelUnit == kUnitG) {
            AppendFloatToStrF(out, *inG, TFloatFormat::ffFixed, 10, 2, fs);
            return;
        }
        if (const TConversion* found = FindConversion(kUnitG, accelUnit)) {
            // A large factor can overflow to infinity. Such a value goes to the general path
            // below.
            const double converted = *inG * found->Factor;
            if (std::isfinite(converted)) {
                AppendFloatToStrF(out, converted, TFloatFormat::ffFixed, 10, found->Decimals, fs);
                return;
            }
        }
    }
    // Reached when rounding fails, the unit has no conversion from g, or the converted value is
    // not finite.
    out += SampleValueText(sample, accelUnit, fs);
}

std::optional<TRoundedNumber> SampleTimeNumber(int j, double sampleRate)
{
    const double seconds = static_cast<double>(j) / sampleRate;
    const auto rounded = RoundedMagnitude(seconds, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    // Rounded to hundredths as SampleTimeText writes it, with the sign kept only when the result
    // is nonzero.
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
        // Without a conversion the text is not a plain rounded number, so no value is given.
        if (!found)
            return std::nullopt;
        number *= found->Factor;
        decimals = found->Decimals;
    }
    // The converted number is rounded again to the unit's decimals. For example, 0.52 g with a
    // factor of 2 and 1 decimal is 1.04, which gives 10 tenths and so 1.0.
    const auto rounded = RoundedMagnitude(number, 10, decimals);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / kPowersOf10[decimals];
    return TRoundedNumber{number < 0 && *rounded != 0 ? -magnitude : magnitude, decimals};
}

TSampleTextWriter::TSampleTextWriter(std::string_view accelUnit, const TFormatSettings& fs)
    : unit_(accelUnit),
      fs_(fs),
      inG_(accelUnit == kUnitG),
      fits_(FitsFormatBuffer(fs)),
      point_(fs.DecimalSeparator.size() == 1 ? fs.DecimalSeparator[0] : '\0')
{
    // Without a conversion, hasConversion_ stays false. WriteValue then returns null for any unit
    // but g, and AppendValue falls back to AppendSampleValueText.
    if (const TConversion* conversion = FindConversion(kUnitG, accelUnit)) {
        hasConversion_ = true;
        factor_ = conversion->Factor;
        decimals_ = conversion->Decimals;
    }
}

void TSampleTextWriter::AppendHundredths(std::string& out, double value) const
{
    char buf[kRoundedBuffer];
    // A null end means the fast writer cannot produce this text. It is then written with the
    // settings in full.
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

TSampleTimeTexts::TSampleTimeTexts(const TSampleTextWriter& numbers) : numbers_(numbers)
{
    const auto digitFree = [](const std::string& separator) {
        return std::none_of(separator.begin(), separator.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // NextHundredth steps every digit it finds in the text, separators included. Counting up in
    // place is therefore allowed only when neither separator holds a digit.
    stepInText_ = digitFree(numbers.fs_.DecimalSeparator) && digitFree(numbers.fs_.ThousandSeparator);
    // The reserve keeps the text Long returns on at least kRoundedBuffer bytes of this object's
    // memory, as At promises.
    long_.reserve(kRoundedBuffer);
}

std::string_view TSampleTimeTexts::Written(std::uint64_t whole)
{
    // At compares the next time's hundredths with whole_ to decide whether buf_ can be reused or
    // stepped up by one.
    whole_ = whole;
    const char* end = numbers_.WriteNumber(buf_, whole, false, TFloatFormat::ffNumber, 2);
    return text_ = std::string_view(buf_, static_cast<std::size_t>(end - buf_));
}

std::string_view TSampleTimeTexts::Long(int j, double sampleRate)
{
    // Read again next time: the text in buf_ is no longer the current one.
    text_ = {};
    long_.clear();
    numbers_.AppendHundredths(long_, static_cast<double>(j) / sampleRate);
    return long_;
}
