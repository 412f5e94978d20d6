// SPDX-License-Identifier: GPL-3.0-or-later
#include "Graphview.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "Colourcontrast.h"
#include "Prefault.h"
#include "Viewtext.h"

double AxisLabelStep(double range, double axisPixels, double minLabelPixels)
{
    // The chart lays out a label, a tick and a grid line per step, so the
    // step grows with the range whatever its size: a label every
    // minLabelPixels at least, never thousands of them.
    static const double kFactors[] = {1, 2, 5};
    if (!(range > 0) || !(axisPixels > 0) || !(minLabelPixels > 0))
        return 0.1;
    range = std::min(range, std::numeric_limits<double>::max());
    const double least = range / axisPixels * minLabelPixels;
    // 0.1 at the least, as the labels have always been; a range too short
    // for two labels at that step (a deep zoom, a test of a few samples)
    // gets the largest of 0.05, 0.02, 0.01 ... that holds two.
    double smallest = 0.1;
    for (int d = 2; smallest > range / 2 && d < 300; ++d)
        for (double f : {5.0, 2.0, 1.0})
            if (smallest > range / 2)
                smallest = f / std::pow(10.0, d);
    if (!(least > smallest))
        return smallest;
    // From a decade below the estimate, as the logarithm may round down.
    for (double decade = std::pow(10.0, std::floor(std::log10(least)) - 1);; decade *= 10) {
        for (double f : kFactors) {
            const double step = decade * f;
            if (range / step * minLabelPixels <= axisPixels || !std::isfinite(decade * 10))
                return step;
        }
    }
}

QColor ReadableLineColour(const QColor& design, const QColor& background)
{
    constexpr double kLeast = 4.5;
    if (ContrastRatio(design, background) >= kLeast)
        return design;
    // Lighter on a dark background, darker on a light one, keeping the hue.
    const bool lighter = RelativeLuminance(background) < 0.18;
    float h, s, l, a;
    design.getHslF(&h, &s, &l, &a);
    QColor c = design;
    for (int step = 1; step <= 20; ++step) {
        const float t = static_cast<float>(step) / 20;
        c = QColor::fromHslF(h, s, lighter ? l + (1 - l) * t : l * (1 - t));
        if (ContrastRatio(c, background) >= kLeast)
            break;
    }
    return c;
}

namespace {

// The first lowest and the first highest of ys[i, j), as a scan that keeps
// the first of equal values finds them. A column of a long test holds
// thousands of points: the values are compared in lanes without a branch,
// which the compiler makes vector instructions of, and then each extreme's
// first point is looked for.
void ColumnExtremes(const double* ys, int i, int j, int& lo, int& hi)
{
    lo = hi = i;
    // A scan compares nothing with a first value that is not a number.
    if (std::isnan(ys[i]))
        return;
    constexpr int kLanes = 8;
    std::array<double, kLanes> low, high;
    low.fill(ys[i]);
    high.fill(ys[i]);
    int k = i + 1;
    for (; k + kLanes <= j; k += kLanes)
        for (int m = 0; m < kLanes; ++m) {
            const double y = ys[k + m];
            low[m] = y < low[m] ? y : low[m];
            high[m] = y > high[m] ? y : high[m];
        }
    for (; k < j; ++k) {
        low[0] = ys[k] < low[0] ? ys[k] : low[0];
        high[0] = ys[k] > high[0] ? ys[k] : high[0];
    }
    const double least = *std::min_element(low.begin(), low.end());
    const double most = *std::max_element(high.begin(), high.end());
    // Both are values of the range, so each search ends within it.
    while (!(ys[lo] == least))
        ++lo;
    while (!(ys[hi] == most))
        ++hi;
}

} // namespace

