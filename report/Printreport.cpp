// SPDX-License-Identifier: GPL-3.0-or-later
#include "Printreport.h"

#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "Calibrationdue.h"
#include "Viewtext.h"

namespace {

const QString kFontFace = QStringLiteral("Calibri");
const QString kFourSpaces = QStringLiteral("    ");
const QString kEightSpaces = QStringLiteral("        ");

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool IsMidnight(const TDateTime& dt)
{
    return dt.Hour == 0 && dt.Minute == 0 && dt.Second == 0 && dt.Millisecond == 0;
}

// MFDD and duration: never converted, two decimals.
QString TwoDecimals(const std::string& text, std::string_view unit, const TFormatSettings& fs)
{
    return Q(WithUnit(TwoDecimalsText(text, fs), unit));
}

// A test's time is stored as a time of day alone; read as a date and time, such
// a text stands for that time on no particular day.
TDateTime ReadDateTimeOrTime(const std::string& text)
{
    try {
        return FixedStrToDateTime(text);
    } catch (const EConvertError&) {
        return FixedStrToTime(text);
    }
}

const char* const kLogoPath = ":/images/logo.png";

// Puts the view back even when the run stops on an error.
class TViewRestorer {
public:
    TViewRestorer(TReportView& view, int selected) : View(view), Selected(selected) {}
    ~TViewRestorer()
    {
        try {
            View.RestoreAfterPrint(Selected);
        } catch (...) {
            // The error that stopped the run is the one to show.
        }
    }
    TViewRestorer(const TViewRestorer&) = delete;
    TViewRestorer& operator=(const TViewRestorer&) = delete;

private:
    TReportView& View;
    int Selected;
};

} // namespace

QString DownloadDateText(const std::string& downloadDateTime, const TFormatSettings& fs)
{
    return Q(TextOrUnknown([&] {
        const TDateTime dt = FixedStrToDateTime(downloadDateTime);
        std::string text = DateToStr(dt, fs);
        if (!IsMidnight(dt))
            text += ' ' + TimeToStr(dt, fs);
        return text;
    }));
}

std::vector<TDetailLine> TestDetailLines(const TTestRecord& record, const TDisplayUnits& units,
                                         const TFormatSettings& fs)
{
    const std::string g(kUnitG);
    std::vector<TDetailLine> lines;
    lines.push_back({QStringLiteral("Test date/time:"),
                     Q(TextOrUnknown([&] { return DateToStr(FixedStrToDateTime(record.TestDate), fs); })) +
                         QLatin1Char(' ') +
                         Q(TextOrUnknown([&] { return TimeToStr(ReadDateTimeOrTime(record.TestTime), fs); }))});
    lines.push_back({QStringLiteral("Average forward deceleration:"),
                     Q(ConvertValue(record.AverageDecel, g, units.Accel, true, fs))});
    lines.push_back({QStringLiteral("Maximum forward deceleration:"),
                     Q(ConvertValue(record.MaximumDecel, g, units.Accel, true, fs))});
    lines.push_back({QStringLiteral("MFDD:"), TwoDecimals(record.Mfdd, kUnitMs2, fs)});
    lines.push_back(
        {QStringLiteral("Speed:"), Q(ConvertValue(record.Speed, "km/h", SpeedUnitFor(units.System), true, fs))});
    lines.push_back({QStringLiteral("Stopping distance:"),
                     Q(ConvertValue(record.StoppingDistance, "m", DistanceUnitFor(units.System), true, fs))});
    lines.push_back({QStringLiteral("Test duration:"), TwoDecimals(record.TestDuration, "s", fs)});
    return lines;
}

static void InitResources()
{
    // The resources live in a static library: they are registered on first use.
    Q_INIT_RESOURCE(resources);
}

QImage PrintLogo()
{
    InitResources();
    QImage logo(QString::fromLatin1(kLogoPath));
    if (logo.isNull()) {
        // Without the picture the header keeps its layout: a plain plate of the
        // logo's size with the maker's name.
        logo = QImage(827, 312, QImage::Format_RGB32);
        logo.fill(Qt::white);
        QPainter p(&logo);
        p.setPen(QColor(0, 64, 128));
        p.setFont(QFont(MapFontFamily(QStringLiteral("Arial")), 48, QFont::Bold));
        p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("Vovovara"));
    }
    return logo;
}

