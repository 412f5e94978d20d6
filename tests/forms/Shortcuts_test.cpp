// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's standard keys and a data file dropped on it, through key
// presses and drop events on the real window.

#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "Appforms.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Modal.h"
#include "Printform.h"
#include "Registrysettings.h"

namespace {

// Tests the main window's Ctrl shortcuts and file drops by sending real key presses and drag
// events to the shown window. Each test starts a fresh TAppForms session through Start, may put
// unsaved data in place with ShowDownloaded, and records what follows through TModalScript, which
// notes and closes modal windows, and through a replaced FileDialogRunner. DropOn delivers enter,
// move and drop events the way the window system does, stopping at the first step that is refused.
// cleanup marks the data saved before the forms are destroyed.
const QString kQuestion = QStringLiteral("Do you want to save the data?");

// Maps a place name from the data tables to its control. An empty or unknown name gives nullptr,
// which keys() reads as "leave the focus where it is".
QWidget* Target(const QString& where)
{
    if (where == "field")
        return MainUi().leAveFwdDecel;
    if (where == "table")
        return MainUi().fdsTable;
    if (where == "graph")
        return MainUi().fdsGraph;
    if (where == "button")
        return MainUi().bbOpen;
    return nullptr;
}

// Outcome of DropOn. Every field keeps its false or IgnoreAction default from the step that was
// refused onward.
struct TDropResult {
    bool EnterAccepted = false;
    bool DropAccepted = false;
    Qt::DropAction Proposed = Qt::IgnoreAction;
    Qt::DropAction Action = Qt::IgnoreAction;
};

// Drags urls over the middle of a control and drops them there. The events go
// where the window system's would: to the widget under the point, or the
// nearest of its parents that takes drops.
TDropResult DropOn(QWidget* over, const QList<QUrl>& urls)
{
    TDropResult result;
    // The point is taken in Main's coordinates so childAt finds the deepest widget there, which
    // may be a child of `over` rather than `over` itself.
    const QPoint inMain = over->mapTo(Main, over->rect().center());
    QWidget* target = Main->childAt(inMain);
    if (!target)
        target = Main;
    // Climbs until a widget takes drops or the window is reached. If even the window refuses,
    // nothing is sent and the result keeps its defaults.
    while (!target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    if (!target->acceptDrops())
        return result;
    const QPoint at = target->mapFrom(Main, inMain);
    QMimeData mime;
    mime.setUrls(urls);
    // Shift held, as when a file manager proposes to move the file.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime, Qt::LeftButton,
                          Qt::ShiftModifier);
    // With Shift held, Qt proposes MoveAction out of Copy, Move and Link. drop() checks that this
    // proposal is Move and that the final action is Copy.
    result.Proposed = enter.proposedAction();
    QApplication::sendEvent(target, &enter);
    result.EnterAccepted = enter.isAccepted();
    if (!result.EnterAccepted)
        return result;
    QDragMoveEvent move(at, enter.possibleActions(), &mime, Qt::LeftButton, Qt::ShiftModifier);
    // The move event carries the action the enter handler chose and starts accepted, so only an
    // explicit ignore in the handler stops the drag here.
    move.setDropAction(enter.dropAction());
    move.accept();
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return result;
    // NoButton, because the mouse button has been released by the time of the drop.
    QDropEvent drop(at, move.possibleActions(), &mime, Qt::NoButton, Qt::ShiftModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(target, &drop);
    result.DropAccepted = drop.isAccepted();
    result.Action = drop.dropAction();
    return result;
}

} // namespace

class TShortcutsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> m_forms;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Shows Main and waits until it is both exposed and active, because Qt fires window shortcuts
    // only while their window is active.
    void Start()
    {
        WriteSettingsFile(nullptr);
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main));
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main));
    }
    void ShowDownloaded()
    {
        // A three-value data set marked unsaved and captioned Untitled. In the key and drop rows,
        // this state is what brings up kQuestion before Open, Quit or a drop.
        Main->Data.Assign(SmallDataSet({0.1, 0.2, 0.3}));
        Main->Data.Saved = false;
        Main->FillView();
        Main->SetCaptionFromFileName(QStringLiteral("Untitled"));
    }
    void Open(const QString& path)
    {
        TModalScript script;
        script.File(path);
        MainUi().bbOpen->click();
        QVERIFY(script.Done());
    }
    // Caption text before the first " - ", so "Truck-imperial - X" gives "Truck-imperial".
    QString CaptionName() const { return Main->windowTitle().section(QStringLiteral(" - "), 0, 0); }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        // Marks the data saved before the forms are destroyed, so a test that ends with unsaved
        // data is torn down without a question.
        if (Main)
            Main->Data.Saved = true;
        m_forms.reset();
    }

    // Each key does what its button does, only while the button can be
    // pressed, from wherever the focus is; what it led to is noted: the file
    // dialog shown, the Print dialog, a question, or the window closed.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("result");
        // Each row gives the key, whether unsaved data is shown, the focus place for Target, and
        // the " | "-joined record of what happened. An empty record means the key did nothing.
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << false << QString() << "OpenDialog";
        QTest::newRow("Ctrl+O asks to save first") << int(Qt::Key_O) << true << QString() << kQuestion;
        QTest::newRow("Ctrl+S without data") << int(Qt::Key_S) << false << QString() << QString();
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << true << QString() << "SaveDialog";
        QTest::newRow("Ctrl+S in a value field") << int(Qt::Key_S) << true << "field"
                                                 << "SaveDialog";
        QTest::newRow("Ctrl+E without data") << int(Qt::Key_E) << false << QString() << QString();
        QTest::newRow("Ctrl+E") << int(Qt::Key_E) << true << QString() << "ExportDialog";
        QTest::newRow("Ctrl+E in a value field") << int(Qt::Key_E) << true << "field"
                                                 << "ExportDialog";
        QTest::newRow("Ctrl+E in the table") << int(Qt::Key_E) << true << "table"
                                             << "ExportDialog";
        QTest::newRow("Ctrl+P without data") << int(Qt::Key_P) << false << QString() << QString();
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << true << QString() << "Print";
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << false << QString() << "closed";
        QTest::newRow("Ctrl+Q asks to save first") << int(Qt::Key_Q) << true << "table" << kQuestion;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, withData);
        QFETCH(QString, focus);
        QFETCH(QString, result);
        Start();
        if (withData)
            ShowDownloaded();
        if (QWidget* w = Target(focus)) {
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
            QCOMPARE(QApplication::focusWidget(), w);
        }
        QStringList happened;
        // No file dialog is really run: the runner records the dialog's object name and returns an
        // empty string.
        Main->FileDialogRunner = [&](QFileDialog* d) {
            happened << d->objectName();
            return QString();
        };
        // Whatever modal window comes is noted and closed; a question is cancelled.
        TModalScript script;
        script.Then([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A visible Print dialog is recorded as "Print" whatever widget arrives. Otherwise a
            // message box is recorded by its text, and any other window by its object name.
            happened << (Print->isVisible() ? QStringLiteral("Print") : box ? box->text() : w->objectName());
            if (box && box->button(QMessageBox::Cancel))
                box->button(QMessageBox::Cancel)->click();
            else
                w->close();
        });
        // The key goes to the focused widget, as a real key press would. Rows with the focus in a
        // field or the table thus check that those controls let the shortcut through.
        QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : Main;
        QTest::keyClick(receiver, Qt::Key(key), Qt::ControlModifier);
        // Waits for the Print dialog to be gone before reading the record, since closing it may
        // finish after keyClick returns.
        QTRY_VERIFY(!Print->isVisible());
        // Ctrl+Q without unsaved data hides the window. That is recorded last, so the row's record
        // is just "closed".
        if (!Main->isVisible())
            happened << QStringLiteral("closed");
        QCOMPARE(happened.join(QStringLiteral(" | ")), result);
        // A cancelled question keeps the data and the window.
        if (withData)
            QVERIFY(Main->isVisible() && Main->Data.HasData);
    }

    // A .ZUD dropped anywhere on the window opens as Open opens it, after the
    // question about unsaved data; anything else is refused before the drop.
    void drop_data()
    {
        QTest::addColumn<QStringList>("files"); // $EX: the examples folder, $TMP: a folder of the test
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<int>("answer"); // to the question about unsaved data
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        // `none` means no question is expected and no answer is scripted.
        const int none = QMessageBox::NoButton;
        QTest::newRow("on a value field")
            << QStringList{"$EX/Truck-imperial.ZUD"} << "field" << false << none << true << "Truck-imperial";
        QTest::newRow("on the graph") << QStringList{"$EX/Truck-imperial.ZUD"} << "graph" << false << none << true
                                      << "Truck-imperial";
        QTest::newRow("on the table, lower-case name")
            << QStringList{"$TMP/lower.zud"} << "table" << false << none << true << "lower";
        QTest::newRow("unsaved data, No") << QStringList{"$EX/Truck-imperial.ZUD"} << "button" << true
                                          << int(QMessageBox::No) << true << "Truck-imperial";
        QTest::newRow("unsaved data, Cancel") << QStringList{"$EX/Truck-imperial.ZUD"} << "field" << true
                                              << int(QMessageBox::Cancel) << true << "Untitled";
        // Refused rows expect the caption of Sedan-brake-tests, opened before the drop, to stay
        // unchanged.
        QTest::newRow("an export") << QStringList{"$TMP/tests.XLS"} << "field" << false << none << false
                                   << "Sedan-brake-tests";
        QTest::newRow("two data files") << QStringList{"$EX/Truck-imperial.ZUD", "$TMP/lower.zud"} << "graph" << false
                                        << none << false << "Sedan-brake-tests";
        QTest::newRow("a web address") << QStringList{"https://www.vovovara.example/a.ZUD"} << "field" << false << none
                                       << false << "Sedan-brake-tests";
    }
    void drop()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, where);
        QFETCH(bool, unsaved);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        // Builds the fixtures: a lower-case .zud copy of an example, and a one-line text file
        // named .XLS that is not a data file.
        QVERIFY(QFile::copy(ExamplePath("Truck-imperial.ZUD"), m_dir->filePath(QStringLiteral("lower.zud"))));
        QFile xls(m_dir->filePath(QStringLiteral("tests.XLS")));
        QVERIFY(xls.open(QIODevice::WriteOnly) && xls.write("Serial number\tZR-1\r\n") > 0);
        xls.close();
        Start();
        Open(ExamplePath("Sedan-brake-tests.ZUD"));
        if (unsaved)
            ShowDownloaded();
        QList<QUrl> urls;
        // $EX and $TMP are expanded. Entries starting with https: become web urls, and all others
        // become local file urls.
        for (QString f : files) {
            f.replace(QStringLiteral("$EX"), QStringLiteral(ZUD_EXAMPLES))
                .replace(QStringLiteral("$TMP"), m_dir->path());
            urls << (f.startsWith(QStringLiteral("https:")) ? QUrl(f) : QUrl::fromLocalFile(f));
        }

        TBoxInfo question;
        TModalScript script;
        // Only rows with an answer script the question box; the script then fills `question` with
        // the box's text.
        if (answer != QMessageBox::NoButton)
            script.Box(QMessageBox::StandardButton(answer), &question);
        const TDropResult result = DropOn(Target(where), urls);
        QCOMPARE(result.EnterAccepted, accepted);
        QCOMPARE(result.DropAccepted, accepted);
        // Offered a move, the window copies: the file stays where it came from.
        if (accepted) {
            QCOMPARE(result.Proposed, Qt::MoveAction);
            QCOMPARE(result.Action, Qt::CopyAction);
        }
        // After the caption settles, the test waits 20 ms and checks it again, so a caption change
        // that arrives after that point would still fail the test.
        QTRY_VERIFY(script.Done());
        QTRY_COMPARE(CaptionName(), shown);
        QTest::qWait(20);
        QCOMPARE(CaptionName(), shown);
        QCOMPARE(question.Text, answer != QMessageBox::NoButton ? kQuestion : QString());
        // Only rows where the dropped file loaded check Saved and the remembered folder.
        // "Untitled" means the question was cancelled, and "Sedan-brake-tests" means the drop was
        // refused, so both keep the earlier state.
        if (shown != "Untitled" && shown != "Sedan-brake-tests") {
            QVERIFY(Main->Data.Saved);
            // The folder counts as the last one opened, as with the Open dialog.
            QCOMPARE(QString::fromStdString(ReadDataFolder()), QFileInfo(urls.first().toLocalFile()).absolutePath());
        }
    }
};

// Runs every slot of TShortcutsTest with the given command-line arguments and returns QTest's
// failure count.
int RunShortcutsTests(int argc, char** argv)
{
    TShortcutsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Shortcuts_test.moc"
