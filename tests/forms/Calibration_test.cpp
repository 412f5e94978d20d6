// SPDX-License-Identifier: GPL-3.0-or-later
// The marks of an overdue calibration in the main window, through the Open
// button and the test chooser's keys, in the locale of the run (German and
// English (Australia)) and in a light and a dark theme.
#include <QAbstractItemView>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "Appforms.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Modal.h"
#include "Testfonts.h"
#include "Viewtext.h"

namespace {

const QString kFixture = QStringLiteral(ZUD_FIXTURES "/overdue-cal.ZUD");

// WCAG 2 contrast of two colours.
double Contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextColour(const QLineEdit* field)
{
    return field->palette().color(QPalette::Text);
}

// The due date of the fixture (29 February 2028) as the locale of the run writes a short date.
QString DueDate()
{
    const QString name = QLocale::system().name();
    if (name == QLatin1String("de_DE"))
        return QStringLiteral("29.02.2028");
    if (name == QLatin1String("en_AU"))
        return QStringLiteral("29/2/2028");
    return QString();
}

// Whether the image shows the chooser's mark: red where the chooser is yellow and its text black.
bool ShowsRed(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

void Open(const QString& path, bool expectError = false)
{
    TModalScript script;
    script.File(path);
    if (expectError)
        script.Box(QMessageBox::Ok);
    QTest::mouseClick(MainUi().bbOpen, Qt::LeftButton);
    QVERIFY(script.Done());
}

} // namespace

class TCalibrationDueTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TAppForms> m_forms;

    void StartWindow()
    {
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main));
    }

    // The marks of the fixture: the "Cal due" field; of the chooser's items
    // only test 3's (test 1 lies before the due date, test 2 on it); the date
    // field as the keys choose each test in turn.
    void CheckMarks()
    {
        const TMainWindowUi& ui = MainUi();
        const QString since = "Calibration overdue since " + DueDate();
        const QColor value = TextColour(ui.leSerialNo);
        QCOMPARE(ui.leCalDueDate->text(), DueDate());
        QCOMPARE(ui.leCalDueDate->toolTip(), since);
        const QColor mark = TextColour(ui.leCalDueDate);
        QVERIFY(mark != value);
        QVERIFY2(Contrast(mark, ui.leCalDueDate->palette().color(QPalette::Base)) >= 4.5, qPrintable(mark.name()));
        QCOMPARE(TextColour(ui.leCalDate), value);
        QCOMPARE(ui.leCalDate->toolTip(), QString());

        QCOMPARE(ui.leTestChoice->count(), 3);
        const QPalette list = ui.leTestChoice->view()->palette();
        for (int i = 0; i < 3; ++i) {
            const bool overdue = i == 2;
            QCOMPARE(ui.leTestChoice->itemData(i, Qt::ToolTipRole).toString(), overdue ? since : QString());
            // What a screen reader says of the item, as the drawn mark shows.
            QCOMPARE(ui.leTestChoice->itemData(i, Qt::AccessibleDescriptionRole).toString(),
                     overdue ? since : QString());
            QCOMPARE(!ui.leTestChoice->itemIcon(i).isNull(), overdue);
            const QVariant foreground = ui.leTestChoice->itemData(i, Qt::ForegroundRole);
            QCOMPARE(foreground.isValid(), overdue);
            if (overdue)
                QVERIFY(Contrast(foreground.value<QColor>(), list.color(QPalette::Base)) >= 4.5);
        }

        ui.leTestChoice->setFocus();
        const struct {
            Qt::Key Key;
            int Test;
        } steps[] = {{Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Down, 2}};
        for (const auto& step : steps) {
            QTest::keyClick(ui.leTestChoice, step.Key);
            QCOMPARE(ui.leTestChoice->currentIndex(), step.Test);
            const bool overdue = step.Test == 2;
            QCOMPARE(ui.leTestDate->toolTip(), overdue ? since : QString());
            QCOMPARE(TextColour(ui.leTestDate), overdue ? mark : value);
            QCOMPARE(ShowsRed(ui.leTestChoice->grab().toImage()), overdue);
        }
        QCOMPARE(ui.leTestDate->text(), DueDate().startsWith(QLatin1String("29.")) ? QStringLiteral("01.03.2028")
                                                                                   : QStringLiteral("1/3/2028"));
    }

private slots:
    void initTestCase()
    {
        if (DueDate().isEmpty())
            QFAIL(qPrintable("no expected dates for the locale " + QLocale::system().name()));
    }
    void init()
    {
        WriteSettingsFile(nullptr);
        StartWindow();
    }
    void cleanup()
    {
        m_forms.reset();
        QApplication::setPalette(QPalette());
    }

    void marksTheDatesAfterTheDueDate()
    {
        Open(kFixture);
        CheckMarks();

        // A file in calibration takes every mark away.
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        const TMainWindowUi& ui = MainUi();
        for (QLineEdit* field : {ui.leCalDueDate, ui.leTestDate}) {
            QCOMPARE(field->toolTip(), QString());
            QCOMPARE(TextColour(field), TextColour(ui.leSerialNo));
        }
        for (int i = 0; i < ui.leTestChoice->count(); ++i) {
            QCOMPARE(ui.leTestChoice->itemIcon(i).isNull(), true);
            QCOMPARE(ui.leTestChoice->itemData(i, Qt::ToolTipRole).toString(), QString());
            QCOMPARE(ui.leTestChoice->itemData(i, Qt::AccessibleDescriptionRole).toString(), QString());
        }
        QVERIFY(!ShowsRed(ui.leTestChoice->grab().toImage()));
    }

    void darkTheme()
    {
        m_forms.reset();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2d, 0x2d));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        QApplication::setPalette(dark);
        StartWindow();
        Open(kFixture);
        CheckMarks();
        // Light on the dark field, not the dark red of a light theme.
        QVERIFY(TextColour(MainUi().leCalDueDate).lightness() > 128);
    }

    // A due date that does not read marks nothing; the window says once what did not read.
    void unreadableDueDateMarksNothing()
    {
        QTemporaryDir dir;
        QFile in(kFixture);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        QVERIFY(bytes.contains("due date\t29/02/2028"));
        bytes.replace("due date\t29/02/2028", "due date\t30/02/2028");
        const QString path = dir.filePath(QStringLiteral("garbled.ZUD"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        Open(path, true);
        const TMainWindowUi& ui = MainUi();
        QCOMPARE(ui.leCalDueDate->text(), QStringLiteral("Unknown value"));
        QCOMPARE(ui.leCalDueDate->toolTip(), QString());
        QCOMPARE(TextColour(ui.leCalDueDate), TextColour(ui.leSerialNo));
        QCOMPARE(ui.leTestChoice->itemIcon(2).isNull(), true);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    SetConfigHome(dir.path());
    TApplication app(argc, argv);
    UseTestFonts();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    TCalibrationDueTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "Calibration_test.moc"