std::vector<int> EnvelopeIndices(const std::vector<double>& xs, const std::vector<double>& ys, double x0, double x1,
                                 int columns)
{
    std::vector<int> out;
    const int n = static_cast<int>(xs.size());
    if (n == 0)
        return out;
    // The points in view, and one on each side so the line runs to the edges.
    int first = static_cast<int>(std::lower_bound(xs.begin(), xs.end(), x0) - xs.begin());
    int last = static_cast<int>(std::upper_bound(xs.begin(), xs.end(), x1) - xs.begin());
    first = std::max(0, first - 1);
    last = std::min(n, last + 1);
    columns = std::max(columns, 1);
    if (last - first <= 4 * columns || !(x1 > x0)) {
        out.reserve(last - first);
        for (int i = first; i < last; ++i)
            out.push_back(i);
        return out;
    }
    out.reserve(4 * columns + 2);
    out.push_back(first);
    const double width = (x1 - x0) / columns;
    const auto columnOf = [&](double x) { return static_cast<int>(std::floor((x - x0) / width)); };
    // The column of a point costs a division; a point between the run's first
    // and a bound a little under the column's right edge (far more than the
    // rounding of either side) is in the same column without it. Points near
    // the edge, out of order or not numbers take the division.
    const bool bounded = std::isfinite(width) && width > 1e-200;
    // Times in order, as a test's are: a column's points are then those up to
    // the first of the next column, found by a search, and only their values
    // are looked at one by one.
    bool ordered = true;
    for (int k = first + 2; k < last - 1; ++k)
        ordered &= xs[k - 1] <= xs[k];
    int i = first + 1;
    while (i < last - 1) {
        const int column = columnOf(xs[i]);
        const double start = xs[i];
        const double edge = x0 + (column + 1.0) * width;
        const double below = bounded ? edge - (std::abs(x0) + std::abs(edge)) * 1e-9 : -HUGE_VAL;
        const auto inColumn = [&](double x) { return (x >= start && x < below) || columnOf(x) == column; };
        int lo = i, hi = i;
        int j = i + 1;
        if (ordered) {
            // Every point before j is in the column; steps that double, then
            // halving the last one.
            int span = 1;
            while (j + span <= last - 1 && inColumn(xs[j + span - 1])) {
                j += span;
                span *= 2;
            }
            j = static_cast<int>(
                std::partition_point(xs.begin() + j, xs.begin() + std::min(j + span - 1, last - 1), inColumn) -
                xs.begin());
            ColumnExtremes(ys.data(), i, j, lo, hi);
        } else {
            for (; j < last - 1; ++j) {
                const double x = xs[j];
                if (!inColumn(x))
                    break;
                if (ys[j] < ys[lo])
                    lo = j;
                if (ys[j] > ys[hi])
                    hi = j;
            }
        }
        // First and last of the column keep the joins to the neighbours right.
        int picks[4] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
        for (int p : picks)
            if (out.back() != p)
                out.push_back(p);
        i = j;
    }
    if (out.back() != last - 1)
        out.push_back(last - 1);
    return out;
}

namespace {

// Values beyond this are drawn at it: the axes measure the range between the
// lowest and highest value, which must stay finite with room to spare.
constexpr double kGraphLimit = 1e300;

double OnGraph(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -kGraphLimit, kGraphLimit);
}

// Every value drawable, and the values' range once: every zoom out and reset
// needs it. Values all whole (per cent) are read out without decimals, as
// the table shows them. One pass: a test may have a million.
void MakeValuesDrawable(TGraphPoints& points)
{
    points.YLow = 0, points.YHigh = 1;
    points.Whole = true;
    if (points.Ys.empty())
        return;
    points.YLow = HUGE_VAL, points.YHigh = -HUGE_VAL;
    for (double& y : points.Ys) {
        y = OnGraph(y);
        points.YLow = std::min(points.YLow, y);
        // The last of equal highest values, as std::minmax_element gives it.
        points.YHigh = std::max(y, points.YHigh);
        points.Whole = points.Whole && y == std::trunc(y);
    }
}

// A range the axes can divide: finite, ascending, and wide enough against
// its own values that every label step moves the next tick on.
void MakeDrawable(double& lo, double& hi)
{
    lo = OnGraph(lo);
    hi = OnGraph(hi);
    if (hi < lo)
        std::swap(lo, hi);
    const double least = std::max(std::max(std::abs(lo), std::abs(hi)) * 1e-9, 1e-12);
    if (hi - lo < least)
        hi = lo + least;
}

// Fixed decimals up to ten million, as many as tell one step from the next
// (one at a step of 0.1 or more); beyond that a fixed label is wider than
// the room between labels, and the labels show as many digits as the step needs.
QString LabelFormat(double lo, double hi, double step)
{
    const double magnitude = std::max(std::abs(lo), std::abs(hi));
    if (magnitude < 1e7) {
        if (!(step < 0.99))
            return QStringLiteral("%.0f");
        const int decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        return QStringLiteral("%.%1f").arg(std::clamp(decimals, 1, 17));
    }
    const int digits = static_cast<int>(std::floor(std::log10(magnitude)) - std::floor(std::log10(step))) + 1;
    return QStringLiteral("%.%1g").arg(std::clamp(digits, 2, 17));
}