void RenderChartForPrint(QChart& chart, QPainter& painter, const QRect& rect)
{
    // The chart is laid out at screen size (96 dots per inch) and then scaled
    // into the rectangle, so that its text keeps the size it has on screen
    // relative to the plot.
    const int dpi = std::max(1, painter.device()->logicalDpiX());
    const QSizeF screenSize(rect.width() * 96.0 / dpi, rect.height() * 96.0 / dpi);
    const QString title = chart.title();
    chart.setTitle(QString());
    QGraphicsScene* ownScene = nullptr;
    if (!chart.scene()) {
        ownScene = new QGraphicsScene;
        ownScene->addItem(&chart);
    }
    const QSizeF oldSize = chart.size();
    const QPointF oldPos = chart.pos();
    chart.setPos(0, 0);
    chart.resize(screenSize);
    chart.scene()->render(&painter, QRectF(rect), QRectF(QPointF(0, 0), screenSize), Qt::IgnoreAspectRatio);
    chart.resize(oldSize);
    chart.setPos(oldPos);
    if (ownScene) {
        ownScene->removeItem(&chart);
        delete ownScene;
    }
    chart.setTitle(title);
}

// ---------------------------------------------------------------- page frame

TPrintReport::TPrintReport(TPrintCanvas& canvas, TReportView& view, const QImage& logo, const TFormatSettings& fs,
                           const TUnitSettings& settings)
    : Canvas(canvas), View(view), Logo(logo), Fs(fs), Settings(settings)
{}

void TPrintReport::ComputePageMargins()
{
    const int w = Canvas.PageWidth();
    const int h = Canvas.PageHeight();
    if (Canvas.Orientation() == TPageOrientation::poPortrait) {
        LeftMargin = w * 5 / 100;
        TopMargin = h * 5 / 200;
    } else {
        LeftMargin = w * 5 / 200;
        TopMargin = h * 5 / 100;
    }
    RightMargin = w - LeftMargin;
    BottomMargin = h - TopMargin;
}

int TPrintReport::PrintPageHeader()
{
    const int size = Canvas.FontSize();
    const bool bold = Canvas.FontBold();
    int y = TopMargin;
    Canvas.SetFontBold(true);
    Canvas.SetFontSize(16);
    Canvas.TextOut(LeftMargin, y, kReportTitle);
    Canvas.DrawImage(RightMargin - Logo.width(), y, Logo);
    if (Canvas.PageNumber() == 1)
        y += Canvas.TextHeight(kReportTitle);
    else
        y += Logo.height();
    Canvas.SetFontSize(12);
    y += Canvas.TextHeight(kReportTitle);
    Canvas.SetFontSize(size);
    Canvas.SetFontBold(bold);
    return y;
}

void TPrintReport::PrintPageFooter()
{
    const int size = Canvas.FontSize();
    const bool bold = Canvas.FontBold();
    Canvas.SetFontSize(8);
    Canvas.SetFontBold(false);
    const QString text = QStringLiteral("Page ") + QString::number(Canvas.PageNumber());
    const int w = Canvas.TextWidth(text);
    const int h = Canvas.TextHeight(text);
    Canvas.TextOut(RightMargin - w, Canvas.PageHeight() - h - 1, text);
    Canvas.SetFontSize(size);
    Canvas.SetFontBold(bold);
}

int TPrintReport::PageBreak()
{
    PrintPageFooter();
    Canvas.NewPage();
    return PrintPageHeader();
}

int TPrintReport::LaterPageContentTop()
{
    const int size = Canvas.FontSize();
    const bool bold = Canvas.FontBold();
    Canvas.SetFontBold(true);
    Canvas.SetFontSize(12);
    const int top = TopMargin + Logo.height() + Canvas.TextHeight(kReportTitle);
    Canvas.SetFontSize(size);
    Canvas.SetFontBold(bold);
    return top;
}

// ---------------------------------------------------------------- data table

TTableLayout TPrintReport::KeepPairs(const TTableLayout& layout, int pairs) const
{
    // The complete pairs of a layout, with the row heights of the rows they hold only.
    TTableLayout kept = layout;
    kept.PairCount = pairs;
    kept.TimeX.resize(pairs);
    kept.ValueX.resize(pairs);
    kept.ValueWidth.resize(pairs);
    kept.BlockRowCount = kept.RowsPerColumn * pairs;
    std::fill(kept.RowHeights.begin() + 1, kept.RowHeights.end(), 0);
    for (int i = 0; i < kept.BlockRowCount; ++i) {
        const int row = kept.FirstRow + i;
        int& h = kept.RowHeights[i % kept.RowsPerColumn + 1];
        h = std::max({h, TimeH[row], ValueH[row]});
    }
    return kept;
}

