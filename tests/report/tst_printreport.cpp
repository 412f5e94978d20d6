// SPDX-License-Identifier: GPL-3.0-or-later
// Layout of the printed report, checked on a recording canvas whose text
// measurement is a fixed rule (at 600 dpi: a 10 pt character is 33.3 units
// wide, 36.6 in bold, and a 10 pt line is 100 units high), and the real thing
// printed to a PDF and read back with pdftotext.

#include <QApplication>
#include <QChart>
#include <QFile>
#include <QLineSeries>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "Printcanvas.h"
#include "Recordingcanvas.h"
#include "Printreport.h"
#include "Reportview.h"
#include "Testfonts.h"

using TOp = TRecordingCanvas::TOp;

namespace {

// A4 at 600 dpi.
constexpr int kShort = 4960;
constexpr int kLong = 7016;

TRecordingCanvas Portrait()
{
    return TRecordingCanvas(kShort, kLong, TPageOrientation::poPortrait);
}

TRecordingCanvas Landscape()
{
    return TRecordingCanvas(kLong, kShort, TPageOrientation::poLandscape);
}

QImage Logo()
{
    QImage logo(827, 312, QImage::Format_RGB32);
    logo.fill(Qt::white);
    return logo;
}

QVector<TOp> Texts(const TRecordingCanvas& c, int page = 0)
{
    QVector<TOp> out;
    for (const TOp& op : c.Ops)
        if (op.Kind == TRecordingCanvas::okText && (page == 0 || op.Page == page))
            out.push_back(op);
    return out;
}

QVector<TOp> OpsOf(const TRecordingCanvas& c, TRecordingCanvas::TOpKind kind)
{
    QVector<TOp> out;
    for (const TOp& op : c.Ops)
        if (op.Kind == kind)
            out.push_back(op);
    return out;
}

// The text ops whose text is exactly t.
QVector<TOp> Find(const TRecordingCanvas& c, const QString& t)
{
    QVector<TOp> out;
    for (const TOp& op : Texts(c))
        if (op.Text == t)
            out.push_back(op);
    return out;
}

TOp One(const TRecordingCanvas& c, const QString& t)
{
    const QVector<TOp> ops = Find(c, t);
    if (ops.size() != 1)
        qFatal("expected one \"%s\", found %d", qPrintable(t), int(ops.size()));
    return ops.first();
}

TTestRecord MakeRecord(int samples, int t)
{
    TTestRecord r;
    r.TestDate = "3/12/2026";
    r.TestTime = QString("%1:%2:30").arg(10 + t / 60).arg(10 + t % 50, 2, 10, QChar('0')).toStdString();
    r.AverageDecel = "0.52";
    r.MaximumDecel = "0.81";
    r.Mfdd = "5.104";
    r.Speed = "100";
    r.StoppingDistance = "10";
    r.TestDuration = QString::number(samples / 100.0, 'f', 2).toStdString();
    r.SampleCount = samples;
    r.SampleRate = 100.0;
    for (int j = 0; j < samples; ++j)
        r.Samples.push_back(0.5 + 0.3 * std::sin(j / 10.0));
    return r;
}

TTestData MakeData(int tests, int samples)
{
    TTestData d;
    d.HasData = true;
    d.Device = {"ZZ+", "1.10", "SN12345", "1/02/2026", "1/02/2027", "g", "Metric", "12", "12/12/2026 14:05:09"};
    for (int t = 0; t < tests; ++t)
        d.Records.push_back(MakeRecord(samples, t));
    d.RecordCount = tests;
    return d;
}

// A view whose grid holds given texts; it can be told to fail on a test.
class TGridView : public TReportView {
public:
    TTestData DataSet = MakeData(1, 0);
    QStringList Col0{"Time (s)"}, Col1{"Decel. (g)"};
    int Selected = 0;
    int FailOn = -1;
    QStringList Events;

    // Rows of "0.00", "0.01", ... and a value text of the given length.
    void Fill(int samples, int valueLength = 4)
    {
        for (int j = 0; j < samples; ++j) {
            Col0 << QString::number(j / 100.0, 'f', 2);
            Col1 << QString("0.52").leftJustified(valueLength, 'x');
        }
    }

    const TTestData& Data() const override { return DataSet; }
    QString Caption() const override { return "Untitled - Zerozavu Zuraz+ Zerariraru"; }
    QString SerialNoText() const override { return "SN12345"; }
    QString FirmwareText() const override { return "ZZ+ 1.10"; }
    QString CalDateText() const override { return "1/02/2026"; }
    QString CalDueDateText() const override { return "1/02/2027"; }
    int SelectedTest() const override { return Selected; }
    void ShowTestForPrint(int index) override
    {
        Events << QString("show %1").arg(index);
        if (index == FailOn)
            throw EConvertError("'x' is not a valid date");
        Selected = index;
    }
    int GridRowCount() const override { return int(Col0.size()); }
    QString GridCell(int column, int row) const override { return column == 0 ? Col0[row] : Col1[row]; }
    void PrepareChartForPrint() override { Events << "prepare"; }
    void RestoreAfterPrint(int selected) override
    {
        Events << QString("restore %1").arg(selected);
        Selected = selected;
    }
    void RenderChart(QPainter&, const QRect&) override { Events << "chart"; }
};

// No text may reach below the bottom margin (the footer excepted) or past the page.
void CheckInsidePage(const TRecordingCanvas& c, const TPrintReport& r)
{
    for (const TOp& op : Texts(c)) {
        if (op.Text.startsWith("Page "))
            continue;
        const int h = c.HeightOf(op.FontSize);
        if (op.Y < r.TopMargin || op.Y + h > r.BottomMargin || op.X < r.LeftMargin || op.X >= c.PageWidth())
            QFAIL(qPrintable(QString("\"%1\" at (%2, %3) on page %4 is outside the printable area")
                                 .arg(op.Text)
                                 .arg(op.X)
                                 .arg(op.Y)
                                 .arg(op.Page)));
    }
}

} // namespace

class TestPrintReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseTestFonts(); }
    void margins_data();
    void margins();
    void headerOnFirstAndLaterPages();
    void footerOfPageThree();
    void table45RowsPortrait();
    void table45RowsLandscape();
    void tableRetriesWithMoreRowsPerColumn();
    void tableOverSeveralPages();
    void wideTitleSetsEveryPairsWidth();
    void tableStartingNearTheBottomMovesToNextPage();
    void tableOnShortPages();
    void tableWithoutSamples();
    void singlePairWiderThanPage();
    void graphPlacement_data();
    void graphPlacement();
    void onePageReportHasNoFooter();
    void everyPageOfLongReportHasFooter();
    void detailLinesBreakPages();
    void valueColumnAndUnits();
    void longValuesAreCutAtTheLineEnd();
    void unreadableValueStopsAndRestoresView();
    void overdueCalibrationLine();
    void pdfReport();
    void pdfNotLeftBehindOnError();
    void zudtoolReport();
};

void TestPrintReport::margins_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("portrait") << false << 248 << 4712 << 175 << 6841;
    QTest::newRow("landscape") << true << 175 << 6841 << 248 << 4712;
}

void TestPrintReport::margins()
{
    QFETCH(bool, landscape);
    TRecordingCanvas c = landscape ? Landscape() : Portrait();
    TGridView view;
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QCOMPARE(r.LeftMargin, left);
    QCOMPARE(r.RightMargin, right);
    QCOMPARE(r.TopMargin, top);
    QCOMPARE(r.BottomMargin, bottom);
}

void TestPrintReport::headerOnFirstAndLaterPages()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    c.SetFontSize(12);
    c.SetFontBold(false);

    // Page 1: title line (16 pt bold, 160) and a 12 pt line (120) below the top margin.
    QCOMPARE(r.PrintPageHeader(), 175 + 160 + 120);
    QCOMPARE(c.FontSize(), 12);
    QCOMPARE(c.FontBold(), false);
    // Later pages: the logo's height instead of the title's.
    c.NewPage();
    QCOMPARE(r.PrintPageHeader(), 175 + 312 + 120);

    const QVector<TOp> titles = Find(c, "Zerozavu Zuraz+ Zerariraru");
    QCOMPARE(titles.size(), 2);
    for (const TOp& t : titles) {
        QCOMPARE(QPoint(t.X, t.Y), QPoint(248, 175));
        QVERIFY(t.Bold);
        QCOMPARE(t.FontSize, 16);
    }
    const QVector<TOp> logos = OpsOf(c, TRecordingCanvas::okImage);
    QCOMPARE(logos.size(), 2);
    QCOMPARE(QPoint(logos[1].X, logos[1].Y), QPoint(4712 - 827, 175));
    QCOMPARE(logos[1].ImageSize, QSize(827, 312));
    QCOMPARE(logos[1].Page, 2);
}

void TestPrintReport::footerOfPageThree()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    c.SetFontSize(10);
    c.SetFontBold(true);
    r.PageBreak();
    r.PageBreak();
    r.PrintPageFooter();
    // "Page 3" at 8 pt: 6 characters of 26.6 -> 160 wide, 80 high; right edge on
    // the right margin, bottom one unit above the sheet's edge.
    const TOp f = One(c, "Page 3");
    QCOMPARE(QPoint(f.X, f.Y), QPoint(4712 - 160, 7016 - 80 - 1));
    QCOMPARE(f.FontSize, 8);
    QVERIFY(!f.Bold);
    QCOMPARE(f.Page, 3);
    QCOMPARE(One(c, "Page 1").Page, 1);
    QCOMPARE(c.FontSize(), 10);
    QVERIFY(c.FontBold());
}

