// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a user drives it: keys and clicks on the real
// widgets, the real file dialogs typed into, the real clipboard.

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "Appforms.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Modal.h"

namespace {

// What a file dialog shows when it opens.
struct TDialogState {
    QString Title;
    QString Name;      // the file name field
    int Selected = -1; // files selected in the list
    QString Folder;
    QStringList Filters;
};

TDialogState StateOf(QFileDialog* d)
{
    TDialogState s;
    s.Title = d->windowTitle();
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        s.Name = name->text();
    if (auto* list = d->findChild<QAbstractItemView*>(QStringLiteral("listView")))
        s.Selected = static_cast<int>(list->selectionModel()->selectedRows().size());
    s.Folder = d->directory().absolutePath();
    s.Filters = d->nameFilters();
    return s;
}

QLineEdit* NameField(QFileDialog* d)
{
    return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types into the name field as a user does, then presses Enter.
void TypeAndEnter(QFileDialog* d, const QString& text)
{
    QLineEdit* name = NameField(d);
    name->setFocus();
    QTest::keyClicks(name, text);
    // The first Enter only closes a completion list that is open, as for a
    // user, who then presses it again.
    for (int i = 0; i < 3 && d->isVisible(); ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : name, Qt::Key_Return);
    }
}

void ClickCancel(QFileDialog* d)
{
    QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// The names the dialog's list shows, once the folder has been read.
QStringList ListedNames(QFileDialog* d, int atLeast)
{
    auto* list = d->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    (void)QTest::qWaitFor([&] {
        names.clear();
        const QAbstractItemModel* m = list->model();
        for (int r = 0; r < m->rowCount(list->rootIndex()); ++r)
            names << m->index(r, 0, list->rootIndex()).data().toString();
        return names.size() >= atLeast;
    });
    names.sort();
    return names;
}

QStringList VisiblePopups()
{
    QStringList popups;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup)
            popups << QString::fromLatin1(w->metaObject()->className());
    return popups;
}

void Copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    QVERIFY(QFile::copy(from, to));
}

QString RowText(int modelRow)
{
    const QAbstractItemModel* m = MainUi().fdsTable->model();
    return m->index(modelRow, 0).data().toString() + "\t" + m->index(modelRow, 1).data().toString() + "\r\n";
}

