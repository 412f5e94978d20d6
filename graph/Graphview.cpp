// SPDX-License-Identifier: GPL-3.0-or-later
#include "Graphview.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QMouseEvent>
#include <QRubberBand>

#include <algorithm>
#include <cmath>
#include <limits>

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
    if (!(least > 0.1))
        return 0.1;
    // From a decade below the estimate, as the logarithm may round down.
    for (double decade = std::pow(10.0, std::floor(std::log10(least)) - 1);; decade *= 10) {
        for (double f : kFactors) {
            const double step = decade * f;
            if (range / step * minLabelPixels <= axisPixels || !std::isfinite(decade * 10))
                return step;
        }
    }
}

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
    int i = first + 1;
    while (i < last - 1) {
        const int column = columnOf(xs[i]);
        const double start = xs[i];
        const double edge = x0 + (column + 1.0) * width;
        const double below = bounded ? edge - (std::abs(x0) + std::abs(edge)) * 1e-9 : -HUGE_VAL;
        int lo = i, hi = i;
        int j = i + 1;
        for (; j < last - 1; ++j) {
            const double x = xs[j];
            if (!(x >= start && x < below) && columnOf(x) != column)
                break;
            if (ys[j] < ys[lo])
                lo = j;
            if (ys[j] > ys[hi])
                hi = j;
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

// Fixed decimals up to ten million; beyond that a fixed label is wider than
// the room between labels, and the labels show as many digits as the step needs.
QString LabelFormat(double lo, double hi, double step)
{
    const double magnitude = std::max(std::abs(lo), std::abs(hi));
    if (magnitude < 1e7)
        return step < 0.99 ? QStringLiteral("%.1f") : QStringLiteral("%.0f");
    const int digits = static_cast<int>(std::floor(std::log10(magnitude)) - std::floor(std::log10(step))) + 1;
    return QStringLiteral("%.%1g").arg(std::clamp(digits, 2, 17));
}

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
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setLocalizeNumbers(true);
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_titleFont = m_chart->titleFont();
    m_titleFont.setBold(true);
    m_chart->setTitleFont(m_titleFont);

    m_series->setName(QStringLiteral("Deceleration"));
    QPen pen(QColor(0, 64, 128));
    pen.setWidth(2);
    m_series->setPen(pen);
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

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &TGraphView::RefreshSeries);
    connect(m_bottomAxis, &QValueAxis::rangeChanged, this, [this] {
        if (!m_settingRanges)
            ScheduleRefresh();
    });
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
}

void TGraphView::ShowTest(const TTestRecord& record, const std::vector<std::string>& titleLines,
                          std::string_view accelUnit, const TFormatSettings& fs)
{
    ClearTitle();
    for (const std::string& line : titleLines)
        AddTitleLine(QString::fromStdString(line));
    SetLeftAxisTitle(QString::fromStdString(DecelAxisTitle(accelUnit)));
    // In a unit that cannot be drawn the graph keeps its titles and shows no line.
    const size_t n = CanDrawUnit(accelUnit, fs) ? record.Samples.size() : 0;
    std::vector<double> xs;
    xs.reserve(n);
    for (size_t k = 0; k < n; ++k)
        xs.push_back(GraphPointX(static_cast<int>(k), record.SampleRate));
    SetPoints(std::move(xs), GraphPointsY(record.Samples, n, accelUnit, fs));
}

void TGraphView::SetPaperColours()
{
    // The line series has no area below it to clear.
    m_screenBack = m_chart->backgroundBrush();
    setBackgroundBrush(Qt::white);
    m_chart->setBackgroundBrush(Qt::white);
}

void TGraphView::SetScreenColours()
{
    m_chart->setBackgroundBrush(m_screenBack);
    // The panel gets the button face, not what it had before.
    setBackgroundBrush(QApplication::palette().button());
}

void TGraphView::SetPoints(std::vector<double> xs, std::vector<double> ys)
{
    m_xs = std::move(xs);
    m_ys = std::move(ys);
    for (double& x : m_xs)
        x = OnGraph(x);
    for (double& y : m_ys)
        y = OnGraph(y);
    ResetZoom();
}

void TGraphView::ClearPoints()
{
    m_xs.clear();
    m_ys.clear();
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
    const auto [lo, hi] = std::minmax_element(m_ys.begin(), m_ys.end());
    y0 = *lo;
    y1 = *hi;
    // The value axis begins and ends on whole label steps.
    const double plotHeight = std::max(50.0, m_chart->plotArea().height());
    const double step = AxisLabelStep(y1 - y0, plotHeight, 20);
    y0 = std::floor(y0 / step + 1e-9) * step;
    y1 = std::ceil(y1 / step - 1e-9) * step;
    if (y1 <= y0)
        y1 = y0 + step;
    if (x1 <= x0)
        x1 = x0 + 0.1;
}

void TGraphView::ResetZoom()
{
    double x0, x1, y0, y1;
    FullRange(x0, x1, y0, y1);
    SetRanges(x0, x1, y0, y1);
    RefreshSeries();
}

void TGraphView::ZoomTo(double x0, double x1, double y0, double y1)
{
    SetRanges(x0, x1, y0, y1);
    RefreshSeries();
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

void TGraphView::UpdateTicks(double x0, double x1, double y0, double y1, bool growOnly)
{
    const QRectF plot = m_chart->plotArea();
    const double width = std::max(100.0, plot.width());
    const double height = std::max(50.0, plot.height());
    const struct {
        QValueAxis* axis;
        double lo, hi, pixels, minGap;
    } axes[] = {{m_bottomAxis, x0, x1, width, 45}, {m_leftAxis, y0, y1, height, 20}};
    for (const auto& a : axes) {
        const double step = AxisLabelStep(a.hi - a.lo, a.pixels, a.minGap);
        if (growOnly && step <= a.axis->tickInterval())
            continue;
        a.axis->setTickInterval(step);
        a.axis->setLabelFormat(LabelFormat(a.lo, a.hi, step));
    }
}

void TGraphView::ScheduleRefresh()
{
    m_refresh.start();
}

void TGraphView::RefreshSeries()
{
    m_refresh.stop();
    UpdateTicks(m_bottomAxis->min(), m_bottomAxis->max(), m_leftAxis->min(), m_leftAxis->max(), false);
    const int columns = std::max(100, static_cast<int>(m_chart->plotArea().width()));
    const std::vector<int> picks = EnvelopeIndices(m_xs, m_ys, m_bottomAxis->min(), m_bottomAxis->max(), columns);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(picks.size()));
    for (int i : picks)
        points.append(QPointF(m_xs[i], m_ys[i]));
    m_series->replace(points);
}

QImage TGraphView::DrawnImage()
{
    return grab().toImage();
}

void TGraphView::mousePressEvent(QMouseEvent* event)
{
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
        m_rubberBand->setGeometry(QRect(m_dragOrigin, event->position().toPoint()).normalized());
        event->accept();
        return;
    }
    if (m_scrolling) {
        const QPoint p = event->position().toPoint();
        const QPoint d = p - m_scrollLast;
        m_scrollLast = p;
        m_chart->scroll(-d.x(), d.y());
        event->accept();
        return;
    }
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
        if (d.x() > 4 && d.y() > 4) {
            const QPointF a = m_chart->mapToValue(mapToScene(m_dragOrigin), m_series);
            const QPointF b = m_chart->mapToValue(mapToScene(end), m_series);
            ZoomTo(std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.y(), b.y()));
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

void TGraphView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    UpdateTitle();
    ScheduleRefresh();
}
