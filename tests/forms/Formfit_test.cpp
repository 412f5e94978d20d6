// SPDX-License-Identifier: GPL-3.0-or-later
// Every form and page, at desktop fonts wider and larger than the one the
// forms were drawn for: each visible text is shown whole, inside its window,
// and every window inside the screen; the main window opens with room for ten
// whole sample rows. Run once as it is and once with QT_SCALE_FACTOR=1.5 (see
// CMakeLists.txt), on offscreen screens of 1920 x 1080 and 1366 x 768 pixels.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <map>
#include <memory>

#include "Aboutform.h"
#include "Appforms.h"
#include "Formfit.h"
#include "Formstest.h"
#include "Formviews.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Themecolours.h"
#include "Viewtext.h"
#include "Windowplace.h"

namespace {

// What a label, button or list shows of a text with an access key.
QString Shown(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

QString Describe(const QWidget* w, const QString& what)
{
    return QStringLiteral("%1 (%2): %3").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), what);
}

// Why the widget does not show its whole text, or an empty text when it does.
QString TextProblem(QWidget* w)
{
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->pixmap().isNull() || label->text().isEmpty())
            return QString();
        // A text cut on purpose is whole in its tool tip.
        if (label->text().contains(QChar(0x2026)) && !label->toolTip().isEmpty())
            return QString();
        const QString text = label->buddy() ? Shown(label->text()) : label->text();
        const int margin = label->margin() + std::max(0, label->indent());
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const QRect needed = label->wordWrap()
                                 ? fm.boundingRect(QRect(0, 0, room.width(), INT_MAX), Qt::TextWordWrap, text)
                                 : fm.boundingRect(QRect(0, 0, INT_MAX, INT_MAX), 0, text);
        if (needed.width() > room.width() || needed.height() > room.height())
            return QStringLiteral("needs %1 x %2, has %3 x %4")
                .arg(needed.width())
                .arg(needed.height())
                .arg(room.width())
                .arg(room.height());
        return QString();
    }
    if (auto* field = qobject_cast<QLineEdit*>(w)) {
        if (!FieldShowsWholeText(field))
            return QStringLiteral("cuts \"%1\"").arg(field->text());
        if (field->contentsRect().height() < fm.height())
            return QStringLiteral("too low for its font");
        if (!field->text().isEmpty() && field->cursorPosition() != 0)
            return QStringLiteral("does not show the start of its text");
        return QString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            // The item is drawn one pixel in from either side.
            const int needed = fm.horizontalAdvance(combo->itemText(i)) + 2;
            if (needed > room.width() || fm.height() > room.height())
                return QStringLiteral("item \"%1\" needs %2 x %3, has %4 x %5")
                    .arg(combo->itemText(i))
                    .arg(needed)
                    .arg(fm.height())
                    .arg(room.width())
                    .arg(room.height());
        }
        return QString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        const QRect room = button->style()->subElementRect(contents, &opt, button);
        int width = fm.horizontalAdvance(Shown(button->text()));
        int height = fm.height();
        if (!button->icon().isNull()) {
            // The icon and the text side by side, as the style draws them.
            width += button->iconSize().width() + 4;
            height = std::max(height, button->iconSize().height());
        }
        if (width > room.width() || height > room.height())
            return QStringLiteral("needs %1 x %2, has %3 x %4")
                .arg(width)
                .arg(height)
                .arg(room.width())
                .arg(room.height());
        return QString();
    }
    return QString();
}

// Every problem of the window's visible texts, one line each.
QStringList Problems(QWidget* window)
{
    QStringList problems;
    const QRect inside = window->rect();
    const qreal desktopPoints = QApplication::font().pointSizeF();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible())
            continue;
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QAbstractButton*>(w))
            continue;
        const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(place))
            problems << Describe(w, QStringLiteral("lies at %1,%2 %3 x %4, outside the window's %5 x %6")
                                        .arg(place.x())
                                        .arg(place.y())
                                        .arg(place.width())
                                        .arg(place.height())
                                        .arg(inside.width())
                                        .arg(inside.height()));
        if (w->font().pointSizeF() < desktopPoints)
            problems << Describe(
                w, QStringLiteral("font of %1 pt, smaller than the desktop's").arg(w->font().pointSizeF()));
        const QString why = TextProblem(w);
        if (!why.isEmpty())
            problems << Describe(w, why);
    }
    return problems;
}

