// SPDX-License-Identifier: GPL-3.0-or-later
// The print dialog with the main window: the printer list, the content check,
// and a print run to a file that leaves the view as it was.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "Appforms.h"
#include "Filesystem.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Printform.h"
#include "Recordingcanvas.h"
#include "Reportview.h"
#include "Settingsform.h"
#include "Testfonts.h"

namespace {

struct TBox {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box with OK and tells what it said.
class TBoxCatcher : public QObject {
public:
    QList<TBox> Boxes;
    TBoxCatcher()
    {
        connect(&Timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Boxes.append({box->text(), box->windowTitle(), box->icon()});
                box->button(QMessageBox::Ok)->click();
            }
        });
        Timer.start(10);
    }

private:
    QTimer Timer;
};

// Runs script on the printer set-up dialog once it is up.
class TSetupScript : public QObject {
public:
    explicit TSetupScript(std::function<void(QPrintDialog*)> script) : Script(std::move(script))
    {
        connect(&Timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            Timer.stop();
            Ran = true;
            Script(dialog);
        });
        Timer.start(10);
    }
    bool Ran = false;

private:
    std::function<void(QPrintDialog*)> Script;
    QTimer Timer;
};

// Runs script on the first visible modal window of type T once it is up.
template <class T>
class TModalScript : public QObject {
public:
    explicit TModalScript(std::function<void(T*)> script) : Script(std::move(script))
    {
        connect(&Timer, &QTimer::timeout, this, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            Timer.stop();
            Ran = true;
            Script(window);
        });
        Timer.start(10);
    }
    bool Ran = false;

private:
    std::function<void(T*)> Script;
    QTimer Timer;
};

int PdfPages(const QString& pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(60000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QPushButton* SetupButton(QPrintDialog* dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox*>()->button(which);
}

// Chooses "Print to File (PDF)" in the set-up dialog with the given file.
void ChooseFile(QPrintDialog* dialog, const QString& path)
{
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    printers->setCurrentIndex(printers->count() - 1);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    name->selectAll();
    QTest::keyClicks(name, path);
}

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

} // namespace

class TestPrintForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layoutOfTheDialog();
    void noPrinterClosesTheDialog();
    void printToFileIsTheLastEntry_data();
    void printToFileIsTheLastEntry();
    void printerListAndChoice();
    void printerSetup();
    void noContentChosen();
    void printsToFileAndRestoresTheView();
    void unreadableValuePrintsAMarker();
    void failedFileKeepsTheOldOneAndTheDialogOpen();
    void refusedFileIsAskedForAgain();
    void windowlessReportPrintsTheMainWindowsGraph();
    void previewShowsThePagesThatPrint_data();
    void previewShowsThePagesThatPrint();

private:
    std::unique_ptr<TAppForms> Forms;
    QTemporaryDir Dir;
};

void TestPrintForm::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    UseTestFonts();
    QApplication::setApplicationDisplayName("Zerozavu Zuraz+ Zerariraru");
    Forms = std::make_unique<TAppForms>();
    Main->show();
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD");
    QVERIFY(Main->Data.HasData);
    QVERIFY(MainUi().leTestChoice->count() >= 2);
}

void TestPrintForm::cleanupTestCase()
{
    Forms.reset();
}

void TestPrintForm::layoutOfTheDialog()
{
    QCOMPARE(Print->windowTitle(), QString("Print"));
    // As large as the design at least, larger where the font needs it, and
    // not resizable.
    Print->layout()->activate();
    QVERIFY(Print->width() >= 417 && Print->height() >= 126);
    QCOMPARE(Print->minimumSize(), Print->maximumSize());
    QCOMPARE(Print->gbPrinter->title(), QString(" Printer "));
    QVERIFY(Print->gbContentSelection->isHidden());
    QVERIFY(Print->iVovovaraLogo->isHidden());
    for (QCheckBox* box : {Print->cbResultSummary, Print->cbTestDetail, Print->cbDataTable, Print->cbGraph})
        QVERIFY(box->isChecked());
    QVERIFY(Print->bbPrint->isDefault());
    QCOMPARE(Print->lPrinterName->buddy(), Print->cbPrinterList);
    QVERIFY(!Print->cbPrinterList->isEditable());
}

