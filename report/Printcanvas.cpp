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
    : Painter(painter), Orientation_(orientation), TurnPage(std::move(newPage)),
      Metrics_(std::make_shared<TMetrics>())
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

// ---------------------------------------------------------------- recording

TRecordingCanvas::TRecordingCanvas(int pageWidth, int pageHeight, TPageOrientation orientation, int dpi)
    : Width(pageWidth), Height(pageHeight), Orientation_(orientation), Dpi(dpi)
{
}

TRecordingCanvas::TOp TRecordingCanvas::Make(TOpKind kind) const
{
    TOp op;
    op.Kind = kind;
    op.Page = PageNumber_;
    op.FontName = FontName_;
    op.FontSize = FontSize_;
    op.Bold = FontBold_;
    return op;
}

void TRecordingCanvas::NewPage()
{
    ++PageNumber_;
    Ops.push_back(Make(okNewPage));
}

int TRecordingCanvas::WidthOf(const QString& text, int points, bool bold) const
{
    return int(qint64(text.size()) * points * Dpi * (bold ? 11 : 10) / 1800);
}

int TRecordingCanvas::HeightOf(int points) const
{
    return points * Dpi / 60;
}

void TRecordingCanvas::TextOut(int x, int y, const QString& text)
{
    TOp op = Make(okText);
    op.X = x;
    op.Y = y;
    op.Text = text;
    Ops.push_back(op);
}

int TRecordingCanvas::TextWidth(const QString& text)
{
    ++Measurements;
    return WidthOf(text, FontSize_, FontBold_);
}

int TRecordingCanvas::TextHeight(const QString&)
{
    ++Measurements;
    return HeightOf(FontSize_);
}

void TRecordingCanvas::Line(int x1, int y1, int x2, int y2)
{
    TOp op = Make(okLine);
    op.X = x1;
    op.Y = y1;
    op.X2 = x2;
    op.Y2 = y2;
    Ops.push_back(op);
}

void TRecordingCanvas::DrawImage(int x, int y, const QImage& image)
{
    TOp op = Make(okImage);
    op.X = x;
    op.Y = y;
    op.ImageSize = image.size();
    Ops.push_back(op);
}

void TRecordingCanvas::DrawPicture(const QRect& rect, const TPaintFunction& paint)
{
    TOp op = Make(okPicture);
    op.Rect = rect;
    Ops.push_back(op);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The picture is really drawn, on a small image standing for the rectangle.
    const double scale = std::min(1.0, 1000.0 / std::max(rect.width(), rect.height()));
    QImage image(std::max(1, int(rect.width() * scale)), std::max(1, int(rect.height() * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-rect.topLeft());
    paint(painter, rect);
    LastPicture = image;
}

void TRecordingCanvas::SetClipRect(const QRect& rect)
{
    TOp op = Make(okClip);
    op.Rect = rect;
    Ops.push_back(op);
}

void TRecordingCanvas::ResetClip()
{
    Ops.push_back(Make(okResetClip));
}