// Title widths at 10 pt bold: "Time (s)" 293, "Decel. (g)" 366; "0.00" 133;
// eight spaces 266, four 133. So a pair takes 293 + 266 + 366 and the next
// one starts 266 + 133 further: a stride of 1324.
void TestPrintReport::table45RowsPortrait()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Fill(45);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    const int top = 1000;
    const int bottom = r.PrintDataTable(top);

    // Three pairs of 20, 20 and 5 rows under their own bold titles.
    const QVector<TOp> timeTitles = Find(c, "Time (s)");
    QCOMPARE(timeTitles.size(), 3);
    const int timeX[] = {248, 1572, 2896};
    for (int p = 0; p < 3; ++p) {
        QCOMPARE(QPoint(timeTitles[p].X, timeTitles[p].Y), QPoint(timeX[p], top));
        QVERIFY(timeTitles[p].Bold);
        QCOMPARE(timeTitles[p].FontSize, 10);
    }
    const QVector<TOp> valueTitles = Find(c, "Decel. (g)");
    QCOMPARE(valueTitles.size(), 3);
    QCOMPARE(valueTitles[1].X, 1572 + 293 + 266);

    QCOMPARE(QPoint(One(c, "0.00").X, One(c, "0.00").Y), QPoint(248, top + 100));
    QCOMPARE(QPoint(One(c, "0.19").X, One(c, "0.19").Y), QPoint(248, top + 100 + 19 * 100));
    QCOMPARE(QPoint(One(c, "0.20").X, One(c, "0.20").Y), QPoint(1572, top + 100));
    QCOMPARE(QPoint(One(c, "0.40").X, One(c, "0.40").Y), QPoint(2896, top + 100));
    QCOMPARE(QPoint(One(c, "0.44").X, One(c, "0.44").Y), QPoint(2896, top + 500));
    QVERIFY(!One(c, "0.44").Bold);
    // Title row plus 20 rows, plus one free row below.
    QCOMPARE(bottom, top + 100 + 2000 + 100);
    QCOMPARE(c.PageNumber(), 1);
    QCOMPARE(Texts(c).size(), 3 * 2 + 45 * 2);
    // Every cell measured once: 4 figures per row, the two gaps and the later page's top.
    QCOMPARE(c.Measurements, 46 * 4 + 2 + 1);
}

void TestPrintReport::table45RowsLandscape()
{
    TRecordingCanvas c = Landscape();
    TGridView view;
    view.Fill(45);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    const int top = 1000;
    const int bottom = r.PrintDataTable(top);

    const QVector<TOp> titles = Find(c, "Time (s)");
    QCOMPARE(titles.size(), 5);
    for (int p = 0; p < 5; ++p)
        QCOMPARE(QPoint(titles[p].X, titles[p].Y), QPoint(175 + p * 1324, top));
    QCOMPARE(QPoint(One(c, "0.09").X, One(c, "0.09").Y), QPoint(175, top + 1000));
    QCOMPARE(QPoint(One(c, "0.10").X, One(c, "0.10").Y), QPoint(175 + 1324, top + 100));
    QCOMPARE(QPoint(One(c, "0.44").X, One(c, "0.44").Y), QPoint(175 + 4 * 1324, top + 500));
    QCOMPARE(One(c, "0.44").Y, top + 500);
    QCOMPARE(bottom, top + 100 + 1000 + 100);
}

// Value texts of 20 characters (666): a pair is 1225 wide with a stride of
// 1624, so only two pairs fit across. 75 rows: 20 per column need four
// pairs, 30 need three, 40 need two, which fit.
void TestPrintReport::tableRetriesWithMoreRowsPerColumn()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Fill(75, 20);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    const int top = 1000;
    const int bottom = r.PrintDataTable(top);

    QCOMPARE(Find(c, "Time (s)").size(), 2);
    QCOMPARE(QPoint(One(c, "0.39").X, One(c, "0.39").Y), QPoint(248, top + 100 + 39 * 100));
    QCOMPARE(QPoint(One(c, "0.40").X, One(c, "0.40").Y), QPoint(248 + 1624, top + 100));
    QCOMPARE(QPoint(One(c, "0.74").X, One(c, "0.74").Y), QPoint(248 + 1624, top + 100 + 34 * 100));
    QCOMPARE(Find(c, QString("0.52").leftJustified(20, 'x')).first().X, 248 + 293 + 266);
    QCOMPARE(bottom, top + 100 + 4000 + 100);
    // The retries only add up numbers: no cell is measured twice.
    QCOMPARE(c.Measurements, 76 * 4 + 2 + 1);
}

// 400 rows from y = 1000. Three pairs of narrow columns fit across, so the rows
// per column grow until the columns are too tall: page 1 holds 3 pairs of 50
// (60 rows would reach 1000 + 100 + 5800 > 6841); page 2, from 607, holds 3
// pairs of 60; page 3 the last 70 rows, where 30 rows per column suffice.
void TestPrintReport::tableOverSeveralPages()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Fill(400);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    const int bottom = r.PrintDataTable(1000);

    QCOMPARE(c.PageNumber(), 3);
    auto at = [&](const QString& t) {
        const TOp op = One(c, t);
        return QList<int>{op.Page, op.X, op.Y};
    };
    QCOMPARE(at("0.00"), (QList<int>{1, 248, 1100}));
    QCOMPARE(at("0.49"), (QList<int>{1, 248, 1100 + 49 * 100}));
    QCOMPARE(at("1.49"), (QList<int>{1, 2896, 1100 + 49 * 100}));
    QCOMPARE(at("1.50"), (QList<int>{2, 248, 607 + 100}));
    QCOMPARE(at("2.09"), (QList<int>{2, 248, 607 + 100 + 59 * 100}));
    QCOMPARE(at("3.29"), (QList<int>{2, 2896, 607 + 100 + 59 * 100}));
    QCOMPARE(at("3.30"), (QList<int>{3, 248, 707}));
    QCOMPARE(at("3.60"), (QList<int>{3, 1572, 707}));
    QCOMPARE(at("3.99"), (QList<int>{3, 2896, 707 + 900}));
    QCOMPARE(bottom, 607 + 100 + 3000 + 100);
    // Every row printed once, each page under its header, footers on the pages left.
    QCOMPARE(Texts(c).size(), 400 * 2 + 9 * 2 + 2 + 2);
    QCOMPARE(One(c, "Page 1").Page, 1);
    QCOMPARE(One(c, "Page 2").Page, 2);
    QVERIFY(Find(c, "Page 3").isEmpty());
    CheckInsidePage(c, r);
}

