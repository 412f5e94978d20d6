#include "Localesettings.h"

namespace {

// Qt's long time format ends in the time zone ("t"); the program shows local
// times without one.
std::string WithoutTimeZone(QString format) {
    bool quoted = false;
    QString out;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed().toStdString();
}

} // namespace

TFormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    TFormatSettings fs;
    fs.DecimalSeparator = locale.decimalPoint().toStdString();
    fs.ThousandSeparator = locale.groupSeparator().toStdString();
    fs.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
    fs.LongTimeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    fs.TimeAMString = locale.amText().toStdString();
    fs.TimePMString = locale.pmText().toStdString();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[static_cast<std::size_t>(m - 1)] = locale.monthName(m, QLocale::ShortFormat).toStdString();
        fs.LongMonthNames[static_cast<std::size_t>(m - 1)] = locale.monthName(m, QLocale::LongFormat).toStdString();
    }
    for (int d = 1; d <= 7; ++d) {
        // Qt counts from Monday = 1 to Sunday = 7; the formats count from Sunday = 0.
        const auto i = static_cast<std::size_t>(d % 7);
        fs.ShortDayNames[i] = locale.dayName(d, QLocale::ShortFormat).toStdString();
        fs.LongDayNames[i] = locale.dayName(d, QLocale::LongFormat).toStdString();
    }
    return fs;
}

TFormatSettings UserFormatSettings() { return FormatSettingsFromLocale(QLocale::system()); }