// The text of a label as the chart writes it: LabelFormat's printf format in
// the chart's locale.
QString LabelText(const QLocale& locale, const QString& format, double v)
{
    const char kind = format.endsWith(u'g') ? 'g' : 'f';
    const int digits = format.mid(2, format.size() - 3).toInt();
    return locale.toString(v, kind, digits);
}

// The chart keeps this much room on either side of a label, and cuts a
// label that needs more than its share of the axis less this padding.
constexpr double kLabelPadding = 4;
// The least room per label of the design, at its reference font.
constexpr double kDesignLabelWidth = 45;
constexpr double kDesignLabelHeight = 20;

// A blend of two colours: weight of a, the rest of b.
QColor Mix(const QColor& a, const QColor& b, double weight)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * weight + b.redF() * (1 - weight)),
                            static_cast<float>(a.greenF() * weight + b.greenF() * (1 - weight)),
                            static_cast<float>(a.blueF() * weight + b.blueF() * (1 - weight)));
}

const QColor kDesignLineColour(0, 64, 128);

} // namespace

TGraphView::TGraphView(QWidget* parent)
    : QChartView(parent),
      m_chart(new QChart),
      m_series(new QLineSeries),
      m_bottomAxis(new QValueAxis),
      m_leftAxis(new QValueAxis)
{
    // The view starts with a chart of its own, which setChart hands back
    // to us rather than deleting it.
    QChart* initial = chart();
    setChart(m_chart);
    delete initial;
    setRenderHint(QPainter::Antialiasing, true);
    setRubberBand(QChartView::NoRubberBand);
    viewport()->setMouseTracking(true);
    // The view itself takes the focus and reads the keys; the viewport, which
    // QGraphicsView makes focusable, would be a second, unnamed stop for a
    // screen reader. A click on it still focuses the view. The viewport
    // hands a new policy on to the view, its focus proxy: the view's own is
    // set again after it.
    const Qt::FocusPolicy own = focusPolicy();
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(own);
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setLocalizeNumbers(true);
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_titleFont = m_chart->titleFont();
    m_titleFont.setBold(true);
    m_chart->setTitleFont(m_titleFont);

    m_series->setName(QStringLiteral("Deceleration"));
    m_series->setPointsVisible(false);
    m_series->setPointLabelsVisible(false);
    m_chart->addSeries(m_series);

    for (QValueAxis* axis : {m_bottomAxis, m_leftAxis}) {
        QFont f = axis->titleFont();
        f.setBold(true);
        axis->setTitleFont(f);
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0.0);
        axis->setTickInterval(0.1);
        axis->setMinorTickCount(4);
    }
    m_bottomAxis->setTitleText(QStringLiteral("Time (s)"));
    m_leftAxis->setTitleText(QStringLiteral("Deceleration"));
    m_chart->addAxis(m_bottomAxis, Qt::AlignBottom);
    m_chart->addAxis(m_leftAxis, Qt::AlignLeft);
    m_series->attachAxis(m_bottomAxis);
    m_series->attachAxis(m_leftAxis);
    SetRanges(0, 1, 0, 1);
    ApplyColours();
    setAccessibleName(QStringLiteral("Deceleration graph"));
    UpdateDescription();

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &TGraphView::RefreshSeries);
    connect(m_bottomAxis, &QValueAxis::rangeChanged, this, [this] {
        if (!m_settingRanges)
            ScheduleRefresh();
    });
    // The title, the axes' labels and the size decide the plot's size, and
    // the plot's size the label steps: they are taken again once the chart
    // has laid itself out, not from the plot it had before.
    connect(m_chart, &QChart::plotAreaChanged, this, &TGraphView::ScheduleRefresh);
}

void TGraphView::ClearTitle()
{
    m_titleLines.clear();
    UpdateTitle();
}

void TGraphView::AddTitleLine(const QString& line)
{
    m_titleLines.append(line);
    UpdateTitle();
}

