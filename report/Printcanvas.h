// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;

enum class TPageOrientation { poPortrait, poLandscape };

// The drawing surface of a printed report: one page at a time, positions in
// the device units of the page (origin top left, y downward), font sizes in
// points. Texts are placed by their top-left corner.
class TPrintCanvas {
public:
    virtual ~TPrintCanvas() = default;

    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual TPageOrientation Orientation() const = 0;
    // 1 for the first page.
    virtual int PageNumber() const = 0;
    virtual void NewPage() = 0;

    virtual void SetFontName(const QString& name) = 0;
    virtual QString FontName() const = 0;
    virtual void SetFontSize(int points) = 0;
    virtual int FontSize() const = 0;
    virtual void SetFontBold(bool bold) = 0;
    virtual bool FontBold() const = 0;

    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
    // A line with the default pen (thin, black).
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // One image pixel per device unit.
    virtual void DrawImage(int x, int y, const QImage& image) = 0;
    // Lets paint draw freely into rect (the graph); the painter is restored afterwards.
    using TPaintFunction = std::function<void(QPainter& painter, const QRect& rect)>;
    virtual void DrawPicture(const QRect& rect, const TPaintFunction& paint) = 0;
    // Drawing outside rect is cut off until ResetClip.
    virtual void SetClipRect(const QRect& rect) = 0;
    virtual void ResetClip() = 0;
};

// The font faces of the report, mapped to the metric-compatible faces installed here.
QString MapFontFamily(const QString& face);

// Draws on a painter that is active on a printer (or any paint device whose
// pages it can turn). Font metrics are those of the device's resolution.
class TPainterCanvas : public TPrintCanvas {
public:
    // newPage turns the device's page (QPrinter::newPage for a printer).
    TPainterCanvas(QPainter& painter, TPageOrientation orientation, std::function<bool()> newPage);

    int PageWidth() const override;
    int PageHeight() const override;
    TPageOrientation Orientation() const override { return Orientation_; }
    int PageNumber() const override { return PageNumber_; }
    void NewPage() override;

    void SetFontName(const QString& name) override;
    QString FontName() const override { return FontName_; }
    void SetFontSize(int points) override;
    int FontSize() const override { return FontSize_; }
    void SetFontBold(bool bold) override;
    bool FontBold() const override { return FontBold_; }

    void TextOut(int x, int y, const QString& text) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void DrawImage(int x, int y, const QImage& image) override;
    void DrawPicture(const QRect& rect, const TPaintFunction& paint) override;
    void SetClipRect(const QRect& rect) override;
    void ResetClip() override;

private:
    struct TMetrics;
    TMetrics& Metrics();

    QPainter& Painter;
    TPageOrientation Orientation_;
    std::function<bool()> TurnPage;
    int PageNumber_ = 1;
    QString FontName_ = QStringLiteral("Calibri");
    int FontSize_ = 10;
    bool FontBold_ = false;
    QFont Font;
    bool FontDirty = true;
    std::shared_ptr<TMetrics> Metrics_;
};