void ClickRow(int modelRow)
{
    QTableView* t = MainUi().fdsTable;
    const QRect cell = t->visualRect(t->model()->index(modelRow, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

} // namespace

class TUserPathTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> m_forms;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString Temp(const QString& name) const { return m_dir->filePath(name); }

    // A new session of the program.
    void Start()
    {
        m_forms.reset();
        m_forms = std::make_unique<TAppForms>();
        Main->show();
        QVERIFY(QTest::qWaitForWindowActive(Main));
    }

    // Runs the file dialog that button opens: notes how it opened, then acts on it.
    TDialogState RunDialog(QPushButton* button, const std::function<void(QFileDialog*)>& act,
                           QMessageBox::StandardButton thenBox = QMessageBox::NoButton)
    {
        TDialogState state;
        TModalScript script;
        script.Then([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) {
                w->close();
                return;
            }
            // The user acts once the dialog has the keyboard.
            [&] { QVERIFY(QTest::qWaitFor([d] { return QApplication::activeWindow() == d; })); }();
            state = StateOf(d);
            act(d);
        });
        if (thenBox != QMessageBox::NoButton)
            script.Box(thenBox);
        // A dialog still open after its step would hang the test.
        bool leftOpen = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                leftOpen = true;
                d->reject();
            }
        });
        watchdog.start(20000);
        QTest::mouseClick(button, Qt::LeftButton);
        [&] { QVERIFY(script.Done() && !script.TimedOut() && !leftOpen); }();
        return state;
    }

    void OpenByTyping(const QString& path)
    {
        RunDialog(MainUi().bbOpen, [&](QFileDialog* d) { TypeAndEnter(d, path); });
        QCOMPARE(Main->Data.FileName, path.toStdString());
    }

    // The state after a download: data never saved, no file name.
    void ShowDownloaded()
    {
        TTestData d = SmallDataSet({0.1, 0.2, 0.3});
        Main->Data.Assign(d);
        Main->Data.Saved = false;
        Main->Data.FileName.clear();
        Main->FillView();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        WriteSettingsFile(nullptr);
    }

    void cleanup()
    {
        if (Main)
            Main->Data.Saved = true;
        m_forms.reset();
        QApplication::clipboard()->clear();
    }

    // Ctrl+C and Ctrl+A in the table run the menu's Copy and Select All, and
    // the keyboard leaves the table in the window's tab order.
    void tableKeys()
    {
        Start();
        const QString file = Temp(QStringLiteral("Sedan.ZUD"));
        Copy(ExamplePath("Sedan-brake-tests.ZUD"), file);
        OpenByTyping(file);
        QTableView* t = MainUi().fdsTable;
        const int rows = t->model()->rowCount();
        QVERIFY(rows > 100);

        // Here no window is active once the dialog has gone, so no shortcut
        // of the window applies; the table's keys still run the menu's commands.
        ClickRow(3);
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), RowText(3));
        QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        const QString all = QApplication::clipboard()->text();
        QCOMPARE(all.count(QStringLiteral("\r\n")), rows);
        QVERIFY(all.startsWith(RowText(0)) && all.endsWith(RowText(rows - 1)));

        // Forward out of the table, round the window, and back, once the
        // window is active again as a window manager makes it.
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main));
        QCOMPARE(QApplication::focusWidget(), t);
        const auto tab = [](Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
            return QApplication::focusWidget();
        };
        QCOMPARE(tab(), MainUi().fdsGraph);
        const QList<QWidget*> round = {MainUi().bbDownload, MainUi().bbOpen,      MainUi().bbSaveAs,
                                       MainUi().bbExport,   MainUi().bbPrint,     MainUi().bbSettings,
                                       MainUi().bbAbout,    MainUi().leTestChoice};
        for (QWidget* expected : round)
            QCOMPARE(tab(), expected);
        // The chooser takes the arrow keys: the second test is shown.
        const QString firstTime = MainUi().leTestTime->text();
        QTest::keyClick(MainUi().leTestChoice, Qt::Key_Down);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 1);
        QVERIFY(MainUi().leTestTime->text() != firstTime);
        QCOMPARE(tab(), t);
        QCOMPARE(tab(Qt::ShiftModifier), MainUi().leTestChoice);
        QCOMPARE(tab(Qt::ShiftModifier), MainUi().bbAbout);
    }

    // Each dialog opens with an empty name field and nothing selected, except
    // Export after an Open, which proposes the data file's name.
    void fileDialogsStartEmpty()
    {
        Start();
        const QString file = Temp(QStringLiteral("Sedan.ZUD"));
        Copy(ExamplePath("Sedan-brake-tests.ZUD"), file);
        OpenByTyping(file);

        TDialogState open = RunDialog(MainUi().bbOpen, ClickCancel);
        QCOMPARE(open.Name, QString());
        QCOMPARE(open.Selected, 0);

        TDialogState save = RunDialog(MainUi().bbSaveAs, [](QFileDialog* d) {
            QTest::keyClicks(NameField(d), QStringLiteral("typed then cancelled"));
            ClickCancel(d);
        });
        QCOMPARE(save.Title, QStringLiteral("Save As"));
        save = RunDialog(MainUi().bbSaveAs, ClickCancel);
        QCOMPARE(save.Name, QString());

        TDialogState exp = RunDialog(MainUi().bbExport, ClickCancel);
        QCOMPARE(exp.Title, QStringLiteral("Export As"));
        QCOMPARE(exp.Name, QStringLiteral("Sedan"));

        ShowDownloaded();
        exp = RunDialog(MainUi().bbExport, ClickCancel);
        QCOMPARE(exp.Name, QString());
        QCOMPARE(exp.Selected, 0);

        // The save prompt's Save As starts empty as well.
        TModalScript script;
        TDialogState prompted;
        script.Box(QMessageBox::Yes).Then([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            prompted = StateOf(d);
            ClickCancel(d);
        });
        QVERIFY(!Main->close());
        QVERIFY(script.Done());
        QCOMPARE(prompted.Title, QStringLiteral("Save As"));
        QCOMPARE(prompted.Name, QString());
    }

    // Open and Save As start where the user last opened or saved a data file,
    // also in a later session; Export starts beside the data file.
    void foldersAreRemembered()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")) && QDir(m_dir->path()).mkpath(QStringLiteral("b")));
        const QString a = Temp(QStringLiteral("a")), b = Temp(QStringLiteral("b"));
        Copy(ExamplePath("Sedan-brake-tests.ZUD"), a + "/Sedan.ZUD");
        WriteBytes(a + "/broken.ZUD", "not a data file\r\n");

        Start();
        OpenByTyping(a + "/Sedan.ZUD");
        QVERIFY(ReadSettingsFile().contains(QStringLiteral("[Folders]\nDataFiles=") + a + "\n"));

        Start();
        QCOMPARE(RunDialog(MainUi().bbOpen, ClickCancel).Folder, a);
        OpenByTyping(a + "/Sedan.ZUD");
        const TDialogState save =
            RunDialog(MainUi().bbSaveAs, [&](QFileDialog* d) { TypeAndEnter(d, b + "/Copy.ZUD"); });
        QCOMPARE(save.Folder, a);
        QVERIFY(QFile::exists(b + "/Copy.ZUD"));

        // A file that fails to load still shows where the user went.
        const TDialogState open = RunDialog(
            MainUi().bbOpen, [&](QFileDialog* d) { TypeAndEnter(d, a + "/broken.ZUD"); }, QMessageBox::Ok);
        QCOMPARE(open.Folder, b);
        QCOMPARE(Main->Data.FileName, (b + "/Copy.ZUD").toStdString());
        QCOMPARE(RunDialog(MainUi().bbSaveAs, ClickCancel).Folder, a);
        QCOMPARE(RunDialog(MainUi().bbExport, ClickCancel).Folder, b);

        // A download has no file: Export starts in the folder last used.
        ShowDownloaded();
        QCOMPARE(RunDialog(MainUi().bbExport, ClickCancel).Folder, a);
    }

    // "All files" lists files without an extension too.
    void allFilesFilter()
    {
        for (const char* name : {"run.ZUD", "NOTES", "table.txt"})
            WriteBytes(Temp(QString::fromLatin1(name)), "x");
        WriteSettingsFile(qPrintable(QStringLiteral("[Folders]\nDataFiles=%1\n").arg(m_dir->path())));
        Start();
        QStringList zudOnly, all;
        const TDialogState open = RunDialog(MainUi().bbOpen, [&](QFileDialog* d) {
            zudOnly = ListedNames(d, 1);
            auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);
            all = ListedNames(d, 3);
            ClickCancel(d);
        });
        QCOMPARE(open.Filters, (QStringList{"Zuraz+ Data file (*.ZUD)", "All files (*)"}));
        QCOMPARE(zudOnly, QStringList{"run.ZUD"});
        QCOMPARE(all, (QStringList{"NOTES", "run.ZUD", "table.txt"}));
    }

    // A full path typed and entered leaves no completion list behind.
    void noCompletionLeftOver()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("deep/er")));
        const QString file = Temp(QStringLiteral("deep/er/Sedan.ZUD"));
        Copy(ExamplePath("Sedan-brake-tests.ZUD"), file);
        Start();
        OpenByTyping(file);
        QTest::qWait(1000);
        QCOMPARE(VisiblePopups(), QStringList());
    }

    // A data set, or another test, shows its table from the first row.
    void tableStartsAtTheTop()
    {
        const QString sedan = Temp(QStringLiteral("Sedan.ZUD")), truck = Temp(QStringLiteral("Truck.ZUD"));
        Copy(ExamplePath("Sedan-brake-tests.ZUD"), sedan);
        Copy(ExamplePath("Truck-imperial.ZUD"), truck);
        Start();
        QScrollBar* bar = MainUi().fdsTable->verticalScrollBar();
        const auto toTheEnd = [&] {
            ClickRow(1);
            QTest::keyClick(MainUi().fdsTable, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(bar->value() > 0);
        };
        OpenByTyping(sedan);
        toTheEnd();
        OpenByTyping(truck);
        QCOMPARE(bar->value(), 0);
        toTheEnd();
        MainUi().leTestChoice->setFocus();
        QTest::keyClick(MainUi().leTestChoice, Qt::Key_Down);
        QCOMPARE(MainUi().leTestChoice->currentIndex(), 1);
        QCOMPARE(bar->value(), 0);
    }

private:
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

int RunUserPathTests(int argc, char** argv)
{
    TUserPathTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "Userpath_test.moc"