void TGraphView::UpdateTitle()
{
    // The chart cuts a title at the first line that is too wide and drops
    // every line after it: the title gets a smaller font, down to a floor,
    // and below that its lines are wrapped, so that every line is shown.
    const QMarginsF margins = m_chart->margins();
    const qreal room = std::max<qreal>(40, width() - margins.left() - margins.right() - 8);
    QFont f = m_titleFont;
    const qreal floor = std::max<qreal>(6, m_titleFont.pointSizeF() * 0.7);
    auto widest = [&](const QFont& candidate) {
        const QFontMetricsF m(candidate);
        qreal w = 0;
        for (const QString& line : m_titleLines)
            w = std::max(w, m.horizontalAdvance(line));
        return w;
    };
    while (f.pointSizeF() - 0.5 >= floor && widest(f) > room)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    const QFontMetricsF metrics(f);
    QStringList shown;
    for (const QString& line : m_titleLines) {
        QString rest = line;
        while (metrics.horizontalAdvance(rest) > room) {
            // Break at the last space that leaves a part that fits.
            qsizetype cut = rest.lastIndexOf(u' ');
            while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > room)
                cut = rest.lastIndexOf(u' ', cut - 1);
            if (cut <= 0)
                break;
            shown.append(rest.left(cut).toHtmlEscaped());
            rest = rest.mid(cut + 1);
        }
        shown.append(rest.toHtmlEscaped());
    }
    if (m_chart->titleFont() != f)
        m_chart->setTitleFont(f);
    m_chart->setTitle(shown.join(QStringLiteral("<br>")));
}

void TGraphView::SetLeftAxisTitle(const QString& title)
{
    m_leftAxis->setTitleText(title);
    UpdateDescription();
}

void TGraphView::SetTestName(const QString& name)
{
    m_testName = name;
    UpdateDescription();
}

void TGraphView::UpdateDescription()
{
    // What the graph shows in the words of its axis titles, after the test's
    // name as the chooser shows it.
    const QString what = QStringLiteral("%1 over %2").arg(m_leftAxis->titleText(), m_bottomAxis->titleText());
    setAccessibleDescription(m_testName.isEmpty() ? what : m_testName + QStringLiteral(". ") + what);
}

TGraphPoints GraphTestPoints(const TTestRecord& record, std::string_view accelUnit, const TFormatSettings& fs)
{
    // In a unit that cannot be drawn the graph keeps its titles and shows no line.
    const size_t n = CanDrawUnit(accelUnit, fs) ? record.Samples.size() : 0;
    TGraphPoints points;
    points.Xs.reserve(n);
    PrefaultForWrite(points.Xs.data(), n * sizeof(double));
    for (size_t k = 0; k < n; ++k)
        points.Xs.push_back(OnGraph(GraphPointX(static_cast<int>(k), record.SampleRate)));
    points.Ys = GraphPointsY(record.Samples, n, accelUnit, fs);
    MakeValuesDrawable(points);
    return points;
}

void TGraphView::ShowTest(const TTestRecord& record, const std::vector<std::string>& titleLines,
                          std::string_view accelUnit, const TFormatSettings& fs)
{
    ShowTest(titleLines, accelUnit, GraphTestPoints(record, accelUnit, fs));
}

void TGraphView::ShowTest(const std::vector<std::string>& titleLines, std::string_view accelUnit, TGraphPoints points)
{
    ClearTitle();
    for (const std::string& line : titleLines)
        AddTitleLine(QString::fromStdString(line));
    SetLeftAxisTitle(QString::fromStdString(DecelAxisTitle(accelUnit)));
    SetPoints(std::move(points));
}

void TGraphView::SetPaperColours()
{
    // The line series has no area below it to clear.
    m_paper = true;
    ApplyColours();
}

void TGraphView::SetScreenColours()
{
    m_paper = false;
    ApplyColours();
}

void TGraphView::ApplyColours()
{
    // On paper the design's colours on white; on screen the palette's, so
    // that a dark theme gets a dark graph.
    const QPalette& p = palette();
    const QColor back = m_paper ? QColor(Qt::white) : p.color(QPalette::Base);
    const QColor text = m_paper ? QColor(Qt::black) : p.color(QPalette::Text);
    // The panel gets the button face, not what it had before.
    setBackgroundBrush(m_paper ? QBrush(Qt::white) : p.button());
    m_chart->setBackgroundBrush(back);
    m_chart->setTitleBrush(text);
    QPen pen(ReadableLineColour(kDesignLineColour, back));
    pen.setWidth(2);
    m_series->setPen(pen);
    for (QValueAxis* axis : {m_bottomAxis, m_leftAxis}) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(Mix(text, back, 0.6));
        axis->setGridLineColor(Mix(text, back, 0.25));
        axis->setMinorGridLineColor(Mix(text, back, 0.1));
    }
}