// Only where not even a PDF file can be written.
void TestPrintForm::noPrinterClosesTheDialog()
{
    Print->ReadPrinterNames = [] { return QStringList(); };
    Print->CanPrintToFile = [] { return false; };
    for (int i = 0; i < 2; ++i) {
        TBoxCatcher catcher;
        QCOMPARE(Print->exec(), int(QDialog::Rejected));
        QCOMPARE(catcher.Boxes.size(), 1);
        QCOMPARE(catcher.Boxes[0].Text, QString("There is no printer configured on this computer."));
        QCOMPARE(catcher.Boxes[0].Caption, QString("Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(catcher.Boxes[0].Icon, QMessageBox::Warning);
        QCOMPARE(Print->cbPrinterList->count(), 0);
    }
    Print->CanPrintToFile = [] { return true; };
}

void TestPrintForm::printToFileIsTheLastEntry_data()
{
    QTest::addColumn<QStringList>("printers");
    QTest::addColumn<int>("defaultIndex");
    QTest::newRow("no print server") << QStringList() << 0;
    QTest::newRow("two printers") << QStringList{"Office", "Lab"} << 1;
}

// Without a printer the dialog stays and offers the file; with printers the
// file follows them. Print on it asks for the file, and a cancelled question
// leaves the dialog as it was.
void TestPrintForm::printToFileIsTheLastEntry()
{
    QFETCH(QStringList, printers);
    QFETCH(int, defaultIndex);
    // The file is proposed beside the data file, named after it.
    const QString data = Dir.filePath(QString("printers-%1.ZUD").arg(printers.size()));
    QVERIFY(QFile::copy(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD", data));
    Main->OpenDataFile(data);
    const QString pdf = Dir.filePath(QString("printers-%1.pdf").arg(printers.size()));
    // A dialog of a run just started.
    TPrint dialog(Main);
    dialog.ReadPrinterNames = [printers] { return printers; };
    dialog.ReadDefaultPrinterName = [] { return QString("Lab"); };
    TBoxCatcher catcher;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(catcher.Boxes.size(), 0);
    QCOMPARE(dialog.cbPrinterList->count(), printers.size() + 1);
    for (int i = 0; i < printers.size(); ++i)
        QCOMPARE(dialog.cbPrinterList->itemText(i), printers[i]);
    QCOMPARE(dialog.cbPrinterList->itemText(int(printers.size())), QString("Print to File (PDF)"));
    QCOMPARE(dialog.cbPrinterList->currentIndex(), defaultIndex);

    dialog.cbPrinterList->setFocus();
    QTest::keyClick(dialog.cbPrinterList, Qt::Key_End);
    QCOMPARE(dialog.cbPrinterList->currentText(), QString("Print to File (PDF)"));
    QVERIFY(dialog.PrintsToFile());

    {
        TModalScript<QFileDialog> script([](QFileDialog* files) { files->reject(); });
        QTest::mouseClick(dialog.bbPrint, Qt::LeftButton);
        QVERIFY(script.Ran);
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.cbPrinterList->currentText(), QString("Print to File (PDF)"));
    QVERIFY(!QFile::exists(pdf));

    QString caption, proposed;
    {
        TModalScript<QFileDialog> script([&](QFileDialog* files) {
            caption = files->windowTitle();
            proposed = files->selectedFiles().value(0);
            QTest::mouseClick(files->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save), Qt::LeftButton);
        });
        QTest::mouseClick(dialog.bbPrint, Qt::LeftButton);
        QVERIFY(script.Ran);
    }
    QCOMPARE(caption, QString("Print to File (PDF)"));
    QCOMPARE(proposed, pdf);
    QVERIFY(!dialog.isVisible());
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains("Serial No.:") && text.contains(MainUi().leSerialNo->text()), qPrintable(text));
    QCOMPARE(text.count("Test date/time:"), MainUi().leTestChoice->count());
    QCOMPARE(catcher.Boxes.size(), 0);

    // Shown again: the file is chosen and named; Print writes it without asking.
    QVERIFY(QFile::remove(pdf));
    dialog.show();
    QCOMPARE(dialog.cbPrinterList->count(), printers.size() + 1);
    QCOMPARE(dialog.cbPrinterList->currentText(), "Print to File (PDF): " + pdf);
    QTest::mouseClick(dialog.bbPrint, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(PdfText(pdf).contains("Serial No.:"));
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD");
}

void TestPrintForm::printerListAndChoice()
{
    Print->ReadPrinterNames = [] { return QStringList{"Office", "Lab", "Workshop"}; };
    Print->ReadDefaultPrinterName = [] { return QString("Lab"); };
    Print->show();
    // The hidden logo label holds the logo once the dialog is up.
    QVERIFY(Print->iVovovaraLogo->isHidden());
    QCOMPARE(Print->iVovovaraLogo->pixmap().size(), QSize(827, 312));
    QCOMPARE(Print->cbPrinterList->count(), 4);
    QCOMPARE(Print->cbPrinterList->itemText(2), QString("Workshop"));
    QCOMPARE(Print->cbPrinterList->itemText(3), QString("Print to File (PDF)"));
    QCOMPARE(Print->cbPrinterList->currentIndex(), 1);
    // No control has the focus once the dialog is up: Enter prints.
    QVERIFY(QTest::qWaitForWindowActive(Print));
    QTest::qWait(20);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused == Print || !Print->isAncestorOf(focused),
             qPrintable(focused ? focused->objectName() : QString()));

    Print->cbPrinterList->setCurrentIndex(2);
    Print->cbPrinterListSelect();
    QCOMPARE(Print->PrinterIndex(), 2);
    Print->hide();
    // The choice holds for the rest of the run.
    Print->show();
    QCOMPARE(Print->cbPrinterList->currentIndex(), 2);
    Print->hide();
    // A printer that is gone: back to the default one.
    Print->ReadPrinterNames = [] { return QStringList{"Office", "Lab"}; };
    QVERIFY(Print->RefreshPrinterList());
    QCOMPARE(Print->cbPrinterList->currentIndex(), 1);
}

// The set-up dialog: confirmed with OK, no page range, and it changes the
// printer only when confirmed; printing to a file shows in the list, and the
// job goes where the list shows.
void TestPrintForm::printerSetup()
{
    Print->ReadPrinterNames = [] { return QStringList{"Office", "Lab"}; };
    Print->ReadDefaultPrinterName = [] { return QString("Lab"); };
    Print->show();
    QVERIFY(QTest::qWaitForWindowActive(Print));
    Print->cbPrinterList->setFocus();
    QTest::keyClick(Print->cbPrinterList, Qt::Key_Up);
    QCOMPARE(Print->cbPrinterList->currentText(), QString("Office"));
    QCOMPARE(Print->PrinterIndex(), 0);

    const QString pdf = Dir.filePath("setup.pdf");
    bool copy = false, rangeHidden = false;
    QString okText;
    {
        TSetupScript script([&](QPrintDialog* dialog) {
            copy = dialog->printer() != &Print->Printer();
            okText = SetupButton(dialog, QDialogButtonBox::Ok)->text();
            // With the options pane open the range stays hidden.
            for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
                if (b->text().startsWith("&Options"))
                    QTest::mouseClick(b, Qt::LeftButton);
            auto* range = dialog->findChild<QWidget*>(QStringLiteral("gbPrintRange"));
            rangeHidden =
                dialog->findChild<QWidget*>(QStringLiteral("copies"))->isVisible() && range && !range->isVisible();
            ChooseFile(dialog, pdf);
            QTest::mouseClick(SetupButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        QTest::mouseClick(Print->bbPrinterSetup, Qt::LeftButton);
        QVERIFY(script.Ran);
    }
    QVERIFY(copy);
    QCOMPARE(okText, QString("OK"));
    QVERIFY(rangeHidden);
    // Cancelled: nothing changed.
    QVERIFY(!Print->PrintsToFile());
    QCOMPARE(Print->cbPrinterList->count(), 3);
    QCOMPARE(Print->cbPrinterList->itemText(2), QString("Print to File (PDF)"));
    QCOMPARE(Print->cbPrinterList->currentText(), QString("Office"));
    QCOMPARE(Print->Printer().outputFileName(), QString());

    {
        TSetupScript script([&](QPrintDialog* dialog) {
            ChooseFile(dialog, pdf);
            QTest::mouseClick(SetupButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(Print->bbPrinterSetup, Qt::LeftButton);
        QVERIFY(script.Ran);
    }
    QVERIFY(Print->PrintsToFile());
    QCOMPARE(Print->cbPrinterList->count(), 3);
    QCOMPARE(Print->cbPrinterList->currentText(), "Print to File (PDF): " + pdf);
    QCOMPARE(Print->cbPrinterList->currentIndex(), Print->PrinterIndex());

    // A printer chosen in the list again, then the file again.
    QTest::keyClick(Print->cbPrinterList, Qt::Key_Up);
    QCOMPARE(Print->cbPrinterList->currentText(), QString("Lab"));
    QVERIFY(!Print->PrintsToFile());
    QTest::keyClick(Print->cbPrinterList, Qt::Key_Down);
    QVERIFY(Print->PrintsToFile());
    QTest::mouseClick(Print->bbPrint, Qt::LeftButton);
    QVERIFY(!Print->isVisible());
    QVERIFY(PdfText(pdf).contains("Serial No.:"));

    // Shown again: the file stays chosen.
    Print->show();
    QCOMPARE(Print->cbPrinterList->currentText(), "Print to File (PDF): " + pdf);
    Print->hide();
}

void TestPrintForm::noContentChosen()
{
    const QString pdf = Dir.filePath("none.pdf");
    Print->Printer().setOutputFormat(QPrinter::PdfFormat);
    Print->Printer().setOutputFileName(pdf);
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
    for (QCheckBox* box : {Print->cbResultSummary, Print->cbTestDetail, Print->cbDataTable, Print->cbGraph})
        box->setChecked(true);
}

void TestPrintForm::printsToFileAndRestoresTheView()
{
    const QString pdf = Dir.filePath("report.pdf");
    MainUi().leTestChoice->setCurrentIndex(1);
    Main->ShowTest();
    const QString tableCell = MainUi().TableModel->data(MainUi().TableModel->index(3, 1), Qt::DisplayRole).toString();
    const QBrush back = MainUi().fdsGraph->chart()->backgroundBrush();
    const QString title = MainUi().fdsGraph->chart()->title();

    // As the set-up dialog leaves the printer when the user prints to a file.
    Print->Printer().setOutputFormat(QPrinter::PdfFormat);
    Print->Printer().setOutputFileName(pdf);
    Print->show();
    QCOMPARE(Print->cbPrinterList->currentText(), "Print to File (PDF): " + pdf);
    Print->bbPrint->click();
    QVERIFY(!Print->isVisible());

    const QString text = PdfText(pdf);
    QVERIFY2(text.contains("Serial No.:") && text.contains(MainUi().leSerialNo->text()), qPrintable(text));
    QVERIFY(text.contains(MainUi().leFirmware->text()));
    QCOMPARE(text.count("Test date/time:"), MainUi().leTestChoice->count());
    QVERIFY(PdfText(pdf, 2).contains("Page 2"));

    // The view is as it was.
    QCOMPARE(MainUi().leTestChoice->currentIndex(), 1);
    QCOMPARE(MainUi().TableModel->data(MainUi().TableModel->index(3, 1), Qt::DisplayRole).toString(), tableCell);
    QCOMPARE(MainUi().fdsGraph->chart()->backgroundBrush(), back);
    QCOMPARE(MainUi().fdsGraph->chart()->title(), title);
    QCOMPARE(MainUi().fdsGraph->backgroundBrush().color(), QApplication::palette().button().color());
}

void TestPrintForm::unreadableValuePrintsAMarker()
{
    // The report is printed whole, "Unknown value" where the value would be,
    // without a message: the window told the user when it showed the data.
    const QString pdf = Dir.filePath("marked.pdf");
    const std::string good = Main->Data.Records[1].Mfdd;
    Main->Data.Records[1].Mfdd = "6,1";
    Print->Printer().setOutputFormat(QPrinter::PdfFormat);
    Print->Printer().setOutputFileName(pdf);
    Print->show();
    {
        TBoxCatcher catcher;
        Print->bbPrint->click();
        QCOMPARE(catcher.Boxes.size(), 0);
    }
    QVERIFY(!Print->isVisible());
    const QString text = PdfText(pdf);
    QCOMPARE(text.count("Test date/time:"), MainUi().leTestChoice->count());
    QCOMPARE(text.count("Unknown value"), 1);
    QVERIFY2(text.contains(QString::fromUtf8("7.09 m/s\u00B2")), qPrintable(text));
    Main->Data.Records[1].Mfdd = good;
}

// Print to file where the file cannot be written, or must not be: the reason
// is shown, the dialog stays open, and the old file is kept byte for byte
// with nothing left beside it.
void TestPrintForm::failedFileKeepsTheOldOneAndTheDialogOpen()
{
    const auto expectRefused = [this](const QString& pdf, const std::string& reason) {
        const QByteArray old = [&] {
            QFile f(pdf);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const auto entries = FolderEntries(QFileInfo(pdf).absolutePath().toStdString());
        Print->Printer().setOutputFormat(QPrinter::PdfFormat);
        Print->Printer().setOutputFileName(pdf);
        Print->show();
        TBoxCatcher catcher;
        QTest::mouseClick(Print->bbPrint, Qt::LeftButton);
        QCOMPARE(catcher.Boxes.size(), 1);
        QCOMPARE(catcher.Boxes[0].Text, QString::fromStdString(WriteFailureMessage(pdf.toStdString(), reason)));
        QCOMPARE(catcher.Boxes[0].Icon, QMessageBox::Critical);
        QVERIFY(Print->isVisible());
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        QCOMPARE(FolderEntries(QFileInfo(pdf).absolutePath().toStdString()), entries);
        Print->hide();
    };

    // The open data file, by its name or another hard link to it.
    const QString data = Dir.filePath("data.ZUD");
    QVERIFY(QFile::copy(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD", data));
    Main->OpenDataFile(data);
    QCOMPARE(Main->DataFilePath, data.toStdString());
    QCOMPARE(::link(data.toLocal8Bit().constData(), Dir.filePath("hard.pdf").toLocal8Bit().constData()), 0);
    expectRefused(data, "The file is the open data file.");
    expectRefused(Dir.filePath("hard.pdf"), "The file is the open data file.");

    // A full file system.
    TSmallFileSystem fs(40 * 1024);
    if (!fs.Ready())
        QSKIP(qPrintable(QString::fromStdString(fs.Error())));
    const QString pdf = QString::fromStdString(fs.File("r.pdf"));
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("OLD PDF\n");
    }
    // The report of the sample file is larger than the room left.
    expectRefused(pdf, "No space left on device");
}

// The preview's Print asks for the file; the open data file, confirmed to be
// replaced, is refused and not kept: the next Print asks again.
void TestPrintForm::refusedFileIsAskedForAgain()
{
    const QString data = Dir.filePath("Refused-tests.ZUD");
    QVERIFY(QFile::copy(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD", data));
    Main->OpenDataFile(data);
    const QByteArray old = [&] {
        QFile f(data);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TPrint dialog(Main);
    dialog.ReadPrinterNames = [] { return QStringList(); };
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.cbPrinterList->currentText(), QString("Print to File (PDF)"));

    // Answers the question to replace the file with Yes, the rest with OK.
    QStringList boxes;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &dialog, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes.append(box->text());
        QAbstractButton* button = box->button(QMessageBox::Yes);
        QTest::mouseClick(button ? button : box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(10);
    {
        TModalScript<QPrintPreviewDialog> preview([](QPrintPreviewDialog* window) {
            for (QToolBar* bar : window->findChildren<QToolBar*>())
                for (QAction* action : bar->actions())
                    if (action->text() == "Print")
                        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
        });
        TModalScript<QFileDialog> files([&](QFileDialog* window) {
            auto* name = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->selectAll();
            QTest::keyClicks(name, QFileInfo(data).fileName());
            QTest::mouseClick(window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save), Qt::LeftButton);
        });
        QTest::mouseClick(dialog.bbPreview, Qt::LeftButton);
        QVERIFY(preview.Ran);
        QVERIFY(files.Ran);
    }
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes[0].contains("already exists"), qPrintable(boxes[0]));
    QCOMPARE(boxes[1],
             QString::fromStdString(WriteFailureMessage(data.toStdString(), "The file is the open data file.")));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.cbPrinterList->currentText(), QString("Print to File (PDF)"));
    QFile f(data);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);

    // Print asks for a file again, rather than showing the same refusal.
    for (int i = 0; i < 2; ++i) {
        TModalScript<QFileDialog> files([](QFileDialog* window) { window->reject(); });
        QTest::mouseClick(dialog.bbPrint, Qt::LeftButton);
        QVERIFY(files.Ran);
    }
    QCOMPARE(boxes.size(), 2);
    QVERIFY(dialog.isVisible());
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD");
}

namespace {

// Keeps every graph a report draws.
class TPictureCanvas : public TRecordingCanvas {
public:
    TPictureCanvas() : TRecordingCanvas(4960, 7016, TPageOrientation::poPortrait) {}
    void DrawPicture(const QRect& rect, const TPaintFunction& paint) override
    {
        TRecordingCanvas::DrawPicture(rect, paint);
        Pictures.append(LastPicture);
    }
    QList<QImage> Pictures;
};

} // namespace

// zudtool's report comes from a view without a window; its graphs are the
// main window's: the same axes (a 2.6 s test on 0 to 2.6 s, per cent on whole
// steps around the values) and the same drawing.
void TestPrintForm::windowlessReportPrintsTheMainWindowsGraph()
{
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Truck-imperial.ZUD");
    QCOMPARE(Main->Data.Device.AccelUnitSetting, std::string("%"));
    const TUnitSettings settings = Settings->UnitSettings();
    TPictureCanvas fromWindow, withoutWindow;
    const std::unique_ptr<TReportView> mainView = Main->ReportView();
    TPrintReport(fromWindow, *mainView, PrintLogo(), Main->FormatSettings, settings).Run();
    TDataReportView dataView(Main->Data, Main->FormatSettings, settings, Main->windowTitle(),
                             MainUi().fdsGraph->size());
    TPrintReport(withoutWindow, dataView, PrintLogo(), Main->FormatSettings, settings).Run();

    QCOMPARE(fromWindow.Pictures.size(), MainUi().leTestChoice->count());
    QCOMPARE(withoutWindow.Pictures.size(), fromWindow.Pictures.size());
    for (qsizetype i = 0; i < fromWindow.Pictures.size(); ++i)
        QVERIFY2(fromWindow.Pictures[i] == withoutWindow.Pictures[i], qPrintable(QString("graph %1").arg(i + 1)));
    QCOMPARE(withoutWindow.Ops.size(), fromWindow.Ops.size());

    // The axes of the test shown again after printing.
    const TTestRecord& last = Main->Data.Records[dataView.SelectedTest()];
    const TGraphView& graph = dataView.Graph();
    QCOMPARE(GraphAxis(&graph, Qt::Horizontal)->min(), 0.0);
    QCOMPARE(GraphAxis(&graph, Qt::Horizontal)->max(), (last.Samples.size() - 1) / last.SampleRate);
    QVERIFY2(GraphAxis(&graph, Qt::Vertical)->max() < 70,
             qPrintable(QString::number(GraphAxis(&graph, Qt::Vertical)->max())));
    QCOMPARE(GraphAxis(&graph, Qt::Vertical)->titleText(), QString("Deceleration (%)"));

    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD");
}

void TestPrintForm::previewShowsThePagesThatPrint_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("sedan") << "Sedan-brake-tests.ZUD";
    QTest::newRow("truck") << "Truck-imperial.ZUD";
}

// Preview draws the pages through the report that prints, writes nothing,
// and its own Print prints what it showed.
void TestPrintForm::previewShowsThePagesThatPrint()
{
    QFETCH(QString, file);
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/" + file);
    const QString pdf = Dir.filePath(file + ".pdf");
    Print->Printer().setOutputFormat(QPrinter::PdfFormat);
    Print->Printer().setOutputFileName(pdf);
    Print->show();
    QVERIFY(QTest::qWaitForWindowActive(Print));
    QCOMPARE(Print->bbPreview->text(), QString("Pre&view"));

    int shown = -1;
    bool fileWritten = true;
    {
        TModalScript<QPrintPreviewDialog> script([&](QPrintPreviewDialog* preview) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            QApplication::processEvents();
            shown = pages ? pages->pageCount() : -1;
            fileWritten = QFile::exists(pdf);
            preview->reject();
        });
        QTest::mouseClick(Print->bbPreview, Qt::LeftButton);
        QVERIFY(script.Ran);
    }
    QVERIFY(!fileWritten);
    QVERIFY(Print->isVisible());
    QVERIFY(shown >= 1);

    // Opened again, its Print button prints.
    {
        TModalScript<QPrintPreviewDialog> script([&](QPrintPreviewDialog* preview) {
            for (QToolBar* bar : preview->findChildren<QToolBar*>())
                for (QAction* action : bar->actions())
                    if (action->text() == "Print")
                        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
        });
        QTest::mouseClick(Print->bbPreview, Qt::LeftButton);
        QVERIFY(script.Ran);
    }
    QVERIFY(!Print->isVisible());
    QCOMPARE(PdfPages(pdf), shown);
    QVERIFY(PdfText(pdf).contains("Serial No.:"));
    Main->OpenDataFile(QString(ZUD_EXAMPLES) + "/Sedan-brake-tests.ZUD");
}

QTEST_MAIN(TestPrintForm)
#include "tst_printform.moc"
