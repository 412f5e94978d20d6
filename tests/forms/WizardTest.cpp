// SPDX-License-Identifier: GPL-3.0-or-later
// The download wizard end to end: the real dialog against the device
// simulator (or a pseudo-terminal that the test speaks through itself),
// with COMn pointed at the terminal through the per-user settings.

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Downloadgen.h"
#include "Downloadparser.h"
#include "Appforms.h"
#include "Downloadwizardform.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Memorycommstream.h"
#include "Registrysettings.h"
#include "Serialcommstream.h"
#include "Testfonts.h"

namespace {

// ---------------------------------------------------------------- settings store

void Store(const QString& key, const QVariant& value)
{
    QSettings s(Registrysettings::kOrganisation, Registrysettings::kApplication);
    if (value.isValid())
        s.setValue(key, value);
    else
        s.remove(key);
    s.sync();
}

QVariant Stored(const QString& key)
{
    QSettings s(Registrysettings::kOrganisation, Registrysettings::kApplication);
    return s.value(key);
}

void PointPort(int comNo, const QString& path)
{
    Store(QStringLiteral("Ports/COM%1").arg(comNo), path);
}

// ---------------------------------------------------------------- the far end of the line

// The device simulator on a pseudo-terminal of its own.
class TSim {
public:
    explicit TSim(const QStringList& args)
    {
        m_process.start(QStringLiteral(ZURAZ_SIM), args);
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000))
            Path = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~TSim()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QString Path;

private:
    QProcess m_process;
};

// A pseudo-terminal that the test speaks through itself, byte by byte.
class TPty {
public:
    TPty()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        tcgetattr(m_slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_slave, TCSANOW, &tio);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        Path = QString::fromLocal8Bit(name);
    }
    ~TPty()
    {
        HangUp();
        if (m_slave >= 0)
            close(m_slave);
    }
    QString Path;

    void Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = write(m_master, bytes.data(), bytes.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            if (n > 0)
                bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // One write of what the terminal takes now; false when it takes nothing.
    bool SendSome(std::string_view bytes) { return write(m_master, bytes.data(), bytes.size()) > 0; }
    // Everything the program has sent so far.
    std::string Received()
    {
        char buf[256];
        for (;;) {
            const ssize_t n = m_master >= 0 ? read(m_master, buf, sizeof buf) : -1;
            if (n <= 0)
                break;
            m_received.append(buf, static_cast<std::size_t>(n));
        }
        return m_received;
    }
    // True once the program has taken every byte sent.
    bool Taken() const
    {
        int pending = 0;
        return ioctl(m_slave, FIONREAD, &pending) == 0 && pending == 0;
    }
    // As if the cable were pulled: the program's side sees a hang-up.
    void HangUp()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_received;
};

// ---------------------------------------------------------------- driving modal loops

// Runs steps while the wizard's modal loops run: each step acts once its
// condition holds, in order. Message boxes are closed with OK and their texts
// kept. After the time limit everything modal is closed, so that a fault
// shows as a failed test instead of a hang.
class TScript : public QObject {
public:
    using TCond = std::function<bool()>;
    using TAct = std::function<void()>;

    void When(TCond cond, TAct act) { m_steps.push_back({std::move(cond), std::move(act)}); }

    void Start(int timeoutMs = 60000)
    {
        m_clock.start();
        m_timeoutMs = timeoutMs;
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(5);
    }
    bool AllDone() const { return m_next == m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }
    // The button that closes each message box (OK when the box has no such button).
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    // Closes each message box with Enter (its default button) instead.
    bool AnswerWithEnter = false;
    QStringList Messages;
    QList<QMessageBox::Icon> Icons;
    QStringList MessageTitles;

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box != m_closing) {
                Messages << box->text();
                Icons << box->icon();
                MessageTitles << box->windowTitle();
                m_closing = box;
                QAbstractButton* button = box->button(Answer);
                if (!button)
                    button = box->button(QMessageBox::Ok);
                if (AnswerWithEnter)
                    QMetaObject::invokeMethod(
                        box, [box] { QTest::keyClick(box, Qt::Key_Return); }, Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(
                        box, [button] { button->click(); }, Qt::QueuedConnection);
            }
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            m_timedOut = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                QMetaObject::invokeMethod(
                    dialog, [dialog] { dialog->reject(); }, Qt::QueuedConnection);
            return;
        }
        if (m_next < m_steps.size() && m_steps[m_next].Cond()) {
            // Posted, so that an action that runs a loop of its own (Next
            // runs the whole download) does not hold up this timer.
            QMetaObject::invokeMethod(this, m_steps[m_next].Act, Qt::QueuedConnection);
            ++m_next;
        }
    }

    struct TStep {
        TCond Cond;
        TAct Act;
    };
    std::vector<TStep> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_timeoutMs = 0;
    bool m_timedOut = false;
    QPointer<QMessageBox> m_closing;
};

TTestData Expected(const TDownloadOptions& options)
{
    TMemoryCommStream stream(GenerateDownload(options));
    stream.Connect();
    TTestData data;
    if (ParseDownload(data, stream, nullptr) != TParseResult::prOk)
        qFatal("the generated download does not parse");
    return data;
}

// A data file's bytes with the time of the download taken out of its line;
// empty when the file or the line is missing.
QByteArray WithoutDownloadTime(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    const QByteArray key = "\r\nDate and time of data download\t";
    const qsizetype at = bytes.indexOf(key);
    const qsizetype end = bytes.indexOf("\r\n", at + key.size());
    if (at < 0 || end < 0)
        return {};
    return bytes.remove(at + key.size(), end - at - key.size());
}

// ---------------------------------------------------------------- kept downloads

QString KeptFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vovovara/Zerariraru/downloads");
}

