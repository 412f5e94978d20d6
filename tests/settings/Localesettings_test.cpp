#include <gtest/gtest.h>

#include "Localesettings.h"
#include "Settingstest.h"

namespace {

TEST(LocaleSettings, TimeZoneIsLeftOut)
{
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("h:mm:ss AP t")), QStringLiteral("h:mm:ss AP"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH:mm:ss t")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("t HH:mm")), QStringLiteral("HH:mm"));
    EXPECT_EQ(WithoutTimeZone(QStringLiteral("HH 'Uhr' mm")), QStringLiteral("HH 'Uhr' mm"));
}

TEST(LocaleSettings, ShortDateYearIsWidenedToFourDigits)
{
    const std::pair<const char*, const char*> cases[] = {
        {"d/M/yy", "d/M/yyyy"},
        {"dd.MM.yy", "dd.MM.yyyy"},
        {"yy-MM-dd", "yyyy-MM-dd"},
        {"d/MM/yyyy", "d/MM/yyyy"},
        {"d 'yy' M yy", "d 'yy' M yyyy"},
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
    EXPECT_EQ(fs.LongMonthNames[2], "M\xC3\xA4rz");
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
    EXPECT_EQ(RunChild(QStringLiteral("locale"), QStringLiteral("de_DE.UTF-8")).toStdString(), ",|.|dd.MM.yyyy|HH:mm:ss");
    EXPECT_EQ(RunChild(QStringLiteral("locale"), QStringLiteral("en_AU.UTF-8")).toStdString(), ".|,|d/M/yyyy|h:mm:ss AP");
}

}  // namespace
