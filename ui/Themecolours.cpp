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

// The least contrast ratio, against the background, that any colour chosen here must reach.
constexpr double kReadable = 4.5;

// Blends each channel linearly: t = 0 gives from, t = 1 gives to, t = 0.5 the midpoint. Alpha is
// not blended.
QColor Blend(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// Set on a field whose value warns; read by the value colour.
constexpr char kWarningProperty[] = "zudValueWarns";

// Taken from the desktop's palette, not the field's own, which holds the
// colour chosen last time.
void ApplyValueColour(QWidget* field)
{
    QPalette p = field->palette();
    // Taken from the palette the application gives this widget's class.
    const QPalette desktop = QApplication::palette(field);
    const QColor wanted = field->property(kWarningProperty).toBool()
                              ? WarningTextColour({desktop.color(QPalette::Active, QPalette::Base)})
                              : ValueTextColour(desktop);
    // Returning here skips setPalette, which would send a PaletteChange to the filter and call
    // this function again.
    if (p.color(QPalette::Active, QPalette::Text) == wanted && p.color(QPalette::Inactive, QPalette::Text) == wanted)
        return;
    // The Disabled group keeps its own text colour.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setColor(g, QPalette::Text, wanted);
    field->setPalette(p);
}

class TValueColour : public QObject {
public:
    // Parented to the field, so it is destroyed with the field and m_field stays valid while it
    // exists.
    explicit TValueColour(QWidget* field) : QObject(field), m_field(field)
    {
        field->installEventFilter(this);
        ApplyValueColour(field);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_field &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
            ApplyValueColour(m_field);
        // Returning false lets the field still handle the palette change itself.
        return false;
    }

private:
    QWidget* m_field;
};

} // namespace

QColor ValueTextColour(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor link = palette.color(QPalette::Active, QPalette::Link);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    // Tries t = 0, 0.1, …, 0.9, so the link colour comes first. The plain text colour (t = 1) is
    // checked after the loop.
    for (int step = 0; step < 10; ++step) {
        const QColor c = Blend(link, text, step / 10.0);
        if (ContrastRatio(c, base) >= kReadable)
            return c;
    }
    // The text colour itself; on a palette where even that does not read,
    // black or white, whichever reads.
    if (ContrastRatio(text, base) >= kReadable)
        return text;
    // On a tie, black is chosen.
    return ContrastRatio(Qt::black, base) >= ContrastRatio(Qt::white, base) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor WarningTextColour(std::initializer_list<QColor> backgrounds)
{
    // The first background picks the direction: on a dark one, white contrasts more and lightness
    // climbs from 170 in steps of 6; on a light one, it falls from 110.
    const QColor first = *backgrounds.begin();
    const int step = ContrastRatio(Qt::white, first) > ContrastRatio(Qt::black, first) ? 6 : -6;
    const auto readable = [&](const QColor& c) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
                           [&](const QColor& back) { return ContrastRatio(c, back) >= kReadable; });
    };
    QColor colour;
    // Stops at the first red readable on every background. If none is, the last lightness tried is
    // returned, e.g. 254 going up or 2 going down.
    for (int lightness = step > 0 ? 170 : 110; lightness >= 0 && lightness <= 255; lightness += step) {
        colour = QColor::fromHsl(0, 200, lightness);
        if (readable(colour))
            break;
    }
    return colour;
}

void ShowAsValue(QWidget* field)
{
    new TValueColour(field);
}

void MarkValueAsWarning(QWidget* field, bool warning)
{
    // The property stays on the field, so later palette changes apply the warning colour again.
    field->setProperty(kWarningProperty, warning);
    ApplyValueColour(field);
}

QPixmap OnLightPlate(const QImage& logo)
{
    QPixmap plate(logo.size());
    plate.fill(Qt::transparent);
    QPainter painter(&plate);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by one pixel so the 2-pixel pen stays inside the pixmap.
    const QRectF outer = QRectF(plate.rect()).adjusted(1, 1, -1, -1);
    // An eighth of the shorter side: a 100×60 logo gives a 98×58 plate with a radius of 7.25.
    const double radius = std::min(outer.width(), outer.height()) / 8.0;
    painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(outer, radius, radius);
    // A margin of half the radius on each side, so the 98×58 plate leaves 90.75×50.75 for the
    // logo.
    const QRectF room = outer.adjusted(radius / 2, radius / 2, -radius / 2, -radius / 2);
    // The logo is scaled to fit the room with its aspect kept, then centred in it.
    QRectF place(QPointF(), QSizeF(logo.size()).scaled(room.size(), Qt::KeepAspectRatio));
    place.moveCenter(room.center());
    painter.drawImage(place, logo);
    return plate;
}
