/*
 * Builds, without a window, the grid texts and the chart a printed report needs for one test of a
 * data set. The constructor fixes the device texts, sets up one line series on two value axes, and
 * shows the first test when there is one. ShowTestForPrint refills the cells and points for any
 * test. A print run brackets RenderChart with PrepareChartForPrint and RestoreAfterPrint, and the
 * latter also reselects the given test. The chart owns the series and axes it is given.
 */
#include "Reportview.h"

#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <cmath>

#include "Viewtext.h"

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

TDataReportView::TDataReportView(const TTestData& data, const TFormatSettings& fs, const TUnitSettings& settings,
                                 const QString& caption)
    : DataSet(data), Fs(fs), Settings(settings), Caption_(caption), Chart_(std::make_unique<QChart>())
{
    const TDeviceInfo& d = DataSet.Device;
    Firmware = Q(::FirmwareText(d));
    SerialNo = Q(d.SerialNumber);
    CalDate = Q(DateFieldText(d.CalibrationDate, Fs));
    CalDueDate = Q(DateFieldText(d.CalibrationDueDate, Fs));

    Chart_->legend()->hide();
    Chart_->setBackgroundRoundness(0);
    Series = new QLineSeries;
    Series->setName(QStringLiteral("Deceleration"));
    Series->setPen(QPen(QColor(0, 64, 128), 2));
    Chart_->addSeries(Series);
    QFont bold;
    bold.setBold(true);
    AxisX = new QValueAxis;
    AxisX->setTitleText(QStringLiteral("Time (s)"));
    AxisX->setTitleFont(bold);
    AxisX->setMinorTickCount(4);
    AxisY = new QValueAxis;
    AxisY->setTitleText(QStringLiteral("Deceleration"));
    AxisY->setTitleFont(bold);
    AxisY->setMinorTickCount(4);
    Chart_->addAxis(AxisX, Qt::AlignBottom);
    Chart_->addAxis(AxisY, Qt::AlignLeft);
    Series->attachAxis(AxisX);
    Series->attachAxis(AxisY);
    if (!DataSet.Records.empty())
        ShowTestForPrint(0);
}

TDataReportView::~TDataReportView() = default;

void TDataReportView::ShowTestForPrint(int index)
{
    // An index out of range leaves the cells, the chart and Selected as they were.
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
    // Runs to n inclusive because row 0 holds the column titles: a test with 3 samples gives 4
    // cells per column.
    for (int row = 0; row <= n; ++row) {
        TimeCells << Q(TableCellText(r, 0, row, accel, Fs));
        ValueCells << Q(TableCellText(r, 1, row, accel, Fs));
    }

    QList<QPointF> points;
    points.reserve(n);
    double minY = 0, maxY = 0;
    for (int k = 0; k < n; ++k) {
        const double y = GraphPointY(r.Samples[k], accel, Fs);
        points.append(QPointF(GraphPointX(k, r.SampleRate), y));
        // The first sample seeds minY and maxY; with no samples both stay 0.
        minY = k == 0 ? y : std::min(minY, y);
        maxY = k == 0 ? y : std::max(maxY, y);
    }
    Series->replace(points);
    AxisY->setTitleText(Q(DecelAxisTitle(accel)));
    // With no points, or a last time of 0, the x range falls back to 0..1, so the axis never gets
    // an empty range.
    const double maxX = points.isEmpty() ? 1.0 : points.last().x();
    AxisX->setRange(0, maxX > 0 ? maxX : 1.0);
    AxisX->applyNiceNumbers();
    // Whole label steps of 0.1 around the values.
    double lo = std::floor(minY * 10) / 10, hi = std::ceil(maxY * 10) / 10;
    // Rounding outward to tenths turns minY 0.23 and maxY 0.87 into 0.2..0.9; a flat curve at 0.5
    // gives 0.5..0.5, which is widened here to 0.5..0.6.
    if (hi <= lo)
        hi = lo + 0.1;
    AxisY->setRange(lo, hi);
    AxisY->applyNiceNumbers();
}

QString TDataReportView::GridCell(int column, int row) const
{
    // Before any test is shown there are no cells, so every row gives an empty text.
    if (row < 0 || row >= TimeCells.size())
        return QString();
    return column == 0 ? TimeCells[row] : ValueCells[row];
}

void TDataReportView::PrepareChartForPrint()
{
    // Kept so that RestoreAfterPrint can put the screen colour back after the white print look.
    SavedBackColor = Chart_->backgroundBrush().color();
    Chart_->setBackgroundBrush(Qt::white);
    Chart_->setPlotAreaBackgroundBrush(Qt::white);
    Chart_->setPlotAreaBackgroundVisible(true);
}

void TDataReportView::RestoreAfterPrint(int selectedTest)
{
    Chart_->setBackgroundBrush(SavedBackColor);
    Chart_->setPlotAreaBackgroundVisible(false);
    // Reloads the given test, since the print run may have shown others.
    ShowTestForPrint(selectedTest);
}

void TDataReportView::RenderChart(QPainter& painter, const QRect& rect)
{
    RenderChartForPrint(*Chart_, painter, rect);
}