int TPrintReport::PrintDataTable(int y)
{
    Canvas.SetFontSize(10);
    const int gap8 = Canvas.TextWidth(kEightSpaces);
    const int gap4 = Canvas.TextWidth(kFourSpaces);
    const int rows = View.GridRowCount();
    MeasureGrid(rows);
    if (rows == 0)
        return y;
    if (rows == 1)
        return PrintTitleRowOnly(y, gap8);
    return PrintSampleRows(y, gap8, gap4);
}

void TPrintReport::MeasureGrid(int rows)
{
    TimeW.assign(rows, 0);
    TimeH.assign(rows, 0);
    ValueW.assign(rows, 0);
    ValueH.assign(rows, 0);
    for (int r = 0; r < rows; ++r) {
        if (r == 0)
            Canvas.SetFontBold(true);
        else if (r == 1)
            Canvas.SetFontBold(false);
        const QString time = View.GridCell(0, r);
        const QString value = View.GridCell(1, r);
        TimeW[r] = Canvas.TextWidth(time);
        TimeH[r] = Canvas.TextHeight(time);
        ValueW[r] = Canvas.TextWidth(value);
        ValueH[r] = Canvas.TextHeight(value);
    }
    Canvas.SetFontBold(false);
}

int TPrintReport::PrintTitleRowOnly(int y, int gap8)
{
    // A test without samples: its title row alone, so that the report shows the empty table.
    const int laterTop = LaterPageContentTop();
    const int titleHeight = std::max(TimeH[0], ValueH[0]);
    if (y + titleHeight >= BottomMargin && y > laterTop)
        y = PageBreak();
    if (y + titleHeight >= BottomMargin)
        return y;
    const int valueX = LeftMargin + TimeW[0] + gap8;
    const bool clip = valueX + ValueW[0] >= RightMargin;
    if (clip)
        Canvas.SetClipRect(QRect(LeftMargin, y, RightMargin - LeftMargin, BottomMargin - y));
    Canvas.SetFontBold(true);
    Canvas.TextOut(LeftMargin, y, View.GridCell(0, 0));
    Canvas.TextOut(valueX, y, View.GridCell(1, 0));
    Canvas.SetFontBold(false);
    if (clip)
        Canvas.ResetClip();
    return y + 2 * titleHeight;
}

TTableLayout TPrintReport::StartBlock(int firstRow, int top, int rowsPerColumn) const
{
    TTableLayout layout;
    layout.FirstRow = firstRow;
    layout.BlockTop = top;
    layout.RowsPerColumn = rowsPerColumn;
    layout.RowHeights.assign(rowsPerColumn + 1, 0);
    layout.RowHeights[0] = std::max(TimeH[0], ValueH[0]);
    return layout;
}

bool TPrintReport::AddPair(TTableLayout& layout, int widestTime, int widestValue, int gap8, int gap4) const
{
    const int k = layout.PairCount++;
    layout.TimeX.push_back(k == 0 ? LeftMargin : layout.ValueX[k - 1] + layout.ValueWidth[k - 1] + gap8 + gap4);
    layout.ValueX.push_back(layout.TimeX[k] + widestTime + gap8);
    layout.ValueWidth.push_back(widestValue);
    // A first pair that is wider than the page by itself stays wider
    // with more rows; it is printed cut off at the right margin.
    return k == 0 || layout.ValueX[k] + layout.ValueWidth[k] < RightMargin;
}

namespace {

// A remembered layout whose last pair reached the right margin, without that pair.
TTableLayout WithoutLastPair(TTableLayout layout)
{
    --layout.PairCount;
    layout.TimeX.pop_back();
    layout.ValueX.pop_back();
    layout.ValueWidth.pop_back();
    layout.BlockRowCount = layout.RowsPerColumn * layout.PairCount;
    return layout;
}

} // namespace

int TPrintReport::PrintBlockAndBreak(const TTableLayout& block, int& startRow)
{
    PrintTableBlock(block);
    const int y = PageBreak();
    startRow += block.BlockRowCount;
    return y;
}

