// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Aboutform.h"
#include "Appforms.h"
#include "Downloadwizardform.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Modal.h"
#include "Printform.h"
#include "Settingsform.h"
#include "Viewtext.h"

namespace {

// The caption every window title ends with; message boxes are also expected to carry it as their
// title.
const QString kTitle = QStringLiteral("Zerozavu Zuraz+ Zerariraru");
// The unit text the tests compare against, built from the same UTF-8 bytes the settings rows below
// spell out.
const QString kMs2 = QString::fromUtf8("m/s\xC2\xB2");

// Texts come back in the order the fields are given, so the expected lists must follow that order.
QStringList FieldTexts(const std::initializer_list<QLineEdit*>& fields)
{
    QStringList texts;
    for (QLineEdit* f : fields)
        texts << f->text();
    return texts;
}

// The eight fields of the chosen test, in the order of the "fields" column: date, time, average
// and maximum deceleration, MFDD, speed, stopping distance, duration.
QStringList TestFields()
{
    return FieldTexts({MainUi().leTestDate, MainUi().leTestTime, MainUi().leAveFwdDecel, MainUi().leMaxFwdDecel,
                       MainUi().leMFDD, MainUi().leSpeed, MainUi().leStopDistance, MainUi().leTestDuration});
}

// The device fields, firmware first and download date last, matching the "header" lists of
// openSample_data.
QStringList HeaderFields()
{
    return FieldTexts(
        {MainUi().leFirmware, MainUi().leSerialNo, MainUi().leCalDate, MainUi().leCalDueDate, MainUi().leDownloadDate});
}

// Every item of the test chooser, first to last.
QStringList ChooserItems()
{
    QStringList items;
    for (int i = 0; i < MainUi().leTestChoice->count(); ++i)
        items << MainUi().leTestChoice->itemText(i);
    return items;
}

// Reads the model column first; grid row 0 is the title row, so sample n is grid row n + 1.
QString Cell(int column, int gridRow)
{
    return QString::fromStdString(MainUi().TableModel->CellText(column, gridRow));
}

// Reads through the view's model, row first; the title row is the view's header there, so
// ViewCell(1, 7) shows what Cell(1, 8) holds.
QString ViewCell(int column, int modelRow)
{
    return MainUi().fdsTable->model()->index(modelRow, column).data().toString();
}

// Every text the main window shows: caption, fields, chooser items, table
// cells, graph titles, and the number of points drawn.
QStringList WindowTexts()
{
    // The caption always comes first, so expected[0] is the caption in
    // unreadableValueShowsOnlyTheNewFile.
    QStringList texts{Main->windowTitle()};
    // Only non-empty fields of the main window itself count, so the list grows or shrinks with
    // what the window shows.
    for (QLineEdit* field : Main->findChildren<QLineEdit*>())
        if (field->window() == Main && !field->text().isEmpty())
            texts << field->text();
    for (int i = 0; i < MainUi().leTestChoice->count(); ++i)
        texts << MainUi().leTestChoice->itemText(i);
    // Cells go row by row with the column inner, so with two columns the deceleration of grid row
    // r lies 2 * r places after the "Decel." title cell.
    for (int r = 0; r < MainUi().TableModel->GridRowCount(); ++r)
        for (int c = 0; c < MainUi().TableModel->GridColumnCount(); ++c)
            texts << QString::fromStdString(MainUi().TableModel->CellText(c, r));
    const TGraphView* g = MainUi().fdsGraph;
    // The number of drawn points becomes a text of its own, so a graph that loses its line shows
    // up as a changed entry.
    texts << g->TitleLines() << GraphAxis(g, Qt::Vertical)->titleText()
          << QStringLiteral("points: %1").arg(g->PointsY().size());
    return texts;
}

bool FileHolds(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // False both when the file cannot be opened and when its bytes differ.
    return f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // An unreadable file gives empty bytes, which then fail any startsWith or contains check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY here only returns from this helper; the failure is still recorded for the running
    // test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Lets std::vector<double> serve as a QTest data column, as absurdValuesShowWithFewTicks_data uses
// it.
Q_DECLARE_METATYPE(std::vector<double>)

class TMainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> m_forms;
    // A fresh temporary folder made by init for each test; files named through Temp go away with
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Only valid after init has created m_dir.
    QString Temp(const QString& name) const { return m_dir->filePath(name); }

    // Settings are written before the forms are created, as storedSettingsAreLoadedAndWrittenBack
    // reads them right after; a null text leaves no settings file.
    void Start(const char* settings = nullptr)
    {
        WriteSettingsFile(settings);
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main));
    }

    // The script answers the open dialog with path; Done is true only once every step of the
    // script was used.
    void Open(const QString& path)
    {
        TModalScript script;
        script.File(path);
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
    }

    // Print on a machine with a printer, where the user chose to print to
    // the file pdf: through the main window's button and the Print dialog's.
    void PrintToFile(const QString& pdf)
    {
        // One printer name is reported, and the printer writes a PDF to the given path instead of
        // paper.
        Print->ReadPrinterNames = [] { return QStringList{QStringLiteral("Office")}; };
        Print->Printer().setOutputFormat(QPrinter::PdfFormat);
        Print->Printer().setOutputFileName(pdf);
        TModalScript print;
        // The one window that comes up is handled here: the Print dialog gets its print button
        // clicked, any other window is closed.
        print.Then([](QWidget* w) {
            if (w == Print)
                Print->bbPrint->click();
            else
                w->close();
        });
        MainUi().bbPrint->click();
        QVERIFY(print.Done());
    }

    // The state after a download: data that has never been saved.
    void ShowDownloaded(const TTestData& data)
    {
        // Saved false and an empty file name are what a download leaves, so closing asks the save
        // question and the dialogs propose no name.
        Main->Data.Assign(data);
        Main->Data.Saved = false;
        Main->Data.FileName.clear();
        // The view is filled before the caption is set, in the same order the window uses.
        Main->FillView();
        Main->SetCaptionFromFileName(QStringLiteral("Untitled"));
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        // Marks the data saved before the forms are destroyed, as several tests end with data that
        // was never saved.
        if (Main)
            Main->Data.Saved = true;
        m_forms.reset();
        // Clearing the clipboard keeps one test's copy from matching another test's comparison.
        QApplication::clipboard()->clear();
    }

    void formsExistOnceInOrder()
    {
        Start();
        // All five forms must exist after one TAppForms.
        QVERIFY(Main && DownloadWizard && About && Print && Settings);
        // The dialogs are the main window's, created after it.
        const QObjectList children = Main->children();
        const qsizetype wizard = children.indexOf(DownloadWizard), about = children.indexOf(About),
                        print = children.indexOf(Print), settings = children.indexOf(Settings);
        // indexOf gives -1 for a missing child; with the wizard at 0 or more and each index above
        // the last, every dialog is present and in this order.
        QVERIFY(wizard >= 0 && wizard < about && about < print && print < settings);
        QCOMPARE(Main->windowTitle(), kTitle);
        QCOMPARE(QApplication::applicationDisplayName(), kTitle);
    }

    void emptyStateAndFirstRun()
    {
        Start();
        // With no settings file the defaults are g, Metric and the device's units.
        QCOMPARE(Settings->AccelUnit, std::string("g"));
        QCOMPARE(Settings->ImperialMetric, std::string("Metric"));
        QCOMPARE(Settings->OverrideUnits, false);
        // Starting reads the settings but writes nothing yet.
        QVERIFY(ReadSettingsFile().isEmpty());

        // Each button with its caption, & marking the mnemonic, and whether it starts enabled; the
        // three data commands start disabled.
        const struct {
            QPushButton* button;
            const char* caption;
            bool enabled;
        } buttons[] = {{MainUi().bbDownload, "&Download", true}, {MainUi().bbOpen, "&Open", true},
                       {MainUi().bbSaveAs, "&Save As", false},   {MainUi().bbExport, "&Export", false},
                       {MainUi().bbPrint, "&Print", false},      {MainUi().bbSettings, "Se&ttings", true},
                       {MainUi().bbAbout, "&About", true}};
        QWidget* previous = nullptr;
        // One row from the top left corner, 7 pixels apart, each at least
        // 97 x 41: wider where the desktop's font needs it.
        int left = 8;
        // Starting at x 8, each button begins 7 pixels past the last one's right edge: a 97 wide
        // button at 8 ends at 104, so the next starts at 112.
        for (const auto& b : buttons) {
            QCOMPARE(b.button->text(), QString::fromLatin1(b.caption));
            const QRect g = b.button->geometry();
            QCOMPARE(g.topLeft(), QPoint(left, 8));
            QVERIFY2(g.width() >= 97 && g.height() >= 41, qPrintable(b.button->objectName()));
            left = g.right() + 1 + 7;
            QCOMPARE(b.button->isEnabled(), b.enabled);
            // The focus chain follows the row from left to right.
            if (previous)
                QCOMPARE(previous->nextInFocusChain(), b.button);
            previous = b.button;
        }
        // These controls are both hidden and disabled before any data is shown.
        for (QWidget* w :
             std::initializer_list<QWidget*>{MainUi().leSerialNo, MainUi().leFirmware, MainUi().leCalDate,
                                             MainUi().leCalDueDate, MainUi().fdsTable, MainUi().fdsGraph}) {
            QVERIFY2(w->isHidden() && !w->isEnabled(), qPrintable(w->objectName()));
        }
        // These are only required to be hidden.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 MainUi().leDownloadDate, MainUi().leTestChoice, MainUi().leTestDate, MainUi().leTestTime,
                 MainUi().leAveFwdDecel, MainUi().leMaxFwdDecel, MainUi().leMFDD, MainUi().leSpeed,
                 MainUi().leStopDistance, MainUi().leTestDuration, MainUi().leSerialNoLabel, MainUi().leTestDateLabel})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        // The empty grid is one cell with no fixed title row, and its cell is empty.
        QCOMPARE(MainUi().TableModel->GridColumnCount(), 1);
        QCOMPARE(MainUi().TableModel->GridRowCount(), 1);
        QCOMPARE(MainUi().TableModel->FixedRowCount(), 0);
        QCOMPARE(Cell(0, 0), QString());
        // Calling the popup handler updates its commands; with no data neither copy nor select all
        // is offered.
        Main->pmDataTablePopup();
        QVERIFY(!MainUi().pmDataTable_Copy->isEnabled());
        QVERIFY(!MainUi().pmDataTable_SelectAll->isEnabled());
        QVERIFY(MainUi().fdsGraph->TitleLines().isEmpty());
        QCOMPARE(GraphSeries(MainUi().fdsGraph)->count(), 0);

        // Closing right away asks nothing and creates the settings with the defaults.
        bool asked = false;
        // Any window that comes up during close would set asked.
        TModalScript script;
        script.Then([&](QWidget* w) {
            asked = true;
            w->close();
        });
        // close returns true when the window really closes.
        QVERIFY(Main->close());
        QVERIFY(!asked);
        const QString file = ReadSettingsFile();
        // Closing writes the settings file with the default units, each key on a line of its own.
        QVERIFY(file.contains(QStringLiteral("AccelUnit=g\n")));
        QVERIFY(file.contains(QStringLiteral("ImperialMetric=Metric\n")));
        QVERIFY(file.contains(QStringLiteral("OverrideUnits=0\n")));
    }

    void storedSettingsAreLoadedAndWrittenBack()
    {
        // SerialPort is not a unit key; it must survive the write back untouched.
        Start("[General]\nAccelUnit=%\nImperialMetric=Imperial\nSerialPort=5\n");
        QCOMPARE(Settings->AccelUnit, std::string("%"));
        QCOMPARE(Settings->ImperialMetric, std::string("Imperial"));
        QCOMPARE(Settings->OverrideUnits, false);
        // The in-memory settings are changed directly, and close writes them as they stand.
        Settings->OverrideUnits = true;
        Settings->AccelUnit = kMs2.toStdString();
        QVERIFY(Main->close());
        const QString file = ReadSettingsFile();
        QVERIFY(file.contains(QStringLiteral("OverrideUnits=1\n")));
        QVERIFY(file.contains(QStringLiteral("SerialPort=5\n")));
        QVERIFY(file.contains(QStringLiteral("ImperialMetric=Imperial\n")));
    }

    // Each row opens a sample file under the given settings (empty means no settings file) and
    // lists every text the window must then show.
    void openSample_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("table"); // title cells, then time and decel of grid rows 8 and 42
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("y41"); // graph y of sample 41
        QTest::addColumn<QStringList>("title");

        // Header fields shared by all three sedan rows, since the units change only the test
        // values.
        const QStringList sedanHeader = {"ZURAZ+ V2.14", "ZR-004711", "14/2/2026", "14/2/2027", "18/3/2026 4:42:05 pm"};
        const QStringList sedanItems = {"Test 1: 18/3/2026 9:14:22 am", "Test 2: 18/3/2026 9:21:40 am",
                                        "Test 3: 18/3/2026 2:03:09 pm"};
        const QString sedanTitle1 = "ZURAZ+ V2.14, S/N: ZR-004711";
        const QString sedanTitle2 = "Test time: 18/3/2026 9:14:22 am";
        // Device units: the sample's own g and metric values, e.g. the maximum of 0.76 g.
        QTest::newRow("sedan in device units")
            << "Sedan-brake-tests.ZUD"
            << "" << sedanHeader << sedanItems << QStringList{"18/3/2026",    "9:14:22 am", "0.64 g",  "0.76 g",
                                                              "7.09 " + kMs2, "50.00 km/h", "16.05 m", "2.21 s"}
            << QStringList{"Time (s)", "Decel. (g)", "0.07", "0.08", "0.41", "0.76"} << 221 << 0.76
            << QStringList{sedanTitle1, sedanTitle2, "Average / maximum forward deceleration: 0.64 g / 0.76 g",
                           "MFDD / Speed: 7.09 " + kMs2 + " / 50.00 km/h",
                           "Stopping distance / Test duration: 16.05 m / 2.21 s"};
        // Per cent is g times 100: 0.64 g shows as 64 %, and grid row 8's 0.08 g as 8; 50 km/h
        // shows as 31.07 mph and 16.05 m as 52.66 ft.
        QTest::newRow("sedan in per cent and imperial")
            << "Sedan-brake-tests.ZUD"
            << "[General]\nAccelUnit=%\nImperialMetric=Imperial\nOverrideUnits=1\n"
            << sedanHeader << sedanItems
            << QStringList{"18/3/2026", "9:14:22 am", "64 %", "76 %", "7.09 " + kMs2, "31.07 mph", "52.66 ft", "2.21 s"}
            << QStringList{"Time (s)", "Decel. (%)", "0.07", "8", "0.41", "76"} << 221 << 76.0
            << QStringList{sedanTitle1, sedanTitle2, "Average / maximum forward deceleration: 64 % / 76 %",
                           "MFDD / Speed: 7.09 " + kMs2 + " / 31.07 mph",
                           "Stopping distance / Test duration: 52.66 ft / 2.21 s"};
        // Metres per second squared is g times 9.80665: 0.76 g gives 7.453, shown as 7.45, and
        // 0.64 g gives 6.28; MFDD is already in that unit and stays 7.09.
        QTest::newRow("sedan in m/s2")
            << "Sedan-brake-tests.ZUD"
            << QString::fromUtf8("[General]\nAccelUnit=m/s\xC2\xB2\nImperialMetric=Metric\nOverrideUnits=1\n")
            << sedanHeader << sedanItems << QStringList{"18/3/2026",    "9:14:22 am", "6.28 " + kMs2, "7.45 " + kMs2,
                                                        "7.09 " + kMs2, "50.00 km/h", "16.05 m",      "2.21 s"}
            << QStringList{"Time (s)", "Decel. (" + kMs2 + ")", "0.07", "0.78", "0.41", "7.45"} << 221 << 7.45
            << QStringList{sedanTitle1, sedanTitle2,
                           "Average / maximum forward deceleration: 6.28 " + kMs2 + " / 7.45 " + kMs2,
                           "MFDD / Speed: 7.09 " + kMs2 + " / 50.00 km/h",
                           "Stopping distance / Test duration: 16.05 m / 2.21 s"};

        // Header fields shared by the two truck rows.
        const QStringList truckHeader = {"ZURAZ+ V2.14", "ZR-005203", "2/9/2025", "2/9/2026", "7/4/2026 11:05:48 am"};
        const QStringList truckItems = {"Test 1: 7/4/2026 8:47:31 am", "Test 2: 7/4/2026 10:26:03 am"};
        // The truck file is in per cent and imperial, so device units show it that way.
        QTest::newRow("truck in device units")
            << "Truck-imperial.ZUD"
            << "" << truckHeader << truckItems
            << QStringList{"7/4/2026", "8:47:31 am", "44 %", "54 %", "4.96 " + kMs2, "24.85 mph", "50.62 ft", "2.59 s"}
            << QStringList{"Time (s)", "Decel. (%)", "0.07", "2", "0.41", "46"} << 259 << 46.0
            << QStringList{"ZURAZ+ V2.14, S/N: ZR-005203", "Test time: 7/4/2026 8:47:31 am",
                           "Average / maximum forward deceleration: 44 % / 54 %",
                           "MFDD / Speed: 4.96 " + kMs2 + " / 24.85 mph",
                           "Stopping distance / Test duration: 50.62 ft / 2.59 s"};
        // Overriding to g and metric: 44 % shows as 0.44 g and 50.62 ft as 15.43 m.
        QTest::newRow("truck in g and metric")
            << "Truck-imperial.ZUD"
            << "[General]\nAccelUnit=g\nImperialMetric=Metric\nOverrideUnits=1\n"
            << truckHeader << truckItems << QStringList{"7/4/2026",     "8:47:31 am", "0.44 g",  "0.54 g",
                                                        "4.96 " + kMs2, "40.00 km/h", "15.43 m", "2.59 s"}
            << QStringList{"Time (s)", "Decel. (g)", "0.07", "0.02", "0.41", "0.46"} << 259 << 0.46
            << QStringList{"ZURAZ+ V2.14, S/N: ZR-005203", "Test time: 7/4/2026 8:47:31 am",
                           "Average / maximum forward deceleration: 0.44 g / 0.54 g",
                           "MFDD / Speed: 4.96 " + kMs2 + " / 40.00 km/h",
                           "Stopping distance / Test duration: 15.43 m / 2.59 s"};
    }
    void openSample()
    {
        QFETCH(QString, file);
        QFETCH(QString, settings);
        QFETCH(QStringList, header);
        QFETCH(QStringList, items);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, table);
        QFETCH(int, points);
        QFETCH(double, y41);
        QFETCH(QStringList, title);

        const QByteArray ini = settings.toUtf8();
        // An empty settings column means no settings file; ini keeps the bytes alive while Start
        // uses constData.
        Start(settings.isEmpty() ? nullptr : ini.constData());
        const QString path = ExamplePath(qPrintable(file));
        TFileDialogInfo info;
        TModalScript script;
        // info records what the window asked of the open dialog: filters, suffix and mode.
        script.File(path, &info);
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
        QCOMPARE(info.Filters, (QStringList{"Zuraz+ Data file (*.ZUD)", "All files (*)"}));
        QCOMPARE(info.DefaultSuffix, QStringLiteral("ZUD"));
        QCOMPARE(info.FileMode, QFileDialog::ExistingFile);

        // The caption is the file name without its extension, a dash and the title, e.g.
        // Sedan-brake-tests followed by the title.
        QCOMPARE(Main->windowTitle(), QFileInfo(file).completeBaseName() + " - " + kTitle);
        QCOMPARE(HeaderFields(), header);
        QCOMPARE(ChooserItems(), items);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 0);
        QCOMPARE(TestFields(), fields);

        QCOMPARE(MainUi().TableModel->GridColumnCount(), 2);
        // One grid row per sample plus the title row: 221 samples give 222 rows.
        QCOMPARE(MainUi().TableModel->GridRowCount(), points + 1);
        QCOMPARE(MainUi().TableModel->FixedRowCount(), 1);
        // Grid rows 8 and 42 are samples 7 and 41, at 0.07 s and 0.41 s.
        const QStringList cells = {Cell(0, 0), Cell(1, 0), Cell(0, 8), Cell(1, 8), Cell(0, 42), Cell(1, 42)};
        QCOMPARE(cells, table);
        // The view shows the title row as its fixed header and the samples below it.
        QCOMPARE(MainUi().fdsTable->model()->headerData(1, Qt::Horizontal).toString(), table[1]);
        // View row 7 is grid row 8, so it shows the same deceleration as table[3].
        QCOMPARE(ViewCell(1, 7), table[3]);
        // The design's 16 pixels at least, and the text with a pixel above and
        // below it inside the grid line.
        const int rowHigh = MainUi().fdsTable->verticalHeader()->defaultSectionSize();
        // At least 16 pixels, else the font's height plus 3: a font 15 pixels high gives rows of
        // 18.
        QCOMPARE(rowHigh, std::max(16, QFontMetrics(MainUi().fdsTable->font()).height() + 3));

        const TGraphView* g = MainUi().fdsGraph;
        QCOMPARE(g->TitleLines(), title);
        // table[1] is e.g. "Decel. (g)"; mid(8) drops the first eight characters "Decel. (" and
        // keeps "g)", giving "Deceleration (g)".
        QCOMPARE(GraphAxis(g, Qt::Vertical)->titleText(), "Deceleration (" + table[1].mid(8));
        QCOMPARE(static_cast<int>(g->PointsX().size()), points);
        QCOMPARE(GraphSeries(g)->count(), points);
        // The first sample sits at time 0 with deceleration 0 in every sample file.
        QCOMPARE(GraphSeries(g)->at(0), QPointF(0, 0));
        QCOMPARE(GraphSeries(g)->at(41).x(), 0.41);
        QCOMPARE(GraphSeries(g)->at(41).y(), y41);
        QCOMPARE(GraphAxis(g, Qt::Horizontal)->min(), 0.0);
        // The time axis ends at the last sample: 221 samples at 100 per second end at 2.20 s.
        QCOMPARE(GraphAxis(g, Qt::Horizontal)->max(), (points - 1) / 100.0);

        // Once data is shown, these controls and the three file commands are visible and enabled.
        for (QWidget* w : std::initializer_list<QWidget*>{MainUi().leSerialNo, MainUi().fdsTable, MainUi().fdsGraph,
                                                          MainUi().leTestChoice, MainUi().leTestDuration,
                                                          MainUi().bbSaveAs, MainUi().bbExport, MainUi().bbPrint})
            QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()));

        // A file just opened is saved: closing asks nothing.
        bool asked = false;
        // A file just opened counts as saved, so no window may come up on close.
        TModalScript none;
        none.Then([&](QWidget* w) {
            asked = true;
            w->close();
        });
        QVERIFY(Main->close());
        QVERIFY(!asked);
    }

    void choosingATestRewritesOnlyTheTest()
    {
        Start();
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        const QStringList header = HeaderFields();
        // The chooser needs the focus for the key press to reach it.
        MainUi().leTestChoice->setFocus();
        QTest::keyClick(MainUi().leTestChoice, Qt::Key_Down);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 1);
        // Only the test fields change to test 2's values; the header stays as it was.
        QCOMPARE(TestFields(), (QStringList{"18/3/2026", "9:21:40 am", "0.69 g", "0.80 g", "7.39 " + kMs2, "62.00 km/h",
                                            "22.54 m", "2.56 s"}));
        QCOMPARE(HeaderFields(), header);
        QCOMPARE(ChooserItems().size(), 3);
        // Test 2 has 256 samples, so the grid holds 257 rows and the graph 256 points.
        QCOMPARE(MainUi().TableModel->GridRowCount(), 257);
        QCOMPARE(MainUi().fdsGraph->TitleLines().at(1), QStringLiteral("Test time: 18/3/2026 9:21:40 am"));
        QCOMPARE(GraphSeries(MainUi().fdsGraph)->count(), 256);
    }

    void settingsDialogRedrawsAndKeepsTheTest()
    {
        Start();
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        // The third test is chosen, and ShowTest shows it, before the dialog opens, so the test
        // can be seen to stay chosen after it closes.
        MainUi().leTestChoice->setCurrentIndex(2);
        Main->ShowTest();

        // First run: device units on, the lists disabled and showing g and Metric.
        bool useTestUnits = false, listsEnabled = true, noFocus = false;
        QString accel, system;
        TModalScript script;
        // The dialog's state is recorded into the captured values and checked once the dialog is
        // gone.
        script.Then([&](QWidget* w) {
            QCOMPARE(w, static_cast<QWidget*>(Settings));
            useTestUnits = Settings->rbUseTestUnits->isChecked();
            listsEnabled = Settings->cbAccelerationUnit->isEnabled() || Settings->cbImperialMetric->isEnabled();
            accel = Settings->cbAccelerationUnit->currentText();
            system = Settings->cbImperialMetric->currentText();
            // Checked once the window is active, when the window system would focus a control.
            QVERIFY(QTest::qWaitForWindowActive(w));
            const QWidget* focused = QApplication::focusWidget();
            // No focus means no focused widget, the dialog itself, or a widget outside the dialog.
            noFocus = focused == nullptr || focused == Settings || !Settings->isAncestorOf(focused);
            // Fixed units, the first acceleration unit and the second system, then OK; the checks
            // below show these to be the metric-squared unit and Imperial.
            Settings->rbOverrideUnits->click();
            Settings->cbAccelerationUnit->setCurrentIndex(0);
            Settings->cbImperialMetric->setCurrentIndex(1);
            Settings->bbOK->click();
        });
        MainUi().bbSettings->click();
        QVERIFY(script.Done());
        QVERIFY(useTestUnits);
        QVERIFY(!listsEnabled);
        QVERIFY(noFocus);
        QCOMPARE(accel, QStringLiteral("g"));
        QCOMPARE(system, QStringLiteral("Metric"));
        QCOMPARE(Settings->UnitSettings().AccelUnit, kMs2.toStdString());
        QCOMPARE(Settings->ImperialMetric, std::string("Imperial"));
        QVERIFY(Settings->OverrideUnits);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 2);
        // Test 3 in the fixed units: acceleration in kMs2, speed in mph and distance in ft.
        const QStringList converted = {"18/3/2026",    "2:03:09 pm", "7.06 " + kMs2, "8.14 " + kMs2,
                                       "7.57 " + kMs2, "49.71 mph",  "116.08 ft",    "3.16 s"};
        QCOMPARE(TestFields(), converted);
        QCOMPARE(Cell(1, 0), "Decel. (" + kMs2 + ")");

        // Cancel, and closing by the window manager, store nothing; the view is redrawn unchanged.
        for (int way = 0; way < 2; ++way) {
            TModalScript cancel;
            cancel.Then([way](QWidget*) {
                // The lists are enabled since fixed units were stored on the last OK.
                QVERIFY(Settings->cbAccelerationUnit->isEnabled());
                Settings->rbUseTestUnits->click();
                Settings->cbAccelerationUnit->setCurrentIndex(2);
                if (way == 0)
                    Settings->bbCancel->click();
                else
                    Settings->close();
            });
            MainUi().bbSettings->click();
            QVERIFY(cancel.Done());
            QVERIFY(Settings->OverrideUnits);
            QCOMPARE(Settings->AccelUnit, kMs2.toStdString());
            QCOMPARE(TestFields(), converted);
            QCOMPARE(MainUi().leTestChoice->currentIndex(), 2);
        }

        // Back to the device's units: the fixed units chosen are kept.
        TModalScript back;
        back.Then([](QWidget*) {
            Settings->rbUseTestUnits->click();
            Settings->bbOK->click();
        });
        MainUi().bbSettings->click();
        QVERIFY(back.Done());
        QVERIFY(!Settings->OverrideUnits);
        QCOMPARE(Settings->AccelUnit, kMs2.toStdString());
        QCOMPARE(Settings->ImperialMetric, std::string("Imperial"));
        // The view shows g again: the 7.06 shown in kMs2 is 0.72 g, as 7.06 / 9.80665 is 0.7199.
        QCOMPARE(MainUi().leAveFwdDecel->text(), QStringLiteral("0.72 g"));
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 2);
    }

    void unknownStoredUnitShowsNoSelectionAndIsKept()
    {
        // A stored unit that is not in the list is kept as text even though the list cannot show
        // it.
        Start("[General]\nAccelUnit=m/s^2\nImperialMetric=Imperial\nOverrideUnits=1\n");
        int accelIndex = 0;
        TModalScript script;
        script.Then([&](QWidget*) {
            accelIndex = Settings->cbAccelerationUnit->currentIndex();
            Settings->bbOK->click();
        });
        MainUi().bbSettings->click();
        QVERIFY(script.Done());
        // currentIndex -1 means the list shows no entry.
        QCOMPARE(accelIndex, -1);
        QCOMPARE(Settings->AccelUnit, std::string("m/s^2"));
        QCOMPARE(Settings->ImperialMetric, std::string("Imperial"));
    }

    void unknownUnitInTheGraphIsShownAsAnError()
    {
        // An unknown stored unit: opening the sample shows one critical box, yet the whole view is
        // still filled.
        Start("[General]\nAccelUnit=furlong\nImperialMetric=Metric\nOverrideUnits=1\n");
        TBoxInfo error;
        TModalScript script;
        // Steps are used in order: the open dialog first, then the message box, whose details go
        // into error.
        script.File(ExamplePath("Sedan-brake-tests.ZUD")).Box(QMessageBox::Ok, &error);
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
        QCOMPARE(error.Title, kTitle);
        QCOMPARE(error.Icon, QMessageBox::Critical);
        // The message names the placeholder text that could not be read as a number, not the
        // stored unit.
        QCOMPARE(error.Text, QStringLiteral("'Unknown units' is not a valid floating point value"));
        // The whole view is written; the graph has its titles and no line.
        QCOMPARE(MainUi().leAveFwdDecel->text(), QStringLiteral("Unknown units"));
        QCOMPARE(MainUi().leSpeed->text(), QStringLiteral("50.00 km/h"));
        QCOMPARE(MainUi().leDownloadDate->text(), QStringLiteral("18/3/2026 4:42:05 pm"));
        QCOMPARE(Cell(1, 1), QStringLiteral("Unknown units"));
        QCOMPARE(MainUi().fdsGraph->TitleLines().size(), 5);
        // The axis title keeps the stored unit's name, while values in that unit show "Unknown
        // units".
        QCOMPARE(GraphAxis(MainUi().fdsGraph, Qt::Vertical)->titleText(), QStringLiteral("Deceleration (furlong)"));
        QCOMPARE(GraphSeries(MainUi().fdsGraph)->count(), 0);
        QVERIFY(Main->isVisible());
    }

    // A file with a text that does not read replaces the whole view: each
    // field shows the new file's value, "Unknown value" (or "Unknown units")
    // where it does not read, and nothing of the file shown before is left.
    void unreadableValueShowsOnlyTheNewFile_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("shown"); // texts that replace the truck's own, as "old|new"
        // A calibration date of zeros is not a date; only the calibration field changes.
        QTest::newRow("calibration date")
            << QByteArray("Calibration date\t2/09/2025") << QByteArray("Calibration date\t00/00/00")
            << "'00/00/00' is not a valid date" << QStringList{"2/9/2025|Unknown value"};
        // Second 61 is not a valid time; the time shows in the test field, the chooser item and
        // the graph title, so all three change.
        QTest::newRow("test time") << QByteArray("Test time\t8:47:31") << QByteArray("Test time\t8:47:61")
                                   << "'8:47:61' is not a valid time"
                                   << QStringList{"8:47:31 am|Unknown value",
                                                  "Test 1: 7/4/2026 8:47:31 am|Test 1: 7/4/2026 Unknown value",
                                                  "Test time: 7/4/2026 8:47:31 am|Test time: 7/4/2026 Unknown value"};
        // A decimal comma is not read here, so the MFDD field and the MFDD line of the graph title
        // change.
        QTest::newRow("MFDD") << QByteArray("MFDD\t4.96") << QByteArray("MFDD\t4,96")
                              << "'4,96' is not a valid floating point value"
                              << QStringList{"4.96 " + kMs2 + "|Unknown value",
                                             "MFDD / Speed: 4.96 " + kMs2 +
                                                 " / 24.85 mph|MFDD / Speed: Unknown value / 24.85 mph"};
        // An unknown device unit G: the decelerations cannot be shown, the titles name G, and the
        // graph draws no points.
        QTest::newRow("unknown unit") << QByteArray("Acceleration unit Zuraz Rido display setting\t%")
                                      << QByteArray("Acceleration unit Zuraz Rido display setting\tG")
                                      << "'Unknown units' is not a valid floating point value"
                                      << QStringList{
                                             "44 %|Unknown units",
                                             "54 %|Unknown units",
                                             "Decel. (%)|Decel. (G)",
                                             "Deceleration (%)|Deceleration (G)",
                                             "points: 259|points: 0",
                                             "Average / maximum forward deceleration: 44 % / 54 %|"
                                             "Average / maximum forward deceleration: Unknown units / Unknown units"};
    }
    void unreadableValueShowsOnlyTheNewFile()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, message);
        QFETCH(QStringList, shown);
        // The truck's file with a firmware of its own, so that no header text is the sedan's.
        QByteArray truck = FileBytes(ExamplePath("Truck-imperial.ZUD"));
        truck.replace("Firmware version\tV2.14", "Firmware version\tV3.02");
        const QString good = Temp(QStringLiteral("good.ZUD")), bad = Temp(QStringLiteral("bad.ZUD"));
        WriteBytes(good, truck);
        // Makes sure the edit really changes the file.
        QVERIFY(truck.contains(from));
        WriteBytes(bad, QByteArray(truck).replace(from, to));

        Start();
        Open(good);
        const QStringList goodTexts = WindowTexts();
        QStringList expected = goodTexts;
        // The sedan is opened in between, so that anything left over from it would show in the
        // final texts.
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        const QStringList sedan = WindowTexts();

        TBoxInfo error;
        int moreBoxes = 0;
        {
            TModalScript script;
            // The third step counts any further window; since only one box is expected, it stays
            // unused and Done is false.
            script.File(bad).Box(QMessageBox::Ok, &error).Then([&](QWidget* w) {
                ++moreBoxes;
                w->close();
            });
            MainUi().bbOpen->click();
            QVERIFY(!script.Done()); // the step for a second message is still waiting
        }
        // No second window came up after the message.
        QCOMPARE(moreBoxes, 0);
        QCOMPARE(error.Text, message);
        QCOMPARE(error.Icon, QMessageBox::Critical);

        // The good file's texts with the unread ones replaced, and the new caption.
        expected[0] = "bad - " + kTitle;
        // Each "old|new" pair must be found among the good file's texts, and every occurrence of
        // old becomes new; section(1) keeps everything after the first '|'.
        for (const QString& change : shown) {
            const QString old = change.section('|', 0, 0), now = change.section('|', 1);
            QVERIFY2(expected.contains(old), qPrintable(old));
            for (QString& t : expected)
                if (t == old)
                    t = now;
        }
        // With an unknown unit every deceleration cell changes too: if the "Decel. (G)" title cell
        // is at i, grid row r's deceleration is at i + 2 * r, e.g. row 1 at i + 2.
        if (QTest::currentDataTag() == QLatin1String("unknown unit")) {
            // Every deceleration of the table, and nothing else, cannot be shown.
            for (int r = 1; r < MainUi().TableModel->GridRowCount(); ++r)
                expected[expected.indexOf(QStringLiteral("Decel. (G)")) + 2 * r] = QStringLiteral("Unknown units");
        }
        const QStringList texts = WindowTexts();
        QCOMPARE(texts, expected);
        // A sedan text may stay shown only when the good file's texts hold it as well, such as
        // shared labels.
        for (const QString& t : sedan)
            QVERIFY2(goodTexts.contains(t) || !texts.contains(t), qPrintable(t));

        // The whole data state: every control shown, the file commands at hand.
        for (QWidget* w :
             std::initializer_list<QWidget*>{MainUi().leSerialNo, MainUi().leCalDate, MainUi().leDownloadDate,
                                             MainUi().leTestChoice, MainUi().leMFDD, MainUi().fdsTable,
                                             MainUi().fdsGraph, MainUi().bbSaveAs, MainUi().bbExport, MainUi().bbPrint})
            QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()));
    }

    // A download with a text that does not read can be kept in every way the
    // window offers, and the save question still guards it.
    void unreadableDownloadCanBeSavedExportedAndPrinted()
    {
        Start();
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        // What the wizard's Finish hands over; a device never sends a duration
        // that is not a number (the download would be refused), but the view
        // and the exports take it as any other unreadable text.
        TTestData data = SmallDataSet({0.1, 0.52, 0.3});
        data.Device.CalibrationDate = "00/00/00";
        data.Records[0].TestDuration = "-";
        data.Saved = false;
        TBoxInfo error;
        {
            TModalScript script;
            // In the wizard step the data is handed over, the finished page is shown and its
            // buttons updated, then Finish is clicked; the following box reports the unreadable
            // date.
            script
                .Then([&](QWidget* w) {
                    QCOMPARE(w, static_cast<QWidget*>(DownloadWizard));
                    DownloadWizard->Data.Assign(data);
                    DownloadWizard->pcWizard->setCurrentWidget(DownloadWizard->tsFinished);
                    DownloadWizard->UpdateButtons();
                    QTest::mouseClick(DownloadWizard->bbFinish, Qt::LeftButton);
                })
                .Box(QMessageBox::Ok, &error);
            QTest::mouseClick(MainUi().bbDownload, Qt::LeftButton);
            QVERIFY(script.Done());
        }
        // The date is the text named in the message.
        QCOMPARE(error.Text, QStringLiteral("'00/00/00' is not a valid date"));
        // A download stays unsaved despite the error and carries the Untitled caption.
        QVERIFY(!Main->Data.Saved);
        QCOMPARE(Main->windowTitle(), "Untitled - " + kTitle);
        QCOMPARE(MainUi().leCalDate->text(), QStringLiteral("Unknown value"));
        QCOMPARE(MainUi().leTestDuration->text(), QStringLiteral("Unknown value"));
        QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZR-000042"));
        QCOMPARE(GraphSeries(MainUi().fdsGraph)->count(), 3);

        // The question on close protects it.
        bool asked = false;
        {
            TModalScript question;
            // Cancel on the save question keeps the window open, so close returns false.
            question.Then([&](QWidget* w) {
                asked = qobject_cast<QMessageBox*>(w) != nullptr;
                qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click();
            });
            QVERIFY(!Main->close());
            QVERIFY(question.Done());
        }
        QVERIFY(asked);

        const QString saved = Temp(QStringLiteral("kept.ZUD")), exported = Temp(QStringLiteral("kept.XLS")),
                      book = Temp(QStringLiteral("kept.xlsx")), pdf = Temp(QStringLiteral("kept.pdf"));
        {
            TModalScript save;
            save.File(saved);
            MainUi().bbSaveAs->click();
            QVERIFY(save.Done());
        }
        // Saved as received.
        QVERIFY(FileBytes(saved).contains("Calibration date\t00/00/00\r\n"));
        // A successful Save As marks the data saved and names the caption after the file.
        QVERIFY(Main->Data.Saved);
        QCOMPARE(Main->windowTitle(), "kept - " + kTitle);
        // The export picks its format from the extension: .XLS gives the text, .xlsx the workbook.
        for (const QString& path : {exported, book}) {
            TModalScript exportScript;
            exportScript.File(path);
            MainUi().bbExport->click();
            QVERIFY(exportScript.Done());
        }
        // The text export writes each unreadable value as "Unknown value".
        QVERIFY(FileBytes(exported).contains("Calibration date\tUnknown value\r\n"));
        QVERIFY(FileBytes(exported).contains("Test duration (s)\tUnknown value\r\n"));
        // A workbook is a ZIP archive, and ZIP files begin with these four bytes.
        QVERIFY(FileBytes(book).startsWith("PK\x03\x04"));

        // Printing works on the same data; a PDF file begins with "%PDF".
        PrintToFile(pdf);
        QVERIFY(FileBytes(pdf).startsWith("%PDF"));
        // After the Save As the close asks nothing.
        QVERIFY(Main->close());
    }

    // The report prints each whole test; the graph on screen keeps the zoom
    // the user had, of the test chosen.
    void printKeepsTheGraphZoom()
    {
        Start();
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        QVERIFY(MainUi().leTestChoice->count() > 1);
        // The chooser moves to the second test; the keypress reaches it as it has the focus from
        // the open.
        QTest::keyClick(MainUi().leTestChoice, Qt::Key_Down);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 1);
        TGraphView* g = MainUi().fdsGraph;
        QValueAxis* x = GraphAxis(g, Qt::Horizontal);
        QValueAxis* y = GraphAxis(g, Qt::Vertical);
        const double whole0 = x->min(), whole1 = x->max();
        g->setFocus();
        // Two zoom-ins and a step right leave a range inside the whole test on both ends.
        for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Right})
            QTest::keyClick(g, key);
        const double x0 = x->min(), x1 = x->max(), y0 = y->min(), y1 = y->max();
        QVERIFY(x0 > whole0 && x1 < whole1);

        // Whether the chosen test showed whole while the report was made.
        bool wholeShown = false;
        // Records whether the on-screen axis showed the whole of the second test while the report
        // was being made.
        const QMetaObject::Connection watch = connect(x, &QValueAxis::rangeChanged, [&](double lo, double hi) {
            wholeShown = wholeShown || (MainUi().leTestChoice->currentIndex() == 1 && lo == whole0 && hi == whole1);
        });
        const QString pdf = Temp(QStringLiteral("zoomed.pdf"));
        PrintToFile(pdf);
        disconnect(watch);
        QVERIFY(FileBytes(pdf).startsWith("%PDF"));
        QVERIFY(wholeShown);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 1);
        // After printing the axes come back to the exact zoom held before.
        QCOMPARE(x->min(), x0);
        QCOMPARE(x->max(), x1);
        QCOMPARE(y->min(), y0);
        QCOMPARE(y->max(), y1);
        // Still a zoom: 0 brings back the whole test.
        g->setFocus();
        // Key 0 resets the zoom to the whole test, so the zoom state survived the print.
        QTest::keyClick(g, Qt::Key_0);
        QCOMPARE(x->min(), whole0);
        QCOMPARE(x->max(), whole1);
        QVERIFY(Main->close());
    }

    void savePrompt_data()
    {
        // answers: c is Cancel, n is No, y is Yes on the save question; saveTo answers the save
        // dialog: empty cancels, fail writes where it cannot, ok writes to the temporary folder.
        QTest::addColumn<QString>("answers"); // c: Cancel, n: No, y: Yes; then the save dialog: "" cancel, "fail", "ok"
        QTest::addColumn<QString>("saveTo");
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel") << "c"
                                << "" << false;
        QTest::newRow("no") << "n"
                            << "" << true;
        QTest::newRow("yes, dialog cancelled") << "y"
                                               << "" << false;
        QTest::newRow("yes, write fails") << "y"
                                          << "fail" << false;
        QTest::newRow("yes, saved") << "y"
                                    << "ok" << true;
    }
    void savePrompt()
    {
        QFETCH(QString, answers);
        QFETCH(QString, saveTo);
        QFETCH(bool, closed);
        Start();
        // Three samples shown as freshly downloaded, so closing asks the save question.
        ShowDownloaded(SmallDataSet({0.1, 0.2, 0.3}));
        QCOMPARE(Main->windowTitle(), "Untitled - " + kTitle);

        // A file cannot be created under /proc, so the write fails with the system error shown in
        // the expected message.
        const QString failPath = QStringLiteral("/proc/zerariraru-test.ZUD");
        const QString okPath = Temp(QStringLiteral("kept.ZUD"));
        TBoxInfo prompt, error;
        TFileDialogInfo dialog;
        TModalScript script;
        // The row's letter becomes the button clicked on the question.
        const QMessageBox::StandardButton answer = answers == "c"   ? QMessageBox::Cancel
                                                   : answers == "n" ? QMessageBox::No
                                                                    : QMessageBox::Yes;
        script.Box(answer, &prompt);
        // Only Yes leads to the save dialog; an empty path cancels it, and a failing path adds a
        // step for the error box.
        if (answers == "y") {
            script.File(saveTo == "fail" ? failPath : saveTo == "ok" ? okPath : QString(), &dialog);
            if (saveTo == "fail")
                script.Box(QMessageBox::Ok, &error);
        }
        // The window closes on No and on a successful save; Cancel, a cancelled dialog or a failed
        // write keep it open.
        QCOMPARE(Main->close(), closed);
        QVERIFY(script.Done());
        QCOMPARE(prompt.Text, QStringLiteral("Do you want to save the data?"));
        QCOMPARE(prompt.Title, kTitle);
        QCOMPARE(prompt.Icon, QMessageBox::Warning);
        QCOMPARE(prompt.Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(Main->isVisible(), !closed);
        if (answers == "y") {
            QCOMPARE(dialog.Title, QStringLiteral("Save As"));
            QCOMPARE(dialog.DefaultSuffix, QStringLiteral("ZUD"));
            QCOMPARE(dialog.Mode, QFileDialog::AcceptSave);
            QVERIFY(dialog.ConfirmOverwrite);
            // After a download the data has no file name, so the dialog proposes none.
            QCOMPARE(dialog.ProposedName, QString());
        }
        if (saveTo == "fail") {
            QCOMPARE(error.Text, "Failed to write to file \"" + failPath +
                                     "\", check that it is not already in use and you have write permission on the "
                                     "file/folder.\nNo such file or directory");
            QCOMPARE(error.Icon, QMessageBox::Critical);
            QCOMPARE(error.Title, kTitle);
            // A failed write leaves the caption on Untitled and the data unsaved.
            QCOMPARE(Main->windowTitle(), "Untitled - " + kTitle);
            QVERIFY(!Main->Data.Saved);
        }
        if (saveTo == "ok") {
            // A successful save names the caption after the saved file.
            QVERIFY(QFile::exists(okPath));
            QCOMPARE(Main->windowTitle(), "kept - " + kTitle);
        }
        // The unit settings are written only when the window really closes.
        QCOMPARE(ReadSettingsFile().contains(QStringLiteral("AccelUnit=")), closed);
    }

    void openAsksFirstAndKeepsUnsavedData()
    {
        Start();
        ShowDownloaded(SmallDataSet({0.1, 0.2, 0.3}));
        {
            TModalScript cancel;
            // Cancel on the question ends the open, so the file step is never used and Done is
            // false.
            cancel.Box(QMessageBox::Cancel).File(ExamplePath("Truck-imperial.ZUD"));
            MainUi().bbOpen->click();
            // The open dialog was never asked for.
            QVERIFY(!cancel.Done());
            QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZR-000042"));
        }

        // No, then a cancelled open dialog: the unsaved data stays shown.
        TModalScript no;
        // An empty path cancels the open dialog.
        no.Box(QMessageBox::No).File(QString());
        MainUi().bbOpen->click();
        QVERIFY(no.Done());
        QVERIFY(Main->Data.HasData && !Main->Data.Saved);
        QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZR-000042"));
        QCOMPARE(Main->windowTitle(), "Untitled - " + kTitle);

        // No, then a file: the file replaces the data.
        TModalScript open;
        // No discards the unsaved data, and the chosen file replaces it.
        open.Box(QMessageBox::No).File(ExamplePath("Truck-imperial.ZUD"));
        MainUi().bbOpen->click();
        QVERIFY(open.Done());
        QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZR-005203"));
        // The caption is now the opened file's base name.
        QCOMPARE(Main->windowTitle(), "Truck-imperial - " + kTitle);
    }

    void loadResultMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %s: the path
        QFile sedan(ExamplePath("Sedan-brake-tests.ZUD"));
        QVERIFY(sedan.open(QIODevice::ReadOnly));
        const QByteArray good = sedan.readAll();
        QByteArray wrongVersion = good;
        // Changing only the version text keeps the signature valid, so the version check is the
        // one that fails.
        wrongVersion.replace("ZUD 1.10", "ZUD 1.09");
        // Text with no signature at all.
        QTest::newRow("bad signature") << "notes.ZUD" << QByteArray("Shopping list\r\n")
                                       << "The file \"%s\" does not contain a valid Zuraz+ data file signature, it is "
                                          "either corrupted or not a valid ZUD file.";
        QTest::newRow("wrong version") << "old.ZUD" << wrongVersion
                                       << "The ZUD file \"%s\" is generated with a different version of this software "
                                          "and the format is currently not supported.";
        // indexOf plus 3 keeps "Tes" of "Test #2", so the file ends inside the second test's
        // header.
        QTest::newRow("invalid data") << "cut.ZUD" << good.left(good.indexOf("Test #2") + 3)
                                      << "The file \"%s\" contains invalid data, it is either corrupted or not a valid "
                                         "ZUD file.";
    }
    void loadResultMessages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Start();
        // A file is open first, so the failed open can be shown to change nothing.
        Open(ExamplePath("Truck-imperial.ZUD"));
        const QString path = Temp(name);
        WriteBytes(path, bytes);
        TBoxInfo error;
        TModalScript script;
        script.File(path).Box(QMessageBox::Ok, &error);
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
        // The row's %s stands for the full path written.
        QCOMPARE(error.Text, QString(message).replace(QStringLiteral("%s"), path));
        QCOMPARE(error.Title, kTitle);
        QCOMPARE(error.Icon, QMessageBox::Critical);
        QCOMPARE(error.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Nothing changed.
        QCOMPARE(Main->windowTitle(), "Truck-imperial - " + kTitle);
        QCOMPARE(Main->Data.FileName, ExamplePath("Truck-imperial.ZUD").toStdString());
        QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZR-005203"));
    }

    void unreadableFileMessage()
    {
        // A file that went away between the dialog and the read.
        Start();
        Open(ExamplePath("Truck-imperial.ZUD"));
        const QString path = Temp(QStringLiteral("gone.ZUD"));
        TBoxInfo error;
        TModalScript script;
        script.Box(QMessageBox::Ok, &error);
        // OpenDataFile is called directly with a path never created, skipping the dialog.
        Main->OpenDataFile(path);
        QVERIFY(script.Done());
        QCOMPARE(error.Text, "Failed to read from file \"" + path +
                                 "\", check that it is not already in use and you have read permission on the "
                                 "file/folder.");
        QCOMPARE(error.Icon, QMessageBox::Critical);
        // The caption stays on the file shown before.
        QCOMPARE(Main->windowTitle(), "Truck-imperial - " + kTitle);
    }

    void fileWithoutTests()
    {
        Start();
        TTestData empty = SmallDataSet({});
        // A data set with a device header but no test records.
        empty.Records.clear();
        empty.RecordCount = 0;
        const QString path = Temp(QStringLiteral("none.ZUD"));
        // SaveToFile writes even a file with no tests, and it opens without a message.
        QVERIFY(empty.SaveToFile(path.toStdString()));
        Open(path);
        QCOMPARE(Main->windowTitle(), "none - " + kTitle);
        QVERIFY(MainUi().leSerialNo->isVisible());
        QVERIFY(MainUi().leTestChoice->isVisible());
        // The chooser is shown but empty, the test fields stay blank and the grid has one column.
        QCOMPARE(MainUi().leTestChoice->count(), 0);
        QVERIFY(MainUi().fdsTable->isVisible());
        QCOMPARE(MainUi().leTestDate->text(), QString());
        QCOMPARE(MainUi().TableModel->GridColumnCount(), 1);
        QVERIFY(Main->close());
    }

    void testWithoutSamples()
    {
        Start();
        // Zero samples: only the title row remains, as a fixed row.
        ShowDownloaded(SmallDataSet({}));
        QCOMPARE(MainUi().TableModel->GridRowCount(), 1);
        QCOMPARE(MainUi().TableModel->FixedRowCount(), 1);
        // The view's model has no rows, as the title row is its header.
        QCOMPARE(MainUi().fdsTable->model()->rowCount(), 0);
        QCOMPARE(Cell(1, 0), QStringLiteral("Decel. (g)"));
        // The graph still has its five title lines, but no points.
        QCOMPARE(MainUi().fdsGraph->TitleLines().size(), 5);
        QCOMPARE(GraphSeries(MainUi().fdsGraph)->count(), 0);
    }

    void copyAfterSelectAll_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("lastTwo");
        // 0.523 g rounds to 0.52; times start at 0.00 and step 0.01 at 100 samples per second.
        QTest::newRow("g") << ""
                           << "0.00\t0.10\r\n0.01\t0.52\r\n0.02\t1.50\r\n"
                           << "0.01\t0.52\r\n0.02\t1.50\r\n";
        // Per cent is g times 100: 0.523 g shows as 52 and 1.5 g as 150.
        QTest::newRow("per cent") << "[General]\nAccelUnit=%\nImperialMetric=Metric\nOverrideUnits=1\n"
                                  << "0.00\t10\r\n0.01\t52\r\n0.02\t150\r\n"
                                  << "0.01\t52\r\n0.02\t150\r\n";
    }
    void copyAfterSelectAll()
    {
        QFETCH(QString, settings);
        QFETCH(QString, all);
        QFETCH(QString, lastTwo);
        const QByteArray ini = settings.toUtf8();
        Start(settings.isEmpty() ? nullptr : ini.constData());
        ShowDownloaded(SmallDataSet({0.1, 0.523, 1.5}));
        // With samples shown the popup handler enables both commands.
        Main->pmDataTablePopup();
        QVERIFY(MainUi().pmDataTable_Copy->isEnabled());
        QVERIFY(MainUi().pmDataTable_SelectAll->isEnabled());
        QCOMPARE(MainUi().pmDataTable_Copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(MainUi().pmDataTable_SelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(MainUi().pmDataTable_Copy->text(), QStringLiteral("Copy"));
        QCOMPARE(MainUi().pmDataTable_SelectAll->text(), QStringLiteral("Select All"));
        // Three menu entries: two commands with a separator between them.
        QCOMPARE(MainUi().pmDataTable->actions().size(), 3);
        QVERIFY(MainUi().pmDataTable->actions().at(1)->isSeparator());

        MainUi().pmDataTable_SelectAll->trigger();
        MainUi().pmDataTable_Copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), all);

        const QAbstractItemModel* model = MainUi().fdsTable->model();
        // View rows 1 and 2 across both columns are the last two samples.
        MainUi().fdsTable->selectionModel()->select(QItemSelection(model->index(1, 0), model->index(2, 1)),
                                                    QItemSelectionModel::ClearAndSelect);
        MainUi().pmDataTable_Copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), lastTwo);

        // The keyboard reaches the same commands while the table has the focus.
        QApplication::clipboard()->clear();
        // The window must be active and the table focused for the shortcuts to reach the commands.
        Main->activateWindow();
        MainUi().fdsTable->setFocus();
        QTest::keyClick(MainUi().fdsTable, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(MainUi().fdsTable, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), all);
    }

    void saveAsAndExport()
    {
        Start();
        const QString source = Temp(QStringLiteral("source.ZUD"));
        // A copy of the sample is opened, so the Save As output can be compared byte for byte with
        // it.
        QVERIFY(QFile::copy(ExamplePath("Sedan-brake-tests.ZUD"), source));
        Open(source);

        TFileDialogInfo save;
        TModalScript s1;
        s1.File(Temp(QStringLiteral("copy.ZUD")), &save);
        MainUi().bbSaveAs->click();
        QVERIFY(s1.Done());
        QCOMPARE(save.Title, QStringLiteral("Save As"));
        QCOMPARE(save.Filters, (QStringList{"Zuraz+ Data file (*.ZUD)", "All files (*)"}));
        QCOMPARE(save.ProposedName, QString());
        // Save As writes the same bytes it read and moves the caption to the new name.
        QVERIFY(FileHolds(Temp(QStringLiteral("copy.ZUD")), FileBytes(source)));
        QCOMPARE(Main->windowTitle(), "copy - " + kTitle);

        // A failed Save As tells the user and leaves the caption on the file that holds the data.
        TBoxInfo saveError;
        TModalScript s2;
        // The write under /proc fails; the box must name the path.
        s2.File(QStringLiteral("/proc/zerariraru.ZUD")).Box(QMessageBox::Ok, &saveError);
        MainUi().bbSaveAs->click();
        QVERIFY(s2.Done());
        QVERIFY(saveError.Text.startsWith(QStringLiteral("Failed to write to file \"/proc/zerariraru.ZUD\"")));
        // The caption stays on copy, the file that still holds the data.
        QCOMPARE(Main->windowTitle(), "copy - " + kTitle);

        TFileDialogInfo exp;
        TModalScript e1;
        e1.File(Temp(QStringLiteral("table.XLS")), &exp);
        MainUi().bbExport->click();
        QVERIFY(e1.Done());
        QCOMPARE(exp.Title, QStringLiteral("Export As"));
        QCOMPARE(exp.Filters, (QStringList{"Tab-separated file (*.XLS)", "Excel workbook (*.xlsx)"}));
        QCOMPARE(exp.DefaultSuffix, QStringLiteral("XLS"));
        // The proposed name is the data file's base name with the export extension: copy.ZUD
        // proposes copy.XLS.
        QCOMPARE(exp.ProposedName, QStringLiteral("copy.XLS"));
        QVERIFY(exp.ConfirmOverwrite);
        const QString table = Temp(QStringLiteral("table.XLS"));
        QVERIFY(QFile::exists(table));
        QCOMPARE(Main->windowTitle(), "copy - " + kTitle);
        // After an export the data's file name is the exported file.
        QCOMPARE(Main->Data.FileName, table.toStdString());

        // The text export starts with the software version line.
        QVERIFY(FileBytes(table).startsWith("Software version\tZUD 1.10\r\n"));

        // The workbook type writes a workbook, and so does a typed ".xlsx" whatever
        // the type; a typed ".XLS" writes the text whatever the type.
        const struct {
            // Name typed in the dialog, the type picked, and whether a workbook is expected.
            QString Name, Type;
            bool Workbook;
        } choices[] = {{"book", "Excel workbook (*.xlsx)", true},
                       {"typed.xlsx", "Tab-separated file (*.XLS)", true},
                       {"typed.XLS", "Excel workbook (*.xlsx)", false}};
        for (const auto& c : choices) {
            TModalScript s;
            s.File(Temp(c.Name), nullptr, c.Type);
            MainUi().bbExport->click();
            QVERIFY(s.Done());
            // A workbook is told by its ZIP signature.
            QCOMPARE(FileBytes(Temp(c.Name)).startsWith("PK\x03\x04"), c.Workbook);
            QCOMPARE(Main->Data.FileName, Temp(c.Name).toStdString());
        }
        // Picking a type in the dialog makes its extension the default one.
        QVERIFY(QMetaObject::invokeMethod(MainUi().ExportDialog(), "filterSelected",
                                          Q_ARG(QString, "Excel workbook (*.xlsx)")));
        QCOMPARE(MainUi().ExportDialog()->defaultSuffix(), QStringLiteral("xlsx"));
        MainUi().ExportDialog()->selectNameFilter(QStringLiteral("Tab-separated file (*.XLS)"));
        QVERIFY(QMetaObject::invokeMethod(MainUi().ExportDialog(), "filterSelected",
                                          Q_ARG(QString, "Tab-separated file (*.XLS)")));
        QCOMPARE(MainUi().ExportDialog()->defaultSuffix(), QStringLiteral("XLS"));

        // A failed write is told with the Save As message.
        TBoxInfo exportError;
        TModalScript e2;
        e2.File(QStringLiteral("/proc/zerariraru.XLS"), &exp).Box(QMessageBox::Ok, &exportError);
        MainUi().bbExport->click();
        QVERIFY(e2.Done());
        // The proposed name comes from the last successful export.
        QCOMPARE(exp.ProposedName, QStringLiteral("typed.XLS"));
        // An export failure uses the same wording as Save As, with the system error on a second
        // line.
        QCOMPARE(exportError.Text, QStringLiteral("Failed to write to file \"/proc/zerariraru.XLS\", check that it is "
                                                  "not already in use and you have write permission on the "
                                                  "file/folder.\nNo such file or directory"));
        QCOMPARE(exportError.Icon, QMessageBox::Critical);
        TModalScript e2x;
        e2x.File(QStringLiteral("/proc/zerariraru.xlsx")).Box(QMessageBox::Ok, &exportError);
        MainUi().bbExport->click();
        QVERIFY(e2x.Done());
        QVERIFY(exportError.Text.startsWith(QStringLiteral("Failed to write to file \"/proc/zerariraru.xlsx\"")));

        // An export over the open data file, by its name or another link to
        // it, is refused: the tests stay in the data file.
        const QString dataFile = Temp(QStringLiteral("copy.ZUD"));
        const QByteArray dataBytes = FileBytes(dataFile);
        QVERIFY(QFile::link(dataFile, Temp(QStringLiteral("link.xlsx"))));
        for (const QString& target : {dataFile, Temp(QStringLiteral("link.xlsx"))}) {
            TModalScript e3;
            e3.File(target).Box(QMessageBox::Ok, &exportError);
            MainUi().bbExport->click();
            QVERIFY(e3.Done());
            // Both are refused with the message WriteFailureMessage builds, and the data file's
            // bytes stay as they were.
            QCOMPARE(exportError.Text, QString::fromStdString(WriteFailureMessage(target.toStdString(),
                                                                                  "The file is the open data file.")));
            QVERIFY(FileHolds(dataFile, dataBytes));
        }
        // The link itself was not replaced by a file.
        QVERIFY(QFileInfo(Temp(QStringLiteral("link.xlsx"))).isSymLink());

        // A value that cannot be read is exported as "Unknown value", without a message.
        Main->Data.Records[1].TestDate = "31/02/2026";
        TModalScript e3;
        e3.File(table);
        MainUi().bbExport->click();
        QVERIFY(e3.Done());
        QVERIFY(FileBytes(table).contains("Test #2:\r\nTest date\tUnknown value\r\nTest time\t9:21:40 am\r\n"));

        // Export marked the data saved: closing asks nothing.
        QVERIFY(Main->close());
    }

    void exportAfterDownloadProposesNoName()
    {
        Start();
        ShowDownloaded(SmallDataSet({0.1}));
        TFileDialogInfo exp;
        TModalScript script;
        // An empty path cancels the export dialog.
        script.File(QString(), &exp);
        MainUi().bbExport->click();
        QVERIFY(script.Done());
        QCOMPARE(exp.ProposedName, QString());
        // A cancelled export leaves the downloaded data unsaved.
        QVERIFY(!Main->Data.Saved);
    }

    void graph()
    {
        Start();
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        TGraphView* g = MainUi().fdsGraph;
        // The series is a two-pixel line in this colour, with no point markers and no legend.
        QCOMPARE(GraphSeries(g)->pen().color(), QColor(0, 64, 128));
        QCOMPARE(GraphSeries(g)->pen().width(), 2);
        QVERIFY(!GraphSeries(g)->pointsVisible());
        QVERIFY(!g->chart()->legend()->isVisible());
        QVERIFY(g->chart()->titleFont().bold());
        QCOMPARE(GraphAxis(g, Qt::Horizontal)->titleText(), QStringLiteral("Time (s)"));
        // A screen reader hears the chosen test and what the axes measure.
        QCOMPARE(g->accessibleDescription(),
                 MainUi().leTestChoice->currentText() + QStringLiteral(". Deceleration (g) over Time (s)"));
        for (QValueAxis* axis : {GraphAxis(g, Qt::Horizontal), GraphAxis(g, Qt::Vertical)}) {
            QVERIFY(axis->titleFont().bold());
            QCOMPARE(axis->minorTickCount(), 4);
        }
        QCOMPARE(g->chart()->axes().size(), 2);
        // The value axis begins and ends on whole label steps.
        const double step = GraphAxis(g, Qt::Vertical)->tickInterval();
        QCOMPARE(GraphAxis(g, Qt::Vertical)->min(), 0.0);
        QVERIFY(std::abs(GraphAxis(g, Qt::Vertical)->max() / step -
                         std::round(GraphAxis(g, Qt::Vertical)->max() / step)) < 1e-6);
        QVERIFY(GraphAxis(g, Qt::Vertical)->max() >= 0.76);

        // Drag a rectangle down and right: zoomed; up and left: back.
        const QRect plot = g->chart()->plotArea().toRect();
        const QPoint a = g->mapFromScene(plot.topLeft() + QPoint(plot.width() / 4, 10));
        const QPoint b = g->mapFromScene(plot.topLeft() + QPoint(plot.width() / 2, plot.height() - 10));
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, a);
        // The move carries the held left button, which QTest's own mouse move does not.
        QMouseEvent move(QEvent::MouseMove, b, g->viewport()->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(g->viewport(), &move);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, b);
        const double span = GraphAxis(g, Qt::Horizontal)->max() - GraphAxis(g, Qt::Horizontal)->min();
        QVERIFY(span < 0.3 * 2.2 && span > 0.2 * 2.2);
        // Zoomed in, fewer than the test's 221 points are drawn, the first no more than about a
        // sample step of 0.01 s before the axis start.
        QVERIFY(GraphSeries(g)->count() < 221);
        QVERIFY(GraphSeries(g)->at(0).x() >= GraphAxis(g, Qt::Horizontal)->min() - 0.011);

        // The middle button drags the zoomed graph.
        const double before = GraphAxis(g, Qt::Horizontal)->min();
        // Dragging 40 pixels to the left with the middle button moves the view to later times.
        QTest::mousePress(g->viewport(), Qt::MiddleButton, {}, b);
        const QPoint c = b - QPoint(40, 0);
        QMouseEvent drag(QEvent::MouseMove, c, g->viewport()->mapToGlobal(c), Qt::NoButton, Qt::MiddleButton, {});
        QApplication::sendEvent(g->viewport(), &drag);
        QTest::mouseRelease(g->viewport(), Qt::MiddleButton, {}, c);
        QVERIFY(GraphAxis(g, Qt::Horizontal)->min() > before);

        // A drag up and to the left resets the zoom to the whole test with all 221 points.
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, b);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, a);
        QCOMPARE(GraphAxis(g, Qt::Horizontal)->min(), 0.0);
        QCOMPARE(GraphAxis(g, Qt::Horizontal)->max(), 2.2);
        QCOMPARE(GraphSeries(g)->count(), 221);

        QCOMPARE(MainUi().pmGraph_CopyGraph->text(), QStringLiteral("&Copy Graph"));
        MainUi().pmGraph_CopyGraph->trigger();
        const QImage image = QApplication::clipboard()->image();
        QVERIFY(!image.isNull());
        // The copied image has the widget's size in device pixels.
        QCOMPARE(image.size(), g->size() * g->devicePixelRatioF());
        // The series colour is in the picture.
        bool seriesDrawn = false;
        // The scan stops at the first pixel in the series colour.
        for (int y = 0; y < image.height() && !seriesDrawn; ++y)
            for (int x = 0; x < image.width() && !seriesDrawn; ++x)
                seriesDrawn = image.pixelColor(x, y) == QColor(0, 64, 128);
        QVERIFY(seriesDrawn);
    }

    void longTestDrawsAnEnvelope()
    {
        Start();
        // 300000 samples rising from 0 to 0.96 and back each 97 samples, with one peak of 3.21
        // near the middle.
        std::vector<double> samples(300000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i % 97) / 100.0;
        samples[150001] = 3.21;
        ShowDownloaded(SmallDataSet(samples));
        TGraphView* g = MainUi().fdsGraph;
        QCOMPARE(g->PointsX().size(), samples.size());
        // Once the window has laid out the graph beside the fields.
        QTRY_VERIFY(GraphSeries(g)->count() <= 4 * std::max(100, static_cast<int>(g->chart()->plotArea().width())) + 2);
        double highest = 0;
        for (const QPointF& p : GraphSeries(g)->points())
            highest = std::max(highest, p.y());
        // The envelope keeps the single peak, however few points are drawn.
        QCOMPARE(highest, 3.21);
        QCOMPARE(MainUi().TableModel->GridRowCount(), 300001);
        // Sample 299999 is at 2999.99 s, written with a thousands separator.
        QCOMPARE(Cell(0, 300000), QStringLiteral("2,999.99"));
    }

    // The title names an opened file only once the window shows it (those
    // who wait for the window of a file, people and programs, go by it), also
    // for a test long enough to have its graph worked out on another thread.
    void titleNamesAFileOnceItsTestIsShown()
    {
        Start();
        // 100000 samples, at 100 per second, rising from 0 to 0.88 and back each 89 samples.
        std::vector<double> samples(100000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i % 89) / 100.0;
        const QString path = Temp(QStringLiteral("long.ZUD"));
        QVERIFY(SmallDataSet(samples).SaveToFile(path.toStdString()));
        std::vector<std::pair<int, size_t>> atTitle;
        // Records the grid rows and graph points at each caption change.
        connect(Main, &QWidget::windowTitleChanged, Main, [&] {
            atTitle.emplace_back(MainUi().TableModel->GridRowCount(), MainUi().fdsGraph->PointsX().size());
        });
        Open(path);
        QCOMPARE(Main->windowTitle(), "long - " + kTitle);
        // The caption changed once only, when the table and graph both held the whole test.
        QCOMPARE(atTitle, (std::vector<std::pair<int, size_t>>{{100001, 100000}}));
        // Sample 88 is the top of the first rise: 88 / 100.
        QCOMPARE(MainUi().fdsGraph->PointsY()[88], 0.88);
    }

    // Absurd values from a file (the device sends the same texts) show at
    // once, with a few dozen labelled ticks on each axis and a bounded scene,
    // where the axes once laid out a tick per step of the range.
    void absurdValuesShowWithFewTicks_data()
    {
        QTest::addColumn<std::vector<double>>("samples");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("accel");
        // Each row gives the samples, a test duration to store instead (empty keeps the one
        // computed) and the acceleration unit.
        QTest::newRow("1e18 g") << std::vector<double>{0.1, 1e18, 0.2} << QString() << QStringLiteral("g");
        QTest::newRow("1e300 g alone") << std::vector<double>{1e300} << QString() << QStringLiteral("g");
        QTest::newRow("-1e300 g in %") << std::vector<double>{-1e300, 0.5} << QString() << QStringLiteral("%");
        QTest::newRow("1e308 g in m/s2") << std::vector<double>{1e308, -1e308} << QString()
                                         << QStringLiteral("m/s\u00B2");
        // Products that are finite, but not once rounded to the unit's decimals.
        QTest::newRow("largest / 9.80665 g in m/s2")
            << std::vector<double>{0.1, std::numeric_limits<double>::max() / 9.80665} << QString()
            << QStringLiteral("m/s\u00B2");
        QTest::newRow("-largest / 100 g in %")
            << std::vector<double>{-std::numeric_limits<double>::max() / 100, 0.2} << QString() << QStringLiteral("%");
        // Three samples said to last 1e20 s, which stretches the time axis instead of the value
        // axis.
        QTest::newRow("duration 1e20 s") << std::vector<double>{0.1, 0.2, 0.3}
                                         << QStringLiteral("100000000000000000000") << QStringLiteral("g");
    }

    void absurdValuesShowWithFewTicks()
    {
        QFETCH(std::vector<double>, samples);
        QFETCH(QString, duration);
        QFETCH(QString, accel);
        Start();
        TTestData d = SmallDataSet(samples, accel.toStdString().c_str());
        if (!duration.isEmpty()) {
            d.Records[0].TestDuration = duration.toStdString();
            // The sample rate is recomputed from the count and the new duration, so the saved file
            // agrees with itself.
            d.Records[0].SampleRate = *ComputeSampleRate(d.Records[0].SampleCount, d.Records[0].TestDuration);
        }
        const QString path = Temp(QStringLiteral("absurd.ZUD"));
        QVERIFY(d.SaveToFile(path.toStdString()));
        Open(path);
        QCOMPARE(Main->windowTitle(), "absurd - " + kTitle);
        TGraphView* g = MainUi().fdsGraph;
        QCOMPARE(g->PointsX().size(), samples.size());
        // Painted, with every label laid out.
        QVERIFY(!g->grab().isNull());
        for (QValueAxis* axis : {GraphAxis(g, Qt::Horizontal), GraphAxis(g, Qt::Vertical)}) {
            // The count of ticks on each axis must be finite and at most 40.
            const double ticks = (axis->max() - axis->min()) / axis->tickInterval();
            QVERIFY2(std::isfinite(ticks) && ticks <= 40, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
        }
        // A bounded number of scene items shows the axes did not lay out one item per step.
        QVERIFY2(g->scene()->items().size() < 600, qPrintable(QString::number(g->scene()->items().size())));

        // An ordinary file after it gets ordinary axes again.
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        QVERIFY(!g->grab().isNull());
        for (QValueAxis* axis : {GraphAxis(g, Qt::Horizontal), GraphAxis(g, Qt::Vertical)}) {
            QVERIFY(axis->max() < 1e3);
            QVERIFY((axis->max() - axis->min()) / axis->tickInterval() <= 40);
        }
    }
};

// Runs every test slot of TMainWindowTest and returns QTest's result, zero only when all passed.
int RunMainWindowTests(int argc, char** argv)
{
    TMainWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "Mainwindow_test.moc"
