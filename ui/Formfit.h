// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLineEdit;
class QString;
class QTableView;
class QWidget;

// Keeps a read-only field showing the start of its text (a line edit scrolls
// to the end of what it was given). The field widens for its text, up to
// about 32 characters of its font beyond the width its form gave it; a text
// that still does not fit becomes the field's tool tip, so it can be read
// whole.
void ShowTextStart(QLineEdit* field);

// A note that the field's tool tip always shows (such as a warning about its
// value), above the whole text when the field cuts that; an empty note takes
// it away.
void SetFieldNote(QLineEdit* field, const QString& note);

// Whether the field shows its whole text at its present size.
bool FieldShowsWholeText(const QLineEdit* field);

// A minimum size from a form is what the widget has at the font the form was
// drawn for; this keeps it no smaller than the widget's contents need at the
// font it has, so that a window made as small as it goes still shows the
// widget's text whole.
void KeepContentsWhole(QWidget* widget);

// Keeps the table's rows as high as its font needs: the text with a pixel
// above and below it and the grid line, and never lower than the form's
// height, also when the font changes.
void FitRowsToFont(QTableView* table, int formHeight);