void TGraphView::SetPoints(std::vector<double> xs, std::vector<double> ys)
{
    TGraphPoints points;
    points.Xs = std::move(xs);
    for (double& x : points.Xs)
        x = OnGraph(x);
    points.Ys = std::move(ys);
    MakeValuesDrawable(points);
    SetPoints(std::move(points));
}

void TGraphView::SetPoints(TGraphPoints points)
{
    m_xs = std::move(points.Xs);
    m_ys = std::move(points.Ys);
    m_yLow = points.YLow;
    m_yHigh = points.YHigh;
    ++m_pointsVersion;
    m_yDecimals = points.Whole ? 0 : 2;
    ResetZoom();
}

void TGraphView::ClearPoints()
{
    // A graph already empty keeps its axes: laying the chart out again costs
    // a start without a file a few milliseconds for nothing.
    const bool empty = m_xs.empty() && !m_zoomed && m_bottomAxis->min() == 0 && m_bottomAxis->max() == 1 &&
                       m_leftAxis->min() == 0 && m_leftAxis->max() == 1;
    m_xs.clear();
    m_ys.clear();
    ++m_pointsVersion;
    m_testName.clear();
    UpdateDescription();
    if (!empty)
        ResetZoom();
}

void TGraphView::FullRange(double& x0, double& x1, double& y0, double& y1) const
{
    if (m_xs.empty()) {
        x0 = 0, x1 = 1, y0 = 0, y1 = 1;
        return;
    }
    x0 = m_xs.front();
    x1 = m_xs.back();
    y0 = m_yLow;
    y1 = m_yHigh;
    // The value axis begins and ends on whole label steps.
    const double step = TickStep(m_leftAxis, y0, y1, std::max(50.0, m_chart->plotArea().height()), false);
    y0 = std::floor(y0 / step + 1e-9) * step;
    y1 = std::ceil(y1 / step - 1e-9) * step;
    if (y1 <= y0)
        y1 = y0 + step;
    if (x1 <= x0)
        x1 = x0 + 0.1;
}

void TGraphView::ResetZoom()
{
    m_zoomed = false;
    double x0, x1, y0, y1;
    FullRange(x0, x1, y0, y1);
    SetRanges(x0, x1, y0, y1);
    RefreshSeries();
}

void TGraphView::ZoomTo(double x0, double x1, double y0, double y1)
{
    m_zoomed = true;
    SetRanges(x0, x1, y0, y1);
    RefreshSeries();
}

TGraphView::TViewRange TGraphView::ViewRange() const
{
    return {m_zoomed, m_bottomAxis->min(), m_bottomAxis->max(), m_leftAxis->min(), m_leftAxis->max()};
}

void TGraphView::SetViewRange(const TViewRange& range)
{
    if (range.Zoomed)
        ZoomTo(range.X0, range.X1, range.Y0, range.Y1);
    else
        ResetZoom();
}

void TGraphView::ZoomTime(double factor, double anchor)
{
    double f0, f1, y0, y1;
    FullRange(f0, f1, y0, y1);
    const double x0 = m_bottomAxis->min(), x1 = m_bottomAxis->max();
    // No closer than a few samples across the plot, no wider than the test.
    const size_t n = m_xs.size();
    const double least = n > 1 ? std::max((f1 - f0) / double(n - 1) * 4, (f1 - f0) * 1e-9) : (f1 - f0) * 1e-3;
    const double span = std::max(least, (x1 - x0) * factor);
    if (span >= f1 - f0) {
        if (!m_zoomed || (x0 <= f0 && x1 >= f1 && m_leftAxis->min() == y0 && m_leftAxis->max() == y1))
            return ResetZoom();
        // The whole time, at the values in view.
        return ZoomTo(f0, f1, m_leftAxis->min(), m_leftAxis->max());
    }
    anchor = std::clamp(anchor, x0, x1);
    double lo = anchor - (anchor - x0) * (span / (x1 - x0));
    lo = std::clamp(lo, f0, f1 - span);
    ZoomTo(lo, lo + span, m_leftAxis->min(), m_leftAxis->max());
}

