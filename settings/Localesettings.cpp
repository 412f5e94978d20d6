// SPDX-License-Identifier: GPL-3.0-or-later
#include "Localesettings.h"

// Copies the pattern one character at a time; quoted text passes through unchanged, and each run
// of unquoted 't' is dropped, taking with it the blanks before it, a matching bracket pair around
// it and a comma before it.
QString WithoutTimeZone(const QString& pattern)
{
    const auto isBlank = [](QChar c) { return c.isSpace(); };
    const auto chopWhile = [](QString& s, auto pred) {
        while (!s.isEmpty() && pred(s.back()))
            s.chop(1);
    };
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // The quote mark itself is copied, so a quoted 't' and an escaped quote ('') stay as they
        // were.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        // The zone goes with what only framed it: "h:mm:ss AP t", "H:mm:ss (t)",
        // "h:mm:ss AP, t", "Bh:mm:ss [t]", "t HH:mm:ss".
        while (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('t'))
            ++i;
        // Blanks before the zone go first, so that an opening bracket just before them becomes the
        // last character of out.
        chopWhile(out, isBlank);
        // next is the first non-blank after the zone; at the end of the pattern close is a null
        // QChar, which matches no bracket.
        qsizetype next = i + 1;
        while (next < pattern.size() && pattern.at(next).isSpace())
            ++next;
        const QChar close = next < pattern.size() ? pattern.at(next) : QChar();
        if (!out.isEmpty() && ((out.back() == QLatin1Char('(') && close == QLatin1Char(')')) ||
                               (out.back() == QLatin1Char('[') && close == QLatin1Char(']')))) {
            out.chop(1);
            // Skips past the closing bracket and the blanks before it, so "H:mm:ss (t)" loses "
            // (t)" whole.
            i = next;
        }
        // The comma and blanks before the zone go last, so "h:mm:ss AP, t" ends at "AP".
        chopWhile(out, [](QChar ch) { return ch.isSpace() || ch == QLatin1Char(','); });
        // A zone at the start leaves out empty; the blanks after it are skipped so that nothing is
        // copied ahead of the time fields.
        if (out.isEmpty())
            while (i + 1 < pattern.size() && pattern.at(i + 1).isSpace())
                ++i;
    }
    return out.trimmed();
}

QString WithFourDigitYear(const QString& pattern)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Unlike in WithoutTimeZone, the quote mark falls through to the copy below because it is
        // not 'y'.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('y')) {
            out += c;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == QLatin1Char('y'))
            ++run;
        // Runs of one to three 'y' become "yyyy", and runs of four or more are kept: "d/M/yy"
        // gives "d/M/yyyy".
        out += run < 4 ? QStringLiteral("yyyy") : pattern.mid(i, run);
        // Leaves i on the run's last 'y', so the loop's ++i moves past it.
        i += run - 1;
    }
    return out;
}

TFormatSettings FormatSettingsFromLocale(const QLocale& locale)
{
    TFormatSettings fs;
    fs.DecimalSeparator = locale.decimalPoint().toStdString();
    fs.ThousandSeparator = locale.groupSeparator().toStdString();
    fs.ShortDateFormat = WithFourDigitYear(locale.dateFormat(QLocale::ShortFormat)).toStdString();
    fs.LongTimeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)).toStdString();
    fs.TimeAMString = locale.amText().toStdString();
    fs.TimePMString = locale.pmText().toStdString();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat).toStdString();
        fs.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat).toStdString();
    }
    // Qt counts Monday as 1 and Sunday as 7; the format settings start on Sunday.
    for (int d = 1; d <= 7; ++d) {
        // Monday (1) to Saturday (6) keep their numbers, and Sunday (7) goes to index 0.
        const int index = d % 7;
        fs.ShortDayNames[index] = locale.dayName(d, QLocale::ShortFormat).toStdString();
        fs.LongDayNames[index] = locale.dayName(d, QLocale::LongFormat).toStdString();
    }
    return fs;
}

TFormatSettings UserFormatSettings()
{
    return FormatSettingsFromLocale(QLocale::system());
}