// The graph's title text as drawn.
QString DrawnGraphTitle(TGraphView* graph)
{
    for (QGraphicsItem* item : graph->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            if (text->toPlainText().contains(QStringLiteral("S/N:")))
                return text->toPlainText();
    return QString();
}

// Why the table does not show ten whole sample rows whose text clears the
// grid lines, or an empty text when it does.
QString GridRowProblem(QTableView* table)
{
    const int fontHigh = QFontMetrics(table->font()).height();
    const QRect viewport = table->viewport()->rect();
    int whole = 0;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        // The cell's rectangle without its grid line.
        const QRect cell = table->visualRect(table->model()->index(r, 0));
        if (cell.height() < fontHigh)
            return QStringLiteral("row %1 is %2 pixels high inside its grid lines, its text %3")
                .arg(r)
                .arg(cell.height())
                .arg(fontHigh);
        if (viewport.contains(cell))
            ++whole;
    }
    if (whole < 10)
        return QStringLiteral("%1 whole rows in a table %2 pixels high").arg(whole).arg(table->height());
    return QString();
}

// Whether the window lies inside the free area of its screen. Along an axis
// where the window's minimum does not fit, it keeps its minimum and its top or
// left edge (and so its title bar) inside; a window that scrolls its
// contents (`scrolls`) lies wholly inside whatever its contents need.
QString ScreenProblem(QWidget* window, bool scrolls)
{
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QSize border = frame.size() - window->size();
    const auto placed = [scrolls](int start, int size, int minimum, int border, int low, int room) {
        if (scrolls || minimum + border <= room)
            return start >= low && start + size + border <= low + room;
        return start == low && size == minimum;
    };
    if (placed(frame.x(), window->width(), window->minimumWidth(), border.width(), available.x(), available.width()) &&
        placed(frame.y(), window->height(), window->minimumHeight(), border.height(), available.y(),
               available.height()))
        return QString();
    return QStringLiteral("frame %1,%2 %3 x %4 on a free area of %5,%6 %7 x %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(available.x())
        .arg(available.y())
        .arg(available.width())
        .arg(available.height());
}

// Whether the controls a window has no room for can be scrolled to.
QString UnreachableProblem(QWidget* window)
{
    const auto* area = window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    const QSize needed = area ? area->widget()->minimumSizeHint() : window->minimumSizeHint();
    const QSize shown = area ? area->viewport()->size() : window->size();
    QStringList cut;
    if (needed.width() > shown.width() && !(area && area->horizontalScrollBar()->isVisible()))
        cut << QStringLiteral("%1 of %2 pixels wide").arg(shown.width()).arg(needed.width());
    if (needed.height() > shown.height() && !(area && area->verticalScrollBar()->isVisible()))
        cut << QStringLiteral("%1 of %2 pixels high").arg(shown.height()).arg(needed.height());
    return cut.isEmpty() ? QString() : QStringLiteral("controls cut off without a scroll bar: ") + cut.join(u',');
}

// A dark palette as a desktop theme gives it: the window, a field's
// background, its text and the link colour.
QPalette DarkPalette(const char* window, const char* base, const char* text, const char* link)
{
    QPalette p{QColor(QLatin1String(window))};
    p.setColor(QPalette::Base, QColor(QLatin1String(base)));
    p.setColor(QPalette::Text, QColor(QLatin1String(text)));
    p.setColor(QPalette::WindowText, QColor(QLatin1String(text)));
    p.setColor(QPalette::Link, QColor(QLatin1String(link)));
    return p;
}

// How many pixels of the widget change by a contrast of 3:1 or more when it
// takes the keyboard focus, against the length of its outline.
struct TFocusChange {
    int Changed;
    int Outline;
};

TFocusChange FocusChange(const QImage& without, const QImage& with)
{
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (ContrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0)
                ++changed;
    return {changed, 2 * (with.width() + with.height())};
}

QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

QString Simplified(const QString& s)
{
    return s.simplified();
}

// The smallest size of each window, the size of its design.
const std::map<QString, QSize> kDesignSizes = {
    {QStringLiteral("main-empty"), {737, 577}},
    {QStringLiteral("main-data"), {737, 577}},
    {QStringLiteral("wizard-1-port"), {353, 257}},
    {QStringLiteral("wizard-2-waiting"), {353, 257}},
    {QStringLiteral("wizard-3-downloading"), {353, 257}},
    {QStringLiteral("wizard-4-finished"), {353, 257}},
    {QStringLiteral("settings"), {273, 185}},
    {QStringLiteral("about"), {369, 153}},
    {QStringLiteral("print"), {417, 126}},
};

} // namespace

