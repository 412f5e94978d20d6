// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <memory>

#include "Aboutform.h"
#include "Appforms.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Modal.h"
#include "Settingsform.h"
#include "ZudVersion.h"

namespace {

// An object whose event handling throws, as a faulty handler would.
class TThrowingObject : public QObject {
public:
    // Throws a std::runtime_error for QEvent::User and a bare int for QEvent::User + 1, and passes
    // every other event to QObject, so one object covers both kinds of escaping exception.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Handler failed");
        if (e->type() == QEvent::User + 1)
            throw 42;
        return QObject::event(e);
    }
};

} // namespace

// init builds a fresh set of forms before each test and cleanup destroys them, so no test sees
// another's dialog state.
class TDialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TAppForms> m_forms;

private slots:
    void init()
    {
        WriteSettingsFile(nullptr);
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        // The main window must be exposed before the tests click its buttons or open dialogs over
        // it.
        QVERIFY(QTest::qWaitForWindowExposed(Main));
    }
    void cleanup() { m_forms.reset(); }

    void aboutBox()
    {
        QUrl opened;
        bool openResult = true;
        // The About box's URL opener is replaced, so no browser is started: the first click finds
        // openResult true and shows nothing, and the second finds it false and brings up the
        // failure box.
        About->OpenUrl = [&](const QUrl& url) {
            opened = url;
            return openResult;
        };
        // The label holds a placeholder before the box opens, so the later comparison with
        // ZUD_VERSION shows that opening the box writes the real version.
        About->lAppVersion->setText(QStringLiteral("Version x.xx.xxxx"));
        QString title, version, copyright, link, caption;
        QSize logo;
        TBoxInfo failure;
        bool stayedOpen = false;
        TModalScript script;
        script.Then([&](QWidget* w) {
            QCOMPARE(w, static_cast<QWidget*>(About));
            caption = About->windowTitle();
            title = About->lAppTitle->text();
            version = About->lAppVersion->text();
            copyright = About->lCopyright->text();
            link = About->lWebSiteLink->text();
            logo = About->iVovovaraLogo->pixmap().size();
            // A link that opens shows nothing; one that fails tells why.
            QTest::mouseClick(About->lWebSiteLink, Qt::LeftButton);
            openResult = false;
            // The failure message is modal: click from outside this step.
            QTimer::singleShot(0, About, [] { QTest::mouseClick(About->lWebSiteLink, Qt::LeftButton); });
        });
        // Box answers the failure message with Ok and records its text, title and icon in failure.
        // The next step then checks that About is still the open window and closes it with Escape.
        script.Box(QMessageBox::Ok, &failure).Then([&](QWidget* w) {
            stayedOpen = w == About;
            QTest::keyClick(About, Qt::Key_Escape);
        });
        // The click opens About modally and returns only after the script's last step has closed
        // it, so every value is read after this line.
        MainUi().bbAbout->click();
        QVERIFY(script.Done());
        QCOMPARE(caption, QStringLiteral("About"));
        QCOMPARE(title, QStringLiteral("Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(version, QStringLiteral("Version " ZUD_VERSION));
        QVERIFY(copyright.contains(QStringLiteral("Vovovara")));
        QCOMPARE(link, QStringLiteral("https://www.vovovara.example/"));
        // This is the same size that logoResourceForTheReport checks on the image resource itself.
        QCOMPARE(logo, QSize(827, 312));
        QCOMPARE(opened, QUrl(QStringLiteral("https://www.vovovara.example/")));
        QCOMPARE(failure.Text, QStringLiteral("Failed to open web site link: Unknown error."));
        QCOMPARE(failure.Title, QStringLiteral("Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(failure.Icon, QMessageBox::Critical);
        QVERIFY(stayedOpen);
        QVERIFY(!About->isVisible());
    }

    void logoResourceForTheReport()
    {
        const QImage logo(QStringLiteral(":/images/logo.png"));
        QCOMPARE(logo.size(), QSize(827, 312));
    }

    void settingsDialogLayout()
    {
        QCOMPARE(Settings->windowTitle(), QStringLiteral("Settings"));
        QVERIFY(!(Settings->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(Settings->cbAccelerationUnit->count(), 3);
        QCOMPARE(Settings->cbAccelerationUnit->itemText(0), QString::fromUtf8("m/s\xC2\xB2"));
        QCOMPARE(Settings->cbAccelerationUnit->itemText(2), QStringLiteral("%"));
        QCOMPARE(Settings->cbImperialMetric->itemText(1), QStringLiteral("Imperial"));
        QVERIFY(!Settings->cbAccelerationUnit->isEditable());
        QCOMPARE(Settings->Label1->buddy(), static_cast<QWidget*>(Settings->cbAccelerationUnit));
        QCOMPARE(Settings->Label2->buddy(), static_cast<QWidget*>(Settings->cbImperialMetric));
        QVERIFY(Settings->bbOK->isDefault());
        // Escape stores nothing.
        Settings->SetUnitSettings({"g", "Metric", false});
        TModalScript script;
        script.Then([](QWidget*) {
            Settings->rbOverrideUnits->click();
            QTest::keyClick(Settings, Qt::Key_Escape);
        });
        // exec blocks until the scripted Escape, and Escape must yield Rejected.
        QCOMPARE(Settings->exec(), int(QDialog::Rejected));
        QVERIFY(script.Done());
        QVERIFY(!Settings->OverrideUnits);
    }

    void exceptionsEscapingHandlersAreShown_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("standard exception") << int(QEvent::User) << "Handler failed";
        // A thrown object that is not a std::exception carries no message, so the box is expected
        // with empty text.
        QTest::newRow("other thrown object") << int(QEvent::User + 1) << "";
    }
    void exceptionsEscapingHandlersAreShown()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        TThrowingObject object;
        TBoxInfo shown;
        TModalScript script;
        script.Box(QMessageBox::Ok, &shown);
        QEvent event(static_cast<QEvent::Type>(type));
        // The exception leaves TThrowingObject::event during this call. The test expects a
        // critical box answered by the script, not an exception reaching this line.
        QApplication::sendEvent(&object, &event);
        QVERIFY(script.Done());
        QCOMPARE(shown.Text, text);
        QCOMPARE(shown.Title, QStringLiteral("Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(shown.Icon, QMessageBox::Critical);
    }
};

// qExec returns zero when every test passes.
int RunDialogTests(int argc, char** argv)
{
    TDialogsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "Dialogs_test.moc"
