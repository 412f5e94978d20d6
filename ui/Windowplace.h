// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

enum class TWindowPlace {
    ScreenCentre, // the middle of the screen's free area
    OverParent,   // the middle of the window it belongs to
};

// The frame geometry of a window whose client area wants `wanted` and needs
// at least `minimum`, with a frame of `frame` around it, centred on `centre`
// inside `available`: the client shrinks to fit the free area (never below its
// minimum), and a window that still does not fit keeps its top-left corner,
// so the title bar stays reachable.
QRect PlacedFrame(const QRect& available, const QPoint& centre, const QSize& wanted, const QSize& minimum,
                  const QMargins& frame);

// The margins the window manager puts around the window: known once a window
// has been shown; before that, those of another shown window of the program,
// or an estimate from the title font.
QMargins FrameMargins(const QWidget* window);

// Sizes a top-level window to `wanted` as far as its screen's available
// geometry allows and places its frame inside that geometry. Called before
// the window is mapped (its show event), it also holds for the first mapping.
void PlaceWindow(QWidget* window, const QSize& wanted, TWindowPlace where);
