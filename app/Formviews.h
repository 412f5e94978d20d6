// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Shows every form of the program in each state a user meets, one after the
// other, and hands each shown window to `visit` under a short name: the main
// window empty and with `dataFile` open, the download wizard's four pages,
// Settings, About and Print. The forms must exist (TAppForms); each dialog is
// closed again before the next one is shown, and the main window's data set
// is left marked as saved.
void VisitFormViews(const QString& dataFile, const std::function<void(const QString& name, QWidget* window)>& visit);
