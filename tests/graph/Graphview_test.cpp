// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QGraphicsTextItem>
#include <QPushButton>
#include <QRubberBand>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "Colourcontrast.h"
#include "Graphview.h"

namespace {

// A test as the main window shows it: five title lines, n samples at the
// given rate rising to peak and staying there.
void ShowLikeTheWindow(TGraphView& g, int n, double rate, double peak, const QString& unit)
{
    g.ClearTitle();
    g.AddTitleLine(QStringLiteral("ZURAZ+ V2.14, S/N: ZR-004711"));
    g.AddTitleLine(QStringLiteral("Test time: 18/3/2026 9:14:22 am"));
    g.AddTitleLine(QStringLiteral("Average / maximum forward deceleration: 0.64 g / 0.76 g"));
    g.AddTitleLine(QStringLiteral("MFDD / Speed: 7.09 m/s\u00B2 / 50.00 km/h"));
    g.AddTitleLine(QStringLiteral("Stopping distance / Test duration: 16.05 m / 2.21 s"));
    g.SetLeftAxisTitle(QStringLiteral("Deceleration (%1)").arg(unit));
    std::vector<double> xs(n), ys(n);
    for (int k = 0; k < n; ++k) {
        xs[k] = k / rate;
        // Rounded as the displayed values are: none for per cent, else two decimals.
        const double scale = unit == QStringLiteral("%") ? 1 : 100;
        ys[k] = std::round(peak * std::min(1.0, 4.0 * k / n) * (1 - 0.05 * std::sin(k * 0.3)) * scale) / scale;
    }
    g.SetPoints(std::move(xs), std::move(ys));
}

// The text of a tick's label: the axis's printf format in the chart's locale.
QString TickText(const QLocale& locale, const QString& format, double v)
{
    const int digits = format.mid(2, format.size() - 3).toInt();
    return locale.toString(v, format.endsWith(u'g') ? 'g' : 'f', digits);
}

// What keeps the axis labels from being read: a label cut to "...", a tick
// without its label, labels on top of each other, a cut axis title.
QStringList LabelProblems(TGraphView& g, QStringList* labels = nullptr)
{
    QStringList problems;
    const QRectF plot = g.chart()->plotArea();
    const QLocale locale = g.chart()->locale();
    QStringList shown[2];
    QList<QRectF> places[2];
    QStringList titles;
    for (QGraphicsItem* item : g.scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const QString t = text->toPlainText();
        if (t.contains(QStringLiteral("...")) || t.contains(QChar(0x2026)))
            problems << QStringLiteral("\"%1\" is cut").arg(t);
        const QRectF r = text->sceneBoundingRect();
        // Tick labels lie below the plot or to its left, titles elsewhere.
        if (text->rotation() == 0 && r.top() >= plot.bottom() - 1 && r.height() < 2 * text->font().pixelSize() + 40 &&
            !t.contains(u'('))
            shown[0] << t, places[0] << r;
        else if (text->rotation() == 0 && r.right() <= plot.left() + 1 && !t.contains(u'('))
            shown[1] << t, places[1] << r;
        else
            titles << t;
    }
    for (auto* axis : {g.chart()->axes(Qt::Horizontal).first(), g.chart()->axes(Qt::Vertical).first()}) {
        if (!titles.contains(axis->titleText()))
            problems << QStringLiteral("axis title \"%1\" not drawn whole").arg(axis->titleText());
    }
    for (int a = 0; a < 2; ++a) {
        auto* axis = qobject_cast<QValueAxis*>(g.chart()->axes(a == 0 ? Qt::Horizontal : Qt::Vertical).first());
        const double step = axis->tickInterval();
        QStringList left = shown[a];
        for (double k = std::ceil(axis->min() / step - 1e-9); k * step <= axis->max() + 1e-9 * step; ++k) {
            const QString want = TickText(locale, axis->labelFormat(), k * step);
            if (!left.removeOne(want))
                problems << QStringLiteral("tick %1 has no label \"%2\" among %3")
                                .arg(k * step)
                                .arg(want, shown[a].join(u' '));
        }
        for (int i = 0; i < places[a].size(); ++i)
            for (int j = i + 1; j < places[a].size(); ++j)
                if (places[a][i].intersects(places[a][j]))
                    problems << QStringLiteral("labels \"%1\" and \"%2\" overlap").arg(shown[a][i], shown[a][j]);
        if (labels)
            labels[a] = shown[a];
    }
    return problems;
}

QValueAxis* Axis(TGraphView& g, Qt::Orientation o)
{
    return qobject_cast<QValueAxis*>(g.chart()->axes(o).first());
}

QLineSeries* Series(TGraphView& g)
{
    return qobject_cast<QLineSeries*>(g.chart()->series().first());
}

// The point of the viewport over time t and value v.
QPoint At(TGraphView& g, double t, double v)
{
    return g.mapFromScene(g.chart()->mapToScene(g.chart()->mapToPosition(QPointF(t, v), Series(g))));
}

double TimeAt(TGraphView& g, const QPoint& p)
{
    return g.chart()->mapToValue(g.mapToScene(p), Series(g)).x();
}

void Wheel(TGraphView& g, const QPoint& at, int delta)
{
    QWheelEvent wheel(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &wheel);
}

void MoveMouse(QWidget* w, const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, {});
    QApplication::sendEvent(w, &move);
}

QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 45));
    p.setColor(QPalette::WindowText, QColor(220, 220, 220));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(50, 50, 50));
    p.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return p;
}

} // namespace

class TGraphViewTest : public QObject {
    Q_OBJECT
private slots:
    // At each desktop font, in the graph's room in the window at its start
    // (the design's size, and the narrower share a large font leaves it),
    // every tick has its label, whole and clear of the others.
    void axisLabelsReadWhole_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("peak");
        QTest::addColumn<QString>("unit");
        const struct {
            const char* family;
            int points;
        } fonts[] = {{"DejaVu Sans", 9}, {"Liberation Sans", 11}, {"DejaVu Sans", 14}, {"Cantarell", 14}};
        const struct {
            const char* name;
            int samples;
            double rate, peak;
            const char* unit;
        } tests[] = {{"g", 221, 100, 0.76, "g"},
                     {"m/s2", 221, 100, 7.45, "m/s\u00B2"},
                     {"%", 2000, 100, 76, "%"},
                     {"long", 100000, 10, 7600, "%"}};
        for (const auto& f : fonts)
            for (const auto& t : tests)
                for (const QSize size : {QSize(521, 513), QSize(400, 480)})
                    QTest::addRow("%s %d, %s, %dx%d", f.family, f.points, t.name, size.width(), size.height())
                        << QString::fromLatin1(f.family) << f.points << size << t.samples << t.rate << t.peak
                        << QString::fromUtf8(t.unit);
    }

    void axisLabelsReadWhole()
    {
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(QSize, size);
        QFETCH(int, samples);
        QFETCH(double, rate);
        QFETCH(double, peak);
        QFETCH(QString, unit);
        // From fonts-dejavu-core, fonts-liberation2 and fonts-cantarell (scripts/setup.sh test).
        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family + QStringLiteral(" is not installed")));
        QApplication::setFont(QFont(family, points));
        TGraphView g;
        g.resize(size);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ShowLikeTheWindow(g, samples, rate, peak, unit);
        // Once the chart has laid out the title and labels the data brought.
        QTest::qWait(50);
        QApplication::processEvents();
        const QStringList problems = LabelProblems(g);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // Still whole after a zoom into the middle of the test.
        const double end = (samples - 1) / rate;
        g.ZoomTo(end * 0.3, end * 0.45, 0, peak);
        QTest::qWait(20);
        const QStringList zoomed = LabelProblems(g);
        QVERIFY2(zoomed.isEmpty(), qPrintable(zoomed.join(u'\n')));
    }

    // However deep the zoom and however short the test, both axes show two
    // labels at least, each a different number, none cut; the unzoomed
    // labels of a test of a few seconds stay as they always were.
    void axisLabelsTellZoomedTicksApart_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("steps"); // + and - keys, w a wheel notch in, b a band into a small value range
        QTest::addColumn<QStringList>("timeLabels"); // unzoomed, or empty for any
        QTest::newRow("4 s") << 1000000 << 4.0 << ""
                             << QStringList{"0,0", "0,5", "1,0", "1,5", "2,0", "2,5", "3,0", "3,5", "4,0"};
        QTest::newRow("4 s, 5 steps in") << 1000000 << 4.0 << "+++++" << QStringList();
        QTest::newRow("4 s, 8 steps in") << 1000000 << 4.0 << "++++++++" << QStringList();
        QTest::newRow("4 s, 12 steps in") << 1000000 << 4.0 << "++++++++++++" << QStringList();
        QTest::newRow("4 s, as far in as it goes") << 1000000 << 4.0 << QString(30, u'+') << QStringList();
        QTest::newRow("4 s, 20 wheel notches in") << 1000000 << 4.0 << QString(20, u'w') << QStringList();
        QTest::newRow("4 s, 10 in and 3 out") << 1000000 << 4.0 << "++++++++++---" << QStringList();
        QTest::newRow("4 s, band into small values") << 1000000 << 4.0 << "b" << QStringList();
        QTest::newRow("2 samples") << 2 << 0.02 << "" << QStringList();
        QTest::newRow("2 samples, band into small values") << 2 << 0.02 << "b" << QStringList();
    }

    void axisLabelsTellZoomedTicksApart()
    {
        QFETCH(int, samples);
        QFETCH(double, duration);
        QFETCH(QString, steps);
        QFETCH(QStringList, timeLabels);
        // The tests after this one keep the font they had.
        const auto restoreFont = qScopeGuard([font = QApplication::font()] { QApplication::setFont(font); });
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        TGraphView g;
        g.resize(521, 513);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ShowLikeTheWindow(g, samples, (samples - 1) / duration, 7.45, QStringLiteral("m/s\u00B2"));
        QTest::qWait(20);
        g.setFocus();
        for (const QChar step : steps) {
            if (step == u'w') {
                Wheel(g, At(g, duration / 3, 1), 120);
            } else if (step == u'b') {
                // A band a few pixels high, over values a hundredth of the axis apart.
                QValueAxis* y = Axis(g, Qt::Vertical);
                const double v = y->min() + (y->max() - y->min()) * 0.4;
                const QPoint a = At(g, duration * 0.2, v + (y->max() - y->min()) * 0.01);
                const QPoint b = QPoint(At(g, duration * 0.6, v).x(), std::max(a.y() + 5, At(g, 0, v).y()));
                QTest::mousePress(g.viewport(), Qt::LeftButton, {}, a);
                MoveMouse(g.viewport(), b, Qt::LeftButton);
                QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, b);
            } else {
                QTest::keyClick(&g, step == u'+' ? Qt::Key_Plus : Qt::Key_Minus);
            }
        }
        QTest::qWait(20);
        QApplication::processEvents();
        QStringList labels[2];
        const QStringList problems = LabelProblems(g, labels);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        for (const QStringList& shown : labels) {
            QVERIFY2(shown.size() >= 2, qPrintable(shown.join(u' ')));
            QVERIFY2(QSet<QString>(shown.begin(), shown.end()).size() == shown.size(), qPrintable(shown.join(u' ')));
        }
        if (!timeLabels.isEmpty()) {
            // Written with the decimal point of the user's locale.
            const QString point = g.chart()->locale().decimalPoint();
            for (QString& t : timeLabels)
                t.replace(u',', point);
            QStringList shown = labels[0];
            std::sort(shown.begin(), shown.end());
            QCOMPARE(shown, timeLabels);
        }
    }

    // Tab into the graph draws a frame in the highlight colour at its edge;
    // the picture for the clipboard leaves it out.
    void focusFrame()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Before"), &window);
        auto* g = new TGraphView(&window);
        layout->addWidget(button);
        layout->addWidget(g);
        window.resize(521, 560);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ShowLikeTheWindow(*g, 221, 100, 0.76, QStringLiteral("g"));
        button->setFocus();
        QApplication::processEvents();
        const QPoint edge = g->viewport()->mapTo(g, QPoint(1, g->viewport()->height() / 2));
        const QColor highlight = g->palette().color(QPalette::Highlight);
        const QImage before = g->grab().toImage();
        QVERIFY(before.pixelColor(edge) != highlight);

        QTest::keyClick(button, Qt::Key_Tab);
        QVERIFY(g->hasFocus());
        const QImage focused = g->grab().toImage();
        const QPoint corners[] = {edge, g->viewport()->mapTo(g, QPoint(g->viewport()->width() / 2, 1)),
                                  g->viewport()->mapTo(g, QPoint(g->viewport()->width() - 2, 40))};
        for (const QPoint& p : corners)
            QCOMPARE(focused.pixelColor(p), highlight);
        QVERIFY(g->DrawnImage().pixelColor(edge) != highlight);

        QTest::keyClick(g, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(button->hasFocus());
        QCOMPARE(g->grab().toImage().pixelColor(edge), before.pixelColor(edge));

        // The graph is one stop: Tab leaves it for the next control, not for
        // its viewport, and a click on the drawing focuses the graph.
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        layout->addWidget(after);
        after->show();
        QTest::keyClick(button, Qt::Key_Tab);
        QVERIFY(g->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(after));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->viewport()->rect().center());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(g));
    }

    // Under a dark palette the graph is dark, its line reads on it, and
    // printing still gets the design's colours on white.
    void darkPalette()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        TGraphView g;
        g.resize(521, 513);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ShowLikeTheWindow(g, 221, 100, 0.76, QStringLiteral("g"));
        // The light palette keeps the design's colour.
        QCOMPARE(g.chart()->series().first()->property("color").value<QColor>(), QColor(0, 64, 128));

        const QPalette dark = DarkPalette();
        g.setPalette(dark);
        QApplication::processEvents();
        const QImage image = g.grab().toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                light += image.pixelColor(x, y).lightness() > 200;
        // Text and lines only, no white block.
        QVERIFY2(light < image.width() * image.height() / 50, qPrintable(QString::number(light)));
        const QRect plot = g.chart()->plotArea().toRect();
        QCOMPARE(image.pixelColor(g.mapFromScene(plot.topLeft() + QPoint(plot.width() / 2, 3))),
                 dark.color(QPalette::Base));
        const QColor line = qobject_cast<QLineSeries*>(g.chart()->series().first())->pen().color();
        QVERIFY2(ContrastRatio(line, dark.color(QPalette::Base)) >= 4.5, qPrintable(line.name()));
        bool lineDrawn = false;
        for (int y = 0; y < image.height() && !lineDrawn; ++y)
            for (int x = 0; x < image.width() && !lineDrawn; ++x) {
                const QColor c = image.pixelColor(x, y);
                lineDrawn = std::abs(c.red() - line.red()) + std::abs(c.green() - line.green()) +
                                std::abs(c.blue() - line.blue()) <
                            12;
            }
        QVERIFY(lineDrawn);
        for (QAbstractAxis* axis : g.chart()->axes())
            QCOMPARE(axis->labelsBrush().color(), dark.color(QPalette::Text));

        g.SetPaperColours();
        QCOMPARE(g.chart()->backgroundBrush().color(), QColor(Qt::white));
        QCOMPARE(qobject_cast<QLineSeries*>(g.chart()->series().first())->pen().color(), QColor(0, 64, 128));
        g.SetScreenColours();
        QCOMPARE(g.chart()->backgroundBrush().color(), dark.color(QPalette::Base));
        QCOMPARE(g.backgroundBrush().color(), dark.color(QPalette::Button));
    }

    // The wheel zooms the time axis around the time under the pointer, the
    // ticks follow, and the line is drawn from the zoomed range's samples.
    void wheelZoomsTheTimeAxis()
    {
        TGraphView g;
        g.resize(521, 513);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const int n = 1000000;
        ShowLikeTheWindow(g, n, 100, 0.76, QStringLiteral("g"));
        QTest::qWait(20);
        QValueAxis* x = Axis(g, Qt::Horizontal);
        QValueAxis* y = Axis(g, Qt::Vertical);
        const double full = x->max();
        QCOMPARE(full, 9999.99);
        const double y0 = y->min(), y1 = y->max(), step = x->tickInterval();
        const QRectF plot = g.chart()->plotArea();
        const QPoint at =
            g.mapFromScene(g.chart()->mapToScene(QPointF(plot.left() + plot.width() / 4, plot.center().y())));
        const double t = TimeAt(g, at);

        Wheel(g, at, 3 * 120);
        QVERIFY2(std::abs(x->max() - x->min() - 0.512 * full) < full * 1e-9,
                 qPrintable(QString::number(x->max() - x->min())));
        QVERIFY(std::abs(TimeAt(g, at) - t) < full * 1e-3);
        QCOMPARE(y->min(), y0);
        QCOMPARE(y->max(), y1);
        QVERIFY(x->tickInterval() < step);
        QVERIFY((x->max() - x->min()) / x->tickInterval() <= 20);
        const QList<QPointF> drawn = Series(g)->points();
        QVERIFY(drawn.size() <= 4 * std::max(100, int(g.chart()->plotArea().width())) + 2);
        QVERIFY(drawn.first().x() >= x->min() - 0.011 && drawn.last().x() <= x->max() + 0.011);
        const auto& ys = g.PointsY();
        const int first = int(std::ceil(x->min() * 100)), last = int(std::floor(x->max() * 100));
        const double highest = *std::max_element(ys.begin() + first, ys.begin() + last + 1);
        double drawnHighest = -1;
        for (const QPointF& p : drawn)
            drawnHighest = std::max(drawnHighest, p.y());
        QCOMPARE(drawnHighest, highest);

        // In as far as the wheel goes: a few samples across, all of them drawn.
        Wheel(g, at, 200 * 120);
        QVERIFY(x->max() - x->min() >= 0.04 - 1e-9);
        QVERIFY(Series(g)->count() <= 8);
        QVERIFY(std::abs(TimeAt(g, at) - t) < 0.05);

        // Out as far as it goes: the whole test again.
        Wheel(g, at, -400 * 120);
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), full);
        QCOMPARE(y->min(), y0);
        QCOMPARE(y->max(), y1);
        QCOMPARE(x->tickInterval(), step);
    }

    // + and - halve and double the time shown around its middle, the arrow
    // keys move a zoomed graph within the test, 0 shows the whole test.
    void keysZoomPanAndReset()
    {
        TGraphView g;
        g.resize(521, 513);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ShowLikeTheWindow(g, 2000, 100, 76, QStringLiteral("%"));
        QTest::qWait(20);
        g.setFocus();
        QValueAxis* x = Axis(g, Qt::Horizontal);
        QValueAxis* y = Axis(g, Qt::Vertical);
        const double y0 = y->min(), y1 = y->max();

        QTest::keyClick(&g, Qt::Key_Right);
        QCOMPARE(x->min(), 0.0);
        QTest::keyClick(&g, Qt::Key_Plus);
        QCOMPARE(x->min(), 19.99 / 4);
        QCOMPARE(x->max(), 19.99 * 3 / 4);
        QTest::keyClick(&g, Qt::Key_Right);
        QVERIFY(std::abs(x->min() - (19.99 / 4 + 19.99 / 20)) < 1e-9);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&g, Qt::Key_Right);
        QCOMPARE(x->max(), 19.99);
        QVERIFY(std::abs(x->min() - 19.99 / 2) < 1e-9);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&g, Qt::Key_Left);
        QCOMPARE(x->min(), 0.0);
        QTest::keyClick(&g, Qt::Key_Plus);
        QVERIFY(std::abs(x->min() - 19.99 / 8) < 1e-9);
        QVERIFY(std::abs(x->max() - 19.99 * 3 / 8) < 1e-9);
        QCOMPARE(y->min(), y0);
        QCOMPARE(y->max(), y1);
        QTest::keyClick(&g, Qt::Key_Minus);
        QVERIFY(std::abs(x->max() - x->min() - 19.99 / 2) < 1e-9);
        QTest::keyClick(&g, Qt::Key_0);
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), 19.99);
        QTest::keyClick(&g, Qt::Key_Plus);
        QTest::keyClick(&g, Qt::Key_Minus);
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), 19.99);
    }

    // A drag to the right along the time axis zooms into that time, the
    // band across the plot's height; the values stay.
    void dragAlongTheTimeAxisZoomsTime()
    {
        TGraphView g;
        g.resize(521, 513);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ShowLikeTheWindow(g, 2000, 100, 76, QStringLiteral("%"));
        QTest::qWait(20);
        QValueAxis* x = Axis(g, Qt::Horizontal);
        QValueAxis* y = Axis(g, Qt::Vertical);
        const double y0 = y->min(), y1 = y->max();
        const QPoint a = At(g, 5, 40), b = At(g, 10, 40) + QPoint(0, 2);
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, a);
        MoveMouse(g.viewport(), b, Qt::LeftButton);
        auto* band = g.viewport()->findChild<QRubberBand*>();
        QVERIFY(band && band->isVisible());
        const QRect plot = g.mapFromScene(g.chart()->mapToScene(g.chart()->plotArea())).boundingRect();
        QVERIFY(std::abs(band->geometry().height() - plot.height()) <= 2);
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, b);
        QVERIFY(!band->isVisible());
        QVERIFY(std::abs(x->min() - 5) < 0.1);
        QVERIFY(std::abs(x->max() - 10) < 0.1);
        QCOMPARE(y->min(), y0);
        QCOMPARE(y->max(), y1);
        // The middle button drags the zoomed graph along; 0 brings back the whole test.
        const double before = x->min();
        QTest::mousePress(g.viewport(), Qt::MiddleButton, {}, b);
        MoveMouse(g.viewport(), b - QPoint(60, 0), Qt::MiddleButton);
        QTest::mouseRelease(g.viewport(), Qt::MiddleButton, {}, b - QPoint(60, 0));
        QVERIFY(x->min() > before);
        g.setFocus();
        QTest::keyClick(&g, Qt::Key_0);
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), 19.99);
    }

    // Over the plot the nearest sample's time and value show in a tool tip
    // in the user's number format, with a ring around the sample on screen
    // but not in the clipboard's picture; off the plot nothing.
    void readoutNamesTheNearestSample()
    {
        TGraphView g;
        g.resize(521, 513);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ShowLikeTheWindow(g, 2000, 100, 76, QStringLiteral("%"));
        QTest::qWait(20);
        const QLocale locale;
        const auto& xs = g.PointsX();
        const auto& ys = g.PointsY();
        for (double t : {0.1, 12.34, 19.9}) {
            const QPoint p = At(g, t, 10);
            // Samples lie a fifth of a pixel apart: the one nearest the pointer's time.
            const int k = std::clamp(int(std::lround(TimeAt(g, p) * 100)), 0, 1999);
            MoveMouse(g.viewport(), p);
            const QString want = QStringLiteral("Time (s): %1\nDeceleration (%): %2")
                                     .arg(locale.toString(xs[k], 'f', 2), locale.toString(ys[k], 'f', 0));
            QCOMPARE(g.Readout(), want);
            QCOMPARE(QToolTip::text(), want);
        }
        if (const QByteArray point = qgetenv("ZUD_TEST_DECIMAL_POINT"); !point.isEmpty())
            QVERIFY2(g.Readout().contains(QStringLiteral("19") + QString::fromUtf8(point) + QStringLiteral("9")),
                     qPrintable(g.Readout()));
        // Values with decimals are read out with two, as the table shows them.
        ShowLikeTheWindow(g, 2000, 100, 7.45, QStringLiteral("m/s\u00B2"));
        QTest::qWait(20);
        for (double t : {0.1, 12.34, 19.9}) {
            const QPoint p = At(g, t, 1);
            const int k = std::clamp(int(std::lround(TimeAt(g, p) * 100)), 0, 1999);
            MoveMouse(g.viewport(), p);
            QCOMPARE(g.Readout(), QStringLiteral("Time (s): %1\nDeceleration (m/s\u00B2): %2")
                                      .arg(locale.toString(xs[k], 'f', 2), locale.toString(ys[k], 'f', 2)));
        }
        const QImage shown = g.grab().toImage();
        const QImage copied = g.DrawnImage();
        const int last = std::clamp(int(std::lround(TimeAt(g, At(g, 19.9, 10)) * 100)), 0, 1999);
        const QPoint sample = At(g, xs[last], ys[last]);
        bool ring = false;
        for (int dy = -6; dy <= 6 && !ring; ++dy)
            for (int dx = -6; dx <= 6 && !ring; ++dx)
                ring = shown.pixelColor(sample + QPoint(dx, dy)) != copied.pixelColor(sample + QPoint(dx, dy));
        QVERIFY(ring);

        MoveMouse(g.viewport(), QPoint(5, 5));
        QCOMPARE(g.Readout(), QString());
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void lineColourContrast()
    {
        const QColor design(0, 64, 128);
        QCOMPARE(ReadableLineColour(design, Qt::white), design);
        for (const QColor back : {QColor(30, 30, 30), QColor(53, 53, 53), QColor(0, 0, 0), QColor(0, 43, 54)}) {
            const QColor c = ReadableLineColour(design, back);
            QVERIFY2(ContrastRatio(c, back) >= 4.5, qPrintable(back.name() + QStringLiteral(" ") + c.name()));
            QCOMPARE(c.hslHue(), design.hslHue());
        }
    }

    // A screen reader hears what the graph is and which test it shows.
    void accessibleNameAndDescription()
    {
        TGraphView g;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&g);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Deceleration graph"));
        g.SetTestName(QStringLiteral("Test 3: 18/3/2026 9:14:22 am"));
        g.SetLeftAxisTitle(QStringLiteral("Deceleration (m/s\u00B2)"));
        QCOMPARE(a->text(QAccessible::Description),
                 QStringLiteral("Test 3: 18/3/2026 9:14:22 am. Deceleration (m/s\u00B2) over Time (s)"));
        g.ClearPoints();
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Deceleration (m/s\u00B2) over Time (s)"));
    }

    void axisLabelStep()
    {
        // 0.1 while the labels fit, then the next of 0.2, 0.5, 1, 2, 5 ...
        QCOMPARE(AxisLabelStep(0.8, 400, 20), 0.1);
        QCOMPARE(AxisLabelStep(0.8, 100, 20), 0.2);
        QCOMPARE(AxisLabelStep(80, 400, 20), 5.0);
        QCOMPARE(AxisLabelStep(10000, 500, 45), 1000.0);
        QCOMPARE(AxisLabelStep(0, 500, 45), 0.1);
        // Below 0.1 only as far as two labels need on a short range.
        QCOMPARE(AxisLabelStep(0.2, 400, 20), 0.1);
        QCOMPARE(AxisLabelStep(0.12, 400, 20), 0.05);
        QCOMPARE(AxisLabelStep(0.02, 400, 45), 0.01);
        QCOMPARE(AxisLabelStep(1.6e-5, 400, 45), 5e-6);
        QCOMPARE(AxisLabelStep(0.12, 100, 45), 0.1);
    }

    void envelopeKeepsTheExtremes()
    {
        const int n = 1000000;
        std::vector<double> xs(n), ys(n);
        for (int i = 0; i < n; ++i) {
            xs[i] = i / 100.0;
            ys[i] = 0.5 + 0.3 * std::sin(i * 0.001) + ((static_cast<long long>(i) * 7919) % 101 == 0 ? 0.2 : 0.0);
        }
        ys[123457] = 2.0;
        ys[876543] = -1.0;
        const std::vector<int> picks = EnvelopeIndices(xs, ys, xs.front(), xs.back(), 500);
        QVERIFY(picks.size() <= 4 * 500 + 2);
        QVERIFY(std::is_sorted(picks.begin(), picks.end()));
        QCOMPARE(picks.front(), 0);
        QCOMPARE(picks.back(), n - 1);
        QVERIFY(std::find(picks.begin(), picks.end(), 123457) != picks.end());
        QVERIFY(std::find(picks.begin(), picks.end(), 876543) != picks.end());
        // Every column's highest and lowest point is drawn.
        const double width = (xs.back() - xs.front()) / 500;
        for (int column : {0, 17, 250, 499}) {
            int lo = -1, hi = -1;
            for (int i = 1; i < n - 1; ++i) {
                if (static_cast<int>(std::floor(xs[i] / width)) != column)
                    continue;
                if (lo < 0 || ys[i] < ys[lo])
                    lo = i;
                if (hi < 0 || ys[i] > ys[hi])
                    hi = i;
            }
            QVERIFY(std::find(picks.begin(), picks.end(), lo) != picks.end());
            QVERIFY(std::find(picks.begin(), picks.end(), hi) != picks.end());
        }
        // A zoomed range keeps all its points once they fit, plus one on each side.
        const std::vector<int> zoomed = EnvelopeIndices(xs, ys, 10.0, 12.0, 500);
        QCOMPARE(zoomed.front(), 999);
        QCOMPARE(zoomed.back(), 1201);
        QCOMPARE(zoomed.size(), size_t(203));
    }

    void envelopePicksAsTheDivisionPerPointDoes()
    {
        // Each point's column by its own division, as the reference.
        const auto reference = [](const std::vector<double>& xs, const std::vector<double>& ys, double x0, double x1,
                                  int columns) {
            const int n = static_cast<int>(xs.size());
            const int first = std::max(0, int(std::lower_bound(xs.begin(), xs.end(), x0) - xs.begin()) - 1);
            const int last = std::min(n, int(std::upper_bound(xs.begin(), xs.end(), x1) - xs.begin()) + 1);
            const double width = (x1 - x0) / columns;
            const auto columnOf = [&](double x) { return static_cast<int>(std::floor((x - x0) / width)); };
            std::vector<int> out{first};
            for (int i = first + 1; i < last - 1;) {
                int lo = i, hi = i, j = i + 1;
                for (; j < last - 1 && columnOf(xs[j]) == columnOf(xs[i]); ++j) {
                    if (ys[j] < ys[lo])
                        lo = j;
                    if (ys[j] > ys[hi])
                        hi = j;
                }
                for (int p : {i, std::min(lo, hi), std::max(lo, hi), j - 1})
                    if (out.back() != p)
                        out.push_back(p);
                i = j;
            }
            if (out.back() != last - 1)
                out.push_back(last - 1);
            return out;
        };
        // Rates whose sample times fall on or next to column edges, a far
        // origin, 127 (2^7 - 1) points a column, out-of-order and not-a-number times
        // and values.
        const struct {
            double rate, offset;
            int n;
        } sets[] = {{1000, 0, 200000},  {3, 0, 30000},   {1024, 1e6, 100000},
                    {0.7, -5e5, 20000}, {1e9, 0, 50000}, {1, 0, 500 * 127 + 1}};
        for (const auto& set : sets) {
            std::vector<double> xs(set.n), ys(set.n);
            for (int k = 0; k < set.n; ++k) {
                xs[k] = set.offset + k / set.rate;
                // In eighths, as a device's hundredths repeat: equal lowest
                // and highest values in a column, of which the first is drawn.
                ys[k] = std::round((std::sin(k * 0.37) + (k % 97 == 0 ? 3 : 0)) * 8) / 8;
            }
            // Values that are not numbers, which a scan never takes as an
            // extreme, and which keep a column's first point as both.
            for (int k = 0; k < set.n; k += 1009)
                ys[k] = std::nan("");
            std::vector<double> disordered = xs;
            std::swap(disordered[1000], disordered[1003]);
            disordered[5000] = std::nan("");
            for (const auto& x : {xs, disordered}) {
                const double span = xs.back() - xs.front();
                const struct {
                    double x0, x1;
                    int columns;
                } views[] = {{xs.front(), xs.back(), 500},
                             {xs.front(), xs.back(), 733},
                             {xs.front() + span / 3, xs.front() + span / 2, 100},
                             {xs.front() + span * 0.1234567, xs.front() + span * 0.9, 641}};
                for (const auto& v : views)
                    QCOMPARE(EnvelopeIndices(x, ys, v.x0, v.x1, v.columns), reference(x, ys, v.x0, v.x1, v.columns));
            }
        }
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TGraphViewTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "Graphview_test.moc"
