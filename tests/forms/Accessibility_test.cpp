// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the windows: every control has a name (a
// value field the text of its label), and the About link can be reached and
// pressed without a mouse.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "Aboutform.h"
#include "Appforms.h"
#include "Deviceform.h"
#include "Downloadwizardform.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Modal.h"
#include "Printform.h"
#include "Settingsform.h"
#include "Testfonts.h"
#include "Viewtext.h"

namespace {

QString StripAmpersand(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QWidget* FormNamed(const QString& name)
{
    if (name == "main")
        return Main;
    if (name == "wizard")
        return DownloadWizard;
    if (name == "settings")
        return Settings;
    if (name == "print")
        return Print;
    return About;
}

// What the user works with or reads a value from: buttons, fields, lists,
// the table, and the pictures and the link (named i... and l...Link in the forms).
bool IsControl(QWidget* w)
{
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        qobject_cast<TGraphView*>(w))
        return true;
    static const QRegularExpression picture(QStringLiteral("^i[A-Z]"));
    return qobject_cast<QLabel*>(w) && (picture.match(w->objectName()).hasMatch() || qobject_cast<TLinkLabel*>(w));
}

// The controls of one window, not those of the dialogs it owns.
QList<QWidget*> Controls(QWidget* form)
{
    QList<QWidget*> controls;
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue;
        // The parts of a control (a table's corner button) are the control's.
        if (IsControl(w))
            controls << w;
        else
            controls << Controls(w);
    }
    return controls;
}

QLabel* LabelOf(QWidget* field)
{
    for (QLabel* label : field->window()->findChildren<QLabel*>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

} // namespace

class TAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> m_forms;

private slots:
    void init()
    {
        WriteSettingsFile(nullptr);
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main));
        // The fields hold values, as a screen reader meets them.
        TModalScript script;
        script.File(ExamplePath("Sedan-brake-tests.ZUD"));
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
    }
    void cleanup() { m_forms.reset(); }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("form");
        // The fewest controls each window has: a walk that finds none proves nothing.
        QTest::addColumn<int>("atLeast");
        QTest::newRow("main") << "main" << 22;
        QTest::newRow("wizard") << "wizard" << 8;
        QTest::newRow("settings") << "settings" << 6;
        QTest::newRow("print") << "print" << 9;
        QTest::newRow("about") << "about" << 3;
        QTest::newRow("wizard's Device dialog") << "device" << 3;
    }
    void everyControlHasAName()
    {
        QFETCH(QString, form);
        QFETCH(int, atLeast);
        std::unique_ptr<TDeviceForm> device;
        if (form == "device") {
            device = std::make_unique<TDeviceForm>(DownloadWizard);
            device->SetPort(1, {}, "/dev/ttyS0");
        }
        const QList<QWidget*> controls = Controls(device ? device.get() : FormNamed(form));
        QVERIFY2(controls.size() >= atLeast, qPrintable(QString::number(controls.size())));
        QStringList unnamed;
        for (QWidget* w : controls) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a && a->isValid(), qPrintable(w->objectName()));
            if (a->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
            // A control's own parts (the graph's viewport, a list's) that a
            // screen reader can move to need a name as well.
            for (QWidget* part : w->findChildren<QWidget*>()) {
                QAccessibleInterface* p = QAccessible::queryAccessibleInterface(part);
                if (p && p->isValid() && p->state().focusable && !p->state().invisible &&
                    p->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << QStringLiteral("%1 of %2 (%3 of %4)")
                                   .arg(part->objectName(), w->objectName(), part->metaObject()->className(),
                                        w->metaObject()->className());
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // A labelled field is named by its label and tied to it, and its value is
    // what it shows: "Serial No:" and "ZR-...", not the value alone.
    void fieldsAreNamedByTheirLabels_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("labelled");
        QTest::newRow("main") << "main" << 12;
        QTest::newRow("wizard") << "wizard" << 4;
        QTest::newRow("settings") << "settings" << 2;
        QTest::newRow("print") << "print" << 1;
    }
    void fieldsAreNamedByTheirLabels()
    {
        QFETCH(QString, form);
        QFETCH(int, labelled);
        int found = 0;
        for (QWidget* w : Controls(FormNamed(form))) {
            QLabel* label = LabelOf(w);
            if (!label)
                continue;
            ++found;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            // A list's name is its current item on this platform; the label
            // reaches the screen reader through the relation alone.
            if (!qobject_cast<QComboBox*>(w))
                QCOMPARE(a->text(QAccessible::Name), StripAmpersand(label->text()));
            bool tied = false;
            for (const auto& [other, relation] : a->relations(QAccessible::Label))
                tied = tied || (other->object() == label && (relation & QAccessible::Label));
            QVERIFY2(tied, qPrintable(w->objectName()));
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                QCOMPARE(a->text(QAccessible::Value), edit->text());
        }
        QCOMPARE(found, labelled);
        if (form == "main") {
            QCOMPARE(QAccessible::queryAccessibleInterface(MainUi().leSerialNo)->text(QAccessible::Value),
                     QStringLiteral("ZR-004711"));
            // Every value field of the main window has a label but the firmware.
            QVERIFY(!LabelOf(MainUi().leFirmware));
            QCOMPARE(QAccessible::queryAccessibleInterface(MainUi().leFirmware)->text(QAccessible::Name),
                     QStringLiteral("Firmware"));
        }
    }

    // The link takes the focus by Tab, shows it, and Enter or Space opens it
    // as a click does, without closing the dialog; an assistive tool presses it
    // through its action.
    void aboutLinkByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("press action") << 0;
    }
    void aboutLinkByKeyboard()
    {
        QFETCH(int, key);
        QList<QUrl> opened;
        About->OpenUrl = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        QWidget* focused = nullptr;
        bool active = false, frameShown = false, stillOpen = false, byClick = false;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(About->lWebSiteLink);
        TModalScript script;
        script.Then([&](QWidget*) {
            TLinkLabel* link = About->lWebSiteLink;
            active = QTest::qWaitFor([] { return QApplication::activeWindow() == About; });
            const QImage unfocused = link->grab().toImage();
            for (int i = 0; i < 3 && QApplication::focusWidget() != link; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focused = QApplication::focusWidget();
            frameShown = link->grab().toImage() != unfocused;
            if (key)
                QTest::keyClick(link, Qt::Key(key));
            else
                a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            stillOpen = About->isVisible();
            // A click still opens it too.
            const qsizetype before = opened.size();
            QTest::mouseClick(link, Qt::LeftButton);
            byClick = opened.size() == before + 1;
            About->accept();
        });
        QTest::mouseClick(MainUi().bbAbout, Qt::LeftButton);
        QVERIFY(script.Done());
        QVERIFY(active);
        QCOMPARE(focused, static_cast<QWidget*>(About->lWebSiteLink));
        QVERIFY(frameShown);
        QVERIFY(stillOpen);
        QVERIFY(byClick);
        QCOMPARE(opened.value(0), QUrl(QStringLiteral("https://www.vovovara.example/")));
        QCOMPARE(a->role(), QAccessible::Link);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("https://www.vovovara.example/"));
        QVERIFY(a->state().focusable);
    }
};

int RunShortcutsTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    SetConfigHome(dir.path());
    TApplication app(argc, argv);
    UseTestFonts();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    TAccessibilityTest test;
    int failed = QTest::qExec(&test, argc, argv);
    failed += RunShortcutsTests(argc, argv);
    return failed ? 1 : 0;
}

#include "Accessibility_test.moc"
