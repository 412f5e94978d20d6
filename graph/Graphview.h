// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChartView>
#include <QHash>
#include <QLineSeries>
#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <QValueAxis>

#include <string>
#include <string_view>
#include <vector>

#include "Units.h"
#include "Zud.h"

class QRubberBand;

// A test's points as the graph draws them: the times and the values in the
// display unit (none in a unit that cannot be drawn), each drawable, with the
// values' range. Worked out apart from the graph, so that a long test's may
// be made on another thread while the window does other work.
struct TGraphPoints {
    std::vector<double> Xs, Ys;
    double YLow = 0, YHigh = 1;
    // Every value whole (per cent).
    bool Whole = true;
};
TGraphPoints GraphTestPoints(const TTestRecord& record, std::string_view accelUnit, const TFormatSettings& fs);

// The main window's graph: one line series of deceleration against time.
// The series holds what can be seen: all points of the visible range, or, when
// there are more of them than pixel columns can show, the lowest and highest
// point of each column, which draws the same line.
// Dragging a rectangle down and to the right zooms into it, dragging to the
// right only zooms into that time, dragging up or to the left returns to the
// whole test; the middle button drags the graph. The wheel and the keys +
// and - zoom the time axis, 0 returns to the whole test, the arrow keys move
// a zoomed graph along the time axis. Over the plot, the time and value of
// the nearest sample show beside the pointer.
class TGraphView : public QChartView {
    Q_OBJECT
public:
    explicit TGraphView(QWidget* parent = nullptr);

    void ClearTitle();
    void AddTitleLine(const QString& line);
    const QStringList& TitleLines() const { return m_titleLines; }

    void SetLeftAxisTitle(const QString& title);
    // The graph of one test as the main window shows it and the report prints
    // it: the title lines, the axis title and the points in accelUnit (none
    // when accelUnit is not known).
    void ShowTest(const TTestRecord& record, const std::vector<std::string>& titleLines, std::string_view accelUnit,
                  const TFormatSettings& fs);
    // The same with its points already worked out (GraphTestPoints).
    void ShowTest(const std::vector<std::string>& titleLines, std::string_view accelUnit, TGraphPoints points);
    // The name of the test shown, for the graph's accessible description.
    void SetTestName(const QString& name);
    // Paper colours for printing, and the screen's colours back: the
    // palette's, with the line's colour made readable on its background.
    void SetPaperColours();
    void SetScreenColours();
    // The whole test; x ascending.
    void SetPoints(std::vector<double> xs, std::vector<double> ys);
    void ClearPoints();
    const std::vector<double>& PointsX() const { return m_xs; }
    const std::vector<double>& PointsY() const { return m_ys; }
    // The whole test in view again.
    void ResetZoom();
    void ZoomTo(double x0, double x1, double y0, double y1);
    // The ranges shown and whether they are a zoom, to show again after the
    // graph has shown other tests (for printing).
    struct TViewRange {
        bool Zoomed = false;
        double X0 = 0, X1 = 1, Y0 = 0, Y1 = 1;
    };
    TViewRange ViewRange() const;
    void SetViewRange(const TViewRange& range);
    // The time axis factor times as long around time `anchor`, within the
    // whole test; the value axis stays.
    void ZoomTime(double factor, double anchor);
    // A zoomed graph moved along the time axis by a fraction of its span,
    // within the whole test.
    void PanTime(double fraction);
    // The time and deceleration of the sample nearest the pointer, as shown
    // in the tool tip; empty while the pointer is off the plot.
    const QString& Readout() const { return m_readout; }

    // The graph as drawn, for the clipboard.
    QImage DrawnImage();
    // Redraws the series for the current range and size now.
    void RefreshSeries();

signals:
    void ReadoutChanged(const QString& readout);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void ApplyColours();
    void SetPoints(TGraphPoints points);
    void ShowReadout(const QPoint& viewportPos, const QPoint& globalPos);
    void HideReadout();
    QRect MarkerRect() const;
    void UpdateDescription();
    // The label step of an axis for its range and length, with room for
    // its labels in the font the chart draws them in.
    double TickStep(const QValueAxis* axis, double lo, double hi, double pixels, bool horizontal) const;
    void UpdateTitle();
    void FullRange(double& x0, double& x1, double& y0, double& y1) const;
    void SetRanges(double x0, double x1, double y0, double y1);
    void UpdateTicks(double x0, double x1, double y0, double y1, bool growOnly);
    void ScheduleRefresh();

    QChart* m_chart;
    QLineSeries* m_series;
    QValueAxis* m_bottomAxis;
    QValueAxis* m_leftAxis;
    QStringList m_titleLines;
    QString m_testName;
    bool m_paper = false;
    // Off while the graph is drawn for the clipboard.
    bool m_overlays = true;
    // Whether the axes show less (or other) than the whole test.
    bool m_zoomed = false;
    QString m_readout;
    // The sample the readout names, -1 for none.
    int m_marked = -1;
    // The title's font before it is made smaller to fit the graph's width.
    QFont m_titleFont;
    // The sizes of axis labels measured so far, by font and text.
    mutable QHash<QString, QSizeF> m_labelSizes;
    std::vector<double> m_xs, m_ys;
    double m_yLow = 0, m_yHigh = 1;
    int m_yDecimals = 2;
    QTimer m_refresh;
    // What the series was last made from (see RefreshSeries).
    struct TDrawnLine {
        unsigned Version = 0;
        double X0 = 0, X1 = 0;
        int Columns = 0;
        bool operator==(const TDrawnLine&) const = default;
    };
    unsigned m_pointsVersion = 1;
    TDrawnLine m_drawn;
    QRubberBand* m_rubberBand = nullptr;
    QPoint m_dragOrigin;
    QPoint m_scrollLast;
    bool m_zooming = false;
    bool m_scrolling = false;
    bool m_settingRanges = false;
};

// The label step of an axis: 0.1, or the next of 0.2, 0.5, 1, 2, 5 ... that
// leaves at least minLabelPixels between labels, for a range of any size;
// below 0.1 (0.05, 0.02, 0.01 ...) only as far as a range shorter than 0.2
// needs to hold two labels.
double AxisLabelStep(double range, double axisPixels, double minLabelPixels);
// The line's colour on a background: the design's colour where it reads
// (a contrast of at least 4.5:1), else the same hue lighter or darker.
QColor ReadableLineColour(const QColor& design, const QColor& background);
// Indices of the points that draw the same line as all points of [first, last)
// on the given number of pixel columns between x0 and x1.
std::vector<int> EnvelopeIndices(const std::vector<double>& xs, const std::vector<double>& ys, double x0, double x1,
                                 int columns);