class TFormFitTest : public QObject {
    Q_OBJECT

private slots:
    void everyFormShowsItsTextsWhole_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        // A common desktop, a wider face a size up, and a large font.
        QTest::newRow("DejaVu Sans 9") << QStringLiteral("DejaVu Sans") << 9;
        QTest::newRow("Liberation Sans 11") << QStringLiteral("Liberation Sans") << 11;
        QTest::newRow("DejaVu Sans 14") << QStringLiteral("DejaVu Sans") << 14;
        QTest::newRow("Cantarell 14") << QStringLiteral("Cantarell") << 14;
    }

    void everyFormShowsItsTextsWhole()
    {
        QFETCH(QString, family);
        QFETCH(int, points);
        const QFont font(family, points);
        // Fonts from fonts-dejavu-core, fonts-liberation2 and fonts-cantarell, which setup.sh installs.
        QVERIFY2(QFontInfo(font).family() == family, qPrintable(family + QStringLiteral(" is not installed")));
        QApplication::setFont(font);
        auto forms = std::make_unique<TAppForms>();

        QStringList problems;
        QStringList seen;
        QSize mainSize;
        VisitFormViews(ExamplePath("Sedan-brake-tests.ZUD"), [&](const QString& name, QWidget* window) {
            seen << name;
            for (const QString& p : Problems(window))
                problems << name + QStringLiteral(": ") + p;
            const QSize design = kDesignSizes.at(name);
            if (window->width() < design.width() || window->height() < design.height())
                problems << name + QStringLiteral(": %1 x %2, smaller than its design")
                                       .arg(window->width())
                                       .arg(window->height());
            if (window != Main && window->minimumSize() != window->maximumSize())
                problems << name + QStringLiteral(": a dialog that can be resized");
            const QString offScreen = ScreenProblem(window, window == Main);
            if (!offScreen.isEmpty())
                problems << name + QStringLiteral(": ") + offScreen;
            if (name == QStringLiteral("main-data")) {
                mainSize = window->size();
                const QString rows = GridRowProblem(MainUi().fdsTable);
                if (!rows.isEmpty())
                    problems << name + QStringLiteral(": ") + rows;
                // Every line of the graph's title is drawn, none of it cut.
                const QString drawn = DrawnGraphTitle(MainUi().fdsGraph);
                const QStringList lines = MainUi().fdsGraph->TitleLines();
                if (lines.size() != 5 || Simplified(drawn) != Simplified(lines.join(u' ')))
                    problems << name + QStringLiteral(": graph title drawn as \"%1\"").arg(drawn);
            }
        });
        QCOMPARE(seen.size(), int(kDesignSizes.size()));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The design's size where the layout and ten rows fit in it, larger
        // where not: only as large as they need.
        QVERIFY(mainSize.width() >= 737 && mainSize.height() >= 577);
        if (mainSize.height() > 577) {
            QTableView* table = MainUi().fdsTable;
            QVERIFY2(
                table->rowAt(table->viewport()->height() - 1) < 11,
                qPrintable(
                    QStringLiteral("the table shows rows to %1").arg(table->rowAt(table->viewport()->height() - 1))));
        }
        // As small as the window goes, its texts are still whole.
        Main->resize(Main->minimumSize());
        QApplication::processEvents();
        const QStringList smallest = Problems(Main);
        QVERIFY2(smallest.isEmpty(), qPrintable(smallest.join(u'\n')));
        Main->hide();
    }

    // Each window opens inside the free area of the screen it is on, on a
    // laptop's and a desktop's screen, at a small and a large font; run at
    // scale factors 1, 1.5 and 2.
    void everyWindowStaysOnItsScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("points");
        for (const char* screen : {"Laptop", "Desktop"})
            for (int points : {9, 14})
                QTest::addRow("%s screen, DejaVu Sans %d", screen, points) << QString::fromLatin1(screen) << points;
    }

    void everyWindowStaysOnItsScreen()
    {
        QFETCH(QString, screen);
        QFETCH(int, points);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        QScreen* onto = ScreenNamed(screen);
        QVERIFY2(onto, "the test's offscreen screens are missing");
        auto forms = std::make_unique<TAppForms>();
        // Where the window system would open it: somewhere on that screen.
        Main->setScreen(onto);
        Main->move(onto->availableGeometry().topLeft());
        QStringList problems;
        QRect emptyFrame;
        VisitFormViews(ExamplePath("Sedan-brake-tests.ZUD"), [&](const QString& name, QWidget* window) {
            if (window->screen() != onto)
                problems << name + QStringLiteral(": on screen ") + window->screen()->name();
            // The main window is placed for the data it will show: it is
            // judged with them, and a file opened does not move it.
            if (name == QStringLiteral("main-empty")) {
                emptyFrame = window->frameGeometry();
                return;
            }
            if (name == QStringLiteral("main-data") && window->frameGeometry() != emptyFrame)
                problems << name + QStringLiteral(": moved when the file was opened");
            const QString why = ScreenProblem(window, window == Main);
            if (!why.isEmpty())
                problems << name + QStringLiteral(": ") + why;
            const QString cut = UnreachableProblem(window);
            if (!cut.isEmpty())
                problems << name + QStringLiteral(": ") + cut;
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        Main->hide();
    }

    // The values read on the desktop's theme: the link colour on a light one,
    // a colour of at least 4.5:1 against the fields on a dark one, also when
    // the theme changes while the program runs.
    void valuesReadOnTheTheme_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("whileRunning");
        QTest::addColumn<bool>("light");
        const QPalette light = QApplication::style()->standardPalette();
        // As Adwaita-dark and qt6ct's "darker" scheme give them.
        const QPalette adwaitaDark = DarkPalette("#353535", "#2d2d2d", "#ffffff", "#3584e4");
        const QPalette darker = DarkPalette("#222020", "#3d3d3d", "#ffffff", "#0986d3");
        // The link colours alone do not read there.
        QVERIFY(ContrastRatio(adwaitaDark.color(QPalette::Link), adwaitaDark.color(QPalette::Base)) < 4.5);
        QVERIFY(ContrastRatio(darker.color(QPalette::Link), darker.color(QPalette::Base)) < 4.5);
        QTest::newRow("light") << light << false << true;
        QTest::newRow("Adwaita-dark") << adwaitaDark << false << false;
        QTest::newRow("qt6ct darker") << darker << false << false;
        QTest::newRow("darker, chosen while running") << darker << true << false;
    }

    void valuesReadOnTheTheme()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, whileRunning);
        QFETCH(bool, light);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        const QPalette before = QApplication::palette();
        if (!whileRunning)
            QApplication::setPalette(palette);
        auto forms = std::make_unique<TAppForms>();
        Main->show();
        Main->OpenDataFile(ExamplePath("Sedan-brake-tests.ZUD"));
        if (whileRunning)
            QApplication::setPalette(palette);
        QApplication::processEvents();
        const TMainWindowUi& ui = MainUi();
        QStringList problems;
        for (QLineEdit* field : {ui.leFirmware, ui.leSerialNo, ui.leCalDate, ui.leCalDueDate, ui.leDownloadDate,
                                 ui.leTestDate, ui.leTestTime, ui.leAveFwdDecel, ui.leMaxFwdDecel, ui.leMFDD,
                                 ui.leSpeed, ui.leStopDistance, ui.leTestDuration}) {
            const QColor text = field->palette().color(QPalette::Text);
            const double ratio = ContrastRatio(text, field->palette().color(QPalette::Base));
            if (ratio < 4.5)
                problems << QStringLiteral("%1: %2 on its background, %3:1")
                                .arg(field->objectName(), text.name())
                                .arg(ratio);
            if (light && text != palette.color(QPalette::Link))
                problems << QStringLiteral("%1: %2, not the link colour").arg(field->objectName(), text.name());
        }
        Main->hide();
        QApplication::setPalette(before);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The desktop's font grows while the program runs: the sample rows grow
    // with it, their text still clear of the grid lines.
    void rowsFollowTheFont()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        auto forms = std::make_unique<TAppForms>();
        Main->show();
        Main->OpenDataFile(ExamplePath("Sedan-brake-tests.ZUD"));
        QApplication::processEvents();
        QTableView* table = MainUi().fdsTable;
        const int before = table->visualRect(table->model()->index(0, 0)).height();
        QApplication::setFont(QFont(QStringLiteral("Cantarell"), 14));
        QApplication::processEvents();
        const int fontHigh = QFontMetrics(table->font()).height();
        const int after = table->visualRect(table->model()->index(0, 0)).height();
        Main->Data.Saved = true;
        Main->hide();
        QVERIFY2(
            after > before && after >= fontHigh,
            qPrintable(
                QStringLiteral("rows of %1, then %2 pixels for a text of %3").arg(before).arg(after).arg(fontHigh)));
    }

    // On a dark theme the maker's logo stands on a light plate: the dialog's
    // colour shows at its rounded corners, white around the logo's picture.
    void logoStandsOnALightPlate()
    {
        const QPalette before = QApplication::palette();
        const QPalette dark = DarkPalette("#222020", "#3d3d3d", "#ffffff", "#0986d3");
        QApplication::setPalette(dark);
        auto forms = std::make_unique<TAppForms>();
        About->show();
        QApplication::processEvents();
        auto* logo = About->findChild<QLabel*>(QStringLiteral("iVovovaraLogo"));
        QVERIFY(logo);
        const QImage drawn = logo->grab().toImage();
        const QColor corner = drawn.pixelColor(0, 0);
        const QColor margin = drawn.pixelColor(drawn.width() / 2, drawn.height() / 20 + 2);
        About->reject();
        QApplication::setPalette(before);
        QCOMPARE(corner.name(), dark.color(QPalette::Window).name());
        QCOMPARE(margin.name(), QStringLiteral("#ffffff"));
    }

    // The test chooser on its yellow shows the keyboard focus as a mark at
    // least two pixels wide around it (a change of 3:1 or more), not a thin line.
    void chooserShowsItsFocus()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        auto forms = std::make_unique<TAppForms>();
        Main->show();
        Main->OpenDataFile(ExamplePath("Sedan-brake-tests.ZUD"));
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main));
        QComboBox* chooser = MainUi().leTestChoice;
        for (int i = 0; i < 12 && !chooser->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Main, Qt::Key_Tab);
        QVERIFY(chooser->hasFocus());
        const QImage with = chooser->grab().toImage();
        QTest::keyClick(chooser, Qt::Key_Tab);
        QVERIFY(!chooser->hasFocus());
        const QImage without = chooser->grab().toImage();
        const TFocusChange change = FocusChange(without, with);
        QVERIFY2(change.Changed >= 2 * change.Outline,
                 qPrintable(QStringLiteral("%1 pixels change with the focus, around an outline of %2")
                                .arg(change.Changed)
                                .arg(change.Outline)));
        Main->Data.Saved = true;
        Main->hide();
    }

    // The frame of a window that wants more than the free area.
    void placedFrame_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("placed");
        // A free area of 1000 x 700 below a 30-pixel panel; frame 2 / 20 / 2 / 2.
        QTest::newRow("fits: centred") << QSize(600, 400) << QSize(100, 100) << QRect(197, 168, 604, 422);
        QTest::newRow("too high: as high as the area")
            << QSize(600, 900) << QSize(100, 100) << QRect(197, 30, 604, 700);
        QTest::newRow("too large: the whole area") << QSize(1474, 1154) << QSize(100, 100) << QRect(0, 30, 1000, 700);
        QTest::newRow("minimum too high: top-left kept")
            << QSize(600, 900) << QSize(500, 800) << QRect(197, 30, 604, 822);
    }

    void placedFrame()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QRect, placed);
        const QRect available(0, 30, 1000, 700);
        QCOMPARE(PlacedFrame(available, available.center(), wanted, minimum, QMargins(2, 20, 2, 2)), placed);
    }

    // A field too narrow for its text shows the text's start and the whole
    // text as its tool tip; one that fits has no tool tip.
    void fieldsShowTheirStart()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        auto forms = std::make_unique<TAppForms>();
        Main->show();
        Main->OpenDataFile(ExamplePath("Sedan-brake-tests.ZUD"));
        QApplication::processEvents();
        QLineEdit* field = MainUi().leFirmware;
        QVERIFY(FieldShowsWholeText(field));
        QCOMPARE(field->toolTip(), QString());
        const QString longText = QStringLiteral("ZERARIRARU ZURAZ+ DECELEROMETER WITH A VERY LONG NAME INDEED V2.07");
        field->setText(longText);
        QApplication::processEvents();
        QVERIFY(!FieldShowsWholeText(field));
        QCOMPARE(field->cursorPosition(), 0);
        QCOMPARE(field->toolTip(), longText);
        // The field grew for it, up to a bound, and the window with it.
        QVERIFY(field->width() > 193);
        QVERIFY(Main->width() >= Main->minimumWidth());
        field->setText(QStringLiteral("ZURAZ+ V2.07"));
        QApplication::processEvents();
        QCOMPARE(field->toolTip(), QString());
        QCOMPARE(field->cursorPosition(), 0);
        Main->Data.Saved = true;
        Main->hide();
    }

    // A note on a field (a warning about its value) stays its tool tip through
    // every refit, above the whole text when the field cuts that.
    void fieldNoteStaysInTheToolTip()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        auto forms = std::make_unique<TAppForms>();
        Main->show();
        QLineEdit* field = MainUi().leFirmware;
        field->setText(QStringLiteral("ZURAZ+ V2.07"));
        SetFieldNote(field, QStringLiteral("A note"));
        QCOMPARE(field->toolTip(), QStringLiteral("A note"));
        const QString longText = QStringLiteral("ZERARIRARU ZURAZ+ DECELEROMETER WITH A VERY LONG NAME INDEED V2.07");
        field->setText(longText);
        QApplication::processEvents();
        QCOMPARE(field->toolTip(), "A note\n" + longText);
        Main->resize(Main->size() + QSize(40, 0));
        QApplication::processEvents();
        QVERIFY(field->toolTip().startsWith(QLatin1String("A note")));
        SetFieldNote(field, QString());
        QCOMPARE(field->toolTip(), longText);
        field->setText(QStringLiteral("ZURAZ+ V2.07"));
        QApplication::processEvents();
        QCOMPARE(field->toolTip(), QString());
        Main->hide();
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    SetConfigHome(dir.path());
    // The forms are measured on a screen of 1920 x 1080 device-independent
    // pixels whatever the scale factor; windows are placed on a desktop and a
    // laptop screen of 1920 x 1080 and 1366 x 768 pixels.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
        const QString screen = QStringLiteral("{\"name\": \"%1\", \"x\": %2, \"y\": 0, \"width\": %3, \"height\": %4}");
        const int wide = qRound(1920 * scale);
        const QString config =
            QStringLiteral("{\"screens\": [%1, %2, %3]}")
                .arg(screen.arg(QStringLiteral("Measure")).arg(0).arg(wide).arg(qRound(1080 * scale)),
                     screen.arg(QStringLiteral("Desktop")).arg(wide).arg(1920).arg(1080),
                     screen.arg(QStringLiteral("Laptop")).arg(wide + 1920).arg(1366).arg(768));
        QFile file(dir.filePath(QStringLiteral("screens.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return 2;
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toLocal8Bit());
    }
    TApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    TFormFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Formfit_test.moc"
