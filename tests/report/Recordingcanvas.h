// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <algorithm>

#include "Printcanvas.h"

// Records every drawing call, for checking a report's exact layout. Text is
// measured by a fixed rule instead of a font, so the figures are the same on
// every machine: at Dpi dots per inch, a character is 0.4 em wide (bold
// 0.44 em) and a line is 1.2 em high; results are truncated to whole units.
class TRecordingCanvas : public TPrintCanvas {
public:
    enum TOpKind { okText, okLine, okImage, okPicture, okNewPage, okClip, okResetClip };
    struct TOp {
        TOpKind Kind = okText;
        int Page = 1;
        int X = 0, Y = 0, X2 = 0, Y2 = 0; // text/image at (X, Y); line to (X2, Y2)
        QRect Rect;                       // picture or clip rectangle
        QString Text;
        QString FontName;
        int FontSize = 0;
        bool Bold = false;
        QSize ImageSize;
    };

    TRecordingCanvas(int pageWidth, int pageHeight, TPageOrientation orientation, int dpi = 600);

    int PageWidth() const override { return Width; }
    int PageHeight() const override { return Height; }
    TPageOrientation Orientation() const override { return Orientation_; }
    int PageNumber() const override { return PageNumber_; }
    void NewPage() override;

    void SetFontName(const QString& name) override { FontName_ = name; }
    QString FontName() const override { return FontName_; }
    void SetFontSize(int points) override { FontSize_ = points; }
    int FontSize() const override { return FontSize_; }
    void SetFontBold(bool bold) override { FontBold_ = bold; }
    bool FontBold() const override { return FontBold_; }

    void TextOut(int x, int y, const QString& text) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void DrawImage(int x, int y, const QImage& image) override;
    void DrawPicture(const QRect& rect, const TPaintFunction& paint) override;
    void SetClipRect(const QRect& rect) override;
    void ResetClip() override;

    // The measuring rule, for tests that work out expected positions.
    int WidthOf(const QString& text, int points, bool bold) const;
    int HeightOf(int points) const;

    QVector<TOp> Ops;
    // Number of TextWidth/TextHeight calls so far.
    long long Measurements = 0;
    // What the last DrawPicture painted, scaled down to at most 1000 units a side.
    QImage LastPicture;

private:
    TOp Make(TOpKind kind) const;

    int Width, Height;
    TPageOrientation Orientation_;
    int Dpi;
    int PageNumber_ = 1;
    QString FontName_ = QStringLiteral("Calibri");
    int FontSize_ = 10;
    bool FontBold_ = false;
};

inline TRecordingCanvas::TRecordingCanvas(int pageWidth, int pageHeight, TPageOrientation orientation, int dpi)
    : Width(pageWidth), Height(pageHeight), Orientation_(orientation), Dpi(dpi)
{}

inline TRecordingCanvas::TOp TRecordingCanvas::Make(TOpKind kind) const
{
    TOp op;
    op.Kind = kind;
    op.Page = PageNumber_;
    op.FontName = FontName_;
    op.FontSize = FontSize_;
    op.Bold = FontBold_;
    return op;
}

inline void TRecordingCanvas::NewPage()
{
    ++PageNumber_;
    Ops.push_back(Make(okNewPage));
}

inline int TRecordingCanvas::WidthOf(const QString& text, int points, bool bold) const
{
    return int(qint64(text.size()) * points * Dpi * (bold ? 11 : 10) / 1800);
}

inline int TRecordingCanvas::HeightOf(int points) const
{
    return points * Dpi / 60;
}

inline void TRecordingCanvas::TextOut(int x, int y, const QString& text)
{
    TOp op = Make(okText);
    op.X = x;
    op.Y = y;
    op.Text = text;
    Ops.push_back(op);
}

inline int TRecordingCanvas::TextWidth(const QString& text)
{
    ++Measurements;
    return WidthOf(text, FontSize_, FontBold_);
}

inline int TRecordingCanvas::TextHeight(const QString&)
{
    ++Measurements;
    return HeightOf(FontSize_);
}

inline void TRecordingCanvas::Line(int x1, int y1, int x2, int y2)
{
    TOp op = Make(okLine);
    op.X = x1;
    op.Y = y1;
    op.X2 = x2;
    op.Y2 = y2;
    Ops.push_back(op);
}

inline void TRecordingCanvas::DrawImage(int x, int y, const QImage& image)
{
    TOp op = Make(okImage);
    op.X = x;
    op.Y = y;
    op.ImageSize = image.size();
    Ops.push_back(op);
}

inline void TRecordingCanvas::DrawPicture(const QRect& rect, const TPaintFunction& paint)
{
    TOp op = Make(okPicture);
    op.Rect = rect;
    Ops.push_back(op);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The picture is really drawn, on a small image standing for the rectangle.
    const double scale = std::min(1.0, 1000.0 / std::max(rect.width(), rect.height()));
    QImage image(std::max(1, int(rect.width() * scale)), std::max(1, int(rect.height() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-rect.topLeft());
    paint(painter, rect);
    LastPicture = image;
}

inline void TRecordingCanvas::SetClipRect(const QRect& rect)
{
    TOp op = Make(okClip);
    op.Rect = rect;
    Ops.push_back(op);
}

inline void TRecordingCanvas::ResetClip()
{
    Ops.push_back(Make(okResetClip));
}