// The kept file that a message names on its last line; empty when it names none.
QString KeptFileIn(const QString& message)
{
    static const QRegularExpression line(QStringLiteral("\n\nThe bytes received are kept in \"([^\"]+)\"\\.$"));
    const QRegularExpressionMatch m = line.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

QStringList KeptFiles()
{
    return QDir(KeptFolder()).entryList({QStringLiteral("*.raw")}, QDir::Files, QDir::Name);
}

void CompareData(const TTestData& actual, const TTestData& expected)
{
    QCOMPARE(actual.Device.FirmwareId, expected.Device.FirmwareId);
    QCOMPARE(actual.Device.SerialNumber, expected.Device.SerialNumber);
    QCOMPARE(actual.Device.AccelUnitSetting, expected.Device.AccelUnitSetting);
    QCOMPARE(actual.RecordCount, expected.RecordCount);
    QCOMPARE(actual.Records.size(), expected.Records.size());
    for (std::size_t i = 0; i < expected.Records.size(); ++i) {
        const TTestRecord& a = actual.Records[i];
        const TTestRecord& e = expected.Records[i];
        QCOMPARE(a.TestDate, e.TestDate);
        QCOMPARE(a.TestTime, e.TestTime);
        QCOMPARE(a.Mfdd, e.Mfdd);
        QCOMPARE(a.TestDuration, e.TestDuration);
        QCOMPARE(a.SampleCount, e.SampleCount);
        QVERIFY(a.Samples == e.Samples);
    }
}

} // namespace

class TWizardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> Forms;
    TDownloadWizard* W = nullptr;
    static constexpr const char* kKeptCaption = "Kept - Zerozavu Zuraz+ Zerariraru";

    bool OnPage(QWidget* page) const { return W->isVisible() && W->pcWizard->currentWidget() == page; }
    TScript::TCond Page(QWidget* page) const
    {
        return [this, page] { return OnPage(page); };
    }
    // Selects item COM<comNo> and presses Next.
    TScript::TAct ChooseAndNext(int comNo)
    {
        return [this, comNo] {
            W->cbSerialPort->setCurrentIndex(comNo - 1);
            QTest::mouseClick(W->bbNext, Qt::LeftButton);
        };
    }
    // The main window's Download button; the script runs meanwhile. The
    // wizard's result.
    int Run(TScript& script, int timeoutMs = 60000)
    {
        script.Start(timeoutMs);
        W->setResult(-1);
        Main->bbDownloadClick();
        return W->result();
    }
    // A download that ends otherwise than with Finish leaves the main window as it was.
    void VerifyMainUntouched()
    {
        QCOMPARE(Main->Data.Device.SerialNumber, std::string("KEEP-ME"));
        QVERIFY(Main->Data.Records.empty());
        QCOMPARE(Main->windowTitle(), QString::fromUtf8(kKeptCaption));
    }

