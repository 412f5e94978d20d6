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
        // origin, out-of-order and not-a-number times.
        const struct {
            double rate, offset;
            int n;
        } sets[] = {{1000, 0, 200000}, {3, 0, 30000}, {1024, 1e6, 100000}, {0.7, -5e5, 20000}, {1e9, 0, 50000}};
        for (const auto& set : sets) {
            std::vector<double> xs(set.n), ys(set.n);
            for (int k = 0; k < set.n; ++k) {
                xs[k] = set.offset + k / set.rate;
                ys[k] = std::sin(k * 0.37) + (k % 97 == 0 ? 3 : 0);
            }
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

QTEST_APPLESS_MAIN(TGraphViewTest)
#include "Graphview_test.moc"
