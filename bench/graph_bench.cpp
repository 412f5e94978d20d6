// SPDX-License-Identifier: GPL-3.0-or-later
// The graph of a test of 1,000,000 samples (10,000 s at 100 per second) at
// the main window's graph size: each step as the user makes it, through the
// widget's own mouse, wheel and key events, and the paint that shows it.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Graphview.h"

namespace {

constexpr int kSamples = 1000000;

std::unique_ptr<TGraphView> MillionSampleGraph()
{
    auto g = std::make_unique<TGraphView>();
    g->resize(521, 513);
    g->show();
    std::vector<double> xs(kSamples), ys(kSamples);
    for (int k = 0; k < kSamples; ++k) {
        xs[k] = k / 100.0;
        ys[k] = std::round((0.5 + 0.3 * std::sin(k / 370.0) + 0.05 * std::sin(k * 0.77)) * 100) / 100;
    }
    g->SetLeftAxisTitle(QStringLiteral("Deceleration (g)"));
    g->SetPoints(std::move(xs), std::move(ys));
    QApplication::processEvents();
    return g;
}

QPoint PlotPoint(TGraphView& g, double fx, double fy)
{
    const QRectF plot = g.chart()->plotArea();
    return g.mapFromScene(
        g.chart()->mapToScene(QPointF(plot.left() + plot.width() * fx, plot.top() + plot.height() * fy)));
}

void Wheel(TGraphView& g, const QPoint& at, int delta)
{
    QWheelEvent wheel(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &wheel);
}

void Move(QWidget* w, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, {});
    QApplication::sendEvent(w, &move);
}

// What the user waits for after a step: the graph painted anew.
void Paint(TGraphView& g)
{
    benchmark::DoNotOptimize(g.grab());
}

// One notch in and one out in turn around a point a third along: each
// envelope spans 80 % to all of the million samples.
void BM_WheelZoom(benchmark::State& state)
{
    auto g = MillionSampleGraph();
    const QPoint at = PlotPoint(*g, 0.33, 0.5);
    bool in = true;
    for (auto _ : state) {
        Wheel(*g, at, in ? 120 : -120);
        in = !in;
        Paint(*g);
    }
    state.counters["drawn_points"] =
        static_cast<double>(qobject_cast<QLineSeries*>(g->chart()->series().first())->count());
}

// + and - zoom to half the test and back to all of it.
void BM_KeyZoom(benchmark::State& state)
{
    auto g = MillionSampleGraph();
    g->setFocus();
    bool in = true;
    for (auto _ : state) {
        QTest::keyClick(g.get(), in ? Qt::Key_Plus : Qt::Key_Minus);
        in = !in;
        Paint(*g);
    }
}

// A rubber band over the middle third of the time axis, then 0 for all of it.
void BM_RubberBandZoomAndReset(benchmark::State& state)
{
    auto g = MillionSampleGraph();
    g->setFocus();
    const QPoint a = PlotPoint(*g, 1.0 / 3, 0.5), b = PlotPoint(*g, 2.0 / 3, 0.5);
    bool zoom = true;
    for (auto _ : state) {
        if (zoom) {
            QTest::mousePress(g->viewport(), Qt::LeftButton, {}, a);
            Move(g->viewport(), b, Qt::LeftButton);
            QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, b);
        } else {
            QTest::keyClick(g.get(), Qt::Key_0);
        }
        zoom = !zoom;
        Paint(*g);
    }
}

// Zoomed to half the test (500,000 samples in view): the arrow keys move it
// a tenth of its span back and forth.
void BM_KeyPan(benchmark::State& state)
{
    auto g = MillionSampleGraph();
    g->setFocus();
    QTest::keyClick(g.get(), Qt::Key_Plus);
    bool right = true;
    for (auto _ : state) {
        QTest::keyClick(g.get(), right ? Qt::Key_Right : Qt::Key_Left);
        right = !right;
        Paint(*g);
    }
}

// Zoomed to half the test: a drag with the middle button by 60 pixels and back.
void BM_MiddleButtonPan(benchmark::State& state)
{
    auto g = MillionSampleGraph();
    g->setFocus();
    QTest::keyClick(g.get(), Qt::Key_Plus);
    const QPoint a = PlotPoint(*g, 0.5, 0.5);
    bool left = true;
    for (auto _ : state) {
        const QPoint b = a + QPoint(left ? -60 : 60, 0);
        QTest::mousePress(g->viewport(), Qt::MiddleButton, {}, a);
        Move(g->viewport(), b, Qt::MiddleButton);
        QTest::mouseRelease(g->viewport(), Qt::MiddleButton, {}, b);
        left = !left;
        Paint(*g);
    }
}

// The pointer moved over the whole test: the readout of the nearest sample.
void BM_Readout(benchmark::State& state)
{
    auto g = MillionSampleGraph();
    int i = 0;
    for (auto _ : state) {
        Move(g->viewport(), PlotPoint(*g, 0.05 + 0.9 * (i++ % 97) / 97.0, 0.5), Qt::NoButton);
        benchmark::DoNotOptimize(g->Readout());
    }
}

BENCHMARK(BM_WheelZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RubberBandZoomAndReset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyPan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MiddleButtonPan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Readout)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
