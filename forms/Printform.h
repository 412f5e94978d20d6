// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPrinter>
#include <QStringList>

#include <functional>
#include <memory>

#include "Printreport.h"
#include "ui_Printform.h"

// Copies what a printer is set to (where it prints, page, copies, colour,
// duplex, the print system's job options) from one printer to another.
void CopyPrinterSettings(const QPrinter& from, QPrinter& to);

// The print dialog: the printer to use, its set-up, and the print run of the
// report of the main window's data set.
class TPrint : public QDialog, public Ui::TPrint {
    Q_OBJECT
public:
    explicit TPrint(QWidget* parent = nullptr);

    // The printer object: the installed printers in the system's order, the
    // index of the current one, and the settings of the printer that prints.
    // The current printer stays for the rest of the run. Each print run gets
    // a printer of its own made from these settings.
    // Made when first needed: making one asks the print system for its
    // default printer, which may take long.
    QPrinter& Printer() const;
    QStringList Printers;
    QString CurrentPrinterName;
    // "Print to File (PDF)" is the last entry of the list, after the
    // printers, whenever a PDF can be written: Linux lists no file printer of
    // its own. The file is chosen in the set-up dialog, or asked for on Print.
    QString PrintFileName;
    // Printers.size() when printing to the file.
    int PrinterIndex() const;
    void SetPrinterIndex(int index);
    bool PrintsToFile() const;
    // The list entry of the file.
    QString PrintFileItemText() const;
    // Re-reads the installed printers (the system's list; tests give their own).
    std::function<QStringList()> ReadPrinterNames;
    std::function<QString()> ReadDefaultPrinterName;
    // Whether a PDF file can be written; without it and without a printer
    // there is nothing to print on.
    std::function<bool()> CanPrintToFile;

    void FormShow();
    bool RefreshPrinterList();
    void cbPrinterListSelect();
    void bbPrinterSetupClick();
    void bbPrintClick();
    // Shows the report's pages as the printer would print them.
    void bbPreviewClick();

    TReportContent Content() const;
    // Tells the user and returns false when no content type is chosen.
    bool ContentChosen(const TReportContent& content);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks where to write the PDF; empty when the user cancels.
    QString AskPrintFileName();
    // Drops the chosen file, so that the next Print asks for one.
    void ForgetPrintFile();
    mutable std::unique_ptr<QPrinter> m_printer;
    bool m_fileEntry = false;
    bool m_toFile = false;
};

extern TPrint* Print;
