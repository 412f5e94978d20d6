// SPDX-License-Identifier: GPL-3.0-or-later
// The report of 100 tests of 2,000 samples each, printed to a PDF: once in
// this process (view, layout and PDF writing) and once as the zudtool command
// (with loading the file and starting the program).
#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

#include "Localesettings.h"
#include "Printreport.h"
#include "Reportview.h"
#include "Zud.h"

namespace {

TTestData LargeDataSet(int tests, int samples)
{
    TTestData d;
    d.HasData = true;
    d.Device = {"ZURAZ+", "V2.14", "ZR-004711", "14/02/2026", "14/02/2027", "g", "Metric", "57", "5/12/2026 16:20:00"};
    for (int t = 0; t < tests; ++t) {
        TTestRecord r{"3/12/2026", "9:41:07", "0.52", "0.71", "6.12", "48.3", "14.95", "20.00", samples, 100.0, {}};
        for (int j = 0; j < samples; ++j)
            r.Samples.push_back(std::round((0.5 + 0.3 * std::sin(j / 37.0 + t)) * 100) / 100);
        d.Records.push_back(std::move(r));
    }
    // RecordCount matches the records built, 100 x 2,000 giving 200,000 samples in the registered
    // case.
    d.RecordCount = tests;
    return d;
}

QTemporaryDir& Dir()
{
    // A function-local static: the directory is made on first use, shared by both benchmarks, and
    // removed with its files when the program ends.
    static QTemporaryDir dir;
    return dir;
}

void BM_PrintReportInProcess(benchmark::State& state)
{
    // The data set is built before the timed loop, so only the view, layout and PDF writing are
    // measured.
    const TTestData data = LargeDataSet(int(state.range(0)), int(state.range(1)));
    const QString pdf = Dir().filePath("inprocess.pdf");
    for (auto _ : state) {
        TDataReportView view(data, UserFormatSettings(), TUnitSettings(), "bench");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        PrintReportTo(printer, view, TReportContent(), PrintLogo(), UserFormatSettings(), TUnitSettings());
    }
    // The size is read from the last PDF written, in decimal megabytes.
    state.counters["pdf_MB"] = QFileInfo(pdf).size() / 1e6;
}
BENCHMARK(BM_PrintReportInProcess)->Args({100, 2000})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ZudtoolReport(benchmark::State& state)
{
    const QString zud = Dir().filePath("large.ZUD");
    TTestData data = LargeDataSet(int(state.range(0)), int(state.range(1)));
    // The file is saved before the loop, so the timed run covers the program's start, its loading
    // of the file and the report.
    if (!data.SaveToFile(zud.toStdString())) {
        state.SkipWithError("cannot write the data file");
        return;
    }
    const QString pdf = Dir().filePath("zudtool.pdf");
    for (auto _ : state) {
        QProcess p;
        p.start(ZUDTOOL, {"report", zud, pdf});
        // A run over 300,000 ms (five minutes) or with a nonzero exit skips the benchmark with an
        // error instead of timing it.
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            state.SkipWithError("zudtool report failed");
            return;
        }
    }
    state.counters["pdf_MB"] = QFileInfo(pdf).size() / 1e6;
}
BENCHMARK(BM_ZudtoolReport)->Args({100, 2000})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since the platform plugin is chosen there; a
    // platform the caller set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Initialize takes the benchmark's own command-line flags after QApplication has seen the
    // arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