void TestPrintReport::wideTitleSetsEveryPairsWidth()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Col1[0] = "Deceleration in g"; // 17 bold characters: 623, wider than any sample
    view.Fill(45);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    r.PrintDataTable(1000);
    // Stride 293 + 266 + 623 + 266 + 133 = 1581.
    const QVector<TOp> titles = Find(c, "Time (s)");
    QCOMPARE(titles.size(), 3);
    QCOMPARE(titles[1].X, 248 + 1581);
    QCOMPARE(titles[2].X, 248 + 2 * 1581);
}

void TestPrintReport::tableStartingNearTheBottomMovesToNextPage()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Fill(45);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    // 2100 are needed for 20 rows; 841 are left.
    const int bottom = r.PrintDataTable(6000);
    QCOMPARE(c.PageNumber(), 2);
    QCOMPARE(QPoint(One(c, "0.00").X, One(c, "0.00").Y), QPoint(248, 707));
    QCOMPARE(One(c, "0.00").Page, 2);
    QCOMPARE(One(c, "0.40").X, 2896);
    QCOMPARE(bottom, 607 + 2200);
    CheckInsidePage(c, r);
}

// A sheet 2400 high: margins 60 and 2340, content from 492 on later pages.
// Not even a fresh page holds 20 rows; the columns take the 17 that fit. On a
// sheet 600 high not even one row fits below the logo: nothing is printed.
void TestPrintReport::tableOnShortPages()
{
    {
        TRecordingCanvas c(kShort, 2400, TPageOrientation::poPortrait);
        TGridView view;
        view.Fill(45);
        TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
        r.ComputePageMargins();
        const int bottom = r.PrintDataTable(492);
        QCOMPARE(c.PageNumber(), 1);
        QCOMPARE(One(c, "0.16").Y, 492 + 100 + 16 * 100);
        QCOMPARE(One(c, "0.17").X, 1572);
        QCOMPARE(One(c, "0.44").X, 2896);
        QCOMPARE(bottom, 492 + 100 + 1700 + 100);
        CheckInsidePage(c, r);
    }
    {
        TRecordingCanvas c(kShort, 600, TPageOrientation::poPortrait);
        TGridView view;
        view.Fill(45);
        TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
        r.ComputePageMargins();
        QCOMPARE(r.PrintDataTable(500), 15 + 312 + 120);
        QCOMPARE(c.PageNumber(), 2);
        QVERIFY(Find(c, "0.00").isEmpty());
    }
}

void TestPrintReport::tableWithoutSamples()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    QCOMPARE(r.PrintDataTable(1000), 1000 + 200);
    QCOMPARE(QPoint(One(c, "Time (s)").X, One(c, "Time (s)").Y), QPoint(248, 1000));
    QCOMPARE(One(c, "Decel. (g)").X, 248 + 293 + 266);
    QVERIFY(One(c, "Decel. (g)").Bold);
    QCOMPARE(Texts(c).size(), 2);
}

// One value text of 150 characters (5000 units) makes a single pair wider than
// the page: more rows per column cannot help, so the pair is printed in one
// block, cut off at the right margin.
void TestPrintReport::singlePairWiderThanPage()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Fill(45);
    view.Col1[7] = QString(150, 'w');
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.ComputePageMargins();
    const int bottom = r.PrintDataTable(1000);
    QCOMPARE(Find(c, "Time (s)").size(), 1);
    QCOMPARE(QPoint(One(c, "0.44").X, One(c, "0.44").Y), QPoint(248, 1000 + 100 + 44 * 100));
    QCOMPARE(bottom, 1000 + 100 + 4500 + 100);
    const QVector<TOp> clips = OpsOf(c, TRecordingCanvas::okClip);
    QCOMPARE(clips.size(), 1);
    QCOMPARE(clips[0].Rect, QRect(248, 1000, 4712 - 248, 6841 - 1000));
    QCOMPARE(OpsOf(c, TRecordingCanvas::okResetClip).size(), 1);
}

