// SPDX-License-Identifier: GPL-3.0-or-later
// `cmake --install` into a temporary prefix: the files a desktop needs, each
// checked by the tool that reads it (desktop-file-validate, appstreamcli,
// update-mime-database and the MIME database), and the installed programs.

#include <QDirIterator>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include "Pngread.h"
#include "ZudVersion.h"

namespace {

// Every installed desktop file is named after this id: the entry, the metainfo, the MIME package
// and the icons. The desktop entry's Icon= line must also equal it.
const QString kAppId = QStringLiteral("example.vovovara.Zerariraru");
// The desktop entry, the thumbnailer and the compiled MIME database must all name this same type.
// A mismatch in any one of them fails its own test.
const QString kMimeType = QStringLiteral("application/x-zuraz-zud");

// Holds the outcome of one child process. Started is false when the program could not be launched
// within 20 s, for example when a tool is not installed. ExitCode stays -1 unless the process
// ended normally in time, so a crash or a timeout never passes as 0.
struct TRun {
    bool Started = false;
    int ExitCode = -1;
    QString Output;
};

// Runs a program with stdout and stderr merged, waits up to 20 s for it to start and 120 s for it
// to finish, and collects what it printed.
TRun Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    TRun r;
    r.Started = p.waitForStarted(20000);
    // The exit code is taken only after a normal exit, because exitCode() means nothing after a
    // crash.
    if (r.Started && p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        r.ExitCode = p.exitCode();
    // Output is read even after a timeout or a crash, so a failure message still shows whatever
    // the program wrote.
    r.Output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// A tool of the test set-up, with the package to install when it is missing.
#define VERIFY_TOOL_RUN(run, tool, package)                                                                            \
    QVERIFY2((run).Started, tool " not found: install " package " (bash scripts/setup.sh test)");                      \
    QVERIFY2((run).ExitCode == 0, qPrintable((run).Output))

} // namespace

class TInstallTest : public QObject {
    Q_OBJECT

public:
    // The prefix is the temporary folder that main makes, and every path the tests check lies
    // below it.
    explicit TInstallTest(QString prefix) : m_prefix(std::move(prefix)) {}

private:
    QString m_prefix;

