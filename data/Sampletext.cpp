// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sampletext.h"

#include <cmath>

#include "Numberformat.h"
#include "Roundednumber.h"
#include "Unitconversion.h"

namespace {

// The rounded sample in g, as the number its text "0.52" reads back as.
std::optional<double> SampleInG(double sample) {
    const auto rounded = RoundedMagnitude(sample, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    return sample < 0 && *rounded != 0 ? -magnitude : magnitude;
}

} // namespace

std::string SampleTimeText(int j, double sampleRate, const TFormatSettings& fs) {
    return FloatToStrF(static_cast<double>(j) / sampleRate, TFloatFormat::ffNumber, 15, 2, fs);
}

void AppendSampleTimeText(std::string& out, int j, double sampleRate, const TFormatSettings& fs) {
    AppendFloatToStrF(out, static_cast<double>(j) / sampleRate, TFloatFormat::ffNumber, 15, 2, fs);
}

std::string FixedSampleTimeText(int j, double sampleRate) {
    return SampleTimeText(j, sampleRate, FixedFormatSettings());
}

std::string SampleValueText(double sample, std::string_view accelUnit, const TFormatSettings& fs) {
    // Rounded to two decimals in g first, so every view of a sample agrees
    // with the data file. Without thousands separators: the rounded text is
    // read back as a number.
    if (const auto inG = SampleInG(sample))
        return ConvertNumber(*inG, kUnitG, accelUnit, false, fs);
    return ConvertValue(FixedFloatToStrF(sample, TFloatFormat::ffFixed, 15, 2), kUnitG, accelUnit, false, fs);
}

void AppendSampleValueText(std::string& out, double sample, std::string_view accelUnit, const TFormatSettings& fs) {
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

std::optional<TRoundedNumber> SampleTimeNumber(int j, double sampleRate) {
    const double seconds = static_cast<double>(j) / sampleRate;
    const auto rounded = RoundedMagnitude(seconds, 15, 2);
    if (!rounded)
        return std::nullopt;
    const double magnitude = static_cast<double>(*rounded) / 100;
    return TRoundedNumber{seconds < 0 && *rounded != 0 ? -magnitude : magnitude, 2};
}

std::optional<TRoundedNumber> SampleValueNumber(double sample, std::string_view accelUnit) {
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
