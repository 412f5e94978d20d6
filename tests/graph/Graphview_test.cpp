// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <algorithm>
#include <cmath>

#include "Graphview.h"

class TGraphViewTest : public QObject {
    Q_OBJECT
private slots:
    void axisLabelStep()
    {
        // 0.1 while the labels fit, then the next of 0.2, 0.5, 1, 2, 5 ...
        QCOMPARE(AxisLabelStep(0.8, 400, 20), 0.1);
        QCOMPARE(AxisLabelStep(0.8, 100, 20), 0.2);
        QCOMPARE(AxisLabelStep(80, 400, 20), 5.0);
        QCOMPARE(AxisLabelStep(10000, 500, 45), 1000.0);
        QCOMPARE(AxisLabelStep(0, 500, 45), 0.1);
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
};

QTEST_APPLESS_MAIN(TGraphViewTest)
#include "Graphview_test.moc"