int TPrintReport::PrintSampleRows(int y, int gap8, int gap4)
{
    const int rows = static_cast<int>(TimeW.size());
    const int laterTop = LaterPageContentTop();
    const int firstRowsPerColumn = Canvas.Orientation() == TPageOrientation::poPortrait ? 20 : 10;
    int rowsPerColumn = firstRowsPerColumn;
    int startRow = 1;
    bool fresh = true;
    bool begin = true;
    TTableLayout layout;
    std::optional<TTableLayout> tooWide;
    int widestTime = 0;
    int widestValue = 0;
    int height = 0; // sum of layout.RowHeights

    int row = startRow;
    while (row < rows) {
        if (begin) {
            if (fresh) {
                rowsPerColumn = firstRowsPerColumn;
                tooWide.reset(); // a remembered layout belongs to its block only
                fresh = false;
            }
            layout = StartBlock(startRow, y, rowsPerColumn);
            height = layout.RowHeights[0];
            widestTime = TimeW[0];
            widestValue = ValueW[0];
            begin = false;
        }
        const int p = (row - startRow) % rowsPerColumn;
        widestTime = std::max(widestTime, TimeW[row]);
        widestValue = std::max(widestValue, ValueW[row]);
        const int h = std::max(TimeH[row], ValueH[row]);
        if (h > layout.RowHeights[p + 1]) {
            height += h - layout.RowHeights[p + 1];
            layout.RowHeights[p + 1] = h;
        }
        ++layout.BlockRowCount;

        if (layout.BlockTop + height < BottomMargin) {
            if ((row == rows - 1 || p == rowsPerColumn - 1) && !AddPair(layout, widestTime, widestValue, gap8, gap4)) {
                tooWide = layout;
                rowsPerColumn += 10;
                row = startRow;
                begin = true;
                continue;
            }
            ++row;
            continue;
        }

        // The block has become too tall for the page.
        if (tooWide) {
            y = PrintBlockAndBreak(WithoutLastPair(*tooWide), startRow);
        } else if (layout.BlockTop > laterTop) {
            // Not even the first layout fits in what is left of this page: the
            // block starts again on the next one, where there is more room.
            y = PageBreak();
        } else if (layout.PairCount > 0) {
            // A taller row in a later pair: the complete pairs are printed.
            y = PrintBlockAndBreak(KeepPairs(layout, layout.PairCount), startRow);
        } else if (p > 0) {
            // Even a new page holds fewer rows than a first column has: the
            // columns get as many rows as fit.
            rowsPerColumn = p;
            row = startRow;
            begin = true;
            continue;
        } else {
            // Not even the title row and one row fit on a page: nothing more can be printed.
            return y;
        }
        row = startRow;
        fresh = true;
        begin = true;
    }
    if (begin)
        return y;
    return PrintTableBlock(layout);
}

int TPrintReport::PrintTableBlock(const TTableLayout& layout)
{
    if (layout.BlockRowCount <= 0 || layout.PairCount <= 0)
        return layout.BlockTop;
    const bool clip = layout.ValueX[0] + layout.ValueWidth[0] >= RightMargin;
    if (clip)
        Canvas.SetClipRect(
            QRect(LeftMargin, layout.BlockTop, RightMargin - LeftMargin, BottomMargin - layout.BlockTop));
    const QString timeTitle = View.GridCell(0, 0);
    const QString valueTitle = View.GridCell(1, 0);
    int lowest = 0;
    int y = layout.BlockTop;
    for (int i = 0; i < layout.BlockRowCount; ++i) {
        const int p = i / layout.RowsPerColumn;
        const int q = i % layout.RowsPerColumn;
        if (q == 0) {
            y = layout.BlockTop;
            Canvas.SetFontBold(true);
            Canvas.TextOut(layout.TimeX[p], y, timeTitle);
            Canvas.TextOut(layout.ValueX[p], y, valueTitle);
            Canvas.SetFontBold(false);
            y += layout.RowHeights[0];
        }
        const int row = layout.FirstRow + i;
        Canvas.TextOut(layout.TimeX[p], y, View.GridCell(0, row));
        Canvas.TextOut(layout.ValueX[p], y, View.GridCell(1, row));
        y += layout.RowHeights[q + 1];
        lowest = std::max(lowest, y);
    }
    if (clip)
        Canvas.ResetClip();
    return lowest + layout.RowHeights[(layout.BlockRowCount - 1) % layout.RowsPerColumn + 1];
}

// ---------------------------------------------------------------- report

