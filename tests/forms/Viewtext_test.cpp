// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "Graphview.h"
#include "Viewtext.h"

class TViewTextTest : public QObject {
    Q_OBJECT
private slots:
    // Each row expects the file name without its last extension, followed by the title:
    // "run.1.ZUD" gives "run.1", a dot in a folder name is ignored, and a name that is only an
    // extension leaves the title alone.
    void captionRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caption");
        const QString title = QStringLiteral(" - Zerozavu Zuraz+ Zerariraru");
        QTest::newRow("two dots") << "/data/run.1.ZUD" << "run.1" + title;
        QTest::newRow("no dot") << "/data/run" << "run" + title;
        QTest::newRow("only an extension") << "/data/.ZUD" << title;
        QTest::newRow("bare name") << "Untitled" << "Untitled" + title;
        QTest::newRow("dot in a folder name") << "/data/v1.2/run" << "run" + title;
        QTest::newRow("non-ASCII") << QString::fromUtf8("/home/ü/Prüfung.ZUD") << QString::fromUtf8("Prüfung") + title;
    }
    void captionRule()
    {
        QFETCH(QString, path);
        QFETCH(QString, caption);
        // toStdString gives UTF-8, so the non-ASCII row checks that the caption rule keeps
        // multi-byte characters whole.
        QCOMPARE(QString::fromStdString(CaptionForFile(path.toStdString())), caption);
    }

    void testFieldsInEachUnit()
    {
        TFormatSettings fs;
        TTestRecord r;
        r.TestDate = "3/12/2026";
        r.TestTime = "9:41:07";
        r.AverageDecel = "0.52";
        r.MaximumDecel = "0.71";
        r.Mfdd = "6.125";
        r.Speed = "100";
        r.StoppingDistance = "10";
        r.TestDuration = "2.5";
        // The first value is the acceleration unit and the second the distance system; MFDD stays
        // in m/s² under both.
        const TTestFieldTexts g = TestFieldTexts(r, {"g", "Metric"}, fs);
        QCOMPARE(g.AveFwdDecel, std::string("0.52 g"));
        // 6.125 is exact in binary and still shows as 6.13, so halves round up here.
        QCOMPARE(g.MFDD, std::string("6.13 m/s\xC2\xB2"));
        QCOMPARE(g.TestDuration, std::string("2.50 s"));
        QCOMPARE(g.Speed, std::string("100.00 km/h"));
        QCOMPARE(g.StopDistance, std::string("10.00 m"));
        const TTestFieldTexts pc = TestFieldTexts(r, {"%", "Imperial"}, fs);
        // In percent, 0.52 g shows as 52 with no decimals.
        QCOMPARE(pc.AveFwdDecel, std::string("52 %"));
        QCOMPARE(pc.MaxFwdDecel, std::string("71 %"));
        QCOMPARE(pc.MFDD, std::string("6.13 m/s\xC2\xB2"));
        // 100 km/h / 1.609344 = 62.137 gives 62.14 mph; 10 m / 0.3048 = 32.808 gives 32.81 ft.
        QCOMPARE(pc.Speed, std::string("62.14 mph"));
        QCOMPARE(pc.StopDistance, std::string("32.81 ft"));
        const auto lines = GraphTitleLines("ZURAZ+ V2.14", "ZR-1", pc);
        QCOMPARE(lines.size(), size_t(5));
        QCOMPARE(lines[3], std::string("MFDD / Speed: 6.13 m/s\xC2\xB2 / 62.14 mph"));
        QCOMPARE(lines[4], std::string("Stopping distance / Test duration: 32.81 ft / 2.50 s"));
        // A stored text that is not a number, date or time shows "Unknown value"
        // without its unit; the view names the first such text.
        r.Mfdd = "6,1";
        // The minutes are 61, so the time is not a valid time.
        r.TestTime = "9:61:00";
        const TTestFieldTexts bad = TestFieldTexts(r, {"g", "Metric"}, fs);
        QCOMPARE(bad.MFDD, std::string("Unknown value"));
        QCOMPARE(bad.TestTime, std::string("Unknown value"));
        QCOMPARE(bad.TestDuration, std::string("2.50 s"));
        QCOMPARE(GraphTitleLines("Z", "1", bad)[3], std::string("MFDD / Speed: Unknown value / 100.00 km/h"));
        TTestData data;
        data.Device.CalibrationDate = data.Device.CalibrationDueDate = "1/02/2026";
        data.Device.DownloadDateTime = "1/02/2026 10:00:00";
        data.Records = {r};
        data.RecordCount = 1;
        // The time message comes ahead of the MFDD message while both texts are bad; once the time
        // is fixed, the MFDD message shows.
        QCOMPARE(ViewReadError(data, true, 0, "g", fs), std::string("'9:61:00' is not a valid time"));
        data.Records[0].TestTime = "9:01:00";
        QCOMPARE(ViewReadError(data, true, 0, "g", fs), std::string("'6,1' is not a valid floating point value"));
        // With -1 in place of 0, no error is reported, though the MFDD text is still bad.
        QCOMPARE(ViewReadError(data, true, -1, "g", fs), std::string());
        data.Records[0].Mfdd = "6.1";
        // An unknown unit ("G") is reported as the text "Unknown units" failing to read as a
        // number.
        QCOMPARE(ViewReadError(data, false, 0, "G", fs),
                 std::string("'Unknown units' is not a valid floating point value"));
        QCOMPARE(ViewReadError(data, false, 0, "g", fs), std::string());
    }

    void tableCellsAndGraphPoints()
    {
        TFormatSettings fs;
        TTestRecord r;
        r.SampleRate = 100;
        r.Samples = {0.125, 0.5249, 1234.5};
        r.SampleCount = 3;
        // The first index is the column and the second the row; row 0 holds the headers.
        QCOMPARE(TableCellText(r, 0, 0, "%", fs), std::string("Time (s)"));
        QCOMPARE(TableCellText(r, 1, 0, "%", fs), std::string("Decel. (%)"));
        // Row 2 is sample 1, and at 100 samples per second its time is 1/100 = 0.01 s.
        QCOMPARE(TableCellText(r, 0, 2, "g", fs), std::string("0.01"));
        // The table rounds to two decimals in g before converting; the graph does not.
        QCOMPARE(TableCellText(r, 1, 2, "m/s\xC2\xB2", fs), std::string("5.10"));  // 0.52 g
        QCOMPARE(GraphPointY(0.5249, "m/s\xC2\xB2", fs), 5.15);                      // 0.5249 g
        QCOMPARE(TableCellText(r, 1, 2, "%", fs), std::string("52"));
        // 0.125 rounds to 0.13 g, then 1.2749 m/s² gives 1.27, while the graph gives 1.2258, which
        // rounds to 1.23.
        QCOMPARE(TableCellText(r, 1, 1, "m/s\xC2\xB2", fs), std::string("1.27"));  // 0.13 g
        QCOMPARE(GraphPointY(0.125, "m/s\xC2\xB2", fs), 1.23);                      // 0.125 g
        QCOMPARE(GraphPointY(1234.5, "g", fs), 1234.5);
        // Only rows 1 to 3 hold samples, so row 4 is empty.
        QCOMPARE(TableCellText(r, 1, 4, "g", fs), std::string());
        // The ASCII spelling "m/s^2" is not an accepted unit.
        QVERIFY_THROWS_EXCEPTION(EConvertError, GraphPointY(0.5, "m/s^2", fs));
        TFormatSettings comma;
        comma.DecimalSeparator = ",";
        comma.ThousandSeparator = ".";
        // Rounding to two decimals does not change with the separators in the format settings.
        QCOMPARE(GraphPointY(0.5249, "g", comma), 0.52);
    }

    void graphPointsByNumberEqualThoseByText()
    {
        TFormatSettings fs;
        // Negative zero and decimal halves such as 0.005 or 2.675, which binary cannot hold
        // exactly, test rounding at the ties.
        std::vector<double> samples = {0, -0.0, 0.005, 0.015, 0.125, 0.285, 1.005, 2.675, -0.015, -0.125, 0.00000000005,
                                       0.52, 0.99999999995, 99.999, 150.25, -3.3333333333};
        // A fixed seed with a linear congruential step draws the same 200000 values on every run.
        uint32_t state = 12345;
        for (int i = 0; i < 200000; ++i) {
            state = state * 1664525u + 1013904223u;
            // Dividing by 2^32 keeps u in [0, 1).
            const double u = static_cast<double>(state) / 4294967296.0;
            // Plain values, values on a grid of thousandths (often ties after
            // conversion) and values of a sixth of a hundredth.
            samples.push_back(i % 3 == 0 ? u * 4 - 1 : i % 3 == 1 ? std::round(u * 3000) / 1000 : std::round(u * 600) / 6000);
        }
        for (const char* unit : {"g", "m/s\xC2\xB2", "%"}) {
            for (double s : samples) {
                const double fast = GraphPointY(s, unit, fs);
                const double text = GraphPointYByText(s, unit, fs);
                // Both results must be bit-for-bit equal; the message prints 17 significant digits
                // so that any difference is visible.
                if (fast != text)
                    QFAIL(qPrintable(QStringLiteral("%1 in %2: %3 != %4").arg(s, 0, 'g', 17).arg(unit).arg(fast, 0, 'g', 17).arg(text, 0, 'g', 17)));
            }
        }
    }

    void copyText()
    {
        // Cells are joined by tabs and each row ends in CRLF, the last row too.
        QCOMPARE(CopyRowsText({{"0.00", "0.10"}, {"0.01", "0.52"}}), std::string("0.00\t0.10\r\n0.01\t0.52\r\n"));
        QCOMPARE(CopyRowsText({}), std::string());
    }

    void axisLabelStep()
    {
        // 0.1 while the labels fit, then the next of 0.2, 0.5, 1, 2, 5 ...
        QCOMPARE(AxisLabelStep(0.8, 400, 20), 0.1);
        // At a step of 0.1, 8 labels of 20 px need 160 px, more than 100, so 0.2 (4 × 20 = 80) is
        // chosen.
        QCOMPARE(AxisLabelStep(0.8, 100, 20), 0.2);
        // A step of 2 would need 40 × 20 = 800 px, while 5 needs 16 × 20 = 320 px, which fits in
        // 400.
        QCOMPARE(AxisLabelStep(80, 400, 20), 5.0);
        // A step of 1000 needs 10 × 45 = 450 px of the 500.
        QCOMPARE(AxisLabelStep(10000, 500, 45), 1000.0);
        // An empty range falls back to the smallest step.
        QCOMPARE(AxisLabelStep(0, 500, 45), 0.1);
    }

    void envelopeKeepsTheExtremes()
    {
        const int n = 1000000;
        std::vector<double> xs(n), ys(n);
        for (int i = 0; i < n; ++i) {
            xs[i] = i / 100.0;
            // Since 7919 is prime, every 101st index gets a spike of 0.2 on top of the slow sine.
            ys[i] = 0.5 + 0.3 * std::sin(i * 0.001) + ((static_cast<long long>(i) * 7919) % 101 == 0 ? 0.2 : 0.0);
        }
        ys[123457] = 2.0;
        ys[876543] = -1.0;
        const std::vector<int> picks = EnvelopeIndices(xs, ys, xs.front(), xs.back(), 500);
        // Each of the 500 columns keeps at most four points, plus the first and last points.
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
            // The first and last indices are left out here, because they are picked anyway.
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
};

// Returns QTest's result, which is nonzero when any test fails.
int RunViewTextTests(int argc, char** argv)
{
    TViewTextTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "Viewtext_test.moc"