// Page 1 in portrait: header to 455, unit block 2 x 120, a blank line, unit
// detail 3 x 120, a blank line, then the test's 7 lines and a blank line: 2255.
// Printable height 6666: a graph at most 3333 high, a new page below 2222 left.
void TestPrintReport::graphPlacement_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("portrait, room left") << false << 0 << 1 << QRect(248, 2255, 4464, 3333);
    // 45 rows end at 2255 + 2200: 2386 left.
    QTest::newRow("portrait, after 45 rows") << false << 45 << 1 << QRect(248, 4455, 4464, 2386);
    // 80 rows take 30 per column: 2255 + 3200, 1386 left, less than a third.
    QTest::newRow("portrait, new page") << false << 80 << 2 << QRect(248, 607, 4464, 3333);
    // Landscape: header to 528, content to 2328; 2384 left is not less than half of 4464.
    QTest::newRow("landscape, rest of page") << true << 0 << 1 << QRect(175, 2328, 6666, 2384);
    // 45 rows in pairs of 10 end at 2328 + 1200: 1184 left, the graph fills page 2 below the logo.
    QTest::newRow("landscape, new page") << true << 45 << 2 << QRect(175, 680, 6666, 4712 - 680);
}

void TestPrintReport::graphPlacement()
{
    QFETCH(bool, landscape);
    QFETCH(int, samples);
    TRecordingCanvas c = landscape ? Landscape() : Portrait();
    TGridView view;
    view.Fill(samples);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.Content.DataTable = samples > 0;
    r.Run();
    const QVector<TOp> pictures = OpsOf(c, TRecordingCanvas::okPicture);
    QCOMPARE(pictures.size(), 1);
    QFETCH(int, page);
    QFETCH(QRect, rect);
    QCOMPARE(pictures[0].Page, page);
    QCOMPARE(pictures[0].Rect, rect);
    QCOMPARE(view.Events.count("chart"), 1);
    // The face is set again after the graph.
    QCOMPARE(c.FontName(), QString("Calibri"));
}

void TestPrintReport::onePageReportHasNoFooter()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.Fill(45);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.Run();
    QCOMPARE(c.PageNumber(), 1);
    for (const TOp& op : Texts(c))
        QVERIFY2(!op.Text.startsWith("Page "), qPrintable(op.Text));
    // The rule across the whole sheet in the middle of the blank line after the unit detail.
    const QVector<TOp> lines = OpsOf(c, TRecordingCanvas::okLine);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(QList<int>({lines[0].X, lines[0].Y, lines[0].X2, lines[0].Y2}), QList<int>({0, 1235, 4960, 1235}));
    QCOMPARE(view.Events, QStringList({"prepare", "show 0", "chart", "restore 0"}));
}

void TestPrintReport::everyPageOfLongReportHasFooter()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.DataSet = MakeData(3, 0);
    view.Selected = 1;
    view.Fill(45);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.Run();
    // With graphs, tests 2 and 3 each start a page.
    QCOMPARE(c.PageNumber(), 3);
    for (int page = 1; page <= 3; ++page) {
        const TOp f = One(c, QString("Page %1").arg(page));
        QCOMPARE(f.Page, page);
        QCOMPARE(f.Y, 7016 - 80 - 1);
    }
    const QVector<TOp> dates = Find(c, "Test date/time:");
    QCOMPARE(dates.size(), 3);
    QCOMPARE(dates[1].Page, 2);
    QCOMPARE(dates[1].Y, 607);
    QCOMPARE(view.Events,
             QStringList({"prepare", "show 0", "chart", "show 1", "chart", "show 2", "chart", "restore 1"}));
    CheckInsidePage(c, r);
}

// 60 tests with details only: 8 lines of 120 each, far more than a page holds.
void TestPrintReport::detailLinesBreakPages()
{
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.DataSet = MakeData(60, 0);
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.Content.DataTable = false;
    r.Content.Graph = false;
    r.Run();
    QCOMPARE(Find(c, "Test duration:").size(), 60);
    QVERIFY(c.PageNumber() > 1);
    CheckInsidePage(c, r);
    for (int page = 1; page <= c.PageNumber(); ++page)
        QCOMPARE(One(c, QString("Page %1").arg(page)).Page, page);
    // A page's first line starts below the logo; the page before it is filled.
    const QVector<TOp> page2 = Texts(c, 2);
    int firstY = INT_MAX, lastBottom = 0;
    for (const TOp& op : page2)
        if (!op.Text.startsWith("Page ") && op.Text != "Zerozavu Zuraz+ Zerariraru")
            firstY = std::min(firstY, op.Y);
    for (const TOp& op : Texts(c, 1))
        if (!op.Text.startsWith("Page "))
            lastBottom = std::max(lastBottom, op.Y + 120);
    QCOMPARE(firstY, 607);
    QVERIFY(6841 - lastBottom < 120);
}

