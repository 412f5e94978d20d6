// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

#include <initializer_list>

#include "Colourcontrast.h"

class QImage;
class QPalette;
class QPixmap;
class QWidget;

// Values are written in the desktop's link colour where it reads on the
// fields' background (4.5:1 at least); on a theme where it does not, the link
// colour is blended towards the text colour until it does.
QColor ValueTextColour(const QPalette& palette);

// The colour of a value that warns (a date after the calibration due date)
// on the given backgrounds: a red, dark on a light theme and light on a dark
// one, as far from the backgrounds as it takes to read (4.5:1).
QColor WarningTextColour(std::initializer_list<QColor> backgrounds);

// Writes the field's text in ValueTextColour (or, marked as a warning, in
// WarningTextColour), and again whenever the desktop's palette changes.
void ShowAsValue(QWidget* field);
void MarkValueAsWarning(QWidget* field, bool warning);

// The logo (drawn on white) on a light plate of its own size, with rounded
// corners and a margin, so that on a dark theme it reads as a plate, not as
// a white block cut off at its edges.
QPixmap OnLightPlate(const QImage& logo);