void TGraphView::PanTime(double fraction)
{
    if (!m_zoomed)
        return;
    double f0, f1, y0, y1;
    FullRange(f0, f1, y0, y1);
    const double x0 = m_bottomAxis->min(), x1 = m_bottomAxis->max();
    const double span = x1 - x0;
    // Within the test, unless the view already lies beyond it.
    const double lo = std::clamp(x0 + span * fraction, std::min(f0, x0), std::max(f1 - span, x0));
    if (lo != x0)
        ZoomTo(lo, lo + span, m_leftAxis->min(), m_leftAxis->max());
}

void TGraphView::SetRanges(double x0, double x1, double y0, double y1)
{
    MakeDrawable(x0, x1);
    MakeDrawable(y0, y1);
    // The label steps are set before the ranges: a wide range with the old
    // small step would have the chart lay out a label for every step.
    UpdateTicks(x0, x1, y0, y1, true);
    m_settingRanges = true;
    m_bottomAxis->setRange(x0, x1);
    m_leftAxis->setRange(y0, y1);
    m_settingRanges = false;
    UpdateTicks(x0, x1, y0, y1, false);
}

// Label sizes kept at most; the labels of a few zooms.
constexpr qsizetype kKnownLabelSizes = 256;

double TGraphView::TickStep(const QValueAxis* axis, double lo, double hi, double pixels, bool horizontal) const
{
    // A label needs its text's width (along the time axis) or height, and
    // the chart's padding on either side; the design's room is the least.
    // The chart gives each label the axis's length divided by the number of
    // labels, one more than the steps: the steps get the length less one
    // label's room.
    const QFont font = axis->labelsFont();
    const QLocale locale = m_chart->locale();
    // A label's size as the chart measures it: a text item without margins.
    // One item for the labels of this call: making its document for each
    // cost more than laying the text out. Showing a test asks for the same
    // few labels several times over: each is laid out once.
    std::optional<QGraphicsTextItem> measure;
    const QString fontKey = font.key() + QChar(0);
    const auto labelSize = [&](const QString& text) {
        const QString key = fontKey + text;
        if (const auto known = m_labelSizes.constFind(key); known != m_labelSizes.cend())
            return *known;
        if (!measure) {
            measure.emplace();
            measure->document()->setDocumentMargin(0);
            measure->setFont(font);
        }
        measure->setPlainText(text);
        if (m_labelSizes.size() >= kKnownLabelSizes)
            m_labelSizes.clear();
        return *m_labelSizes.insert(key, measure->boundingRect().size());
    };
    double room = horizontal ? kDesignLabelWidth : kDesignLabelHeight;
    double step = AxisLabelStep(hi - lo, std::max(room, pixels - room), room);
    // The labels' texts depend on the step, and the step on their room: a
    // second round settles it, as a larger step never widens the labels.
    for (int round = 0; round < 2; ++round) {
        const QString format = LabelFormat(lo, hi, step);
        double need = 0;
        for (double v : {lo, hi, std::ceil(lo / step) * step, std::floor(hi / step) * step}) {
            const QSizeF size = labelSize(LabelText(locale, format, v));
            need = std::max(need, horizontal ? size.width() + 6 : size.height() + 2);
        }
        room = std::max(room, need + 2 * kLabelPadding);
        step = std::max(step, AxisLabelStep(hi - lo, std::max(room, pixels - room), room));
    }
    return step;
}

void TGraphView::UpdateTicks(double x0, double x1, double y0, double y1, bool growOnly)
{
    const QRectF plot = m_chart->plotArea();
    const double width = std::max(100.0, plot.width());
    const double height = std::max(50.0, plot.height());
    const struct {
        QValueAxis* axis;
        double lo, hi, pixels;
        bool horizontal;
    } axes[] = {{m_bottomAxis, x0, x1, width, true}, {m_leftAxis, y0, y1, height, false}};
    bool changed = false;
    for (const auto& a : axes) {
        const double step = TickStep(a.axis, a.lo, a.hi, a.pixels, a.horizontal);
        if (growOnly && step <= a.axis->tickInterval())
            continue;
        if (step != a.axis->tickInterval())
            changed = true;
        a.axis->setTickInterval(step);
        a.axis->setLabelFormat(LabelFormat(a.lo, a.hi, step));
    }
    // A new step alone leaves the axes' labels as they were laid out for
    // the old one until something else moves them: lay them out now.
    if (changed && !growOnly) {
        m_chart->layout()->invalidate();
        m_chart->layout()->activate();
    }
}