// The data-driven view and the report's own formatting: values on one x after
// the longest label ("Average forward deceleration:" and four spaces: 33
// characters of 40 = 1320), imperial units, MFDD always in m/s².
void TestPrintReport::valueColumnAndUnits()
{
    TRecordingCanvas c = Portrait();
    TUnitSettings settings{"%", "Imperial", true};
    TTestData data = MakeData(2, 30);
    data.Device.DownloadDateTime = "12/12/2026 00:00:00";
    TDataReportView view(data, TFormatSettings(), settings, "Untitled - Zerozavu Zuraz+ Zerariraru");
    TPrintReport r(c, view, Logo(), TFormatSettings(), settings);
    r.Run();
    const int valueX = 248 + 1320;
    const QStringList values{"SN12345", "12/12/2026", "ZZ+ 1.10",       "1/02/2026", "1/02/2027", "3/12/2026 10:10:30",
                             "52 %",    "81 %",       "5.10 m/s\u00B2", "62.14 mph", "32.81 ft",  "0.30 s"};
    for (const QString& v : values) {
        const QVector<TOp> ops = Find(c, v);
        QVERIFY2(!ops.isEmpty(), qPrintable(v));
        for (const TOp& op : ops)
            QCOMPARE(op.X, valueX);
    }
    QCOMPARE(One(c, "Serial No.:").X, 248);
    QCOMPARE(One(c, "Serial No.:").Y, 455);
    QCOMPARE(One(c, "Data Downloaded:").Y, 575);
    QCOMPARE(One(c, "Firmware:").Y, 815);
    QCOMPARE(Find(c, "Decel. (%)").size(), 2 * 2);
    QCOMPARE(Find(c, "50").size(), 2); // 0.5 g in per cent, first sample of each test
    QCOMPARE(view.SelectedTest(), 0);
}

namespace {

// The clip rectangle in force when the text was drawn; a null one when none was.
QRect ClipOf(const TRecordingCanvas& c, const QString& text)
{
    QRect clip;
    for (const TOp& op : c.Ops) {
        if (op.Kind == TRecordingCanvas::okClip)
            clip = op.Rect;
        else if (op.Kind == TRecordingCanvas::okResetClip)
            clip = QRect();
        else if (op.Kind == TRecordingCanvas::okText && op.Text == text)
            return clip;
    }
    qFatal("\"%s\" not drawn", qPrintable(text));
}

} // namespace

// A 184-character serial number beside the logo (page 1, 455 to 575, the logo
// down to 487) is cut at the logo's left edge; a long firmware text below it
// at the right margin; values that fit are drawn unclipped.
void TestPrintReport::longValuesAreCutAtTheLineEnd()
{
    TRecordingCanvas c = Portrait();
    TTestData data = MakeData(1, 10);
    data.Device.SerialNumber = std::string(184, '7');
    data.Device.FirmwareVersion = std::string(120, 'V');
    TDataReportView view(data, TFormatSettings(), TUnitSettings(), "x");
    TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
    r.Run();
    const QString serial = QString(184, '7');
    QCOMPARE(One(c, serial).Y, 455);
    QCOMPARE(ClipOf(c, serial), QRect(248, 455, 4712 - 827 - 248, 120));
    QCOMPARE(ClipOf(c, "Serial No.:"), QRect(248, 455, 4712 - 827 - 248, 120));
    QCOMPARE(ClipOf(c, "ZZ+ " + QString(120, 'V')), QRect(248, 815, 4712 - 248, 120));
    for (const char* fits : {"Data Downloaded:", "12/12/2026 14:05:09", "1/02/2026", "0.52 g"})
        QVERIFY2(ClipOf(c, fits).isNull(), qPrintable(fits));
    QCOMPARE(OpsOf(c, TRecordingCanvas::okClip).size(), OpsOf(c, TRecordingCanvas::okResetClip).size());
}

void TestPrintReport::unreadableValueStopsAndRestoresView()
{
    // A stored text that does not read is printed as "Unknown value" in its place.
    TTestRecord r = MakeData(1, 0).Records[0];
    r.TestTime = "25:99";
    r.Mfdd = "5,10";
    const std::vector<TDetailLine> lines = TestDetailLines(r, {"g", "Metric"}, TFormatSettings());
    QCOMPARE(lines[0].Value, QString("3/12/2026 Unknown value"));
    QCOMPARE(lines[3].Value, QString("Unknown value"));
    QCOMPARE(lines[1].Value, QString("0.52 g"));
    QCOMPARE(DownloadDateText("yesterday", TFormatSettings()), QString("Unknown value"));

    // Any other failure during the run stops it there, and the view is put back.
    TRecordingCanvas c = Portrait();
    TGridView view;
    view.DataSet = MakeData(3, 0);
    view.Selected = 2;
    view.FailOn = 1;
    TPrintReport report(c, view, Logo(), TFormatSettings(), TUnitSettings());
    QVERIFY_THROWS_EXCEPTION(EConvertError, report.Run());
    QCOMPARE(view.Events.last(), QString("restore 2"));
    QCOMPARE(view.Selected, 2);
}

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

