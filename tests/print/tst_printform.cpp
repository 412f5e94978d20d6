// The print dialog with the main window: the printer list, the content check,
// and a print run to a file that leaves the view as it was.

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "Appforms.h"
#include "Mainform.h"
#include "Printform.h"
#include "Testfonts.h"

namespace {

// Records what one message box showed.
struct TBox {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box with OK and tells what it said.
class TBoxCatcher : public QObject {
public:
    // Holds the boxes in the order they were answered.
    QList<TBox> Boxes;
    TBoxCatcher()
    {
        // Every 10 ms the catcher looks for an active modal message box. A box's own event loop
        // keeps this timer running while the test is blocked in exec() or in a click that opened
        // the box. Pressing OK ends that loop and lets the test go on.
        connect(&Timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Boxes.append({box->text(), box->windowTitle(), box->icon()});
                box->button(QMessageBox::Ok)->click();
            }
        });
        // The timer starts in the constructor, so the catcher must be made before the action that
        // opens a box.
        Timer.start(10);
    }

private:
    QTimer Timer;
};

// Runs pdftotext with "-" as the output, which sends the text to stdout. A page above 0 limits the
// text to that page with -f and -l; page 0 takes the whole document.
QString PdfText(const QString& pdf, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << pdf << "-";
    QProcess p;
    p.start("pdftotext", args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestPrintForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layoutOfTheDialog();
    void noPrinterClosesTheDialog();
    void printerListAndChoice();
    void noContentChosen();
    void printsToFileAndRestoresTheView();
    void unreadableValueKeepsTheDialogOpen();

private:
    std::unique_ptr<TAppForms> Forms;
    // The test PDFs are written here and removed with the test object.
    QTemporaryDir Dir;
};

void TestPrintForm::initTestCase()
{
    // Test mode sends the settings to a separate location, so a run neither reads nor changes the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    UseTestFonts();
    // Message boxes must show this name as their caption, as noPrinterClosesTheDialog checks.
    QApplication::setApplicationDisplayName("Zerozavu Zuraz+ Zerariraru");
    Forms = std::make_unique<TAppForms>();
    Main->show();
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD");
    QVERIFY(Main->Data.HasData);
    // Later tests choose test index 1 and Records[1], so at least two tests must be loaded.
    QVERIFY(Main->leTestChoice->count() >= 2);
}

void TestPrintForm::cleanupTestCase()
{
    Forms.reset();
}

void TestPrintForm::layoutOfTheDialog()
{
    QCOMPARE(Print->windowTitle(), QString("Print"));
    // The dialog opens at a fixed size, with the content group and the logo hidden.
    QCOMPARE(Print->size(), QSize(417, 126));
    QCOMPARE(Print->gbPrinter->title(), QString(" Printer "));
    QVERIFY(Print->gbContentSelection->isHidden());
    QVERIFY(Print->iVovovaraLogo->isHidden());
    // The logo's picture is loaded even though the logo is hidden.
    QCOMPARE(Print->iVovovaraLogo->pixmap().size(), QSize(827, 312));
    for (QCheckBox* box : {Print->cbResultSummary, Print->cbTestDetail, Print->cbDataTable, Print->cbGraph})
        QVERIFY(box->isChecked());
    QVERIFY(Print->bbPrint->isDefault());
    QCOMPARE(Print->lPrinterName->buddy(), Print->cbPrinterList);
    QVERIFY(!Print->cbPrinterList->isEditable());
}

void TestPrintForm::noPrinterClosesTheDialog()
{
    // With no printer names, opening the dialog warns and then rejects it.
    Print->ReadPrinterNames = [] { return QStringList(); };
    // The dialog is opened twice, so the second opening must behave like the first, with no state
    // left over from it.
    for (int i = 0; i < 2; ++i) {
        TBoxCatcher catcher;
        QCOMPARE(Print->exec(), int(QDialog::Rejected));
        QCOMPARE(catcher.Boxes.size(), 1);
        QCOMPARE(catcher.Boxes[0].Text, QString("There is no printer configured on this computer."));
        QCOMPARE(catcher.Boxes[0].Caption, QString("Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(catcher.Boxes[0].Icon, QMessageBox::Warning);
        QCOMPARE(Print->cbPrinterList->count(), 0);
    }
}

void TestPrintForm::printerListAndChoice()
{
    // Three printers with "Lab" as the default, so the list must open at index 1.
    Print->ReadPrinterNames = [] { return QStringList{"Office", "Lab", "Workshop"}; };
    Print->ReadDefaultPrinterName = [] { return QString("Lab"); };
    Print->show();
    QCOMPARE(Print->cbPrinterList->count(), 3);
    QCOMPARE(Print->cbPrinterList->itemText(2), QString("Workshop"));
    QCOMPARE(Print->cbPrinterList->currentIndex(), 1);
    // No control has the focus once the dialog is up: Enter prints.
    QVERIFY(QTest::qWaitForWindowActive(Print));
    QTest::qWait(20);
    QWidget* focused = QApplication::focusWidget();
    // Either the dialog itself has the focus or none of its children does, so pressing Enter
    // reaches the default Print button.
    QVERIFY2(focused == Print || !Print->isAncestorOf(focused), qPrintable(focused ? focused->objectName() : QString()));

    Print->cbPrinterList->setCurrentIndex(2);
    // The selection slot is called directly after the index changes, as a user's choice would call
    // it, and PrinterIndex then reports 2.
    Print->cbPrinterListSelect();
    QCOMPARE(Print->PrinterIndex(), 2);
    Print->hide();
    // The choice holds for the rest of the run.
    Print->show();
    QCOMPARE(Print->cbPrinterList->currentIndex(), 2);
    Print->hide();
    // A printer that is gone: back to the default one.
    Print->ReadPrinterNames = [] { return QStringList{"Office", "Lab"}; };
    // "Workshop" is no longer in the list, so the choice falls back to the default printer, "Lab",
    // at index 1.
    QVERIFY(Print->RefreshPrinterList());
    QCOMPARE(Print->cbPrinterList->currentIndex(), 1);
}

void TestPrintForm::noContentChosen()
{
    const QString pdf = Dir.filePath("none.pdf");
    // Output goes to a PDF file, so nothing reaches a real printer.
    Print->Printer.setOutputFormat(QPrinter::PdfFormat);
    Print->Printer.setOutputFileName(pdf);
    Print->show();
    for (QCheckBox* box : {Print->cbResultSummary, Print->cbTestDetail, Print->cbDataTable, Print->cbGraph})
        box->setChecked(false);
    {
        TBoxCatcher catcher;
        Print->bbPrint->click();
        QCOMPARE(catcher.Boxes.size(), 1);
        QCOMPARE(catcher.Boxes[0].Text, QString("Please select at least one content type."));
        QCOMPARE(catcher.Boxes[0].Icon, QMessageBox::Information);
    }
    // After the message, the focus is on cbDataTable.
    QCOMPARE(Print->focusWidget(), Print->cbDataTable);
    QVERIFY(Print->isVisible());
    QVERIFY(!QFile::exists(pdf));
    // One kind is enough.
    Print->cbGraph->setChecked(true);
    Print->bbPrint->click();
    QVERIFY(!Print->isVisible());
    QVERIFY(QFile::exists(pdf));
    // The unit block always; no details, no table.
    const QString text = PdfText(pdf);
    QVERIFY(text.contains("Serial No.:"));
    QVERIFY(!text.contains("Firmware:"));
    QVERIFY(!text.contains("Test date/time:"));
    QVERIFY(!text.contains("Decel. ("));
    // All four boxes are checked again for the tests that follow.
    for (QCheckBox* box : {Print->cbResultSummary, Print->cbTestDetail, Print->cbDataTable, Print->cbGraph})
        box->setChecked(true);
}

void TestPrintForm::printsToFileAndRestoresTheView()
{
    const QString pdf = Dir.filePath("report.pdf");
    Main->leTestChoice->setCurrentIndex(1);
    Main->ShowTest();
    const QString tableCell = Main->TableModel->data(Main->TableModel->index(3, 1), Qt::DisplayRole).toString();
    // The table cell, the chart's background and the chart's title are recorded here so they can
    // be compared after printing.
    const QBrush back = Main->fdsGraph->chart()->backgroundBrush();
    const QString title = Main->fdsGraph->chart()->title();

    // As the set-up dialog leaves the printer when the user prints to a file.
    Print->Printer.setOutputFormat(QPrinter::PdfFormat);
    Print->Printer.setOutputFileName(pdf);
    Print->show();
    // With a PDF file as the output, the printer list shows no selection.
    QCOMPARE(Print->cbPrinterList->currentIndex(), -1);
    Print->bbPrint->click();
    QVERIFY(!Print->isVisible());

    const QString text = PdfText(pdf);
    QVERIFY2(text.contains("Serial No.:") && text.contains(Main->leSerialNo->text()), qPrintable(text));
    QVERIFY(text.contains(Main->leFirmware->text()));
    // There is one "Test date/time:" for each test in the combo box, so every test is printed, not
    // only the one on show.
    QCOMPARE(text.count("Test date/time:"), Main->leTestChoice->count());
    // The report runs to a second page, and that page carries its number.
    QVERIFY(PdfText(pdf, 2).contains("Page 2"));

    // The view is as it was.
    QCOMPARE(Main->leTestChoice->currentIndex(), 1);
    QCOMPARE(Main->TableModel->data(Main->TableModel->index(3, 1), Qt::DisplayRole).toString(), tableCell);
    QCOMPARE(Main->fdsGraph->chart()->backgroundBrush(), back);
    QCOMPARE(Main->fdsGraph->chart()->title(), title);
    // After printing, the graph's background is the palette's button colour again.
    QCOMPARE(Main->fdsGraph->backgroundBrush().color(), QApplication::palette().button().color());
}

void TestPrintForm::unreadableValueKeepsTheDialogOpen()
{
    const QString pdf = Dir.filePath("bad.pdf");
    const std::string good = Main->Data.Records[1].Mfdd;
    // The value is replaced with one the print run cannot read. The message must quote it, and the
    // real value is restored at the end.
    Main->Data.Records[1].Mfdd = "6,1";
    Print->Printer.setOutputFormat(QPrinter::PdfFormat);
    Print->Printer.setOutputFileName(pdf);
    Print->show();
    {
        TBoxCatcher catcher;
        Print->bbPrint->click();
        QCOMPARE(catcher.Boxes.size(), 1);
        QVERIFY2(catcher.Boxes[0].Text.contains("'6,1'"), qPrintable(catcher.Boxes[0].Text));
        QCOMPARE(catcher.Boxes[0].Icon, QMessageBox::Critical);
    }
    // After the error, the dialog stays open and no PDF is written.
    QVERIFY(Print->isVisible());
    QVERIFY(!QFile::exists(pdf));
    Print->hide();
    Main->Data.Records[1].Mfdd = good;
}

QTEST_MAIN(TestPrintForm)
#include "tst_printform.moc"
