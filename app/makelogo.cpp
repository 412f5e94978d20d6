// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the maker's logo once; the picture is kept in resources/.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char** argv)
{
    // The application object comes before the usage check because drawing text needs Qt's font
    // system.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makelogo OUT.png\n");
        return 2;
    }
    // An 827 by 312 white canvas without an alpha channel, so the PNG has no transparency.
    QImage image(827, 312, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Emblem: a deceleration curve falling inside a rounded square.
    const QRectF badge(28, 36, 240, 240);
    QLinearGradient g(badge.topLeft(), badge.bottomRight());
    g.setColorAt(0, QColor(0, 92, 170));
    g.setColorAt(1, QColor(0, 40, 96));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The 240-pixel square gets corners of radius 36, filled with the gradient from top left to
    // bottom right.
    p.drawRoundedRect(badge, 36, 36);
    QPainterPath curve;
    // The curve starts high at x 56, drops steeply through the cubic to y 230 at x 180, and then
    // runs flat to x 244.
    curve.moveTo(56, 92);
    curve.cubicTo(110, 92, 120, 230, 180, 230);
    curve.lineTo(244, 230);
    p.setPen(QPen(QColor(255, 196, 0), 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    // Two white lines from (64, 254) form axes: one runs right along the bottom, the other up the
    // left side.
    p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(64, 254), QPointF(236, 254));
    p.drawLine(QPointF(64, 254), QPointF(64, 70));

    // Word mark.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(104);
    f.setBold(true);
    // Zero absolute spacing keeps the name at the font's own letter spacing; the subtitle below
    // adds 6 pixels between letters.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(f);
    p.setPen(QColor(0, 64, 128));
    p.drawText(QRectF(292, 40, 520, 150), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vovovara"));
    QFont s(QStringLiteral("Liberation Sans"));
    s.setPixelSize(40);
    s.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(s);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(298, 190, 520, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("INSTRUMENTS"));
    // An 8-pixel yellow rule, in the curve's colour, runs under the subtitle from x 298 to 800.
    p.setPen(QPen(QColor(255, 196, 0), 8));
    p.drawLine(QPointF(298, 262), QPointF(800, 262));
    p.end();
    // Exits 0 only when the image is written; with no format given, QImage picks it from the
    // file's suffix.
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