void TGraphView::ScheduleRefresh()
{
    m_refresh.start();
}

void TGraphView::RefreshSeries()
{
    m_refresh.stop();
    if (!m_zoomed) {
        // The whole test's value range is rounded to label steps that
        // follow the plot's height.
        double x0, x1, y0, y1;
        FullRange(x0, x1, y0, y1);
        MakeDrawable(y0, y1);
        if (y0 != m_leftAxis->min() || y1 != m_leftAxis->max())
            SetRanges(x0, x1, y0, y1);
    }
    UpdateTicks(m_bottomAxis->min(), m_bottomAxis->max(), m_leftAxis->min(), m_leftAxis->max(), false);
    const int columns = std::max(100, static_cast<int>(m_chart->plotArea().width()));
    // A test's line is picked again only when the points, the range in view
    // or the plot's width changed: showing a test lays the chart out more
    // than once, and a million samples take a while to go through.
    const TDrawnLine drawn{m_pointsVersion, m_bottomAxis->min(), m_bottomAxis->max(), columns};
    if (drawn == m_drawn)
        return;
    m_drawn = drawn;
    const std::vector<int> picks = EnvelopeIndices(m_xs, m_ys, drawn.X0, drawn.X1, columns);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(picks.size()));
    for (int i : picks)
        points.append(QPointF(m_xs[i], m_ys[i]));
    m_series->replace(points);
}

QImage TGraphView::DrawnImage()
{
    // The graph as drawn, without the marks of the moment (the focus frame).
    m_overlays = false;
    const QImage image = grab().toImage();
    m_overlays = true;
    return image;
}

void TGraphView::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_paper)
        ApplyColours();
}

void TGraphView::focusInEvent(QFocusEvent* event)
{
    QChartView::focusInEvent(event);
    viewport()->update();
}

void TGraphView::focusOutEvent(QFocusEvent* event)
{
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void TGraphView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    if (!m_overlays)
        return;
    if (m_marked >= 0) {
        // A ring around the sample the readout names.
        const QRect ring = MarkerRect().adjusted(2, 2, -2, -2);
        painter->save();
        painter->resetTransform();
        painter->setPen(QPen(m_series->pen().color(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        painter->restore();
    }
    if (!hasFocus())
        return;
    // A frame in the highlight colour inside the graph's edge shows where
    // the keys go; the chart and the printed graph never carry it.
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    painter->restore();
}

void TGraphView::mousePressEvent(QMouseEvent* event)
{
    HideReadout();
    if (event->button() == Qt::LeftButton) {
        m_zooming = true;
        m_dragOrigin = event->position().toPoint();
        if (!m_rubberBand)
            m_rubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_rubberBand->setGeometry(QRect(m_dragOrigin, QSize()));
        m_rubberBand->show();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        m_scrolling = true;
        m_scrollLast = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TGraphView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_zooming && m_rubberBand) {
        const QPoint p = event->position().toPoint();
        QRect band = QRect(m_dragOrigin, p).normalized();
        // A drag along the time axis only takes the plot's whole height.
        if (p.x() > m_dragOrigin.x() + 4 && std::abs(p.y() - m_dragOrigin.y()) <= 4) {
            const QRect plot = mapFromScene(m_chart->mapToScene(m_chart->plotArea())).boundingRect();
            band.setTop(plot.top());
            band.setBottom(plot.bottom());
        }
        m_rubberBand->setGeometry(band);
        event->accept();
        return;
    }
    if (m_scrolling) {
        const QPoint p = event->position().toPoint();
        const QPoint d = p - m_scrollLast;
        m_scrollLast = p;
        m_zoomed = true;
        m_chart->scroll(-d.x(), d.y());
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton)
        ShowReadout(event->position().toPoint(), event->globalPosition().toPoint());
    QChartView::mouseMoveEvent(event);
}

void TGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_zooming) {
        m_zooming = false;
        if (m_rubberBand)
            m_rubberBand->hide();
        const QPoint end = event->position().toPoint();
        const QPoint d = end - m_dragOrigin;
        const QPointF a = m_chart->mapToValue(mapToScene(m_dragOrigin), m_series);
        const QPointF b = m_chart->mapToValue(mapToScene(end), m_series);
        if (d.x() > 4 && d.y() > 4) {
            ZoomTo(std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.y(), b.y()));
        } else if (d.x() > 4 && std::abs(d.y()) <= 4) {
            ZoomTo(a.x(), b.x(), m_leftAxis->min(), m_leftAxis->max());
        } else if (d.x() < -4 || d.y() < -4) {
            ResetZoom();
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && m_scrolling) {
        m_scrolling = false;
        viewport()->unsetCursor();
        RefreshSeries();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void TGraphView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0 || m_xs.empty()) {
        event->ignore();
        return;
    }
    // A notch away from the user zooms in a fifth, around the time under the pointer.
    const double anchor = m_chart->mapToValue(mapToScene(event->position().toPoint()), m_series).x();
    ZoomTime(std::pow(0.8, delta / 120.0), anchor);
    // The sample under the pointer after the zoom.
    if (!m_readout.isEmpty())
        ShowReadout(event->position().toPoint(), event->globalPosition().toPoint());
    event->accept();
}

void TGraphView::keyPressEvent(QKeyEvent* event)
{
    const double centre = (m_bottomAxis->min() + m_bottomAxis->max()) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomTime(0.5, centre);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        ZoomTime(2, centre);
        break;
    case Qt::Key_0:
        ResetZoom();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!m_zoomed) {
            QChartView::keyPressEvent(event);
            return;
        }
        PanTime(event->key() == Qt::Key_Left ? -0.1 : 0.1);
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    HideReadout();
    event->accept();
}

