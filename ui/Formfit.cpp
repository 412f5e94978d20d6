// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formfit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>

#include <algorithm>

namespace {

// The line edit's own inner margin on either side of its text.
constexpr int kTextMargin = 2;
// How far a field may widen past its form width, counted in average character widths of its font.
constexpr int kMaxGrowthChars = 32;

// Builds the frame option the style sees when it draws this field, so sizes and content rectangles
// come out as they do for the field itself; the frame width counts only when the field has a
// frame.
QStyleOptionFrame FrameOption(const QLineEdit* field)
{
    QStyleOptionFrame opt;
    opt.initFrom(field);
    opt.rect = field->contentsRect();
    opt.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (field->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    return opt;
}

int TextWidth(const QLineEdit* field)
{
    return QFontMetrics(field->font()).horizontalAdvance(field->text());
}

// The width the field needs to show its whole text.
int WidthForText(const QLineEdit* field)
{
    const QStyleOptionFrame opt = FrameOption(field);
    const QMargins m = field->textMargins();
    // Text width plus the inner margin on both sides, the field's text margins and one pixel more,
    // at one line of font height; sizeFromContents then adds the frame and the style's padding.
    const QSize inner(TextWidth(field) + 2 * kTextMargin + m.left() + m.right() + 1, field->fontMetrics().height());
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inner, field).width();
}

// The note lives on the field as a property, so SetFieldNote and the fitting helper both read the
// same value.
const char* const kNoteProperty = "zudFieldNote";

// Note and cut text are joined by a line break when both are present; otherwise whichever one is
// present is returned, and the tip is empty when the text fits and there is no note.
QString FieldToolTip(const QLineEdit* field)
{
    const QString note = field->property(kNoteProperty).toString();
    const QString whole = FieldShowsWholeText(field) ? QString() : field->text();
    if (note.isEmpty() || whole.isEmpty())
        return note + whole;
    return note + QLatin1Char('\n') + whole;
}

// A child of the field, so it is deleted with it; the minimum size the form gave the field at
// construction is the floor it never goes below.
class TFieldTextFit : public QObject {
public:
    TFieldTextFit(QLineEdit* field)
        : QObject(field), m_field(field), m_formWidth(field->minimumWidth()), m_formHeight(field->minimumHeight())
    {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this] { Fit(); });
        // The field's height holds from the start, so that the form's first
        // size counts it.
        Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Resizing and font or style changes alter what fits, so the fit is redone; returning
        // false lets the field handle the event as usual.
        if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                                   event->type() == QEvent::StyleChange))
            Fit();
        return false;
    }

private:
    void Fit()
    {
        const int most = m_formWidth + QFontMetrics(m_field->font()).averageCharWidth() * kMaxGrowthChars;
        // With a form width of 120 and an average character width of 6, the cap is 312: a text
        // needing 400 gets 312 and appears in the tool tip, and a text needing 80 keeps 120.
        const int wanted = std::clamp(WidthForText(m_field), m_formWidth, most);
        const int high = std::max(m_formHeight, m_field->sizeHint().height());
        // Set only when it differs, so a resize that Fit causes ends in a Fit that changes
        // nothing.
        if (m_field->minimumSize() != QSize(wanted, high))
            m_field->setMinimumSize(wanted, high);
        // Putting the cursor at 0 scrolls the view back to the start of the text.
        m_field->setCursorPosition(0);
        const QString tip = FieldToolTip(m_field);
        if (m_field->toolTip() != tip)
            m_field->setToolTip(tip);
    }

    QLineEdit* m_field;
    int m_formWidth;
    int m_formHeight;
};

class TContentsMinimum : public QObject {
public:
    TContentsMinimum(QWidget* widget) : QObject(widget), m_widget(widget), m_formSize(widget->minimumSize())
    {
        widget->installEventFilter(this);
        Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            Fit();
        return false;
    }

private:
    // expandedTo keeps the larger value of each dimension: form 200×30 and hint 240×24 give
    // 240×30.
    void Fit() { m_widget->setMinimumSize(m_formSize.expandedTo(m_widget->sizeHint())); }

    QWidget* m_widget;
    QSize m_formSize;
};

class TRowFit : public QObject {
public:
    TRowFit(QTableView* table, int formHeight) : QObject(table), m_table(table), m_formHeight(formHeight)
    {
        table->installEventFilter(this);
        Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_table && event->type() == QEvent::FontChange)
            Fit();
        return false;
    }

private:
    void Fit()
    {
        // A 15-pixel font gives rows of 18, but a form height of 20 keeps them at 20.
        const int high = std::max(m_formHeight, QFontMetrics(m_table->font()).height() + 3);
        m_table->verticalHeader()->setMinimumSectionSize(high);
        m_table->verticalHeader()->setDefaultSectionSize(high);
    }

    QTableView* m_table;
    int m_formHeight;
};

} // namespace

// The helper is a child of the table, so it lives as long as the table does.
void FitRowsToFont(QTableView* table, int formHeight)
{
    new TRowFit(table, formHeight);
}

void ShowTextStart(QLineEdit* field)
{
    new TFieldTextFit(field);
}

void SetFieldNote(QLineEdit* field, const QString& note)
{
    field->setProperty(kNoteProperty, note);
    const QString tip = FieldToolTip(field);
    if (field->toolTip() != tip)
        field->setToolTip(tip);
}

void KeepContentsWhole(QWidget* widget)
{
    new TContentsMinimum(widget);
}

bool FieldShowsWholeText(const QLineEdit* field)
{
    const QStyleOptionFrame opt = FrameOption(field);
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &opt, field);
    const QMargins m = field->textMargins();
    // True when the text's advance fits in the content rectangle once the inner and text margins
    // are taken off.
    return TextWidth(field) <= contents.width() - 2 * kTextMargin - m.left() - m.right();
}