    // Joins a path onto the prefix, for example "bin/zudtool" becomes "<prefix>/bin/zudtool".
    QString Installed(const QString& relative) const { return m_prefix + "/" + relative; }

private slots:
    // This runs before every other test and installs the build once. All later tests read what it
    // left in the prefix.
    void initTestCase()
    {
        const TRun install =
            Run(QStringLiteral(CMAKE_COMMAND), {"--install", QStringLiteral(BUILD_DIR), "--prefix", m_prefix});
        // Only the exit code is checked. A cmake that never started leaves it at -1, so that case
        // fails here as well.
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Output));
    }

    // Exactly these files: nothing missing, no test or helper program.
    void installsTheDesktopProgram()
    {
        // The fixed files go here; the raster icons are added in the loop below.
        QStringList expected{
            "bin/zerariraru",
            "bin/zudtool",
            "bin/zuraz-sim",
            "share/applications/" + kAppId + ".desktop",
            "share/metainfo/" + kAppId + ".metainfo.xml",
            "share/mime/packages/" + kAppId + ".xml",
            "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
            "share/man/man1/zerariraru.1",
            "share/man/man1/zudtool.1",
            "share/man/man1/zuraz-sim.1",
            "share/doc/zerariraru/examples/Sedan-brake-tests.ZUD",
            "share/doc/zerariraru/examples/Truck-imperial.ZUD",
            "share/thumbnailers/zerariraru.thumbnailer",
        };
        // Adds eight icon sizes, each in its own folder, for example 48 becomes
        // share/icons/hicolor/48x48/apps/<id>.png.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
        QStringList found;
        // Walks every regular file under the prefix. The mid() call strips the prefix and its
        // slash, so the found paths take the same form as the expected list.
        QDirIterator it(m_prefix, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(m_prefix.size() + 1);
        // Both lists are sorted because the walk order is not defined and QCOMPARE on lists also
        // compares order.
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
        // Spot-checks the smallest and the largest icon: each must load as an image with exactly
        // its nominal size.
        for (int size : {16, 256}) {
            const QImage png(Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId)));
            QCOMPARE(png.size(), QSize(size, size));
        }
    }

    // Each row holds the exact text that --version must print. The trailing newline is included,
    // so any extra line fails. ZUD_VERSION joins the literals as a string.
    void installedProgramsTellTheirVersion_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("version");
        QTest::newRow("zerariraru") << "zerariraru"
                                    << "Zerozavu Zuraz+ Zerariraru " ZUD_VERSION "\n";
        QTest::newRow("zudtool") << "zudtool"
                                 << "zudtool " ZUD_VERSION "\n";
        QTest::newRow("zuraz-sim") << "zuraz-sim"
                                   << "zuraz-sim " ZUD_VERSION "\n";
    }

    void installedProgramsTellTheirVersion()
    {
        QFETCH(QString, program);
        QFETCH(QString, version);
        // The program is run by its full installed path, so a copy elsewhere on the PATH cannot
        // answer instead. Its stderr is merged into the output, so a warning would fail the
        // comparison.
        const TRun r = Run(Installed("bin/" + program), {"--version"});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Output, version);
    }

    // The manuals and the software centre's release come from the one version.
    void manualsAndMetadataCarryTheVersion()
    {
        // The metainfo file and the three man pages are checked.
        QStringList files{"share/metainfo/" + kAppId + ".metainfo.xml"};
        for (const char* page : {"zerariraru", "zudtool", "zuraz-sim"})
            files << QStringLiteral("share/man/man1/%1.1").arg(page);
        for (const QString& name : files) {
            QFile f(Installed(name));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
            const QByteArray text = f.readAll();
            // In the XML the version must appear as a release attribute. In a man page it must
            // appear as the quoted "Zerariraru <version>" string.
            const QByteArray expected =
                name.endsWith(".xml") ? "<release version=\"" ZUD_VERSION "\"" : "\"Zerariraru " ZUD_VERSION "\"";
            QVERIFY2(text.contains(expected), qPrintable(name + " lacks " + expected));
            // Any '@' at all counts as a placeholder that configuring left unfilled, so these
            // files may not contain that character anywhere.
            QVERIFY2(!text.contains('@'), qPrintable(name + " has an unconfigured @VARIABLE@"));
        }
    }

    void desktopEntryIsValid()
    {
        const QString entry = Installed("share/applications/" + kAppId + ".desktop");
        // desktop-file-validate exits with 0 even when it only warns. The Output check below
        // therefore fails on any message, not just on errors.
        const TRun r = Run(QStringLiteral("desktop-file-validate"), {entry});
        VERIFY_TOOL_RUN(r, "desktop-file-validate", "desktop-file-utils");
        QVERIFY2(r.Output.isEmpty(), qPrintable(r.Output));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is split into whole lines, so each expected key line must match exactly, with
        // nothing after it.
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        QVERIFY(lines.contains("Exec=zerariraru %f"));
        QVERIFY(lines.contains("Icon=" + kAppId));
        QVERIFY(lines.contains("MimeType=" + kMimeType + ";"));
    }

    void appStreamMetadataIsValid()
    {
        // --no-net keeps the validation offline, so links in the metadata are not fetched.
        const TRun r = Run(QStringLiteral("appstreamcli"),
                           {"validate", "--no-net", Installed("share/metainfo/" + kAppId + ".metainfo.xml")});
        VERIFY_TOOL_RUN(r, "appstreamcli", "appstream");
    }

    // The thumbnail entry run as a file manager runs it: its Exec line with
    // %i, %o and %s filled in, the program found on the PATH.
    void thumbnailerDrawsDataFiles()
    {
        QFile f(Installed("share/thumbnailers/zerariraru.thumbnailer"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        QVERIFY(lines.contains("[Thumbnailer Entry]"));
        QVERIFY(lines.contains("TryExec=zudtool"));
        QVERIFY(lines.contains("MimeType=" + kMimeType + ";"));
        // There must be exactly one Exec line. mid(5) strips "Exec=", and splitCommand honours
        // quoting. The three placeholders must stand as separate words, because the loop below
        // replaces only whole words.
        const QStringList execs = lines.filter(QRegularExpression("^Exec="));
        QCOMPARE(execs.size(), 1);
        const QStringList command = QProcess::splitCommand(execs[0].mid(5));
        QVERIFY(command.contains("%i") && command.contains("%o") && command.contains("%s"));

        // Holds the generated inputs and the output pictures. It is removed when the test ends.
        QTemporaryDir dir;
        QFile big(dir.filePath("big.ZUD"));
        // The file is extended to 1 << 30 bytes, which is 1 GiB and above the 128 MB limit that
        // the refusal names.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64{1} << 30));
        big.close();
        QFile garbled(dir.filePath("garbled.ZUD"));
        QVERIFY(garbled.open(QIODevice::WriteOnly));
        // 4096 bytes from a fixed formula, so this input is the same on every run.
        for (int i = 0; i < 4096; ++i)
            garbled.putChar(static_cast<char>((i * 7919 + 13) % 251));
        garbled.close();
        struct TCase {
            QString In;
            int Size;
            // When a case is refused, Refusal is the text that stderr must contain.
            QByteArray Refusal; // empty: a picture is drawn
        };
        const TCase cases[] = {
            {QStringLiteral(ZUD_EXAMPLES "/Sedan-brake-tests.ZUD"), 128, {}},
            {QStringLiteral(ZUD_EXAMPLES "/Truck-imperial.ZUD"), 256, {}},
            {QStringLiteral(ZUD_EXAMPLES "/Sedan-brake-tests.ZUD"), 512, {}},
            {big.fileName(), 256, "is larger than 128 MB"},
            {garbled.fileName(), 256, "does not contain a valid Zuraz+ data file signature"},
        };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", Installed("bin") + ":" + env.value("PATH"));
        for (const TCase& c : cases) {
            // &c - cases is the index of the case, giving thumb-0.png to thumb-4.png. A refused
            // case therefore cannot find a picture that an earlier case wrote.
            const QString out = dir.filePath(QStringLiteral("thumb-%1.png").arg(&c - cases));
            QStringList args;
            for (const QString& a : command)
                args << (a == "%i" ? c.In : a == "%o" ? out : a == "%s" ? QString::number(c.Size) : a);
            // Found on the PATH the file manager hands over: the installed one.
            const QString program = QStandardPaths::findExecutable(args.takeFirst(), env.value("PATH").split(':'));
            QCOMPARE(program, Installed("bin/zudtool"));
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, args);
            QVERIFY2(p.waitForFinished(60000), qPrintable(c.In));
            const QByteArray err = p.readAllStandardError();
            // A refused file must give a nonzero exit, the expected message, and no output file.
            if (!c.Refusal.isEmpty()) {
                QVERIFY(p.exitCode() != 0);
                QVERIFY2(err.contains(c.Refusal), err.constData());
                QVERIFY(!QFile::exists(out));
                continue;
            }
            QVERIFY2(p.exitCode() == 0, err.constData());
            QFile png(out);
            QVERIFY(png.open(QIODevice::ReadOnly));
            const QByteArray bytes = png.readAll();
            // The picture is decoded by the project's own reader, which leaves Error empty on
            // success.
            const TPngPicture pic = ReadPng(bytes.toStdString());
            QVERIFY2(pic.Error.empty(), pic.Error.c_str());
            QCOMPARE(pic.Width, c.Size);
            QCOMPARE(pic.Height, c.Size);
            // Counts the pixels for which pic.Has(x, y, 0, 64, 128) holds. More than one side
            // length of them is required, for example more than 128 in a 128x128 picture, so a
            // nearly blank picture fails.
            int line = 0;
            for (int y = 0; y < pic.Height; ++y)
                for (int x = 0; x < pic.Width; ++x)
                    line += pic.Has(x, y, 0, 64, 128);
            QVERIFY2(line > c.Size, qPrintable(c.In));
            // The desktop's own reader takes it as well.
            QCOMPARE(QImage::fromData(bytes, "PNG").size(), QSize(c.Size, c.Size));
        }
    }

    // The data file type, compiled as a desktop compiles it, by name in both
    // cases and by the first line of a file whose name says nothing.
    void dataFilesAreRecognised()
    {
        // Compiles the package under share/mime into the files that QMimeDatabase reads. main put
        // this prefix first in XDG_DATA_DIRS.
        const TRun r = Run(QStringLiteral("update-mime-database"), {Installed("share/mime")});
        VERIFY_TOOL_RUN(r, "update-mime-database", "shared-mime-info");
        // A zero exit is not enough: any Error or Warning in the output also fails.
        QVERIFY2(!r.Output.contains("Error") && !r.Output.contains("Warning"), qPrintable(r.Output));

        QTemporaryDir dir;
        const QString example = QStringLiteral(ZUD_EXAMPLES "/Sedan-brake-tests.ZUD");
        // The copy has no extension, so only its contents can identify it.
        QVERIFY(QFile::copy(example, dir.filePath("copy")));
        QFile other(dir.filePath("notes"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // This text file must not be taken for a data file, so the content rule may not match too
        // widely.
        other.write("Software version 2\r\n");
        other.close();

        QMimeDatabase db;
        QCOMPARE(db.mimeTypeForName(kMimeType).comment(), QStringLiteral("Zuraz+ data file"));
        // Matches by name only, so the file need not exist. Both the upper-case and the lower-case
        // extension must map to the type.
        QCOMPARE(db.mimeTypeForFile("run.ZUD", QMimeDatabase::MatchExtension).name(), kMimeType);
        QCOMPARE(db.mimeTypeForFile("run.zud", QMimeDatabase::MatchExtension).name(), kMimeType);
        QCOMPARE(db.mimeTypeForFile(example).name(), kMimeType);
        // Detection by content alone, on the copy that has no extension.
        QCOMPARE(db.mimeTypeForFile(dir.filePath("copy"), QMimeDatabase::MatchContent).name(), kMimeType);
        QVERIFY(db.mimeTypeForFile(dir.filePath("notes"), QMimeDatabase::MatchContent).name() != kMimeType);
    }
};

int main(int argc, char** argv)
{
    // The prefix folder is removed when main returns, after all tests have run.
    QTemporaryDir prefix;
    if (!prefix.isValid())
        return 2;
    // The MIME database looks in the prefix before the system's, as it
    // would in /usr/local/share after a real install.
    const QByteArray system = qgetenv("XDG_DATA_DIRS");
    // Puts the prefix's share folder first, then the previous value, or /usr/share when that is
    // empty, so the system's own MIME types stay available.
    qputenv("XDG_DATA_DIRS", (prefix.path() + "/share:").toLocal8Bit() + (system.isEmpty() ? "/usr/share" : system));
    // The user data folder points inside the prefix, so the real user's own MIME definitions
    // cannot change the results.
    qputenv("XDG_DATA_HOME", (prefix.path() + "/home").toLocal8Bit());
    QCoreApplication app(argc, argv);
    TInstallTest test(prefix.path());
    // argc and argv are passed on, so QtTest's command-line options such as choosing single tests
    // still work.
    return QTest::qExec(&test, argc, argv);
}

#include "Install_test.moc"
