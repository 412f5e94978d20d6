// SPDX-License-Identifier: GPL-3.0-or-later
#include "Windowplace.h"

#include <QApplication>
#include <QEvent>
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

namespace {

void Place(QWidget* window, const QSize& wanted, TWindowPlace where, const QMargins& frame)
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
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QRect outer = PlacedFrame(available, centre, wanted, minimum, frame);
    // The client area: a window's position (move) means its frame once
    // the frame is known and its client area before that.
    window->setGeometry(outer.marginsRemoved(frame));
}

// Once the window manager has framed a window placed with estimated
// margins: when its frame is larger than the estimate and reaches past the
// screen's free area, the window is placed once more with the real margins.
// No event tells of the frame itself; it is known by the window's first
// paint (the window manager frames a window before it maps it).
class TFrameCheck : public QObject {
public:
    TFrameCheck(QWidget* window, const QSize& wanted, TWindowPlace where)
        : QObject(window), m_window(window), m_wanted(wanted), m_where(where)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || (event->type() != QEvent::Move && event->type() != QEvent::Paint &&
                                    event->type() != QEvent::WindowActivate))
            return false;
        const QMargins frame = KnownFrameMargins(m_window);
        if (frame.isNull())
            return false;
        m_window->removeEventFilter(this);
        deleteLater();
        const QScreen* screen = m_window->screen();
        if (screen && !screen->availableGeometry().contains(m_window->frameGeometry()))
            Place(m_window, m_wanted, m_where, frame);
        return false;
    }

private:
    QWidget* m_window;
    QSize m_wanted;
    TWindowPlace m_where;
};

} // namespace

void PlaceWindow(QWidget* window, const QSize& wanted, TWindowPlace where)
{
    // The size the window's contents need now, not at the last layout pass.
    if (window->layout())
        window->layout()->activate();
    const bool frameKnown = !KnownFrameMargins(window).isNull();
    Place(window, wanted, where, FrameMargins(window));
    if (!frameKnown)
        new TFrameCheck(window, wanted, where);
}