void TGraphView::leaveEvent(QEvent* event)
{
    QChartView::leaveEvent(event);
    HideReadout();
}

void TGraphView::ShowReadout(const QPoint& viewportPos, const QPoint& globalPos)
{
    const QPointF scenePos = mapToScene(viewportPos);
    const QRectF plot = m_chart->plotArea();
    int k = -1;
    if (!m_xs.empty() && plot.contains(m_chart->mapFromScene(scenePos))) {
        const double x = m_chart->mapToValue(scenePos, m_series).x();
        // The nearest sample in time: the first at or after x, or the one before it.
        const auto it = std::lower_bound(m_xs.begin(), m_xs.end(), x);
        k = static_cast<int>(it - m_xs.begin());
        if (k == static_cast<int>(m_xs.size()) || (k > 0 && x - m_xs[k - 1] <= m_xs[k] - x))
            --k;
        if (m_xs[k] < m_bottomAxis->min() || m_xs[k] > m_bottomAxis->max())
            k = -1;
    }
    if (k < 0)
        return HideReadout();
    if (k != m_marked) {
        viewport()->update(MarkerRect());
        m_marked = k;
        viewport()->update(MarkerRect());
        // Times with the decimals that tell samples apart, two at least.
        const double interval = m_xs.size() > 1 ? (m_xs.back() - m_xs.front()) / double(m_xs.size() - 1) : 1;
        const int decimals =
            interval > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(interval) - 1e-9)), 2, 9) : 2;
        const QLocale locale = m_chart->locale();
        m_readout = QStringLiteral("%1: %2\n%3: %4")
                        .arg(m_bottomAxis->titleText(), locale.toString(m_xs[k], 'f', decimals),
                             m_leftAxis->titleText(), locale.toString(m_ys[k], 'f', m_yDecimals));
        emit ReadoutChanged(m_readout);
    }
    QToolTip::showText(globalPos + QPoint(12, 12), m_readout, viewport());
}

void TGraphView::HideReadout()
{
    if (m_marked < 0 && m_readout.isEmpty())
        return;
    viewport()->update(MarkerRect());
    m_marked = -1;
    m_readout.clear();
    QToolTip::hideText();
    emit ReadoutChanged(m_readout);
}

QRect TGraphView::MarkerRect() const
{
    if (m_marked < 0 || m_marked >= static_cast<int>(m_xs.size()))
        return QRect();
    const QPointF scene =
        m_chart->mapToScene(m_chart->mapToPosition(QPointF(m_xs[m_marked], m_ys[m_marked]), m_series));
    const QPoint centre = mapFromScene(scene);
    return QRect(centre - QPoint(6, 6), QSize(13, 13));
}

void TGraphView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    UpdateTitle();
    ScheduleRefresh();
}
