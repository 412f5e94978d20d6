// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reportview.h"

#include <QCoreApplication>

#include "Graphview.h"
#include "Viewtext.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// The four header texts are taken from the data set's device once, here, and stay the same for the
// view's lifetime; the view keeps its own copies of the data, format and unit settings.
TDataReportView::TDataReportView(const TTestData& data, const TFormatSettings& fs, const TUnitSettings& settings,
                                 const QString& caption, QSize graphSize)
    : DataSet(data), Fs(fs), Settings(settings), Caption_(caption), Graph_(std::make_unique<TGraphView>())
{
    const TDeviceInfo& d = DataSet.Device;
    Firmware = Q(::FirmwareText(d));
    SerialNo = Q(d.SerialNumber);
    CalDate = Q(DateText(d.CalibrationDate, Fs));
    CalDueDate = Q(DateText(d.CalibrationDueDate, Fs));

    // Laid out as on screen, where the axes take their ranges and steps from
    // the size of the plot, but never put on a screen.
    Graph_->setAttribute(Qt::WA_DontShowOnScreen);
    // The size is set before show() so that the first layout already uses graphSize;
    // processEvents() then lets the pending show and resize events run before a test is drawn.
    Graph_->resize(graphSize);
    Graph_->show();
    QCoreApplication::processEvents();
    // With no records Selected stays -1 and the grid has no rows.
    if (!DataSet.Records.empty())
        ShowTestForPrint(0);
}

TDataReportView::~TDataReportView() = default;

void TDataReportView::ShowTestForPrint(int index)
{
    // An index out of range changes nothing: the selection, cells and chart stay as they were.
    if (index < 0 || index >= int(DataSet.Records.size()))
        return;
    Selected = index;
    const TTestRecord& r = DataSet.Records[index];
    const TDisplayUnits units = SelectDisplayUnits(DataSet, Settings);
    const std::string accel = units.Accel;

    const int n = int(r.Samples.size());
    TimeCells.clear();
    ValueCells.clear();
    TimeCells.reserve(n + 1);
    ValueCells.reserve(n + 1);
    // n samples give n + 1 grid rows, so 3 samples fill rows 0 to 3 of both columns.
    for (int row = 0; row <= n; ++row) {
        TimeCells << Q(TableCellText(r, 0, row, accel, Fs));
        ValueCells << Q(TableCellText(r, 1, row, accel, Fs));
    }
    Graph_->ShowTest(r, GraphTitleLines(Firmware.toStdString(), SerialNo.toStdString(), TestFieldTexts(r, units, Fs)),
                     accel, Fs);
    // Lets the chart lay out the new series and axes before RenderChart draws it.
    QCoreApplication::processEvents();
}

QString TDataReportView::GridCell(int column, int row) const
{
    if (row < 0 || row >= TimeCells.size())
        return QString();
    // Column 0 is the time column; any other column gives the value column.
    return column == 0 ? TimeCells[row] : ValueCells[row];
}

void TDataReportView::PrepareChartForPrint()
{
    Graph_->SetPaperColours();
}

void TDataReportView::RestoreAfterPrint(int selectedTest)
{
    // Screen colours are set back before the test is shown again, so the rebuilt chart is drawn in
    // them.
    Graph_->SetScreenColours();
    ShowTestForPrint(selectedTest);
}

void TDataReportView::RenderChart(QPainter& painter, const QRect& rect)
{
    RenderChartForPrint(*Graph_->chart(), painter, rect);
}