private slots:
    void initTestCase()
    {
        Forms = std::make_unique<TAppForms>();
        W = DownloadWizard;
        Main->show();
    }
    void cleanupTestCase() { Forms.reset(); }
    void init()
    {
        Main->Data.Clear();
        Main->Data.Device.SerialNumber = "KEEP-ME";
        Main->SetCaptionFromFileName(QStringLiteral("/data/Kept.ZUD"));
        Store(QStringLiteral("SerialPort"), QVariant());
    }
    void cleanup() { QVERIFY(!W->SerialCommStream->IsConnected()); }

    void pageTexts()
    {
        const std::pair<QLabel*, const char*> labels[] = {
            {W->lStep1, "Step (1): Please connect the Zuraz+ to your computer using the supplied serial cable - plug "
                        "the headphone jack end of the cable into the Zuraz+, and connect the D9 connector end to a "
                        "serial port on your computer."},
            {W->lStep2, "Step (2): Select the serial &port you have connected the serial cable to:"},
            {W->lClickNextToContinue, "Then click Next to continue."},
            {W->lStep3, "Step (3): If the Zuraz+ is currently switched on, switch it off now."},
            {W->lStep4, "Step (4): Switch on the Zuraz+.  This software will automatically commence download when a "
                        "connection is detected. "},
            {W->lTroubleshoot, "If you are still stuck on this screen for a long time, try switching the Zuraz+ off "
                               "and on again, and check that you have selected the correct serial port."},
            {W->lWaitingForConnection, "Status: Waiting for connection..."},
            {W->lDownloading, "Status: Downloading..."},
            {W->lDownloadCompleted, "Download completed."},
            {W->leSerialNoLabel, "Zerozavu Zuraz+ S/N:"},
            {W->leNumberOfTestsLabel, "Number of tests:"},
            {W->lNoData, "There is no data in the Zerozavu Zuraz+."},
        };
        // Each page as laid out on screen.
        W->show();
        for (const auto& [label, text] : labels) {
            QCOMPARE(label->text(), QString::fromUtf8(text));
            for (QWidget* page = label->parentWidget(); page; page = page->parentWidget())
                if (page->parentWidget() == W->pcWizard) {
                    W->pcWizard->setCurrentWidget(page);
                    QApplication::processEvents();
                    break;
                }
            // The whole text fits in the label's place at the wizard's font.
            const QSize needed =
                label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(QStringLiteral("%1 needs %2 x %3, has %4 x %5")
                                    .arg(label->objectName())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(label->width())
                                    .arg(label->height())));
        }
        W->reject();
        QCOMPARE(W->lStep2->buddy(), W->cbSerialPort);
        QCOMPARE(W->windowTitle(), QStringLiteral("Download Wizard"));
        QCOMPARE(W->cbSerialPort->count(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(W->cbSerialPort->itemText(i), QStringLiteral("COM%1").arg(i + 1));
        QCOMPARE(W->pbDownloading->minimum(), 0);
        QCOMPARE(W->pbDownloading->maximum(), 0); // marquee
        const std::pair<QPushButton*, const char*> buttons[] = {
            {W->bbCancel, "&Cancel"}, {W->bbBack, "&Back"}, {W->bbNext, "&Next"}, {W->bbFinish, "&Finish"}};
        for (const auto& [button, text] : buttons)
            QCOMPARE(button->text(), QString::fromUtf8(text));
    }

    // The list item shown at start comes from the stored index, brought
    // into range; showing the wizard does not store anything.
    void rememberedPort_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("none stored") << QVariant() << 0;
        QTest::newRow("in range") << QVariant(4) << 4;
        QTest::newRow("above the list") << QVariant(25) << 19;
        QTest::newRow("negative") << QVariant(-3) << 0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("COM2")) << 0;
    }
    void rememberedPort()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, index);
        Store(QStringLiteral("SerialPort"), stored);
        PointPort(index + 1, QVariant().toString());
        int shown = -2;
        QString path;
        bool buttonsOk = false;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), [&] {
            shown = W->cbSerialPort->currentIndex();
            path = W->lPortPath->toolTip();
            buttonsOk = W->bbCancel->isEnabled() && !W->bbBack->isEnabled() && W->bbNext->isVisible() &&
                        W->bbNext->isEnabled() && !W->bbFinish->isVisible();
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(s.AllDone());
        QCOMPARE(shown, index);
        QVERIFY(buttonsOk);
        // Without an override the default table applies.
        const QString expectedPath = QString::fromStdString(ResolveComPort(static_cast<unsigned>(index + 1)));
        QCOMPARE(path, QStringLiteral("COM%1 opens %2").arg(index + 1).arg(expectedPath));
        QCOMPARE(Stored(QStringLiteral("SerialPort")), stored);
    }

    // A complete download ends on the last page with the serial number and
    // the number of tests; Finish hands over a copy and remembers the port.
    void download_data()
    {
        QTest::addColumn<int>("comNo");
        QTest::addColumn<int>("tests");
        QTest::addColumn<QStringList>("simArgs");
        QTest::newRow("three tests") << 3 << 3 << QStringList{};
        QTest::newRow("noise before the prompt") << 7 << 2 << QStringList{"--noise", "400"};
        QTest::newRow("paced like the line") << 20 << 2 << QStringList{"--baud", "115200"};
    }
    void download()
    {
        QFETCH(int, comNo);
        QFETCH(int, tests);
        QFETCH(QStringList, simArgs);
        TDownloadOptions options;
        options.Tests = tests;
        options.Samples = 60;
        TSim sim(simArgs + QStringList{"--tests", QString::number(tests), "--samples", "60"});
        QVERIFY(!sim.Path.isEmpty());
        PointPort(comNo, sim.Path);

        // Each row is a first download: the main window shows its empty state, as at start-up.
        Main->FillView();
        QString serial, count, pathShown;
        bool noDataShown = true, finishEnabled = false, nextHidden = false, backDisabled = false, labelsShown = false;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), [&] {
            W->cbSerialPort->setCurrentIndex(comNo - 1);
            pathShown = W->lPortPath->text() + " / " + W->lPortPath->toolTip();
            QTest::mouseClick(W->bbNext, Qt::LeftButton);
        });
        s.When(Page(W->tsFinished), [&] {
            serial = W->leSerialNo->text();
            count = W->leNumberOfTests->text();
            labelsShown = W->leSerialNoLabel->isVisibleTo(W) && W->leNumberOfTestsLabel->isVisibleTo(W);
            noDataShown = W->lNoData->isVisibleTo(W);
            finishEnabled = W->bbFinish->isVisible() && W->bbFinish->isEnabled();
            nextHidden = !W->bbNext->isVisible();
            backDisabled = !W->bbBack->isEnabled();
            QVERIFY(!W->SerialCommStream->IsConnected());
            QTest::mouseClick(W->bbFinish, Qt::LeftButton);
        });
        const int result = Run(s);
        QVERIFY2(s.Messages.isEmpty(), qPrintable(s.Messages.join(" | ")));
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(!s.TimedOut());
        // Beside the list: the device that the chosen item opens.
        QCOMPARE(pathShown, QStringLiteral("%2 / COM%1 opens %2").arg(comNo).arg(sim.Path));
        QCOMPARE(serial, QStringLiteral("ZZ04711"));
        QCOMPARE(count, QString::number(tests));
        QVERIFY(labelsShown);
        QVERIFY(!noDataShown);
        QVERIFY(finishEnabled && nextHidden && backDisabled);
        CompareData(Main->Data, Expected(options));
        QVERIFY(Main->Data.HasData);
        QVERIFY(!Main->Data.Saved);
        QVERIFY(!Main->Data.Device.DownloadDateTime.empty());
        // The main window shows the new data set under the caption Untitled.
        QCOMPARE(Main->windowTitle(), QStringLiteral("Untitled - Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZZ04711"));
        QCOMPARE(MainUi().leTestChoice->count(), tests);
        // The wizard empties its own copy when it closes.
        QVERIFY(W->Data.Records.empty());
        QCOMPARE(Stored(QStringLiteral("SerialPort")).toInt(), comNo - 1);
    }

    // A device set to a unit this program does not know: the download is shown
    // whole under its own caption, the reason is told once, and it can be saved.
    void downloadInAnUnknownUnit()
    {
        TSim sim({"--tests", "2", "--samples", "60", "--unit", "G"});
        QVERIFY(!sim.Path.isEmpty());
        PointPort(4, sim.Path);
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(4));
        s.When(Page(W->tsFinished), [this] { QTest::mouseClick(W->bbFinish, Qt::LeftButton); });
        s.Start();
        QTest::mouseClick(MainUi().bbDownload, Qt::LeftButton);
        QVERIFY(!s.TimedOut());
        QCOMPARE(s.Messages, QStringList{"'Unknown units' is not a valid floating point value"});
        QCOMPARE(Main->windowTitle(), QStringLiteral("Untitled - Zerozavu Zuraz+ Zerariraru"));
        QCOMPARE(MainUi().leSerialNo->text(), QStringLiteral("ZZ04711"));
        QCOMPARE(MainUi().leTestChoice->count(), 2);
        QCOMPARE(MainUi().leAveFwdDecel->text(), QStringLiteral("Unknown units"));
        QCOMPARE(MainUi().fdsGraph->TitleLines().size(), 5);
        for (QWidget* w : std::initializer_list<QWidget*>{MainUi().leTestChoice, MainUi().leCalDate, MainUi().fdsTable,
                                                          MainUi().bbSaveAs, MainUi().bbExport, MainUi().bbPrint})
            QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("G.ZUD"));
        Main->FileDialogRunner = [&](QFileDialog*) { return path; };
        QTest::mouseClick(MainUi().bbSaveAs, Qt::LeftButton);
        Main->FileDialogRunner = nullptr;
        QVERIFY(Main->Data.Saved);
        TTestData reread;
        QCOMPARE(reread.LoadFromFile(path.toStdString()), lrOk);
        QCOMPARE(reread.Device.AccelUnitSetting, std::string("G"));
        QCOMPARE(reread.Device.SerialNumber, std::string("ZZ04711"));
        QCOMPARE(reread.Records.size(), size_t(2));
    }

    void zeroTests()
    {
        TSim sim({"--zero-tests"});
        PointPort(4, sim.Path);
        bool noData = false, finishEnabled = true;
        QString count, serial;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(4));
        s.When(Page(W->tsFinished), [&] {
            noData = W->lNoData->isVisibleTo(W);
            finishEnabled = W->bbFinish->isEnabled();
            count = W->leNumberOfTests->text();
            serial = W->leSerialNo->text();
            // Finish is disabled; pressing it anyway changes nothing.
            W->bbFinishClick();
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QVERIFY(noData);
        QVERIFY(!finishEnabled);
        QCOMPARE(count, QStringLiteral("0"));
        QCOMPARE(serial, QStringLiteral("ZZ04711"));
        QVERIFY(s.Messages.isEmpty());
        VerifyMainUntouched();
    }

    // Unsaved data: the Download button asks first; Cancel keeps everything
    // and shows no wizard, No goes on to the wizard.
    void saveGuard_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("wizardShown");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("no") << int(QMessageBox::No) << true;
    }
    void saveGuard()
    {
        QFETCH(int, answer);
        QFETCH(bool, wizardShown);
        Main->Data.HasData = true;
        Main->Data.Saved = false;
        bool shown = false;
        TScript s;
        s.Answer = static_cast<QMessageBox::StandardButton>(answer);
        if (wizardShown) {
            s.When(Page(W->tsSelectSerialPort), [&] {
                shown = true;
                QTest::mouseClick(W->bbCancel, Qt::LeftButton);
            });
        }
        s.Start(20000);
        W->setResult(-1);
        Main->bbDownloadClick();
        QVERIFY(s.AllDone() && !s.TimedOut());
        QCOMPARE(s.Messages, QStringList{QStringLiteral("Do you want to save the data?")});
        QCOMPARE(shown, wizardShown);
        QCOMPARE(W->result(), wizardShown ? int(QDialog::Rejected) : -1);
        QVERIFY(Main->Data.HasData);
        QCOMPARE(Main->windowTitle(), QString::fromUtf8(kKeptCaption));
    }

    void invalidData_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"count", "samplecount", "duration", "sample", "long", "crlf"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void invalidData()
    {
        QFETCH(QString, kind);
        TSim sim({"--tests", "2", "--samples", "30", "--malformed", kind});
        PointPort(5, sim.Path);
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(5));
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(!s.TimedOut());
        // The message keeps its text and gains a line naming the kept bytes.
        const QString kept = KeptFileIn(s.Messages.value(0));
        QVERIFY2(QFileInfo(kept).absolutePath() == KeptFolder() && QFileInfo(kept).size() > 0, qPrintable(kept));
        QCOMPARE(s.Messages.join(" | "), QString::fromUtf8(kInvalidDataMessage) +
                                             QStringLiteral("\n\nThe bytes received are kept in \"%1\".").arg(kept));
        QCOMPARE(s.Icons.value(0), QMessageBox::Critical);
        QCOMPARE(s.MessageTitles.value(0), QStringLiteral("Download Wizard"));
        VerifyMainUntouched();
    }

    // Bytes are matched one by one; a byte that breaks a partial match is not
    // tried as the first byte of a new one. After a sequence that is not the
    // prompt, a real prompt is still recognised.
    void promptMatching_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("recognised");
        QTest::newRow("prompt alone") << QByteArray("Ready>\r") << true;
        QTest::newRow("after other bytes") << QByteArray("x\r\nReady>\r") << true;
        QTest::newRow("after a broken prompt") << QByteArray("Rea\x01Ready>\r", 11) << true;
        QTest::newRow("R before the prompt") << QByteArray("RReady>\r") << false;
        QTest::newRow("prompt without its return") << QByteArray("Ready>Ready>\r") << false;
        QTest::newRow("line feed instead of return") << QByteArray("Ready>\n") << false;
        QTest::newRow("lower case") << QByteArray("ready>\r") << false;
    }
    void promptMatching()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, recognised);
        TPty pty;
        PointPort(9, pty.Path);
        bool commandEarly = false, stillWaiting = false;
        std::string sent;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(9));
        s.When(Page(W->tsWaitingForConnection), [&] { pty.Send(std::string_view(bytes.constData(), bytes.size())); });
        if (!recognised) {
            // Every byte has been taken by the port's reader, which hands it
            // to the prompt's matcher as it takes it, and the reader still
            // drops bytes: not a prompt. No fixed time is waited, so a
            // loaded machine only makes this slower. A command that went
            // out ends the wait too, so that a fault shows at once.
            const auto size = static_cast<std::uint64_t>(bytes.size());
            s.When(
                [&, size] {
                    return (W->SerialCommStream->BytesReceived() >= size && W->SerialCommStream->Discarding()) ||
                           !pty.Received().empty();
                },
                [&] {
                    commandEarly = !pty.Received().empty();
                    stillWaiting = OnPage(W->tsWaitingForConnection) && W->SerialCommStream->Discarding();
                    pty.Send("Ready>\r");
                });
        }
        s.When([&] { return pty.Received() == "DATALOG\r"; }, [&] { sent = pty.Received(); });
        // Cancel while the download waits for its first line.
        s.When(Page(W->tsDownloading), [&] { QTest::mouseClick(W->bbCancel, Qt::LeftButton); });
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QVERIFY(!commandEarly);
        if (!recognised)
            QVERIFY(stillWaiting);
        QCOMPARE(sent, std::string("DATALOG\r"));
        QVERIFY(s.Messages.isEmpty());
        VerifyMainUntouched();
    }

    // Back closes the port and returns to the list; Next opens it again. The
    // bytes that follow the prompt at once are the start of the first line:
    // nothing is purged around the command.
    void backThenNext()
    {
        TPty pty;
        PointPort(2, pty.Path);
        TDownloadOptions options;
        options.Tests = 2;
        options.Samples = 25;
        bool closedOnBack = false, listKept = false, backButtonsOk = false, waitButtonsOk = false;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(2));
        s.When(Page(W->tsWaitingForConnection), [&] {
            waitButtonsOk = W->bbCancel->isEnabled() && W->bbBack->isEnabled() && W->bbNext->isVisible() &&
                            !W->bbNext->isEnabled() && !W->bbFinish->isVisible();
            QTest::mouseClick(W->bbBack, Qt::LeftButton);
        });
        s.When(Page(W->tsSelectSerialPort), [&] {
            closedOnBack = !W->SerialCommStream->IsConnected();
            listKept = W->cbSerialPort->currentIndex() == 1 && W->cbSerialPort->count() == 20;
            backButtonsOk = !W->bbBack->isEnabled() && W->bbNext->isEnabled();
            QTest::mouseClick(W->bbNext, Qt::LeftButton);
        });
        // The prompt and the first part of the download in one write; the
        // rest once the command has come, as a device would send it.
        const std::string text = GenerateDownload(options);
        const std::size_t half = text.size() / 2;
        s.When(Page(W->tsWaitingForConnection), [&] { pty.Send("Ready>\r" + text.substr(0, half)); });
        s.When([&] { return pty.Received() == "DATALOG\r"; }, [&] { pty.Send(text.substr(half)); });
        s.When(Page(W->tsFinished), [&] { QTest::mouseClick(W->bbFinish, Qt::LeftButton); });
        QCOMPARE(Run(s), int(QDialog::Accepted));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QVERIFY(waitButtonsOk);
        QVERIFY(closedOnBack);
        QVERIFY(listKept);
        QVERIFY(backButtonsOk);
        QCOMPARE(pty.Received(), std::string("DATALOG\r"));
        CompareData(Main->Data, Expected(options));
    }

    // Cancel, Escape and closing the window all end the wait at once, on
    // both waiting pages, without a message and without touching the data.
    void cancel_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<QString>("how");
        for (bool downloading : {false, true})
            for (const char* how : {"button", "escape", "window"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(downloading ? "page 3" : "page 2", how)))
                    << downloading << QString::fromLatin1(how);
    }
    void cancel()
    {
        QFETCH(bool, downloading);
        QFETCH(QString, how);
        // Page 2: a line on which nothing ever comes. Page 3: a slow download.
        TPty silent;
        std::unique_ptr<TSim> sim;
        QString path = silent.Path;
        if (downloading) {
            sim = std::make_unique<TSim>(QStringList{"--tests", "5", "--samples", "2000", "--baud", "9600"});
            path = sim->Path;
        }
        PointPort(6, path);
        QWidget* page = downloading ? W->tsDownloading : W->tsWaitingForConnection;
        bool pageButtonsOk = false;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(6));
        QElapsedTimer onPage;
        s.When(
            [&] {
                if (!OnPage(page))
                    return false;
                if (!onPage.isValid())
                    onPage.start();
                return onPage.elapsed() > 200;
            },
            [&] {
                pageButtonsOk = W->bbCancel->isEnabled() && W->bbBack->isEnabled() == !downloading &&
                                !W->bbNext->isEnabled() && !W->bbFinish->isVisible();
                if (how == "button") {
                    QTest::mouseClick(W->bbCancel, Qt::LeftButton);
                } else if (how == "escape") {
                    QTest::keyClick(W, Qt::Key_Escape);
                } else {
                    QCloseEvent close;
                    QApplication::sendEvent(W, &close);
                }
            });
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QVERIFY(pageButtonsOk);
        QVERIFY(s.Messages.isEmpty());
        QVERIFY(W->isHidden());
        VerifyMainUntouched();
    }

    // A line that talks without end and never sends the prompt: nothing of
    // it is kept, and Cancel ends the wait while the bytes pour in (memory
    // under such a flood: wizard_bench).
    void promptFlood()
    {
        TPty pty;
        PointPort(8, pty.Path);
        std::atomic<bool> flooding{false}, stop{false};
        std::thread flood;
        std::size_t queued = 0;
        bool stillWaiting = false;
        QElapsedTimer floodTime;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(8));
        s.When(Page(W->tsWaitingForConnection), [&] {
            flood = std::thread([&] {
                const std::string junk(65536, 'x');
                while (!stop) {
                    if (pty.SendSome(junk))
                        flooding = true;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            floodTime.start();
        });
        s.When(
            [&] {
                unsigned char byte;
                queued += static_cast<std::size_t>(W->SerialCommStream->ReadData(&byte, 1));
                return flooding && floodTime.elapsed() > 500;
            },
            [&] {
                stillWaiting = OnPage(W->tsWaitingForConnection);
                QTest::mouseClick(W->bbCancel, Qt::LeftButton);
            });
        const int result = Run(s, 20000);
        stop = true;
        flood.join();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QVERIFY(stillWaiting);
        QCOMPARE(queued, std::size_t(0));
        QVERIFY(s.Messages.isEmpty());
        VerifyMainUntouched();
    }

    // A port that another program marks with a lock file (minicom does) is
    // refused, before the port is touched, with the holder named, or with the
    // lock file named when it names no process; the lock stays.
    void lockedPort()
    {
        QProcess holder;
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        const struct {
            QByteArray lock;
            QString named;
        } rows[] = {
            {QStringLiteral("%1\n").arg(pid, 10).toLatin1(), QStringLiteral("process %1 (sleep)").arg(pid)},
            {QByteArray(), QStringLiteral("names no process")},
            {QByteArray("garbage\n"), QStringLiteral("names no process")},
        };
        for (const auto& row : rows) {
            TPty pty;
            PointPort(10, pty.Path);
            QTemporaryDir locks;
            W->SerialCommStream->LockFolder = locks.path().toStdString();
            const QString lockFile = locks.filePath("LCK.." + QFileInfo(pty.Path).fileName());
            QFile f(lockFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(row.lock);
            f.close();
            TScript s;
            s.When(Page(W->tsSelectSerialPort), ChooseAndNext(10));
            s.When([&] { return s.Messages.size() == 1 && QApplication::activeModalWidget() == W; },
                   [&] { QTest::mouseClick(W->bbCancel, Qt::LeftButton); });
            const int result = Run(s);
            W->SerialCommStream->LockFolder = DefaultLockFolder();
            QCOMPARE(result, int(QDialog::Rejected));
            QVERIFY(s.AllDone() && !s.TimedOut());
            const QString message = s.Messages.value(0);
            QVERIFY2(message.startsWith(QStringLiteral("Failed to open serial port \"COM10\".  ")),
                     qPrintable(message));
            QVERIFY2(message.contains(row.named) && message.contains(lockFile), qPrintable(message));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), row.lock);
            f.close();
        }
        holder.kill();
        holder.waitForFinished();
    }

    // A port that another program holds gives the message naming the item;
    // the wizard stays on the list and remembers nothing until a port opens.
    void busyPort()
    {
        TSim sim({"--repeat", "200"});
        PointPort(3, sim.Path);
        Store(QStringLiteral("SerialPort"), 7);
        TSerialCommStream other;
        other.DeviceName = sim.Path.toStdString();
        other.Connect();

        QVariant storedAfterFailure;
        bool stayed = false;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(3));
        s.When([&] { return s.Messages.size() == 1 && QApplication::activeModalWidget() == W; },
               [&] {
                   stayed = OnPage(W->tsSelectSerialPort) && !W->SerialCommStream->IsConnected();
                   storedAfterFailure = Stored(QStringLiteral("SerialPort"));
                   other.Disconnect();
                   QTest::mouseClick(W->bbNext, Qt::LeftButton);
               });
        s.When(Page(W->tsFinished), [&] { QTest::mouseClick(W->bbCancel, Qt::LeftButton); });
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QCOMPARE(s.Messages.size(), 1);
        const QString message = s.Messages.first();
        QVERIFY2(message.startsWith(QStringLiteral(
                     "Failed to open serial port \"COM3\".  The specified serial port is either invalid, or it is "
                     "already in use by another application.\n\n")),
                 qPrintable(message));
        QVERIFY2(message.contains(sim.Path), qPrintable(message));
        QCOMPARE(s.Icons.first(), QMessageBox::Critical);
        QVERIFY(stayed);
        QCOMPARE(storedAfterFailure.toInt(), 7);
        QCOMPARE(Stored(QStringLiteral("SerialPort")).toInt(), 2);
        VerifyMainUntouched();
    }

    void missingPortAndNoSelection()
    {
        QTemporaryDir dir;
        PointPort(11, dir.filePath(QStringLiteral("no-such-tty")));
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(11));
        s.When([&] { return s.Messages.size() == 1 && QApplication::activeModalWidget() == W; },
               [&] {
                   W->cbSerialPort->setCurrentIndex(-1);
                   QTest::mouseClick(W->bbNext, Qt::LeftButton);
               });
        s.When([&] { return s.Messages.size() == 2 && QApplication::activeModalWidget() == W; },
               [&] { QTest::mouseClick(W->bbCancel, Qt::LeftButton); });
        QCOMPARE(Run(s), int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        QVERIFY(s.Messages[0].startsWith(QStringLiteral("Failed to open serial port \"COM11\".  ")));
        QVERIFY2(s.Messages[0].contains(QStringLiteral("No such file or directory")), qPrintable(s.Messages[0]));
        QCOMPARE(s.Messages[1], QStringLiteral("Please select a serial port."));
        QCOMPARE(s.Icons[1], QMessageBox::Information);
        QVERIFY(!Stored(QStringLiteral("SerialPort")).isValid());
    }

    void openFailedMessage()
    {
        const QString base = QStringLiteral(
            "Failed to open serial port \"COM3\".  The specified serial port is either invalid, or it is already in "
            "use by another application.");
        const std::system_error denied(EACCES, std::generic_category(), "COM3 (/dev/ttyUSB2)");
        const QString withHint = TDownloadWizard::OpenFailedMessage(QStringLiteral("COM3"), &denied);
        QVERIFY2(withHint.startsWith(base + "\n\nCOM3 (/dev/ttyUSB2): Permission denied\n\n"), qPrintable(withHint));
        QVERIFY(withHint.contains(QStringLiteral("\"dialout\"")));
        const std::system_error busy(EBUSY, std::generic_category(), "COM3 (/dev/ttyUSB2)");
        QCOMPARE(TDownloadWizard::OpenFailedMessage(QStringLiteral("COM3"), &busy),
                 base + "\n\nCOM3 (/dev/ttyUSB2): Device or resource busy");
        QCOMPARE(TDownloadWizard::OpenFailedMessage(QStringLiteral("COM3"), nullptr), base);
    }

    // A link that breaks ends the wait with a message instead of waiting for
    // bytes that can no longer come: on page 2 the list is shown again, on
    // page 3 the partial download is dropped with the wizard.
    void linkLost_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::newRow("waiting for the prompt") << false;
        QTest::newRow("downloading") << true;
    }
    void linkLost()
    {
        QFETCH(bool, downloading);
        TPty pty;
        PointPort(12, pty.Path);
        bool backOnList = false;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(12));
        if (downloading) {
            s.When(Page(W->tsWaitingForConnection), [&] { pty.Send("Ready>\rFW\r1.0\rZZ1\r"); });
            s.When([&] { return OnPage(W->tsDownloading) && pty.Taken(); }, [&] { pty.HangUp(); });
        } else {
            s.When(Page(W->tsWaitingForConnection), [&] { pty.HangUp(); });
            s.When([&] { return !s.Messages.isEmpty() && QApplication::activeModalWidget() == W; },
                   [&] {
                       backOnList = OnPage(W->tsSelectSerialPort) && !W->SerialCommStream->IsConnected();
                       QTest::mouseClick(W->bbCancel, Qt::LeftButton);
                   });
        }
        QCOMPARE(Run(s, 20000), int(QDialog::Rejected));
        QVERIFY(s.AllDone() && !s.TimedOut());
        // One message, the wizard's, with the system's reason: the failed
        // reader thread's own report is not shown on top of it.
        QCOMPARE(s.Messages.size(), 1);
        QVERIFY2(s.Messages[0].startsWith(QStringLiteral("The connection to the Zerozavu Zuraz+ was lost.  ")),
                 qPrintable(s.Messages[0]));
        QVERIFY2(s.Messages[0].contains(QStringLiteral("hung up")), qPrintable(s.Messages[0]));
        if (!downloading)
            QVERIFY(backOnList);
        VerifyMainUntouched();
    }

    void cutBySimulator()
    {
        TSim sim({"--tests", "3", "--samples", "200", "--cut-after", "900"});
        PointPort(13, sim.Path);
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(13));
        QCOMPARE(Run(s, 20000), int(QDialog::Rejected));
        QVERIFY(!s.TimedOut());
        QCOMPARE(s.Messages.size(), 1);
        QVERIFY(s.Messages[0].startsWith(QStringLiteral("The connection to the Zerozavu Zuraz+ was lost.")));
        VerifyMainUntouched();
    }

    // However the wizard closes, the main window is active again with a
    // control focused, so that the keyboard works without a click.
    void focusReturnsToTheMainWindow_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* how : {"cancel", "escape", "invalid data", "link lost", "finish"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void focusReturnsToTheMainWindow()
    {
        QFETCH(QString, how);
        const QStringList simArgs =
            how == "invalid data" ? QStringList{"--tests", "1", "--samples", "30", "--malformed", "sample"}
            : how == "link lost"  ? QStringList{"--tests", "3", "--samples", "200", "--cut-after", "900"}
                                  : QStringList{"--tests", "1", "--samples", "30"};
        TSim sim(simArgs);
        QVERIFY(!sim.Path.isEmpty());
        PointPort(15, sim.Path);
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main));
        TScript s;
        s.AnswerWithEnter = true;
        if (how == "cancel") {
            s.When(Page(W->tsSelectSerialPort), [this] { QTest::mouseClick(W->bbCancel, Qt::LeftButton); });
        } else if (how == "escape") {
            s.When(Page(W->tsSelectSerialPort), [this] { QTest::keyClick(W, Qt::Key_Escape); });
        } else {
            s.When(Page(W->tsSelectSerialPort), ChooseAndNext(15));
            s.When(Page(W->tsFinished), [this] { QTest::keyClick(W, Qt::Key_Return); });
        }
        s.Start(30000);
        QTest::mouseClick(MainUi().bbDownload, Qt::LeftButton);
        QVERIFY(!s.TimedOut());
        QVERIFY(W->isHidden());
        QCOMPARE(s.Messages.size(), how == "invalid data" || how == "link lost" ? 1 : 0);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Main));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused->window() == Main);
        QVERIFY(focused->isVisible() && focused->isEnabled());
        Main->Data.Saved = true;
    }

    // A download that the parser refuses, or that a pulled cable cuts, leaves
    // its bytes in a kept file that the message names; zudtool convert reads
    // it and reports how far it got.
    void keptDownload_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("cutAfter"); // -1: the whole text was sent
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("convertTold");
        QTest::newRow("malformed sample") << QStringList{"--tests", "3", "--samples", "200", "--malformed", "sample"}
                                          << -1 << QString::fromUtf8(kInvalidDataMessage)
                                          << QStringLiteral("The download breaks off in test 1 with a line a Zerozavu "
                                                            "Zuraz+ does not send.\n");
        QTest::newRow("cut") << QStringList{"--tests", "3", "--samples", "200", "--cut-after", "900"} << 900
                             << QStringLiteral("The connection to the Zerozavu Zuraz+ was lost.  Check the serial "
                                               "cable and the serial adapter, then start the download again.\n\n")
                             << QStringLiteral("The download ends in test 1: it was cut short.\n");
    }
    void keptDownload()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(int, cutAfter);
        QFETCH(QString, reason);
        QFETCH(QString, convertTold);
        TSim sim(simArgs);
        QVERIFY(!sim.Path.isEmpty());
        PointPort(15, sim.Path);
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(15));
        QCOMPARE(Run(s, 30000), int(QDialog::Rejected));
        QVERIFY(!s.TimedOut());
        QCOMPARE(s.Messages.size(), 1);
        QVERIFY2(s.Messages[0].startsWith(reason), qPrintable(s.Messages[0]));
        const QString kept = KeptFileIn(s.Messages[0]);
        QCOMPARE(QFileInfo(kept).absolutePath(), KeptFolder());
        QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("ZZ04711_")), qPrintable(kept));
        VerifyMainUntouched();

        // The bytes as the simulator sent them: those before the cut, or
        // the refused text at least up to the spoilt line.
        TDownloadOptions options;
        options.Tests = 3;
        options.Samples = 200;
        const QByteArray good = QByteArray::fromStdString(GenerateDownload(options));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (cutAfter >= 0) {
            QCOMPARE(bytes, good.left(cutAfter));
        } else {
            const QByteArray sent = QByteArray::fromStdString(GenerateDownload(options, TMalformation::Sample));
            qsizetype spoilt = 0;
            while (sent[spoilt] == good[spoilt])
                ++spoilt;
            QVERIFY(sent.startsWith(bytes));
            QVERIFY(bytes.size() > sent.indexOf('\r', spoilt));
        }

        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.ZUD"));
        QProcess tool;
        tool.start(QStringLiteral(ZUDTOOL), {"convert", kept, out});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QString::fromUtf8(kInvalidDataMessage) + "\n");
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()),
                 QStringLiteral("Firmware: ZURAZ+ DECELEROMETER V2.07\nSerial number: ZZ04711\nCalibration due: "
                                "14/01/2027\nTests complete: 0 of 3\n") +
                     convertTold);
        QVERIFY(!QFile::exists(out));
    }

    // A completed download's bytes are kept too, unsaved until the data set
    // is saved; converted, they give the data file the main window saved.
    void keptDownloadMarkedSavedBySave()
    {
        TSim sim({"--tests", "2", "--samples", "50"});
        QVERIFY(!sim.Path.isEmpty());
        PointPort(16, sim.Path);
        const QStringList before = KeptFiles();
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(16));
        s.When(Page(W->tsFinished), [this] { QTest::mouseClick(W->bbFinish, Qt::LeftButton); });
        QCOMPARE(Run(s), int(QDialog::Accepted));
        QStringList added = KeptFiles();
        for (const QString& name : before)
            added.removeOne(name);
        QCOMPARE(added.size(), 1);
        const QString kept = KeptFolder() + "/" + added[0];
        QVERIFY(!QFile::exists(kept + ".saved"));

        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.ZUD"));
        Main->FileDialogRunner = [&](QFileDialog*) { return saved; };
        QTest::mouseClick(MainUi().bbSaveAs, Qt::LeftButton);
        Main->FileDialogRunner = nullptr;
        QVERIFY(QFile::exists(saved));
        QVERIFY(QFile::exists(kept + ".saved"));

        const QString converted = dir.filePath(QStringLiteral("converted.ZUD"));
        QProcess tool;
        tool.start(QStringLiteral(ZUDTOOL), {"convert", kept, converted});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(!WithoutDownloadTime(saved).isEmpty());
        QCOMPARE(WithoutDownloadTime(converted), WithoutDownloadTime(saved));
    }

    // While the data arrives the page shows the bytes received and, once the
    // header is in, how many of its tests have come, in the user's number
    // format.
    void progress()
    {
        TSim sim({"--tests", "3", "--samples", "300", "--baud", "38400"});
        QVERIFY(!sim.Path.isEmpty());
        PointPort(17, sim.Path);
        QStringList seen;
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(17));
        s.When(
            [&] {
                if (OnPage(W->tsDownloading) && (seen.isEmpty() || seen.last() != W->lProgress->text()))
                    seen << W->lProgress->text();
                return OnPage(W->tsFinished);
            },
            [this] { QTest::mouseClick(W->bbFinish, Qt::LeftButton); });
        QCOMPARE(Run(s), int(QDialog::Accepted));
        QVERIFY(!s.TimedOut());

        static const QRegularExpression text(QStringLiteral("^Received (.+) bytes(?:, test (\\d+) of 3)?$"));
        const QLocale locale;
        qulonglong lastBytes = 0;
        int lastDone = -1;
        bool midway = false, grouped = false;
        for (const QString& t : seen) {
            if (t.isEmpty())
                continue;
            const QRegularExpressionMatch m = text.match(t);
            QVERIFY2(m.hasMatch(), qPrintable(t));
            bool ok = false;
            const qulonglong bytes = locale.toULongLong(m.captured(1), &ok);
            QVERIFY2(ok && locale.toString(bytes) == m.captured(1), qPrintable(t));
            QVERIFY(bytes >= lastBytes);
            lastBytes = bytes;
            grouped = grouped || (bytes >= 1000 && m.captured(1).contains(locale.groupSeparator()));
            if (m.hasCaptured(2)) {
                const int done = m.captured(2).toInt();
                QVERIFY(done >= lastDone && done <= 3);
                lastDone = done;
                midway = midway || (done >= 1 && done < 3);
            } else {
                QCOMPARE(lastDone, -1);
            }
        }
        QVERIFY2(midway, qPrintable(seen.join(" | ")));
        QVERIFY(lastBytes > 5000);
        // A German desktop groups the thousands.
        if (locale.language() == QLocale::German)
            QVERIFY2(grouped, qPrintable(seen.join(" | ")));
    }

    // The wizard and zudtool download are two faces of one session: for each
    // of the simulator's downloads they keep the same file, or tell the same
    // reason in their own words. Each runs against a simulator of its own,
    // started with the same options.
    void sameAsZudtool_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        // What the reason holds; empty when the download completes.
        QTest::addColumn<QString>("reason");
        QTest::newRow("normal") << QStringList{"--tests", "3", "--samples", "80"} << QString();
        QTest::newRow("noise") << QStringList{"--tests", "2", "--samples", "60", "--noise", "400"} << QString();
        QTest::newRow("cut") << QStringList{"--tests", "3", "--samples", "200", "--cut-after", "900"}
                             << QStringLiteral("PTY: the line hung up (device unplugged or switched off)");
        QTest::newRow("malformed") << QStringList{"--tests", "2", "--samples", "30", "--malformed", "sample"}
                                   << QString::fromUtf8(kInvalidDataMessage);
    }
    void sameAsZudtool()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, reason);
        QTemporaryDir dir;

        TSim wizardSim(simArgs);
        QVERIFY(!wizardSim.Path.isEmpty());
        PointPort(14, wizardSim.Path);
        TScript s;
        s.When(Page(W->tsSelectSerialPort), ChooseAndNext(14));
        s.When(Page(W->tsFinished), [this] { QTest::mouseClick(W->bbFinish, Qt::LeftButton); });
        const int result = Run(s, 30000);
        QVERIFY(!s.TimedOut());
        QCOMPARE(result, int(reason.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
        QString wizardTold = s.Messages.join(" | ").replace(wizardSim.Path, "PTY");
        const QString lostWords = QStringLiteral(
            "The connection to the Zerozavu Zuraz+ was lost.  Check the serial cable and the serial adapter, then "
            "start the download again.\n\n");
        if (wizardTold.startsWith(lostWords))
            wizardTold.remove(0, lostWords.size());
        const QString wizardFile = dir.filePath(QStringLiteral("wizard.ZUD"));
        if (result == QDialog::Accepted) {
            Main->FileDialogRunner = [&](QFileDialog*) { return wizardFile; };
            QTest::mouseClick(MainUi().bbSaveAs, Qt::LeftButton);
            Main->FileDialogRunner = nullptr;
        } else {
            VerifyMainUntouched();
        }

        TSim toolSim(simArgs);
        QVERIFY(!toolSim.Path.isEmpty());
        const QString toolFile = dir.filePath(QStringLiteral("zudtool.ZUD"));
        QProcess tool;
        tool.start(QStringLiteral(ZUDTOOL), {"download", "--port", toolSim.Path, toolFile});
        QVERIFY(tool.waitForFinished(60000));
        const QStringList toolLines = QString::fromUtf8(tool.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QString toolTold = toolLines.value(toolLines.size() - 1).replace(toolSim.Path, "PTY");
        const QString toolLost = QStringLiteral("zudtool download: the serial link was lost: ");
        if (toolTold.startsWith(toolLost))
            toolTold.remove(0, toolLost.size());

        QCOMPARE(tool.exitCode(), reason.isEmpty() ? 0 : 1);
        if (!reason.isEmpty()) {
            // Both name a kept file of their own on a line of its own, after the reason.
            const QString wizardKept = KeptFileIn(wizardTold);
            QVERIFY2(!wizardKept.isEmpty(), qPrintable(wizardTold));
            wizardTold.chop(QStringLiteral("\n\nThe bytes received are kept in \"%1\".").arg(wizardKept).size());
            const QString toolKept = KeptFileIn(QStringLiteral("\n\n") + toolTold);
            QVERIFY2(!toolKept.isEmpty() && toolKept != wizardKept, qPrintable(toolTold));
            toolTold = toolLines.value(toolLines.size() - 2).replace(toolSim.Path, "PTY");
            if (toolTold.startsWith(toolLost))
                toolTold.remove(0, toolLost.size());
            QVERIFY2(wizardTold.startsWith(reason), qPrintable(wizardTold));
            QCOMPARE(toolTold, wizardTold);
            QVERIFY(!QFile::exists(toolFile));
            return;
        }
        QVERIFY2(s.Messages.isEmpty(), qPrintable(wizardTold));
        QVERIFY2(toolTold.startsWith(QStringLiteral("Download completed: serial number %1, %2 tests")
                                         .arg(MainUi().leSerialNo->text())
                                         .arg(MainUi().leTestChoice->count())),
                 qPrintable(toolTold));
        // The same bytes but for the moment of the download.
        const QByteArray wizardBytes = WithoutDownloadTime(wizardFile);
        QVERIFY(!wizardBytes.isEmpty());
        QCOMPARE(WithoutDownloadTime(toolFile), wizardBytes);
    }
};

int main(int argc, char** argv)
{
    // The settings store lives in a folder of its own for this run.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // So are the kept downloads.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // No adapter of this machine's marks or chooses a port here.
    QTemporaryDir devices;
    qputenv("ZUD_DEVICE_ROOT", devices.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseTestFonts();
    TWizardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WizardTest.moc"
