// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formviews.h"

#include <QApplication>

#include "Aboutform.h"
#include "Downloadwizardform.h"
#include "Mainform.h"
#include "Printform.h"
#include "Settingsform.h"

namespace {

// Five rounds of pending events let layout, painting and queued calls finish before a window is
// handed on, since handling one event can post others.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

void VisitFormViews(const QString& dataFile, const std::function<void(const QString& name, QWidget* window)>& visit)
{
    Main->show();
    Settle();
    visit(QStringLiteral("main-empty"), Main);
    Main->OpenDataFile(dataFile);
    Settle();
    // The graph's series are refreshed by hand once the file is open, so the capture shows the
    // loaded tests.
    Main->findChild<TGraphView*>(QStringLiteral("fdsGraph"))->RefreshSeries();
    visit(QStringLiteral("main-data"), Main);

    // The wizard's pages as its steps show them; no port is opened.
    DownloadWizard->show();
    Settle();
    visit(QStringLiteral("wizard-1-port"), DownloadWizard);
    // Pages two to four are reached by setting the current page directly and refreshing the
    // buttons, not by going through the wizard's own steps.
    const struct {
        QWidget* page;
        const char* name;
    } pages[] = {{DownloadWizard->tsWaitingForConnection, "wizard-2-waiting"},
                 {DownloadWizard->tsDownloading, "wizard-3-downloading"},
                 {DownloadWizard->tsFinished, "wizard-4-finished"}};
    for (const auto& p : pages) {
        DownloadWizard->pcWizard->setCurrentWidget(p.page);
        DownloadWizard->UpdateButtons();
        // The last page is filled with a sample serial number, a count of zero tests and the
        // no-data label, as a download that found nothing would leave it.
        if (p.page == DownloadWizard->tsFinished) {
            DownloadWizard->leSerialNo->setText(QStringLiteral("123456"));
            DownloadWizard->leNumberOfTests->setText(QStringLiteral("0"));
            DownloadWizard->lNoData->show();
        }
        Settle();
        visit(QString::fromLatin1(p.name), DownloadWizard);
    }
    DownloadWizard->reject();

    const struct {
        QDialog* dialog;
        const char* name;
    } dialogs[] = {{Settings, "settings"}, {About, "about"}, {Print, "print"}};
    // Print lists a sample printer: without one it only says that there is none.
    const auto readPrinterNames = Print->ReadPrinterNames;
    const auto readDefaultPrinterName = Print->ReadDefaultPrinterName;
    Print->ReadPrinterNames = [] { return QStringList{QStringLiteral("Office-Laser-Printer")}; };
    Print->ReadDefaultPrinterName = [] { return QStringLiteral("Office-Laser-Printer"); };
    for (const auto& d : dialogs) {
        d.dialog->show();
        Settle();
        visit(QString::fromLatin1(d.name), d.dialog);
        d.dialog->reject();
    }
    Print->ReadPrinterNames = readPrinterNames;
    Print->ReadDefaultPrinterName = readDefaultPrinterName;
    Main->Data.Saved = true;
}
