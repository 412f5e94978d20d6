// SPDX-License-Identifier: GPL-3.0-or-later
// report: the printed report of a data file, as a PDF, through the same code
// as the print dialog.
#include <QApplication>
#include <QPrinter>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Localesettings.h"
#include "Printreport.h"
#include "Reportview.h"
#include "Viewtext.h"
#include "Zud.h"
#include "Zudtool.h"

std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv)
{
    // The chart needs the widget application; no display is needed for a PDF.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

int RunReport(int argc, char** argv)
{
    std::vector<std::string> positional;
    TUnitOptions options;
    bool landscape = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--landscape") {
            landscape = true;
        } else if (a == "--accel" || a == "--system") {
            if (i + 1 >= argc)
                return UsageError("option " + a + " needs a value");
            (a == "--accel" ? options.Accel : options.System) = argv[++i];
        } else if (a.starts_with("--")) {
            return UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return UsageError("report needs IN.ZUD and OUT.pdf");
    if (const std::string error = CheckUnitOptions(options); !error.empty())
        return UsageError(error);

    const std::string& in = positional[0];
    const std::string& out = positional[1];
    if (IsSameFile(in, out))
        return Fail(OutputIsInputMessage(out));
    TTestData data;
    if (const TLoadResult result = data.LoadFromFile(in); result != lrOk)
        return Fail(LoadResultMessage(result, FullPath(in)));

    const TFormatSettings fs = UserFormatSettings();
    // A text that does not read prints as "Unknown value", as the window shows it.
    const TUnitSettings settings = CommandUnits(data, options);
    // The job is titled as the main window would be with the file open.
    const QString caption = QString::fromStdString(CaptionForFile(in));

    try {
        TDataReportView view(data, fs, settings, caption);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // A PDF has no unprintable edge: the page is the whole sheet.
        printer.setFullPage(true);
        // Saved as every file is: the old file stays unless the new one is
        // complete. The name goes as given, whatever its bytes.
        PrintReportToPdfFile(FullPath(out), printer, view, TReportContent(), PrintLogo(), fs, settings);
    } catch (const std::runtime_error& e) {
        // The write failure's message, with the system's reason.
        return Fail(e.what());
    } catch (const std::exception&) {
        return Fail(WriteFailureMessage(FullPath(out)));
    }
    return kExitOk;
}
