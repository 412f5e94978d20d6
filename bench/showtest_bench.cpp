// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a test of 1,000,000 samples (10,000 s at 100 per
// second): ShowTest (fields, table model, graph series), the first paint of
// the window after it, a scroll of the table to its end, Select All + Copy,
// and a zoom of the graph. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Appforms.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Settingsform.h"

namespace {

constexpr int kSamples = 1000000;

// Recorded samples: two decimals in g, as the device sends them.
TTestData Recorded(bool twoDecimals)
{
    TTestData d;
    d.HasData = true;
    d.Device = {"ZURAZ+", "V2.14", "ZR-004711", "14/02/2026", "14/02/2027", "g", "Metric", "57", "5/12/2026 16:20:00"};
    TTestRecord r{"3/12/2026", "9:41:07", "0.52", "0.71", "6.12", "48.3", "14.95", "10000.00", kSamples, 100.0, {}};
    r.Samples.reserve(kSamples);
    for (int j = 0; j < kSamples; ++j) {
        const double g = 0.5 + 0.3 * std::sin(j / 370.0) + 0.05 * std::sin(j * 0.77);
        r.Samples.push_back(twoDecimals ? std::round(g * 100) / 100 : g);
    }
    d.Records.push_back(std::move(r));
    d.RecordCount = 1;
    return d;
}

void Show(benchmark::State& state, bool twoDecimals, const char* accel)
{
    TAppForms forms;
    Main->show();
    QApplication::processEvents();
    Main->Data.Assign(Recorded(twoDecimals));
    Main->Data.Saved = true;
    Settings->SetUnitSettings({accel, "Metric", true});
    Main->FillView();
    QApplication::processEvents();
    for (auto _ : state) {
        Main->ShowTest();
        benchmark::DoNotOptimize(GraphSeries(MainUi().fdsGraph)->count());
    }
    state.counters["drawn_points"] = GraphSeries(MainUi().fdsGraph)->count();
}

void BM_ShowTest_RecordedSamples_g(benchmark::State& state)
{
    Show(state, true, "g");
}
void BM_ShowTest_RecordedSamples_ms2(benchmark::State& state)
{
    Show(state, true, "m/s\xC2\xB2");
}
// The worst case: every sample a different value, each converted on its own.
void BM_ShowTest_AllValuesDifferent_g(benchmark::State& state)
{
    Show(state, false, "g");
}

// ShowTest and the window's first paint after it, as the user waits for it.
void BM_ShowTestAndPaint(benchmark::State& state)
{
    TAppForms forms;
    Main->show();
    QApplication::processEvents();
    Main->Data.Assign(Recorded(true));
    Main->Data.Saved = true;
    Main->FillView();
    for (auto _ : state) {
        Main->ShowTest();
        QApplication::processEvents();
        MainUi().fdsGraph->RefreshSeries();
        benchmark::DoNotOptimize(Main->grab());
    }
}

// The window stays usable: scrolling the table to its end and painting.
void BM_ScrollTableToEndAndPaint(benchmark::State& state)
{
    TAppForms forms;
    Main->show();
    Main->Data.Assign(Recorded(true));
    Main->Data.Saved = true;
    Main->FillView();
    QApplication::processEvents();
    QScrollBar* bar = MainUi().fdsTable->verticalScrollBar();
    bool end = false;
    for (auto _ : state) {
        bar->setValue(end ? 0 : bar->maximum());
        end = !end;
        benchmark::DoNotOptimize(MainUi().fdsTable->grab());
    }
}

void BM_ZoomGraphAndPaint(benchmark::State& state)
{
    TAppForms forms;
    Main->show();
    Main->Data.Assign(Recorded(true));
    Main->Data.Saved = true;
    Main->FillView();
    QApplication::processEvents();
    bool zoomed = false;
    for (auto _ : state) {
        if (zoomed)
            MainUi().fdsGraph->ResetZoom();
        else
            MainUi().fdsGraph->ZoomTo(2000, 2600, 0, 1);
        zoomed = !zoomed;
        benchmark::DoNotOptimize(MainUi().fdsGraph->grab());
    }
}

void BM_SelectAllAndCopy(benchmark::State& state)
{
    TAppForms forms;
    Main->show();
    Main->Data.Assign(Recorded(true));
    Main->Data.Saved = true;
    Main->FillView();
    QApplication::processEvents();
    for (auto _ : state) {
        MainUi().pmDataTable_SelectAll->trigger();
        MainUi().pmDataTable_Copy->trigger();
    }
    state.counters["clipboard_MB"] = QApplication::clipboard()->text().size() / 1e6;
}

BENCHMARK(BM_ShowTest_RecordedSamples_g)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ShowTest_RecordedSamples_ms2)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ShowTest_AllValuesDifferent_g)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShowTestAndPaint)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScrollTableToEndAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomGraphAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllAndCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
