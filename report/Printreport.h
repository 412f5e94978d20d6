// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

#include "Printcanvas.h"
#include "Units.h"
#include "Zud.h"

class QChart;
class QPainter;
class QPrinter;

// What a report holds; the print dialog's four content check boxes.
struct TReportContent {
    bool ResultSummary = true; // unit detail
    bool TestDetail = true;
    bool DataTable = true;
    bool Graph = true;
    bool Any() const { return ResultSummary || TestDetail || DataTable || Graph; }
};

// What the report needs of the test view: the header fields, the test
// chooser, the data grid as it is filled for the chosen test, and the chart.
// The main window is one such view; a plain data-driven one prints reports
// without any window.
class TReportView {
public:
    virtual ~TReportView() = default;

    virtual const TTestData& Data() const = 0;
    // The main window's caption, used as the print job's title.
    virtual QString Caption() const = 0;
    virtual QString SerialNoText() const = 0;
    virtual QString FirmwareText() const = 0;
    virtual QString CalDateText() const = 0;
    virtual QString CalDueDateText() const = 0;

    virtual int SelectedTest() const = 0;
    // Selects the test in the chooser and rebuilds the test view (grid and chart).
    virtual void ShowTestForPrint(int index) = 0;

    virtual int GridRowCount() const = 0;
    virtual QString GridCell(int column, int row) const = 0;

    // Paper colours for the chart: remembers what it changes.
    virtual void PrepareChartForPrint() = 0;
    // Screen colours back, the given test selected again and shown.
    virtual void RestoreAfterPrint(int selectedTest) = 0;
    // Draws the chart, without its title, scaled into rect.
    virtual void RenderChart(QPainter& painter, const QRect& rect) = 0;
};

// The layout of one block of the printed data table (the part printed in one
// go on one page).
struct TTableLayout {
    int BlockTop = 0;
    int RowsPerColumn = 0;
    int PairCount = 0;
    int FirstRow = 0;
    int BlockRowCount = 0;
    std::vector<int> TimeX;
    std::vector<int> ValueX;
    std::vector<int> ValueWidth;
    std::vector<int> RowHeights;
};

struct TDetailLine {
    QString Label;
    QString Value;
};

inline const QString kReportTitle = QStringLiteral("Zerozavu Zuraz+ Zerariraru");

// A stored text that does not read prints as "Unknown value" in its place, as
// the main window shows it: the report is always printed whole.
// "Data Downloaded:" value: short date and long time, the time left out at midnight.
QString DownloadDateText(const std::string& downloadDateTime, const TFormatSettings& fs);
// The seven test-detail lines.
std::vector<TDetailLine> TestDetailLines(const TTestRecord& record, const TDisplayUnits& units,
                                         const TFormatSettings& fs);

// The page frame, the printed data table and the report run, drawn on a canvas.
class TPrintReport {
public:
    TPrintReport(TPrintCanvas& canvas, TReportView& view, const QImage& logo, const TFormatSettings& fs,
                 const TUnitSettings& settings);

    TReportContent Content;

    int TopMargin = 0;
    int LeftMargin = 0;
    int BottomMargin = 0;
    int RightMargin = 0;

    void ComputePageMargins();
    // Returns the y at which content may start.
    int PrintPageHeader();
    void PrintPageFooter();
    // Footer, new page, header; returns the header's y.
    int PageBreak();

    int PrintDataTable(int y);
    int PrintTableBlock(const TTableLayout& layout);

    // The report from the header of page 1 to the footer of the last page;
    // the caller begins and ends the document. The view is restored even
    // when a value cannot be read (the error propagates).
    void Run();

private:
    // Where content starts on a page after the first: below the logo.
    int LaterPageContentTop();
    int PrintDetailLine(int& y, int valueX, const TDetailLine& line);
    // The line that tells of a download after the calibration due date.
    int PrintOverdueLine(int& y, int valueX);
    int PrintGraph(int y);
    TTableLayout KeepPairs(const TTableLayout& layout, int pairs) const;
    // The data table in parts: the grid measured once, a table without
    // samples, and the sample rows in blocks of column pairs.
    void MeasureGrid(int rows);
    int PrintTitleRowOnly(int y, int gap8);
    int PrintSampleRows(int y, int gap8, int gap4);
    // An empty block of the sample rows from firstRow at top.
    TTableLayout StartBlock(int firstRow, int top, int rowsPerColumn) const;
    // Closes the column pair that ends at the current row; false when a pair
    // after the first reaches the right margin.
    bool AddPair(TTableLayout& layout, int widestTime, int widestValue, int gap8, int gap4) const;
    // Prints the block, starts a new page (its y is returned) and moves
    // startRow past the block's rows.
    int PrintBlockAndBreak(const TTableLayout& block, int& startRow);

    TPrintCanvas& Canvas;
    TReportView& View;
    QImage Logo;
    TFormatSettings Fs;
    TUnitSettings Settings;

    // Measurements of the grid, one entry per row, taken once per table.
    std::vector<int> TimeW, TimeH, ValueW, ValueH;
};

// The maker's logo for the page header (827 x 312).
QImage PrintLogo();

// Renders a chart scaled into rect of a printer page, keeping its on-screen
// proportions of text to plot, without its title.
void RenderChartForPrint(QChart& chart, QPainter& painter, const QRect& rect);

// Prints the report on printer as one job titled with the view's caption.
// Every value is checked before the job starts; if one cannot be read, no job
// is started and EConvertError propagates. Should the run still fail, the job
// is aborted before the error propagates. A PDF file is written as every file
// of the program is (TSafeReplace): on any failure the old file stays as it
// was, nothing else is left behind, and std::runtime_error carries the write
// failure's message.
void PrintReportTo(QPrinter& printer, TReportView& view, const TReportContent& content, const QImage& logo,
                   const TFormatSettings& fs, const TUnitSettings& settings);
// The report drawn on the pages of a print preview: on printer itself, also
// when its settings name a PDF file, so that no file is written.
void PreviewReportOn(QPrinter& printer, TReportView& view, const TReportContent& content, const QImage& logo,
                     const TFormatSettings& fs, const TUnitSettings& settings);
// The same report into the PDF file at path, with printer's page layout and
// resolution. The path is used as the file system spells it: a name whose
// bytes are not UTF-8 is written under that name, not a look-alike.
void PrintReportToPdfFile(const std::string& path, const QPrinter& printer, TReportView& view,
                          const TReportContent& content, const QImage& logo, const TFormatSettings& fs,
                          const TUnitSettings& settings);
