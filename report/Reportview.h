// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QStringList>

#include <memory>

#include "Printreport.h"

class TGraphView;

// The main window's graph at the window's first size.
inline constexpr QSize kDesignGraphSize(521, 513);

// A test view without a window: fills the grid texts and the main window's
// graph, never shown, from the data set the way the main window does, for
// printing reports from the command line and in tests.
class TDataReportView : public TReportView {
public:
    TDataReportView(const TTestData& data, const TFormatSettings& fs, const TUnitSettings& settings,
                    const QString& caption, QSize graphSize = kDesignGraphSize);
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

    TGraphView& Graph() { return *Graph_; }

private:
    TTestData DataSet;
    TFormatSettings Fs;
    TUnitSettings Settings;
    QString Caption_;
    QString SerialNo, Firmware, CalDate, CalDueDate;
    int Selected = -1;
    QStringList TimeCells, ValueCells;
    std::unique_ptr<TGraphView> Graph_;
};
