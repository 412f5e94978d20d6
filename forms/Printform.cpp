// SPDX-License-Identifier: GPL-3.0-or-later
#include "Printform.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QTimer>

#include <memory>

#include "Mainform.h"
#include "Messages.h"
#include "Settingsform.h"
#include "Windowplace.h"

TPrint* Print = nullptr;

namespace {

// Hides the set-up dialog's page range once Qt has laid the dialog out for showing.
class TPageRangeHider : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* range = watched->findChild<QWidget*>(QStringLiteral("gbPrintRange")))
                range->hide();
        return false;
    }
};

} // namespace

TPrint::TPrint(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    ReadPrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
    ReadDefaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
    // Qt writes PDF itself, with or without a print system.
    CanPrintToFile = [] { return true; };
    connect(cbPrinterList, &QComboBox::activated, this, [this] { Guarded([this] { cbPrinterListSelect(); }); });
    connect(bbPrinterSetup, &QPushButton::clicked, this, [this] { Guarded([this] { bbPrinterSetupClick(); }); });
    connect(bbPrint, &QPushButton::clicked, this, [this] { Guarded([this] { bbPrintClick(); }); });
    connect(bbPreview, &QPushButton::clicked, this, [this] { Guarded([this] { bbPreviewClick(); }); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QPrinter& TPrint::Printer() const
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void TPrint::showEvent(QShowEvent* event)
{
    // Read when the dialog first shows, not at start (the label has a fixed size).
    if (iVovovaraLogo->pixmap().isNull())
        iVovovaraLogo->setPixmap(QPixmap::fromImage(PrintLogo()));
    QDialog::showEvent(event);
    Guarded([this] { FormShow(); });
    if (!event->spontaneous())
        PlaceWindow(this, size(), TWindowPlace::OverParent);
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
    return m_toFile;
}

int TPrint::PrinterIndex() const
{
    return m_toFile ? int(Printers.size()) : int(Printers.indexOf(CurrentPrinterName));
}

void TPrint::SetPrinterIndex(int index)
{
    if (index == Printers.size() && m_fileEntry) {
        m_toFile = true;
        // An empty name would turn the printer back to the print system.
        if (!PrintFileName.isEmpty())
            Printer().setOutputFileName(PrintFileName);
        Printer().setOutputFormat(QPrinter::PdfFormat);
        return;
    }
    if (index < 0 || index >= Printers.size())
        return;
    m_toFile = false;
    CurrentPrinterName = Printers[index];
    Printer().setOutputFileName(QString());
    Printer().setOutputFormat(QPrinter::NativeFormat);
    Printer().setPrinterName(CurrentPrinterName);
}

QString TPrint::PrintFileItemText() const
{
    const QString entry = QStringLiteral("Print to File (PDF)");
    return PrintFileName.isEmpty() ? entry : entry + QStringLiteral(": ") + QDir::toNativeSeparators(PrintFileName);
}

bool TPrint::RefreshPrinterList()
{
    cbPrinterList->clear();
    Printers = ReadPrinterNames();
    m_fileEntry = CanPrintToFile();
    if (Printers.isEmpty() && !m_fileEntry) {
        m_toFile = false;
        ShowMessage(this, QStringLiteral("There is no printer configured on this computer."), QMessageBox::Warning);
        // Closes once the handler that called us has returned.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
    // The set-up dialog may have pointed the printer at a file.
    if (m_fileEntry && Printer().outputFormat() == QPrinter::PdfFormat && !Printer().outputFileName().isEmpty()) {
        m_toFile = true;
        PrintFileName = Printer().outputFileName();
    }
    if (!m_fileEntry)
        m_toFile = false;
    if (!m_toFile) {
        // The set-up dialog may have chosen another of the printers.
        if (Printer().outputFormat() == QPrinter::NativeFormat && Printers.contains(Printer().printerName()))
            CurrentPrinterName = Printer().printerName();
        // The first time, or when our printer is gone: the system's default
        // one; with no printer at all, the file.
        if (!Printers.contains(CurrentPrinterName)) {
            const qsizetype d = Printers.indexOf(ReadDefaultPrinterName());
            SetPrinterIndex(d >= 0 ? int(d) : Printers.isEmpty() ? int(Printers.size()) : 0);
        }
    }
    cbPrinterList->addItems(Printers);
    if (m_fileEntry)
        cbPrinterList->addItem(PrintFileItemText());
    cbPrinterList->setCurrentIndex(PrinterIndex());
    return true;
}

void TPrint::cbPrinterListSelect()
{
    SetPrinterIndex(cbPrinterList->currentIndex());
}

void CopyPrinterSettings(const QPrinter& from, QPrinter& to)
{
    if (from.outputFormat() == QPrinter::PdfFormat) {
        // An empty name turns the printer back to the print system: the
        // format is set after it.
        to.setOutputFileName(from.outputFileName());
        to.setOutputFormat(QPrinter::PdfFormat);
    } else {
        to.setOutputFileName(QString());
        to.setOutputFormat(QPrinter::NativeFormat);
        to.setPrinterName(from.printerName());
    }
    to.setPageLayout(from.pageLayout());
    to.setFullPage(from.fullPage());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setPageOrder(from.pageOrder());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    // The print system's job options of the set-up dialog's Properties (pages
    // per sheet, banners, ...); Qt keeps them under this engine key.
    const auto cupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    const QVariant options = from.printEngine()->property(cupsOptions);
    if (options.isValid())
        to.printEngine()->setProperty(cupsOptions, options);
}

void TPrint::bbPrinterSetupClick()
{
    // The dialog changes the printer it is given as the user picks another
    // one, even when the user then cancels: it gets a copy, applied on OK.
    QPrinter setup(QPrinter::HighResolution);
    CopyPrinterSettings(Printer(), setup);
    QPrintDialog dialog(&setup, this);
    // The report is always printed whole.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    // It sets up the printer; it does not print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    // Qt shows the page range whenever the print system can select pages,
    // each time the dialog is shown.
    TPageRangeHider hider;
    dialog.installEventFilter(&hider);
    if (dialog.exec() != QDialog::Accepted)
        return;
    CopyPrinterSettings(setup, Printer());
    if (setup.outputFormat() != QPrinter::PdfFormat || setup.outputFileName().isEmpty()) {
        m_toFile = false;
        CurrentPrinterName = Printer().printerName();
    }
    RefreshPrinterList();
}

TReportContent TPrint::Content() const
{
    return {cbResultSummary->isChecked(), cbTestDetail->isChecked(), cbDataTable->isChecked(), cbGraph->isChecked()};
}

bool TPrint::ContentChosen(const TReportContent& content)
{
    if (content.Any())
        return true;
    ShowMessage(this, QStringLiteral("Please select at least one content type."), QMessageBox::Information);
    cbDataTable->setFocus();
    return false;
}

void TPrint::bbPrintClick()
{
    const TReportContent content = Content();
    if (!ContentChosen(content))
        return;
    // The job goes where the list shows, on a printer of its own: one that
    // failed to start must not hold back the next run.
    SetPrinterIndex(cbPrinterList->currentIndex());
    if (m_toFile && PrintFileName.isEmpty()) {
        const QString path = AskPrintFileName();
        if (path.isEmpty())
            return;
        PrintFileName = path;
        SetPrinterIndex(int(Printers.size()));
        cbPrinterList->setItemText(cbPrinterList->count() - 1, PrintFileItemText());
    }
    QPrinter job(QPrinter::HighResolution);
    CopyPrinterSettings(Printer(), job);
    const bool toFile = job.outputFormat() == QPrinter::PdfFormat;
    if (toFile && ::Main->IsDataFile(job.outputFileName().toStdString())) {
        ForgetPrintFile();
        ShowError(this, QString::fromStdString(TMain::DataFileTargetMessage(job.outputFileName().toStdString())));
        return;
    }
    const std::unique_ptr<TReportView> view = ::Main->ReportView();
    // A value that cannot be read stops the run before the job starts, or
    // aborts it; the error is shown and the dialog stays open.
    try {
        PrintReportTo(job, *view, content, PrintLogo(), ::Main->FormatSettings, ::Settings->UnitSettings());
    } catch (...) {
        if (toFile)
            ForgetPrintFile();
        throw;
    }
    accept();
}

void TPrint::ForgetPrintFile()
{
    // A file that was refused or could not be written would be refused again
    // on every Print; the next one asks for another.
    PrintFileName.clear();
    // An empty name turns the printer back to the print system: the format
    // is set after it.
    Printer().setOutputFileName(QString());
    Printer().setOutputFormat(QPrinter::PdfFormat);
    if (m_fileEntry && cbPrinterList->count() > 0)
        cbPrinterList->setItemText(cbPrinterList->count() - 1, PrintFileItemText());
}

QString TPrint::AskPrintFileName()
{
    // Qt's own dialog, as the program's other file dialogs.
    QFileDialog dialog(this, QStringLiteral("Print to File (PDF)"));
    dialog.setObjectName(QStringLiteral("PrintFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("PDF file (*.pdf)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Beside the data file, named after it.
    const QFileInfo data(QString::fromStdString(::Main->DataFilePath));
    if (!::Main->DataFilePath.empty() && data.dir().exists()) {
        dialog.setDirectory(data.dir());
        dialog.selectFile(data.completeBaseName() + QStringLiteral(".pdf"));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TPrint::bbPreviewClick()
{
    const TReportContent content = Content();
    if (!ContentChosen(content))
        return;
    // The pages of the printer the list shows, drawn by the report that prints.
    SetPrinterIndex(cbPrinterList->currentIndex());
    QPrinter pages(QPrinter::HighResolution);
    CopyPrinterSettings(Printer(), pages);
    const std::unique_ptr<TReportView> view = ::Main->ReportView();
    QPrintPreviewDialog preview(&pages, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* printer) {
        Guarded([&] {
            PreviewReportOn(*printer, *view, content, PrintLogo(), ::Main->FormatSettings, ::Settings->UnitSettings());
        });
    });
    // The preview's Print prints as the Print button does (to the printer or
    // file of the list, the file written safely), on the page set up there.
    bool printNow = false;
    for (QAction* action : preview.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Print") || action->text() == QStringLiteral("&Print")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, &preview, [&] {
                printNow = true;
                preview.accept();
            });
        }
    }
    preview.exec();
    Printer().setPageLayout(pages.pageLayout());
    if (printNow)
        bbPrintClick();
}
