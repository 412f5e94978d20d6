#pragma once

#include <QStringList>

#include <memory>

#include "Printreport.h"

class QChart;
class QLineSeries;
class QValueAxis;

// A test view without a window: fills the grid texts and the chart from the
// data set the way the main window does, for printing reports from the
// command line and in tests.
class TDataReportView : public TReportView {
public:
    TDataReportView(const TTestData& data, const TFormatSettings& fs, const TUnitSettings& settings,
                    const QString& caption);
    ~TDataReportView() override;

    const TTestData& Data() const override { return DataSet; }
    QString Caption() const override { return Caption_; }
    QString SerialNoText() const override { return SerialNo; }
    QString FirmwareText() const override { return Firmware; }
    QString CalDateText() const override { return CalDate; }
    QString CalDueDateText() const override { return CalDueDate; }

    int SelectedTest() const override { return Selected; }
    void ShowTestForPrint(int index) override;

    int GridRowCount() const override { return int(TimeCells.size()); }
    QString GridCell(int column, int row) const override;

    void PrepareChartForPrint() override;
    void RestoreAfterPrint(int selectedTest) override;
    void RenderChart(QPainter& painter, const QRect& rect) override;

    QChart& Chart() { return *Chart_; }

private:
    TTestData DataSet;
    TFormatSettings Fs;
    TUnitSettings Settings;
    QString Caption_;
    QString SerialNo, Firmware, CalDate, CalDueDate;
    int Selected = -1;
    QStringList TimeCells, ValueCells;
    std::unique_ptr<QChart> Chart_;
    QLineSeries* Series = nullptr;
    QValueAxis* AxisX = nullptr;
    QValueAxis* AxisY = nullptr;
    QColor SavedBackColor;
};
