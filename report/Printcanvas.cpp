// SPDX-License-Identifier: GPL-3.0-or-later
#include "Printcanvas.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

QString MapFontFamily(const QString& face)
{
    // Carlito and Liberation Sans keep the widths of the faces they stand for,
    // so a page breaks where it would with the original fonts.
    if (face.compare(QLatin1String("Calibri"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Carlito");
    if (face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    return face;
}

// ---------------------------------------------------------------- painter

struct TPainterCanvas::TMetrics {
    // One set of metrics per font; the report switches between a few fonts
    // hundreds of thousands of times.
    QHash<QString, QFontMetrics*> ByFont;
    ~TMetrics() { qDeleteAll(ByFont); }
    QFontMetrics* Current = nullptr;
};

TPainterCanvas::TPainterCanvas(QPainter& painter, TPageOrientation orientation, std::function<bool()> newPage)
    : Painter(painter), Orientation_(orientation), TurnPage(std::move(newPage)), Metrics_(std::make_shared<TMetrics>())
{
    Painter.setPen(QPen(Qt::black, 0));
    Painter.setBrush(Qt::NoBrush);
}

int TPainterCanvas::PageWidth() const
{
    return Painter.device()->width();
}

int TPainterCanvas::PageHeight() const
{
    return Painter.device()->height();
}

void TPainterCanvas::NewPage()
{
    if (TurnPage)
        TurnPage();
    ++PageNumber_;
}

void TPainterCanvas::SetFontName(const QString& name)
{
    if (name != FontName_) {
        FontName_ = name;
        FontDirty = true;
    }
}

void TPainterCanvas::SetFontSize(int points)
{
    if (points != FontSize_) {
        FontSize_ = points;
        FontDirty = true;
    }
}

void TPainterCanvas::SetFontBold(bool bold)
{
    if (bold != FontBold_) {
        FontBold_ = bold;
        FontDirty = true;
    }
}

TPainterCanvas::TMetrics& TPainterCanvas::Metrics()
{
    if (FontDirty) {
        const QString key = FontName_ + QLatin1Char('/') + QString::number(FontSize_) +
                            (FontBold_ ? QLatin1String("b") : QLatin1String("r"));
        Font = QFont(MapFontFamily(FontName_), FontSize_, FontBold_ ? QFont::Bold : QFont::Normal);
        // Without ligatures: the PDF writer cannot map a ligature glyph back
        // to its letters, so "ti" would be lost to search and copy.
        Font.setStyleStrategy(QFont::PreferNoShaping);
        auto it = Metrics_->ByFont.find(key);
        if (it == Metrics_->ByFont.end())
            it = Metrics_->ByFont.insert(key, new QFontMetrics(Font, Painter.device()));
        Metrics_->Current = it.value();
        Painter.setFont(Font);
        FontDirty = false;
    }
    return *Metrics_;
}

void TPainterCanvas::TextOut(int x, int y, const QString& text)
{
    const QFontMetrics& fm = *Metrics().Current;
    Painter.drawText(QPoint(x, y + fm.ascent()), text);
}

int TPainterCanvas::TextWidth(const QString& text)
{
    return Metrics().Current->horizontalAdvance(text);
}

int TPainterCanvas::TextHeight(const QString&)
{
    // A line's height, whatever its characters, so that rows line up.
    return Metrics().Current->height();
}

void TPainterCanvas::Line(int x1, int y1, int x2, int y2)
{
    Painter.drawLine(x1, y1, x2, y2);
}

void TPainterCanvas::DrawImage(int x, int y, const QImage& image)
{
    Painter.drawImage(QPoint(x, y), image);
}

void TPainterCanvas::DrawPicture(const QRect& rect, const TPaintFunction& paint)
{
    Painter.save();
    paint(Painter, rect);
    Painter.restore();
    // The picture may have changed the painter's font behind our back.
    FontDirty = true;
}

void TPainterCanvas::SetClipRect(const QRect& rect)
{
    Painter.setClipRect(rect);
}

void TPainterCanvas::ResetClip()
{
    Painter.setClipping(false);
}
