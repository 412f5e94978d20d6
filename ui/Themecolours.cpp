// SPDX-License-Identifier: GPL-3.0-or-later
#include "Themecolours.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReadable = 4.5;

QColor Blend(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

class TValueColour : public QObject {
public:
    explicit TValueColour(QWidget* field) : QObject(field), m_field(field)
    {
        field->installEventFilter(this);
        Apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_field &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
            Apply();
        return false;
    }

private:
    void Apply()
    {
        // Taken from the desktop's palette, not the field's own, which holds
        // the colour chosen last time.
        QPalette p = m_field->palette();
        const QColor wanted = ValueTextColour(QApplication::palette(m_field));
        if (p.color(QPalette::Active, QPalette::Text) == wanted &&
            p.color(QPalette::Inactive, QPalette::Text) == wanted)
            return;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, QPalette::Text, wanted);
        m_field->setPalette(p);
    }

    QWidget* m_field;
};

} // namespace

QColor ValueTextColour(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor link = palette.color(QPalette::Active, QPalette::Link);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    for (int step = 0; step < 10; ++step) {
        const QColor c = Blend(link, text, step / 10.0);
        if (ContrastRatio(c, base) >= kReadable)
            return c;
    }
    // The text colour itself; on a palette where even that does not read,
    // black or white, whichever reads.
    if (ContrastRatio(text, base) >= kReadable)
        return text;
    return ContrastRatio(Qt::black, base) >= ContrastRatio(Qt::white, base) ? QColor(Qt::black) : QColor(Qt::white);
}

void ShowAsValue(QWidget* field)
{
    new TValueColour(field);
}

QPixmap OnLightPlate(const QImage& logo)
{
    QPixmap plate(logo.size());
    plate.fill(Qt::transparent);
    QPainter painter(&plate);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer = QRectF(plate.rect()).adjusted(1, 1, -1, -1);
    const double radius = std::min(outer.width(), outer.height()) / 8.0;
    painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(outer, radius, radius);
    const QRectF room = outer.adjusted(radius / 2, radius / 2, -radius / 2, -radius / 2);
    QRectF place(QPointF(), QSizeF(logo.size()).scaled(room.size(), Qt::KeepAspectRatio));
    place.moveCenter(room.center());
    painter.drawImage(place, logo);
    return plate;
}