void TestPrintReport::pdfReport()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    TTestData data = MakeData(2, 45);
    TDataReportView view(data, TFormatSettings(), TUnitSettings(), "sample.ZUD - Zerozavu Zuraz+ Zerariraru");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    PrintReportTo(printer, view, TReportContent(), PrintLogo(), TFormatSettings(), TUnitSettings());

    QVERIFY(QFile::exists(pdf));
    // For a look at the pages: ZUD_PRINT_TEST_PDF=/some/file.pdf keeps a copy.
    if (qEnvironmentVariableIsSet("ZUD_PRINT_TEST_PDF")) {
        QFile::remove(qEnvironmentVariable("ZUD_PRINT_TEST_PDF"));
        QFile::copy(pdf, qEnvironmentVariable("ZUD_PRINT_TEST_PDF"));
    }
    const QString info = RunTool(PDFINFO, {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\b")), qPrintable(info));
    QVERIFY2(info.contains("sample.ZUD - Zerozavu Zuraz+ Zerariraru"), qPrintable(info));

    const QString page1 = RunTool(PDFTOTEXT, {"-f", "1", "-l", "1", "-layout", pdf, "-"});
    const QStringList inOrder{"Zerozavu Zuraz+ Zerariraru",
                              "Serial No.:",
                              "SN12345",
                              "Data Downloaded:",
                              "12/12/2026 14:05:09",
                              "Firmware:",
                              "ZZ+ 1.10",
                              "Calibration date:",
                              "1/02/2026",
                              "Calibration due:",
                              "1/02/2027",
                              "Test date/time:",
                              "3/12/2026 10:10:30",
                              "Average forward deceleration:",
                              "0.52 g",
                              "Maximum forward deceleration:",
                              "0.81 g",
                              "MFDD:",
                              "5.10 m/s\u00B2",
                              "Speed:",
                              "100.00 km/h",
                              "Stopping distance:",
                              "10.00 m",
                              "Test duration:",
                              "0.45 s",
                              "Time (s)",
                              "Decel. (g)",
                              "0.00",
                              "0.50",
                              "Page 1"};
    qsizetype at = 0;
    for (const QString& t : inOrder) {
        const qsizetype found = page1.indexOf(t, at);
        QVERIFY2(found >= 0,
                 qPrintable(QString("\"%1\" not found after position %2 of:\n%3").arg(t).arg(at).arg(page1)));
        at = found + t.size();
    }
    // Calibri is printed in its metric-compatible stand-in.
    const QString fonts = RunTool("pdffonts", {pdf});
    QVERIFY2(fonts.contains("Carlito-Bold") && fonts.contains("Carlito "), qPrintable(fonts));
    const QString page2 = RunTool(PDFTOTEXT, {"-f", "2", "-l", "2", pdf, "-"});
    QVERIFY(page2.contains("3/12/2026 10:11:30"));
    QVERIFY(page2.contains("Page 2"));
    QVERIFY(!page2.contains("Serial No.:"));
}

void TestPrintReport::pdfNotLeftBehindOnError()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // A failure in the middle of the run: the half-written file is removed.
    TGridView failing;
    failing.DataSet = MakeData(3, 0);
    failing.FailOn = 1;
    QVERIFY_THROWS_EXCEPTION(
        EConvertError, PrintReportTo(printer, failing, TReportContent(), Logo(), TFormatSettings(), TUnitSettings()));
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(failing.Events.last(), QString("restore 0"));
}