int TPrintReport::PrintDetailLine(int& y, int valueX, const TDetailLine& line)
{
    const int h = Canvas.TextHeight(line.Label + line.Value);
    // A line that would cross the bottom margin goes to the next page, unless
    // the page is as empty as a new one would be.
    if (y + h > BottomMargin && y > LaterPageContentTop())
        y = PageBreak();
    // A value too long for the line (a serial number of any length) is cut
    // off where the line ends: at the logo beside it, else at the right margin.
    const int right = y < TopMargin + Logo.height() ? RightMargin - Logo.width() : RightMargin;
    const bool clip = valueX + Canvas.TextWidth(line.Value) > right;
    if (clip)
        Canvas.SetClipRect(QRect(LeftMargin, y, std::max(0, right - LeftMargin), h));
    Canvas.TextOut(LeftMargin, y, line.Label);
    Canvas.TextOut(valueX, y, line.Value);
    if (clip)
        Canvas.ResetClip();
    y += h;
    return h;
}

// Under "Calibration due:", in bold: paper has no colour to mark the date with.
int TPrintReport::PrintOverdueLine(int& y, int valueX)
{
    Canvas.SetFontBold(true);
    const int h = PrintDetailLine(y, valueX, {QString::fromStdString(OverdueSinceText(View.Data().Device, Fs)), {}});
    Canvas.SetFontBold(false);
    return h;
}

int TPrintReport::PrintGraph(int y)
{
    const int printable = BottomMargin - TopMargin;
    int top = y;
    int bottom = BottomMargin;
    if (Canvas.Orientation() == TPageOrientation::poPortrait) {
        if (printable / 3 > BottomMargin - y)
            top = y = PageBreak();
        if (bottom - top > printable / 2)
            bottom = top + printable / 2;
    } else {
        if (BottomMargin - y < printable / 2)
            top = y = PageBreak();
    }
    if (bottom > top) {
        const QRect rect(LeftMargin, top, RightMargin - LeftMargin, bottom - top);
        Canvas.DrawPicture(rect, [this](QPainter& painter, const QRect& r) { View.RenderChart(painter, r); });
    }
    Canvas.SetFontName(kFontFace);
    return std::max(top, bottom);
}

void TPrintReport::Run()
{
    const TDisplayUnits units = SelectDisplayUnits(View.Data(), Settings);
    const TTestData& data = View.Data();

    ComputePageMargins();
    Canvas.SetFontName(kFontFace);
    int y = PrintPageHeader();
    Canvas.SetFontBold(false);
    Canvas.SetFontSize(12);

    const std::vector<TDetailLine> unitBlock{
        {QStringLiteral("Serial No.:"), View.SerialNoText()},
        {QStringLiteral("Data Downloaded:"), DownloadDateText(data.Device.DownloadDateTime, Fs)}};
    const std::vector<TDetailLine> unitDetail{{QStringLiteral("Firmware:"), View.FirmwareText()},
                                              {QStringLiteral("Calibration date:"), View.CalDateText()},
                                              {QStringLiteral("Calibration due:"), View.CalDueDateText()}};
    static const QString testLabels[] = {QStringLiteral("Test date/time:"),
                                         QStringLiteral("Average forward deceleration:"),
                                         QStringLiteral("Maximum forward deceleration:"),
                                         QStringLiteral("MFDD:"),
                                         QStringLiteral("Speed:"),
                                         QStringLiteral("Stopping distance:"),
                                         QStringLiteral("Test duration:")};

    int labelWidth = 0;
    for (const TDetailLine& line : unitBlock)
        labelWidth = std::max(labelWidth, Canvas.TextWidth(line.Label + kFourSpaces));
    if (Content.ResultSummary)
        for (const TDetailLine& line : unitDetail)
            labelWidth = std::max(labelWidth, Canvas.TextWidth(line.Label + kFourSpaces));
    if (Content.TestDetail)
        for (const QString& label : testLabels)
            labelWidth = std::max(labelWidth, Canvas.TextWidth(label + kFourSpaces));
    const int valueX = LeftMargin + labelWidth;

    int lastHeight = 0;
    for (const TDetailLine& line : unitBlock)
        lastHeight = PrintDetailLine(y, valueX, line);
    y += lastHeight;

    const int selected = View.SelectedTest();
    View.PrepareChartForPrint();
    TViewRestorer restorer(View, selected);

    if (Content.ResultSummary) {
        for (const TDetailLine& line : unitDetail)
            lastHeight = PrintDetailLine(y, valueX, line);
        if (DownloadOverdue(data.Device))
            lastHeight = PrintOverdueLine(y, valueX);
        y += lastHeight;
    }
    const int ruleY = y - lastHeight / 2;
    Canvas.Line(0, ruleY, Canvas.PageWidth(), ruleY);

    const int count = int(data.Records.size());
    for (int t = 0; t < count; ++t) {
        if (Content.TestDetail) {
            Canvas.SetFontBold(false);
            Canvas.SetFontSize(12);
            for (const TDetailLine& line : TestDetailLines(data.Records[t], units, Fs))
                lastHeight = PrintDetailLine(y, valueX, line);
            y += lastHeight;
        }
        if (Content.DataTable || Content.Graph)
            View.ShowTestForPrint(t);
        if (Content.DataTable)
            y = PrintDataTable(y);
        if (Content.Graph) {
            y = PrintGraph(y);
            if (t + 1 < count)
                y = PageBreak();
        }
    }
    if (Canvas.PageNumber() > 1)
        PrintPageFooter();
}

