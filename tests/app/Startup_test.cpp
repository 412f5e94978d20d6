// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: its command line (the real binary, without a
// display) and a data file given on it, opened through the start-up steps
// that main() runs.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "Appforms.h"
#include "Formstest.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Messages.h"
#include "Modal.h"
#include "Printform.h"
#include "Startup.h"
#include "Testfonts.h"
#include "Viewtext.h"
#include "ZudVersion.h"

namespace {

// The program's title as text; every caption, message box title and "name - title" caption below
// is compared with it.
const QString kTitle = QString::fromUtf8(kAppTitle);

} // namespace

// Qt Test object for the program's start. Before each test function init gives it a fresh set of
// forms and its own temporary folder, and cleanup takes both away again, so no test sees windows
// or files of another.
class TStartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> m_forms;
    // Holds the files a test creates; each test gets a new, empty one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The current folder when the run began, restored after each test because fileArgument moves
    // into the temporary folder.
    QString m_startDir;

    // The empty state of the main window, as at a start without a file.
    void VerifyEmptyView()
    {
        // The caption then carries no file name.
        QCOMPARE(Main->windowTitle(), kTitle);
        QVERIFY(!Main->Data.HasData);
        QVERIFY(!MainUi().bbSaveAs->isEnabled());
        QVERIFY(MainUi().fdsTable->isHidden());
        QVERIFY(MainUi().leTestChoice->isHidden());
    }

