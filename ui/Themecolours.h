// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

#include "Colourcontrast.h"

class QImage;
class QPalette;
class QPixmap;
class QWidget;

// Values are written in the desktop's link colour where it reads on the
// fields' background (4.5:1 at least); on a theme where it does not, the link
// colour is blended towards the text colour until it does.
QColor ValueTextColour(const QPalette& palette);

// Writes the field's text in ValueTextColour, and again whenever the
// desktop's palette changes.
void ShowAsValue(QWidget* field);

// The logo (drawn on white) on a light plate of its own size, with rounded
// corners and a margin, so that on a dark theme it reads as a plate, not as
// a white block cut off at its edges.
QPixmap OnLightPlate(const QImage& logo);
