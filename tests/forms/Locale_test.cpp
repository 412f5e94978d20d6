// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "Appforms.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Modal.h"
#include "Settingsform.h"
#include "Testfonts.h"
#include "Viewtext.h"
#include "Workbookxml.h"

// Run with LANG=de_DE.UTF-8: numbers with a decimal comma, German dates.
class TDecimalCommaTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TAppForms> m_forms;

private slots:
    void init()
    {
        // Every expected text below has a decimal comma, so a run under another locale fails here
        // at once instead of failing on each comparison.
        if (QLocale::system().decimalPoint() != QStringLiteral(","))
            QFAIL("needs a desktop locale with a decimal comma (LANG=de_DE.UTF-8, installed by scripts/setup.sh test)");
        // A null text removes the settings file, so each test sees the device's own units.
        WriteSettingsFile(nullptr);
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main));
    }
    // Destroying the forms after each test lets the next init build them anew with no state
    // carried over.
    void cleanup() { m_forms.reset(); }

    void sampleFileWithADecimalComma()
    {
        const QString kMs2 = QString::fromUtf8("m/s\xC2\xB2");
        TModalScript script;
        script.File(ExamplePath("Sedan-brake-tests.ZUD"));
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
        // Dates read as day.month.year and times in 24 hours, the way this locale writes them.
        QCOMPARE(MainUi().leCalDate->text(), QStringLiteral("14.02.2026"));
        QCOMPARE(MainUi().leDownloadDate->text(), QStringLiteral("18.03.2026 16:42:05"));
        QCOMPARE(MainUi().leTestChoice->itemText(2), QStringLiteral("Test 3: 18.03.2026 14:03:09"));
        QCOMPARE(MainUi().leAveFwdDecel->text(), QStringLiteral("0,64 g"));
        QCOMPARE(MainUi().leMFDD->text(), "7,09 " + kMs2);
        QCOMPARE(MainUi().leSpeed->text(), QStringLiteral("50,00 km/h"));
        QCOMPARE(MainUi().leTestDuration->text(), QStringLiteral("2,21 s"));
        // Grid row 0 holds the column titles, so grid row 42 is sample 41: 0.41 s at 100 samples
        // per second.
        QCOMPARE(QString::fromStdString(MainUi().TableModel->CellText(0, 42)), QStringLiteral("0,41"));
        QCOMPARE(QString::fromStdString(MainUi().TableModel->CellText(1, 42)), QStringLiteral("0,76"));
        // The graph reads its values back with the same settings: 0.76, not 76.
        QCOMPARE(GraphSeries(MainUi().fdsGraph)->at(41), QPointF(0.41, 0.76));
        QCOMPARE(MainUi().fdsGraph->TitleLines().at(3), "MFDD / Speed: 7,09 " + kMs2 + " / 50,00 km/h");

        // The view shows the title row as its header, so its row 41 is grid row 42; the copy joins
        // time and deceleration with a tab and ends the row with CR LF.
        MainUi().fdsTable->selectRow(41);
        MainUi().pmDataTable_Copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0,41\t0,76\r\n"));
    }

    // The workbook of the Export dialog holds its numbers in the spreadsheet's
    // own notation, while the window and the text export keep the decimal comma.
    void workbookNumbersKeepTheirPoint()
    {
        QTemporaryDir dir;
        TModalScript open;
        open.File(ExamplePath("Sedan-brake-tests.ZUD"));
        MainUi().bbOpen->click();
        QVERIFY(open.Done());
        // init has already removed the settings and built the forms; this test adds one open and
        // two exports into a folder that goes away with the test.
        const QString book = dir.filePath(QStringLiteral("book.xlsx"));
        TModalScript save;
        // The third argument picks the dialog's file type, here the workbook.
        save.File(book, nullptr, QStringLiteral("Excel workbook (*.xlsx)"));
        MainUi().bbExport->click();
        QVERIFY(save.Done());
        const TWorkbookNumbers numbers = WorkbookNumbers(book.toStdString());
        // WorkbookNumbers reads the saved workbook: more than 600 numbers are expected, and Bad
        // must stay empty, its first entry being printed as the failure text.
        QVERIFY(numbers.Count > 600);
        QVERIFY2(numbers.Bad.empty(), numbers.Bad.empty() ? "" : numbers.Bad.front().c_str());
        // The average deceleration sits in a cell value of the second sheet as 0.64, with a point.
        QVERIFY(WorkbookMember(book.toStdString(), "xl/worksheets/sheet2.xml").find("><v>0.64</v></c>") !=
                std::string::npos);
        // Writing the workbook leaves the field in the locale's notation.
        QCOMPARE(MainUi().leAveFwdDecel->text(), QStringLiteral("0,64 g"));

        const QString text = dir.filePath(QStringLiteral("text.XLS"));
        TModalScript saveText;
        saveText.File(text, nullptr, QStringLiteral("Tab-separated file (*.XLS)"));
        MainUi().bbExport->click();
        QVERIFY(saveText.Done());
        QFile f(text);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The tab-separated export keeps the comma, just as the window shows it.
        QVERIFY(f.readAll().contains("Average forward deceleration (g)\t0,64\r\n"));
    }
};

int main(int argc, char** argv)
{
    // The folder lives for the whole run; SetConfigHome runs before the application is created, so
    // its settings are looked up there.
    QTemporaryDir dir;
    SetConfigHome(dir.path());
    TApplication app(argc, argv);
    UseTestFonts();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    TDecimalCommaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "Locale_test.moc"
