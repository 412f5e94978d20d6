// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

// The style's standard icon for a button, read from the style when first
// drawn or measured. A style reads every size of a standard icon at once;
// a window made at start shows its buttons only when painted, and the
// wizard's not at all until it opens. Draws exactly what the style's icon
// draws. The icon counts as present before it is read (its space in the
// button's size does not wait for it).
QIcon StandardIconWhenShown(const QWidget* widget, QStyle::StandardPixmap which);
