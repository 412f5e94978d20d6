// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Localesettings.h"
#include "Settingstest.h"

namespace {

// WithoutTimeZone drops the "t" token together with the space that joins it to the rest, whether
// "t" comes last or first; a pattern without "t", such as "HH 'Uhr' mm", comes back as it was.
TEST(LocaleSettings, TimeZoneIsLeftOut)
{
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("h:mm:ss AP t")), QStringLiteral("h:mm:ss AP"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH:mm:ss t")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("t HH:mm")), QStringLiteral("HH:mm"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH 'Uhr' mm")), QStringLiteral("HH 'Uhr' mm"));
}

// Locales whose zone sits in brackets, after a comma or in front: nothing that
// framed it is left in the time the user sees.
TEST(LocaleSettings, LongTimeKeepsNothingOfTheZone)
{
    // Each row holds a locale name, the LongTimeFormat expected from it, and how 9:41:07 is
    // expected to read in that format.
    const struct {
        const char* Locale;
        const char* Format;
        const char* Time;
    } cases[] = {
        {"ca_ES", "H:mm:ss", "9:41:07"},
        {"eu_ES", "HH:mm:ss", "09:41:07"},
        {"sq_AL", "h:mm:ss AP", "9:41:07 e paradites"},
        {"be_BY", "HH:mm:ss", "09:41:07"},
        {"zh_TW", "Bh:mm:ss", "B9:41:07"},
        {"zh_CN", "HH:mm:ss", "09:41:07"},
        {"en_US", "h:mm:ss AP", "9:41:07 AM"},
        {"bg_BG", "H:mm:ss '\xD1\x87'.", "9:41:07 \xD1\x87."},
    };
    TDateTime t;
    // A one-digit hour makes the hour tokens visible in the output: "H" and "h" give "9", while
    // "HH" gives "09".
    t.Hour = 9, t.Minute = 41, t.Second = 7;
    for (const auto& c : cases) {
        const TFormatSettings fs = FormatSettingsFromLocale(QLocale(QString::fromLatin1(c.Locale)));
        EXPECT_EQ(fs.LongTimeFormat, c.Format) << c.Locale;
        // For bg_BG, the quoted text in the format appears without its quotes in the time, and the
        // "." after it stays.
        EXPECT_EQ(TimeToStr(t, fs), c.Time) << c.Locale;
    }
    // A bracket or comma that is not the zone's own stays.
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("(HH:mm t)")), QStringLiteral("(HH:mm)"));
    // Only " t" is removed, so the comma that follows it stays where it was.
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH:mm t, 'Uhr'")), QStringLiteral("HH:mm, 'Uhr'"));
}

TEST(LocaleSettings, ShortDateYearIsWidenedToFourDigits)
{
    // Each pair is an input pattern and its widened form: an unquoted "yy" becomes "yyyy", while a
    // quoted 'yy' and an existing "yyyy" are left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"d/M/yy", "d/M/yyyy"},     {"dd.MM.yy", "dd.MM.yyyy"},       {"yy-MM-dd", "yyyy-MM-dd"},
        {"d/MM/yyyy", "d/MM/yyyy"}, {"d 'yy' M yy", "d 'yy' M yyyy"},
    };
    for (const auto& [pattern, widened] : cases)
        EXPECT_EQ(WithFourDigitYear(QString::fromLatin1(pattern)).toStdString(), widened) << pattern;
}

TEST(LocaleSettings, German)
{
    const TFormatSettings fs = FormatSettingsFromLocale(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(fs.DecimalSeparator, ",");
    EXPECT_EQ(fs.ThousandSeparator, ".");
    EXPECT_EQ(fs.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(fs.LongTimeFormat, "HH:mm:ss");
    // The name arrays are zero-based, so [2] is the third month.
    EXPECT_EQ(fs.LongMonthNames[2], "M\xC3\xA4rz");
    // Day names start at Sunday, which is index 0, and Monday is 1.
    EXPECT_EQ(fs.LongDayNames[0], "Sonntag");
    EXPECT_EQ(fs.LongDayNames[1], "Montag");
}

TEST(LocaleSettings, UnitedStates)
{
    const TFormatSettings fs = FormatSettingsFromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(fs.DecimalSeparator, ".");
    EXPECT_EQ(fs.ThousandSeparator, ",");
    EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss AP");
    EXPECT_EQ(fs.TimeAMString, "AM");
    EXPECT_EQ(fs.TimePMString, "PM");
    EXPECT_EQ(fs.ShortMonthNames[11], "Dec");
    EXPECT_EQ(fs.ShortDayNames[6], "Sat");
}

TEST(LocaleSettings, UserSettingsComeFromTheEnvironment)
{
    // The child reads its settings under the LANG given here and prints the decimal separator, the
    // thousands separator, ShortDateFormat and LongTimeFormat, joined by "|"; for en_AU the short
    // date comes back already widened to "yyyy".
    EXPECT_EQ(RunChild(QStringLiteral("locale"), QStringLiteral("de_DE.UTF-8")).toStdString(),
              ",|.|dd.MM.yyyy|HH:mm:ss");
    EXPECT_EQ(RunChild(QStringLiteral("locale"), QStringLiteral("en_AU.UTF-8")).toStdString(),
              ".|,|d/M/yyyy|h:mm:ss AP");
}

} // namespace