namespace {

struct TRun {
    int Code;
    QString Err;
};

TRun RunZudtool(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ZUDTOOL"), args);
    if (!p.waitForFinished(60000))
        qFatal("zudtool did not finish");
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

void TestPrintReport::zudtoolReport()
{
    if (!qEnvironmentVariableIsSet("ZUDTOOL"))
        QSKIP("ZUDTOOL names the zudtool program");
    QTemporaryDir dir;
    const QString fixture = QString(ZUD_FIXTURES) + "/download-3tests.ZUD";
    const QString pdf = dir.filePath("out.pdf");
    QCOMPARE(RunZudtool({"report", fixture, pdf}).Code, 0);
    QVERIFY(RunTool(PDFINFO, {pdf}).contains(QRegularExpression("Pages:\\s+3\\b")));
    const QString text = RunTool(PDFTOTEXT, {"-layout", pdf, "-"});
    const QStringList inOrder{"Serial No.:",
                              "ZR-004711",
                              "Data Downloaded:",
                              "5 Dec 2026 16:20:00",
                              "Firmware:",
                              "ZURAZ+ V2.14",
                              "Calibration date:",
                              "14 Feb 2026",
                              "Calibration due:",
                              "14 Feb 2027",
                              "Test date/time:",
                              "3 Dec 2026 09:41:07",
                              "Average forward deceleration:",
                              "5.10 m/s\u00B2",
                              "MFDD:",
                              "6.12 m/s\u00B2",
                              "Speed:",
                              "48.30 km/h",
                              "Stopping distance:",
                              "14.95 m",
                              "Test duration:",
                              "0.25 s",
                              "Decel. (m/s\u00B2)",
                              "0.24",
                              "0.10",
                              "Page 1",
                              "Test date/time:",
                              "Page 2",
                              "Test date/time:",
                              "Unknown value",
                              "Page 3"};
    qsizetype at = 0;
    for (const QString& t : inOrder) {
        const qsizetype found = text.indexOf(t, at);
        QVERIFY2(found >= 0,
                 qPrintable(QString("\"%1\" not found after position %2 of:\n%3").arg(t).arg(at).arg(text)));
        at = found + t.size();
    }
    QVERIFY(RunTool(PDFTOTEXT, {"-f", "2", "-l", "2", pdf, "-"}).contains("Page 2"));

    // Landscape and other units.
    QCOMPARE(RunZudtool({"report", fixture, pdf, "--landscape", "--accel", "g", "--system", "Imperial"}).Code, 0);
    QVERIFY(RunTool(PDFINFO, {pdf}).contains("842 x 595"));
    const QString imperial = RunTool(PDFTOTEXT, {pdf, "-"});
    QVERIFY(imperial.contains("30.01 mph"));
    QVERIFY(imperial.contains("Decel. (g)"));

    // Stored texts that do not read, and a unit that is not known: the whole
    // report, with a marker where each such value would be.
    const QByteArray sample = [&] {
        QFile f(fixture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const struct {
        const char *From, *To;
        QStringList InOrder;
    } bad[] = {
        {"Calibration date\t14/02/2026",
         "Calibration date\t00/00/00",
         {"Calibration date:", "Unknown value", "Calibration due:", "14 Feb 2027", "MFDD:", "6.12"}},
        {"MFDD\t6.12",
         "MFDD\t6,12",
         {"Average forward deceleration:", "5.10", "MFDD:", "Unknown value", "Speed:", "48.30 km/h",
          "Decel. (m/s\u00B2)", "0.24"}},
        {"Test time\t9:41:07",
         "Test time\t9:41:77",
         {"Test date/time:", "3 Dec 2026 Unknown value", "MFDD:", "6.12 m/s\u00B2", "Test duration:", "0.25 s"}},
        {"Acceleration unit Zuraz Rido display setting\tm/s\xB2",
         "Acceleration unit Zuraz Rido display setting\tG",
         {"Average forward deceleration:", "Unknown units", "MFDD:", "6.12 m/s\u00B2", "Decel. (G)", "Unknown units"}}};
    for (const auto& b : bad) {
        const QString path = dir.filePath("bad.ZUD");
        QFile file(path);
        QByteArray bytes = sample;
        QVERIFY(bytes.contains(b.From));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes.replace(b.From, b.To)) == bytes.size());
        file.close();
        const TRun run = RunZudtool({"report", path, pdf});
        QCOMPARE(run.Code, 0);
        QCOMPARE(run.Err, QString());
        QVERIFY(RunTool(PDFINFO, {pdf}).contains(QRegularExpression("Pages:\\s+3\\b")));
        const QString marked = RunTool(PDFTOTEXT, {"-layout", pdf, "-"});
        qsizetype from = 0;
        for (const QString& t : b.InOrder) {
            const qsizetype found = marked.indexOf(t, from);
            QVERIFY2(found >= 0, qPrintable(QString("%1: \"%2\" not found in:\n%3").arg(b.To, t, marked)));
            from = found + t.size();
        }
        QVERIFY(marked.contains("Page 3"));
    }
    QCOMPARE(RunZudtool({"report", fixture}).Code, 2);
}

// A download after the calibration due date adds one bold line under
// "Calibration due:"; everything below moves down by that line. A download on
// the due date itself adds nothing.
void TestPrintReport::overdueCalibrationLine()
{
    const auto print = [](const char* downloaded) {
        TRecordingCanvas c = Portrait();
        TTestData data = MakeData(1, 10);
        data.Device.DownloadDateTime = downloaded;
        TDataReportView view(data, TFormatSettings(), TUnitSettings(), "x");
        TPrintReport r(c, view, Logo(), TFormatSettings(), TUnitSettings());
        r.Run();
        return c;
    };
    const TRecordingCanvas inTime = print("1/02/2027 11:59:59 PM");
    const TRecordingCanvas overdue = print("2/02/2027 9:05:12 AM");
    const QString line = QStringLiteral("Calibration overdue since 1/02/2027");
    for (const TOp& op : Texts(inTime))
        QVERIFY2(!op.Text.contains("overdue"), qPrintable(op.Text));
    const TOp mark = One(overdue, line);
    QCOMPARE(mark.X, 248);
    QCOMPARE(mark.Y, One(overdue, "Calibration due:").Y + 120);
    QVERIFY(mark.Bold);
    QVERIFY(!One(overdue, "Test date/time:").Bold);
    QCOMPARE(One(overdue, "Test date/time:").Y, One(inTime, "Test date/time:").Y + 120);
    QCOMPARE(OpsOf(overdue, TRecordingCanvas::okLine).first().Y,
             OpsOf(inTime, TRecordingCanvas::okLine).first().Y + 120);

    // The printed PDF of a data file (12-hour download time, a leap-day due date).
    if (!qEnvironmentVariableIsSet("ZUDTOOL"))
        QSKIP("ZUDTOOL names the zudtool program");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("overdue.pdf");
    QCOMPARE(RunZudtool({"report", QString(ZUD_FIXTURES) + "/overdue-cal.ZUD", pdf}).Code, 0);
    const QString text = RunTool(PDFTOTEXT, {"-layout", pdf, "-"});
    const QRegularExpression under("Calibration due: +29 Feb 2028\\n+ *Calibration overdue since 29 Feb 2028\\n");
    QVERIFY2(text.contains(under), qPrintable(text));
    QCOMPARE(text.count("overdue"), 1);
}

QTEST_MAIN(TestPrintReport)
#include "tst_printreport.moc"