// ---------------------------------------------------------------- printer

namespace {

// The bytes of a PDF, handed to the safe replace of its file; a failed write
// is remembered there and fails the commit, whatever the PDF engine does
// with the result.
class TReplaceDevice : public QIODevice {
public:
    explicit TReplaceDevice(TSafeReplace& out) : Out(out) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        return Out.Write(data, static_cast<std::size_t>(size)) ? size : -1;
    }

private:
    TSafeReplace& Out;
};

// Runs the report on device; false when a page could not be started or the
// painter could not finish the document.
bool PaintReport(QPagedPaintDevice& device, QPainter& painter, TReportView& view, const TReportContent& content,
                 const QImage& logo, const TFormatSettings& fs, const TUnitSettings& settings)
{
    const TPageOrientation orientation = device.pageLayout().orientation() == QPageLayout::Landscape
                                             ? TPageOrientation::poLandscape
                                             : TPageOrientation::poPortrait;
    bool pagesOk = true;
    TPainterCanvas canvas(painter, orientation, [&device, &pagesOk] {
        const bool turned = device.newPage();
        pagesOk = pagesOk && turned;
        return turned;
    });
    TPrintReport report(canvas, view, logo, fs, settings);
    report.Content = content;
    report.Run();
    const bool ended = painter.end();
    return pagesOk && ended;
}

} // namespace

// A PDF file is saved as every other file of the program (TSafeReplace):
// the old file stays as it was unless the whole new one is on disk.
void PrintReportToPdfFile(const std::string& path, const QPrinter& printer, TReportView& view,
                          const TReportContent& content, const QImage& logo, const TFormatSettings& fs,
                          const TUnitSettings& settings)
{
    TSafeReplace out;
    if (!out.Begin(path))
        throw std::runtime_error(WriteFailureMessage(path, LastWriteError()));
    TReplaceDevice device(out);
    QPdfWriter pdf(&device);
    pdf.setPageLayout(printer.pageLayout());
    pdf.setResolution(printer.resolution());
    pdf.setTitle(view.Caption());
    pdf.setCreator(printer.creator());
    QPainter painter;
    if (!painter.begin(&pdf))
        throw std::runtime_error(WriteFailureMessage(path, LastWriteError()));
    // An exception leaves the temporary file to TSafeReplace, which removes it.
    if (!PaintReport(pdf, painter, view, content, logo, fs, settings))
        out.Fail(0);
    if (!out.Commit())
        throw std::runtime_error(WriteFailureMessage(path, LastWriteError()));
}

void PrintReportTo(QPrinter& printer, TReportView& view, const TReportContent& content, const QImage& logo,
                   const TFormatSettings& fs, const TUnitSettings& settings)
{
    printer.setDocName(view.Caption());
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        PrintReportToPdfFile(QFile::encodeName(printer.outputFileName()).toStdString(), printer, view, content, logo,
                             fs, settings);
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("The printer could not be started.");
    try {
        PaintReport(printer, painter, view, content, logo, fs, settings);
    } catch (...) {
        printer.abort();
        painter.end();
        throw;
    }
}

void PreviewReportOn(QPrinter& printer, TReportView& view, const TReportContent& content, const QImage& logo,
                     const TFormatSettings& fs, const TUnitSettings& settings)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("The printer could not be started.");
    try {
        PaintReport(printer, painter, view, content, logo, fs, settings);
    } catch (...) {
        painter.end();
        throw;
    }
}
