// SPDX-License-Identifier: GPL-3.0-or-later
#include "Testfonts.h"

#include <QApplication>
#include <QFontDatabase>

void UseTestFonts()
{
    const QString family = QStringLiteral("DejaVu Sans");
    // Without the family the font machinery would quietly substitute another.
    if (!QFontDatabase::families().contains(family))
        qFatal("The GUI tests need the font DejaVu Sans: install fonts-dejavu-core (bash scripts/setup.sh)");
    QApplication::setFont(QFont(family, 9));
}
