#include "Printform.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTimer>

#include "Mainform.h"
#include "Messages.h"
#include "Settingsform.h"

TPrint* Print = nullptr;

TPrint::TPrint(QWidget* parent) : QDialog(parent), Printer(QPrinter::HighResolution)
{
    setupUi(this);
    iVovovaraLogo->setPixmap(QPixmap::fromImage(PrintLogo()));
    ReadPrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
    ReadDefaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
    connect(cbPrinterList, &QComboBox::activated, this, [this] { Guarded([this] { cbPrinterListSelect(); }); });
    connect(bbPrinterSetup, &QPushButton::clicked, this, [this] { Guarded([this] { bbPrinterSetupClick(); }); });
    connect(bbPrint, &QPushButton::clicked, this, [this] { Guarded([this] { bbPrintClick(); }); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPrint::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Guarded([this] { FormShow(); });
}

void TPrint::FormShow()
{
    RefreshPrinterList();
    // No control has the focus (the dialog itself keeps it, so that the
    // window system does not hand it to the first control): Enter prints.
    setFocus(Qt::OtherFocusReason);
}

bool TPrint::PrintsToFile() const
{
    return Printer.outputFormat() == QPrinter::PdfFormat && !Printer.outputFileName().isEmpty();
}

int TPrint::PrinterIndex() const
{
    return PrintsToFile() ? -1 : int(Printers.indexOf(CurrentPrinterName));
}

void TPrint::SetPrinterIndex(int index)
{
    if (index < 0 || index >= Printers.size())
        return;
    CurrentPrinterName = Printers[index];
    Printer.setOutputFileName(QString());
    Printer.setOutputFormat(QPrinter::NativeFormat);
    Printer.setPrinterName(CurrentPrinterName);
}

bool TPrint::RefreshPrinterList()
{
    cbPrinterList->clear();
    Printers = ReadPrinterNames();
    if (Printers.isEmpty()) {
        ShowMessage(this, QStringLiteral("There is no printer configured on this computer."), QMessageBox::Warning);
        // Closes once the handler that called us has returned.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
    if (!PrintsToFile()) {
        // The set-up dialog may have chosen another of the printers.
        if (Printer.outputFormat() == QPrinter::NativeFormat && Printers.contains(Printer.printerName()))
            CurrentPrinterName = Printer.printerName();
        // The first time, or when our printer is gone: the system's default one.
        if (!Printers.contains(CurrentPrinterName)) {
            const qsizetype d = Printers.indexOf(ReadDefaultPrinterName());
            SetPrinterIndex(d >= 0 ? int(d) : 0);
        }
    }
    cbPrinterList->addItems(Printers);
    cbPrinterList->setCurrentIndex(PrinterIndex());
    return true;
}

void TPrint::cbPrinterListSelect()
{
    SetPrinterIndex(cbPrinterList->currentIndex());
}

void TPrint::bbPrinterSetupClick()
{
    QPrintDialog dialog(&Printer, this);
    if (dialog.exec() == QDialog::Accepted)
        RefreshPrinterList();
}

TReportContent TPrint::Content() const
{
    return {cbResultSummary->isChecked(), cbTestDetail->isChecked(), cbDataTable->isChecked(), cbGraph->isChecked()};
}

void TPrint::bbPrintClick()
{
    const TReportContent content = Content();
    if (!content.Any()) {
        ShowMessage(this, QStringLiteral("Please select at least one content type."), QMessageBox::Information);
        cbDataTable->setFocus();
        return;
    }
    TMainReportView view(*::Main);
    // A value that cannot be read stops the run before the job starts, or
    // aborts it; the error is shown and the dialog stays open.
    PrintReportTo(Printer, view, content, PrintLogo(), ::Main->FormatSettings, ::Settings->UnitSettings());
    accept();
}

// ---------------------------------------------------------------- the main window as the report's view

TMainReportView::TMainReportView(TMain& main) : Main(main) {}

const TTestData& TMainReportView::Data() const
{
    return Main.Data;
}

QString TMainReportView::Caption() const
{
    return Main.windowTitle();
}

QString TMainReportView::SerialNoText() const
{
    return Main.leSerialNo->text();
}

QString TMainReportView::FirmwareText() const
{
    return Main.leFirmware->text();
}

QString TMainReportView::CalDateText() const
{
    return Main.leCalDate->text();
}

QString TMainReportView::CalDueDateText() const
{
    return Main.leCalDueDate->text();
}

int TMainReportView::SelectedTest() const
{
    return Main.leTestChoice->currentIndex();
}

void TMainReportView::ShowTestForPrint(int index)
{
    Main.leTestChoice->setCurrentIndex(index);
    Main.ShowTest();
    QCoreApplication::processEvents();
}

int TMainReportView::GridRowCount() const
{
    return Main.TableModel->GridRowCount();
}

QString TMainReportView::GridCell(int column, int row) const
{
    return QString::fromStdString(Main.TableModel->CellText(column, row));
}

void TMainReportView::PrepareChartForPrint()
{
    // Paper colours; the line series has no area below it to clear.
    QChart* chart = Main.fdsGraph->chart();
    SavedBackColor = chart->backgroundBrush();
    Main.fdsGraph->setBackgroundBrush(Qt::white);
    chart->setBackgroundBrush(Qt::white);
}

void TMainReportView::RestoreAfterPrint(int selectedTest)
{
    Main.leTestChoice->setCurrentIndex(selectedTest);
    Main.fdsGraph->chart()->setBackgroundBrush(SavedBackColor);
    Main.fdsGraph->setBackgroundBrush(QApplication::palette().button());
    Main.ShowTest();
    QCoreApplication::processEvents();
}

void TMainReportView::RenderChart(QPainter& painter, const QRect& rect)
{
    RenderChartForPrint(*Main.fdsGraph->chart(), painter, rect);
}
