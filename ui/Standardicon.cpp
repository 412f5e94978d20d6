// SPDX-License-Identifier: GPL-3.0-or-later
#include "Standardicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

// Holds which standard icon to show, and reads it from the style only when a paint, size or pixmap
// call first needs it, keeping it from then on.
class TStandardIconEngine : public QIconEngine {
public:
    TStandardIconEngine(const QWidget* widget, QStyle::StandardPixmap which) : m_widget(widget), m_which(which) {}

    // Each override goes through Icon(), so whichever call comes first does the read.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is taken at a device pixel ratio of 1.0.
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("ZudStandardIcon"); }
    // The copy takes the cached icon along if it has been read, and otherwise reads it on its own
    // first use.
    QIconEngine* clone() const override { return new TStandardIconEngine(*this); }
    // Before the read it answers false rather than reading, so asking whether the icon is null
    // does not load it.
    bool isNull() override { return m_icon ? m_icon->isNull() : false; }

private:
    const QIcon& Icon()
    {
        if (!m_icon) {
            // The QPointer turns null if the widget is destroyed; the application style is used
            // then.
            const QStyle* style = m_widget ? m_widget->style() : QApplication::style();
            m_icon = style->standardIcon(m_which);
        }
        return *m_icon;
    }

    QPointer<const QWidget> m_widget;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon StandardIconWhenShown(const QWidget* widget, QStyle::StandardPixmap which)
{
    // The returned QIcon owns the engine.
    return QIcon(new TStandardIconEngine(widget, which));
}