private slots:
    // Taken once, before any test can change the current folder.
    void initTestCase() { m_startDir = QDir::currentPath(); }

    void init()
    {
        // The folder exists before the forms, so a test can prepare files first and then start the
        // window.
        m_dir = std::make_unique<QTemporaryDir>();
        m_forms = std::make_unique<TAppForms>();
    }

    void cleanup()
    {
        // The forms go first, then the current folder is restored before the temporary folder is
        // removed, so the process is never left standing in a deleted folder.
        m_forms.reset();
        QDir::setCurrent(m_startDir);
        m_dir.reset();
    }

    void commandLineOfTheProgram_data()
    {
        // Each row holds the arguments, the exit code expected, and how standard output and
        // standard error must begin; an empty expectation means that stream must stay empty.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString usage = QStringLiteral("Usage: zerariraru [FILE]\n");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QStringLiteral("Zerozavu Zuraz+ Zerariraru " ZUD_VERSION "\n") << QString();
        // Help wins even when a file name comes before it.
        QTest::newRow("help after a file") << QStringList{"a.ZUD", "--help"} << 0 << usage << QString();
        QTest::newRow("unknown option") << QStringList{"--bogus", "a.ZUD"} << 2 << QString()
                                        << QStringLiteral("zerariraru: unknown option \"--bogus\"\n\nUsage: ");
        // Options that Qt itself would take are refused like any other unknown option, with exit
        // code 2.
        QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << QString()
                                         << QStringLiteral("zerariraru: unknown option \"-platform\"\n\nUsage: ");
        QTest::newRow("two files") << QStringList{"a.ZUD", "b.ZUD"} << 2 << QString()
                                   << QStringLiteral("zerariraru: only one data file can be opened\n\nUsage: ");
    }

    // Help, version and wrong usage are answered before any window exists,
    // so they work without a display.
    void commandLineOfTheProgram()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets no display and no platform name, so only an answer given before any
        // window exists can pass.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZERARIRARU), args);
        // Twenty seconds, so a binary that hangs fails the row instead of the run.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        // Only a prefix is compared: the usage text goes on past what the row gives.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
    }

    void fileArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file"); // the path given to the open, relative to the temporary folder
        // The "@" becomes the temporary folder's path, giving an absolute path that contains
        // spaces.
        QTest::newRow("path with spaces")
            << QStringList{"@/brake tests/Sedan run 2.ZUD"} << QStringLiteral("brake tests/Sedan run 2.ZUD");
        // Relative to the current folder, which is the temporary folder; the "./" must be gone
        // from cmd.File.
        QTest::newRow("relative path") << QStringList{"brake tests/./Sedan run 2.ZUD"}
                                       << QStringLiteral("brake tests/Sedan run 2.ZUD");
        // After "--" a name starting with a dash is a file, not an option.
        QTest::newRow("after --, a name with a dash") << QStringList{"--", "-run.zud"} << QStringLiteral("-run.zud");
    }

    // The file opens once the window is shown, with the caption and view of
    // an Open.
    void fileArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        const QString path = m_dir->path() + "/" + file;
        // Makes the "brake tests" subfolder that two of the rows need.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(ExamplePath("Sedan-brake-tests.ZUD"), path));
        QDir::setCurrent(m_dir->path());
        args.replaceInStrings(QStringLiteral("@"), m_dir->path());

        const TCommandLine cmd = ParseCommandLine(args);
        QCOMPARE(cmd.Action, TCommandLine::caRun);
        QCOMPARE(cmd.File, path);
        // The file is read ahead and handed to the start-up, as main() does.
        StartMainWindow(cmd.File, PreloadDataFile(cmd.File));
        QVERIFY(Main->isVisible());
        // Just after the window shows, the data is not there yet; QTRY_VERIFY then waits for the
        // open to finish.
        QVERIFY(!Main->Data.HasData);
        QTRY_VERIFY(Main->Data.HasData);
        // For "brake tests/Sedan run 2.ZUD" the caption is "Sedan run 2 - " followed by the title.
        QCOMPARE(Main->windowTitle(), QFileInfo(path).completeBaseName() + " - " + kTitle);
        QCOMPARE(QString::fromStdString(Main->Data.FileName), path);
        // The example file holds three tests.
        QCOMPARE(MainUi().leTestChoice->count(), 3);
        QVERIFY(MainUi().bbSaveAs->isEnabled());
        QVERIFY(MainUi().fdsTable->isVisible());
        // An opened file needs no saving: closing asks nothing.
        QVERIFY(Main->close());
    }

    void giveWayWhileStarting_data()
    {
        QTest::addColumn<QString>("loadavg");
        QTest::addColumn<int>("processors");
        QTest::addColumn<bool>("giveWay");
        // The fourth field is running/total processes. In these rows the answer follows the
        // running count: 1/119 or 2/119 on two processors gives true, 3/119 on two gives false,
        // 2/88 on one gives false, 7/420 on eight gives true.
        QTest::newRow("nothing else runs") << "0.00 0.01 0.05 1/119 31852\n" << 2 << true;
        QTest::newRow("one other on two") << "1.02 0.80 0.41 2/119 31852\n" << 2 << true;
        QTest::newRow("two others on two") << "2.10 1.90 1.20 3/119 31852\n" << 2 << false;
        QTest::newRow("one other on one") << "1.00 1.00 1.00 2/88 901\n" << 1 << false;
        QTest::newRow("busy but many processors") << "6.00 6.00 6.00 7/420 77\n" << 8 << true;
        // Each text that lacks the running count or the total gives false.
        QTest::newRow("empty") << "" << 2 << false;
        QTest::newRow("too few fields") << "0.00 0.01 0.05" << 2 << false;
        QTest::newRow("no count") << "0.00 0.01 0.05 /119 31852" << 2 << false;
        QTest::newRow("no total") << "0.00 0.01 0.05 1" << 2 << false;
    }

    // The file's thread runs at a lower priority only where that cannot
    // leave it waiting behind other programs, and not on a text it cannot read.
    void giveWayWhileStarting()
    {
        QFETCH(QString, loadavg);
        QFETCH(int, processors);
        QFETCH(bool, giveWay);
        const std::string text = loadavg.toStdString();
        QCOMPARE(GiveWayWhileStarting(text, processors), giveWay);
    }

    void fileThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // what stands at the path
        QTest::addColumn<QString>("message");
        // %1 is filled with the full path when the text is compared.
        const QString cannotRead = QStringLiteral(
            "Failed to read from file \"%1\", check that it is not already in use and you have read permission on "
            "the file/folder.");
        QTest::newRow("missing") << QStringLiteral("no such file.ZUD") << "nothing" << cannotRead;
        QTest::newRow("a folder") << QStringLiteral("runs.ZUD") << "folder" << cannotRead;
        QTest::newRow("no read permission") << QStringLiteral("locked run.ZUD") << "unreadable" << cannotRead;
        QTest::newRow("not a data file")
            << QStringLiteral("notes.ZUD") << "text"
            << QStringLiteral("The file \"%1\" does not contain a valid Zuraz+ data file signature, it is either "
                              "corrupted or not a valid ZUD file.");
    }

    // The open's message names the file; after OK the window stays empty.
    void fileThatCannotBeRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (kind == "unreadable" && geteuid() == 0)
            QSKIP("root reads a file without read permission");
        const QString path = m_dir->path() + "/" + name;
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        // The unreadable file gets a plausible first line, so that only the missing permission can
        // stop the read; the text file lacks the signature.
        if (kind == "unreadable" || kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == "text" ? "Shopping list\r\n" : "Software version\tZUD 1.10\r\n");
            f.close();
            if (kind == "unreadable")
                QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
        }

        const TCommandLine cmd = ParseCommandLine({path});
        QCOMPARE(cmd.Action, TCommandLine::caRun);
        TBoxInfo box;
        // The script must be set before the start, because the message box appears while the
        // window starts; it answers OK and records the box in box.
        TModalScript script;
        script.Box(QMessageBox::Ok, &box);
        StartMainWindow(cmd.File, PreloadDataFile(cmd.File));
        // Waits until the scripted box was shown and answered.
        QTRY_VERIFY(script.Done());
        QCOMPARE(box.Text, message.arg(path));
        QCOMPARE(box.Title, kTitle);
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        VerifyEmptyView();
    }

    // A file with a value that does not read opens as with the Open button:
    // shown whole, and the reason told once.
    void fileWithAnUnreadableValue()
    {
        // The example's calibration date is swapped for one that is not a date; everything else in
        // the file stays readable.
        QFile sedan(ExamplePath("Sedan-brake-tests.ZUD"));
        QVERIFY(sedan.open(QIODevice::ReadOnly));
        const QString path = m_dir->path() + "/bad date.ZUD";
        QFile bad(path);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(sedan.readAll().replace("Calibration date\t14/02/2026", "Calibration date\t00/00/00"));
        bad.close();
        TBoxInfo box;
        TModalScript script;
        script.Box(QMessageBox::Ok, &box);
        StartMainWindow(path, PreloadDataFile(path));
        QTRY_VERIFY(script.Done());
        QCOMPARE(box.Text, QStringLiteral("'00/00/00' is not a valid date"));
        QCOMPARE(Main->windowTitle(), "bad date - " + kTitle);
        // The bad value shows as "Unknown value" while the rest of the file is shown as usual.
        QCOMPARE(MainUi().leCalDate->text(), QStringLiteral("Unknown value"));
        QCOMPARE(MainUi().leTestChoice->count(), 3);
        QVERIFY(MainUi().bbPrint->isEnabled());
        QVERIFY(Main->close());
    }

    // Every window carries the program's icon in the sizes of the desktop
    // icon, given just after the main window shows.
    void windowIcon()
    {
        // A start without a file and without preloaded data.
        StartMainWindow({}, {});
        // QTRY_VERIFY, because the icon is set just after the main window shows, not while it is
        // built.
        QTRY_VERIFY(!Main->windowIcon().isNull());
        QVERIFY(!Print->windowIcon().isNull());
        const QList<QSize> sizes = Main->windowIcon().availableSizes();
        // Eight sizes, among them 16×16 and 256×256.
        QCOMPARE(sizes.size(), 8);
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(256, 256)));
        QVERIFY(!Main->windowIcon().pixmap(48).toImage().isNull());
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir config;
    // Settings go into a temporary folder, set before the application object exists, so the run
    // neither reads nor changes the user's own.
    SetConfigHome(config.path());
    TApplication app(argc, argv);
    // Right after the application object exists, as UseTestFonts requires.
    UseTestFonts();
    SetUpApplication();
    TStartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Startup_test.moc"
