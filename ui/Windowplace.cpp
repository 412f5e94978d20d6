// SPDX-License-Identifier: GPL-3.0-or-later
#include "Windowplace.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QMargins KnownFrameMargins(const QWidget* window)
{
    if (!window->isVisible() || !window->windowHandle())
        return QMargins();
    return window->windowHandle()->frameMargins();
}

// Centres the extent `size` on `centre` along one axis of [low, low + room),
// keeping it inside where it fits and at `low` where it does not.
int Centred(int centre, int size, int low, int room)
{
    const int start = centre - size / 2;
    return std::max(low, std::min(start, low + room - size));
}

} // namespace

QRect PlacedFrame(const QRect& available, const QPoint& centre, const QSize& wanted, const QSize& minimum,
                  const QMargins& frame)
{
    const QSize room = available.size().shrunkBy(frame);
    const QSize client = wanted.boundedTo(room).expandedTo(minimum);
    const QSize outer = client.grownBy(frame);
    return QRect(QPoint(Centred(centre.x(), outer.width(), available.x(), available.width()),
                        Centred(centre.y(), outer.height(), available.y(), available.height())),
                 outer);
}

QMargins FrameMargins(const QWidget* window)
{
    QMargins m = KnownFrameMargins(window);
    if (!m.isNull())
        return m;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        m = KnownFrameMargins(other);
        if (!m.isNull())
            return m;
    }
    // No window has been framed yet: a title bar of the title font with a
    // few pixels of border, about what common window managers draw.
    const int title = QFontMetrics(QApplication::font()).height() + 12;
    return QMargins(6, title, 6, 6);
}

void PlaceWindow(QWidget* window, const QSize& wanted, TWindowPlace where)
{
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // A dialog goes on the screen of the window it belongs to.
    const QScreen* screen = parent && parent->isVisible() ? parent->screen() : window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QPoint centre = where == TWindowPlace::OverParent && parent && parent->isVisible()
                              ? parent->frameGeometry().center()
                              : available.center();
    // The size the window's contents need now, not at the last layout pass.
    if (window->layout())
        window->layout()->activate();
    const QMargins frame = FrameMargins(window);
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QRect outer = PlacedFrame(available, centre, wanted, minimum, frame);
    // The client area: a window's position (move) means its frame once
    // the frame is known and its client area before that.
    window->setGeometry(outer.marginsRemoved(frame));
}
