// SPDX-License-Identifier: GPL-3.0-or-later
// The download wizard's first page against trees of fake devices: the test
// points the program's device root (ZUD_DEVICE_ROOT) at a folder holding
// dev/ttyUSB0, dev/serial/by-id/... links and sys/class/tty/.../type, and
// plugs adapters in and out while the page is shown.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../Otherusers.h"
#include "Appforms.h"
#include "Deviceform.h"
#include "Downloadwizardform.h"
#include "Mainform.h"
#include "Mainwindowui.h"
#include "Registrysettings.h"
#include "Serialdevices.h"
#include "Testfonts.h"

namespace {

const QString kFtdi = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString kProlific = QStringLiteral("usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0");

// As root, main() prepares a device of the group dialout and runs the tests
// as nobody, so that the wizard meets a port the login may not open.
QString g_groupTree;

void Store(const QString& key, const QVariant& value)
{
    QSettings s(Registrysettings::kOrganisation, Registrysettings::kApplication);
    if (value.isValid())
        s.setValue(key, value);
    else
        s.remove(key);
    s.sync();
}

QString SettingsFileText()
{
    QSettings s(Registrysettings::kOrganisation, Registrysettings::kApplication);
    QFile f(s.fileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A folder standing in for "/" where the program looks at /dev and /sys.
class TDeviceTree {
public:
    TDeviceTree()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("dev"));
        qputenv(TSerialDevices::kRootVariable, m_dir.path().toLocal8Bit());
    }
    ~TDeviceTree() { qunsetenv(TSerialDevices::kRootVariable); }
    QString Path(const QString& rel) const { return m_dir.filePath(rel); }
    void File(const QString& rel, const QByteArray& text = {})
    {
        QDir(m_dir.path()).mkpath(QFileInfo(Path(rel)).path());
        QFile f(Path(rel));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    // As udev does it: the node, then a relative link in /dev/serial/by-id.
    void Plug(const QString& name, const QString& device)
    {
        File("dev/" + device);
        QDir(m_dir.path()).mkpath(QStringLiteral("dev/serial/by-id"));
        QFile::link("../../" + device, Path("dev/serial/by-id/" + name));
    }
    // The link and the node go; the last adapter takes the by-id folder with it.
    void Unplug(const QString& name, const QString& device)
    {
        QFile::remove(Path("dev/serial/by-id/" + name));
        QFile::remove(Path("dev/" + device));
        QDir(Path(QStringLiteral("dev/serial"))).removeRecursively();
    }

private:
    QTemporaryDir m_dir;
};

// Acts while the wizard's modal loop (and any dialog's above it) runs: each
// step once its condition holds, in order. Message boxes are kept and closed.
// After the time limit everything modal is closed, so that a fault fails the
// test instead of hanging it.
class TSteps : public QObject {
public:
    using TCond = std::function<bool()>;
    using TAct = std::function<void()>;
    void When(TCond cond, TAct act) { m_steps.push_back({std::move(cond), std::move(act)}); }
    void Start(int timeoutMs = 20000)
    {
        m_clock.start();
        m_timeoutMs = timeoutMs;
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(5);
    }
    bool AllDone() const { return m_next == m_steps.size(); }
    QStringList Messages;

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box != m_closing) {
                Messages << box->text();
                m_closing = box;
                QMetaObject::invokeMethod(
                    box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
            }
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                QMetaObject::invokeMethod(
                    dialog, [dialog] { dialog->reject(); }, Qt::QueuedConnection);
            return;
        }
        if (m_next < m_steps.size() && m_steps[m_next].Cond()) {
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
    QPointer<QMessageBox> m_closing;
};

QStringList ItemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The 20 items with " (present)" after the given numbers.
QStringList Marked(std::initializer_list<int> present)
{
    QStringList texts;
    for (int n = 1; n <= 20; ++n)
        texts << QStringLiteral("COM%1").arg(n) + (std::find(present.begin(), present.end(), n) != present.end()
                                                       ? QStringLiteral(" (present)")
                                                       : QString());
    return texts;
}

TDeviceForm* DeviceForm()
{
    return qobject_cast<TDeviceForm*>(QApplication::activeModalWidget());
}

// Clicks the row of the device list whose third column (the by-id name)
// or, for an empty name, first column is the text.
bool ClickRow(TDeviceForm* form, const QString& text)
{
    QTreeWidget* tree = form->tvAdapters;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->text(2) == text || (text.isEmpty() && item->text(2).isEmpty() && i == 0)) {
            tree->scrollToItem(item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
            return tree->currentItem() == item;
        }
    }
    return false;
}

} // namespace

class TPortsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAppForms> Forms;
    TDownloadWizard* W = nullptr;

    TSteps::TCond PageOne() const
    {
        return [this] { return W->isVisible() && W->pcWizard->currentWidget() == W->tsSelectSerialPort; };
    }
    // The dialog above the wizard has closed.
    TSteps::TCond BackOnTheWizard() const
    {
        return [this] { return QApplication::activeModalWidget() == W; };
    }
    TSteps::TAct Cancel()
    {
        return [this] { QTest::mouseClick(W->bbCancel, Qt::LeftButton); };
    }
    // The main window's Download button; the steps run meanwhile.
    void Run(TSteps& steps)
    {
        steps.Start();
        QTest::mouseClick(MainUi().bbDownload, Qt::LeftButton);
        QVERIFY2(steps.Messages.isEmpty(), qPrintable(steps.Messages.join(" | ")));
        QVERIFY2(steps.AllDone(), "the wizard closed before every step ran");
        QVERIFY(!W->isVisible());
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
        QSettings(Registrysettings::kOrganisation, Registrysettings::kApplication).clear();
    }

    // Items whose device is there are marked; built-in ports without a UART
    // behind their node are not; the path beside the list is the device as before.
    void presentMarks()
    {
        TDeviceTree tree;
        tree.File(QStringLiteral("dev/ttyUSB0"));
        tree.File(QStringLiteral("dev/ttyACM1"));
        tree.File(QStringLiteral("dev/ttyS0"));
        tree.File(QStringLiteral("sys/class/tty/ttyS0/type"), "0\n");
        tree.File(QStringLiteral("dev/ttyS1"));
        tree.File(QStringLiteral("sys/class/tty/ttyS1/type"), "4\n");
        tree.Plug(kFtdi, QStringLiteral("ttyUSB2"));
        Store(QStringLiteral("Ports/COM12"), "/dev/serial/by-id/" + kProlific);
        Store(QStringLiteral("Ports/COM13"), "/dev/serial/by-id/" + kFtdi);
        QStringList texts;
        QString path, tip;
        TSteps steps;
        steps.When(PageOne(), [&] {
            texts = ItemTexts(W->cbSerialPort);
            path = W->lPortPath->text();
            tip = W->lPortPath->toolTip();
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        Run(steps);
        QCOMPARE(texts, Marked({1, 3, 6, 10, 13}));
        QCOMPARE(path, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(tip, QStringLiteral("COM1 opens /dev/ttyUSB0"));
    }

    // A path longer than the room beside the list is shortened in the middle
    // to the label's width whenever that changes, and only then; the tool tip
    // and the accessible description keep it whole.
    void longPathFitsTheLabel()
    {
        const QString path =
            QStringLiteral("/tmp/by-id/usb-Zerozavu_Serial_Adapter_With_A_Long_Name_0123456789-if00-port0");
        Store(QStringLiteral("Ports/COM1"), path);
        struct TShown {
            QString Text;
            int Room = 0;
            int Advance = 0;
        };
        QList<TShown> shown;
        QString tip, description;
        const auto look = [&] {
            QLabel* label = W->lPortPath;
            shown.append(
                {label->text(), label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text())});
        };
        TSteps steps;
        steps.When(PageOne(), [&] {
            QLabel* label = W->lPortPath;
            tip = label->toolTip();
            description = label->accessibleDescription();
            look(); // as the layout made it
            const int whole = label->fontMetrics().horizontalAdvance(path);
            for (const int width : {whole / 4, whole + 8, whole / 2}) {
                label->resize(width, label->height());
                look();
            }
            // A larger font: the fixed-size wizard grows, the label with it.
            const QFont before = W->font();
            QFont font = before;
            font.setPointSize(font.pointSize() * 2);
            W->setFont(font);
            W->layout()->activate();
            QCoreApplication::processEvents();
            look();
            W->setFont(before);
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        Run(steps);
        QCOMPARE(tip, "COM1 opens " + path);
        QCOMPARE(description, path);
        QCOMPARE(shown.size(), 5);
        for (const TShown& s : shown) {
            QVERIFY2(s.Advance <= s.Room, qPrintable(QString("%1 > %2: %3").arg(s.Advance).arg(s.Room).arg(s.Text)));
            QVERIFY2(!s.Text.isEmpty(), qPrintable(QString::number(s.Room)));
            const bool whole = s.Text == path;
            QCOMPARE(s.Text.contains(QChar(0x2026)), !whole);
            if (!whole) {
                QVERIFY(s.Text.startsWith(QStringLiteral("/tmp/")));
                QVERIFY(s.Text.endsWith(QStringLiteral("port0")) || s.Room < 100);
            }
        }
        QVERIFY(shown[1].Text.contains(QChar(0x2026)));
        QCOMPARE(shown[2].Text, path);
        QVERIFY(shown[3].Text.contains(QChar(0x2026)));
    }

    // The remembered item's device is absent and exactly one adapter is
    // plugged in: the first item that opens it is chosen, and nothing is stored.
    void automaticChoice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("devices");  // plain nodes
        QTest::addColumn<QStringList>("adapters"); // "by-id name=node"
        QTest::addColumn<QStringList>("mappings"); // "COMn=path"
        QTest::addColumn<int>("chosen");
        const QString a = kFtdi + "=";
        const QString b = kProlific + "=";
        QTest::newRow("one adapter") << 4 << QStringList{} << QStringList{a + "ttyUSB1"} << QStringList{} << 1;
        QTest::newRow("a modem-class adapter")
            << 0 << QStringList{} << QStringList{a + "ttyACM2"} << QStringList{} << 6;
        QTest::newRow("reached through a mapping") << 0 << QStringList{} << QStringList{a + "ttyUSB7"}
                                                   << QStringList{"COM15=/dev/serial/by-id/" + kFtdi} << 14;
        QTest::newRow("remembered one present")
            << 4 << QStringList{"ttyACM0"} << QStringList{a + "ttyUSB1"} << QStringList{} << 4;
        QTest::newRow("two adapters") << 4 << QStringList{} << QStringList{a + "ttyUSB1", b + "ttyUSB2"}
                                      << QStringList{} << 4;
        QTest::newRow("no item opens it") << 4 << QStringList{} << QStringList{a + "ttyUSB7"} << QStringList{} << 4;
        QTest::newRow("no adapter") << 4 << QStringList{"ttyUSB0"} << QStringList{} << QStringList{} << 4;
    }
    void automaticChoice()
    {
        QFETCH(int, stored);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, adapters);
        QFETCH(QStringList, mappings);
        QFETCH(int, chosen);
        TDeviceTree tree;
        for (const QString& d : devices)
            tree.File("dev/" + d);
        for (const QString& a : adapters)
            tree.Plug(a.section('=', 0, 0), a.section('=', 1));
        for (const QString& m : mappings)
            Store("Ports/" + m.section('=', 0, 0), m.section('=', 1));
        Store(QStringLiteral("SerialPort"), stored);
        int shown = -1;
        QString path;
        TSteps steps;
        steps.When(PageOne(), [&] {
            shown = W->cbSerialPort->currentIndex();
            path = W->lPortPath->toolTip();
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        Run(steps);
        QCOMPARE(shown, chosen);
        QVERIFY2(path.startsWith(QStringLiteral("COM%1 opens ").arg(chosen + 1)), qPrintable(path));
        QCOMPARE(QSettings(Registrysettings::kOrganisation, Registrysettings::kApplication)
                     .value(QStringLiteral("SerialPort"))
                     .toInt(),
                 stored);
    }

    // The message of a port that cannot be opened names the port, not its mark.
    void openFailedNamesThePort()
    {
        TDeviceTree tree;
        // There for the wizard, missing for the system, which opens the real path.
        tree.File(QStringLiteral("dev/zud-no-such-port"));
        Store(QStringLiteral("Ports/COM7"), QStringLiteral("/dev/zud-no-such-port"));
        QString item;
        TSteps steps;
        steps.When(PageOne(), [&] {
            W->cbSerialPort->setCurrentIndex(6);
            item = W->cbSerialPort->currentText();
            QTest::mouseClick(W->bbNext, Qt::LeftButton);
        });
        steps.When([&] { return !steps.Messages.isEmpty() && QApplication::activeModalWidget() == W; }, Cancel());
        steps.Start();
        QTest::mouseClick(MainUi().bbDownload, Qt::LeftButton);
        QVERIFY(steps.AllDone());
        QCOMPARE(item, QStringLiteral("COM7 (present)"));
        QCOMPARE(steps.Messages.size(), 1);
        QVERIFY2(steps.Messages[0].startsWith(QStringLiteral(
                     "Failed to open serial port \"COM7\".  The specified serial port is either invalid")),
                 qPrintable(steps.Messages[0]));
    }

    // A wizard last closed while it waited for the device starts on page 1
    // again and chooses as on its first showing.
    void choiceAfterAWait()
    {
        int master = -1, slave = -1;
        char name[256] = {};
        QVERIFY(openpty(&master, &slave, name, nullptr, nullptr) == 0);
        TDeviceTree tree;
        tree.Plug(kFtdi, QStringLiteral("ttyUSB1"));
        // The terminal is outside the tree: for the wizard its device is absent.
        Store(QStringLiteral("Ports/COM1"), QString::fromLocal8Bit(name));
        Store(QStringLiteral("SerialPort"), 0);
        TSteps first;
        first.When(PageOne(), [this] {
            W->cbSerialPort->setCurrentIndex(0);
            QTest::mouseClick(W->bbNext, Qt::LeftButton);
        });
        first.When([this] { return W->isVisible() && W->pcWizard->currentWidget() == W->tsWaitingForConnection; },
                   Cancel());
        Run(first);
        close(master);
        close(slave);
        int shown = -1;
        TSteps second;
        second.When(PageOne(), [&] {
            shown = W->cbSerialPort->currentIndex();
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        Run(second);
        QCOMPARE(shown, 1);
    }

    // Device... maps the chosen item to an adapter by its by-id name in the
    // settings file; Cancel writes nothing; the default device removes it.
    void deviceMapping()
    {
        TDeviceTree tree;
        tree.Plug(kFtdi, QStringLiteral("ttyUSB5"));
        tree.Plug(kProlific, QStringLiteral("ttyUSB6"));
        Store(QStringLiteral("SerialPort"), 2);
        QStringList rows;
        QString label, fileAfterOk, fileAfterCancel, tipAfterOk, chosenAtReopen;
        QStringList textsAfterOk;
        bool clicked[3] = {false, false, false};
        TSteps steps;
        const auto deviceFormOpen = [] { return DeviceForm() != nullptr; };
        const auto clickDevice = [this] { QTest::mouseClick(W->bbDevice, Qt::LeftButton); };
        const auto ok = [](TDeviceForm* f) {
            QTest::mouseClick(f->bbButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        };
        steps.When(PageOne(), clickDevice);
        steps.When(deviceFormOpen, [&] {
            TDeviceForm* f = DeviceForm();
            label = f->lDeviceFor->text();
            for (int i = 0; i < f->tvAdapters->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = f->tvAdapters->topLevelItem(i);
                rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
            }
            clicked[0] = ClickRow(f, kProlific);
            ok(f);
        });
        steps.When(BackOnTheWizard(), [&] {
            fileAfterOk = SettingsFileText();
            tipAfterOk = W->lPortPath->toolTip();
            textsAfterOk = ItemTexts(W->cbSerialPort);
            clickDevice();
        });
        steps.When(deviceFormOpen, [&] {
            TDeviceForm* f = DeviceForm();
            chosenAtReopen = f->tvAdapters->currentItem()->text(2);
            clicked[1] = ClickRow(f, kFtdi);
            QTest::mouseClick(f->bbButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        steps.When(BackOnTheWizard(), [&] {
            fileAfterCancel = SettingsFileText();
            clickDevice();
        });
        steps.When(deviceFormOpen, [&] {
            TDeviceForm* f = DeviceForm();
            clicked[2] = ClickRow(f, QString());
            ok(f);
        });
        steps.When(BackOnTheWizard(), Cancel());
        Run(steps);

        QCOMPARE(label, QStringLiteral("&Device that COM3 opens:"));
        QCOMPARE(rows, (QStringList{"Default device | /dev/ttyUSB2 | ",
                                    "FTDI FT232R USB UART A50285BI | /dev/ttyUSB5 | " + kFtdi,
                                    "Prolific Technology Inc. USB-Serial Controller D | /dev/ttyUSB6 | " + kProlific}));
        QVERIFY(clicked[0] && clicked[1] && clicked[2]);
        const QString line = "COM3=/dev/serial/by-id/" + kProlific + "\n";
        QVERIFY2(fileAfterOk.contains("[Ports]\n" + line), qPrintable(fileAfterOk));
        QCOMPARE(tipAfterOk, "COM3 opens /dev/serial/by-id/" + kProlific);
        QCOMPARE(textsAfterOk, Marked({3}));
        QCOMPARE(chosenAtReopen, kProlific);
        QCOMPARE(fileAfterCancel, fileAfterOk);
        const QString fileAtEnd = SettingsFileText();
        QVERIFY2(!fileAtEnd.contains(QStringLiteral("COM3")), qPrintable(fileAtEnd));
        QCOMPARE(ReadPortPathOverride(3), std::string());
    }

    // The page follows adapters plugged in and out while it is shown; the
    // only adapter is chosen until the user picks an item; the device list
    // follows too.
    void adapterAppears()
    {
        TDeviceTree tree;
        Store(QStringLiteral("SerialPort"), 4);
        QStringList before, plugged, unplugged, afterUserChoice;
        int chosenBefore = -1, chosenPlugged = -1, chosenAfterUserChoice = -1;
        int rowsBefore = -1, rowsPlugged = -1;
        TSteps steps;
        steps.When(PageOne(), [&] {
            before = ItemTexts(W->cbSerialPort);
            chosenBefore = W->cbSerialPort->currentIndex();
            tree.Plug(kFtdi, QStringLiteral("ttyUSB0"));
        });
        steps.When([&] { return W->cbSerialPort->itemText(0) != QStringLiteral("COM1"); },
                   [&] {
                       plugged = ItemTexts(W->cbSerialPort);
                       chosenPlugged = W->cbSerialPort->currentIndex();
                       tree.Unplug(kFtdi, QStringLiteral("ttyUSB0"));
                   });
        steps.When([&] { return W->cbSerialPort->itemText(0) == QStringLiteral("COM1"); },
                   [&] {
                       unplugged = ItemTexts(W->cbSerialPort);
                       // The user picks COM5 by keyboard: from now on the choice is theirs.
                       W->cbSerialPort->setFocus();
                       for (int i = 0; i < 4; ++i)
                           QTest::keyClick(W->cbSerialPort, Qt::Key_Down);
                       tree.Plug(kFtdi, QStringLiteral("ttyUSB1"));
                   });
        steps.When([&] { return W->cbSerialPort->itemText(1) != QStringLiteral("COM2"); },
                   [&] {
                       afterUserChoice = ItemTexts(W->cbSerialPort);
                       chosenAfterUserChoice = W->cbSerialPort->currentIndex();
                       QTest::mouseClick(W->bbDevice, Qt::LeftButton);
                   });
        steps.When([] { return DeviceForm() != nullptr; },
                   [&] {
                       rowsBefore = DeviceForm()->tvAdapters->topLevelItemCount();
                       tree.Plug(kProlific, QStringLiteral("ttyUSB3"));
                   });
        steps.When([&] { return DeviceForm() && DeviceForm()->tvAdapters->topLevelItemCount() != rowsBefore; },
                   [&] {
                       rowsPlugged = DeviceForm()->tvAdapters->topLevelItemCount();
                       QTest::mouseClick(DeviceForm()->bbButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                   });
        steps.When(BackOnTheWizard(), Cancel());
        Run(steps);
        QCOMPARE(before, Marked({}));
        QCOMPARE(chosenBefore, 4);
        QCOMPARE(plugged, Marked({1}));
        QCOMPARE(chosenPlugged, 0);
        QCOMPARE(unplugged, Marked({}));
        QCOMPARE(afterUserChoice, Marked({2}));
        QCOMPARE(chosenAfterUserChoice, 4);
        QCOMPARE(rowsBefore, 2); // the default device and one adapter
        QCOMPARE(rowsPlugged, 3);
    }

    // A login outside the group that owns the adapter is told so on page 1,
    // with the command; a device it may open says nothing.
    void groupMissing()
    {
        QString shown;
        bool visible = true;
        {
            TDeviceTree tree;
            tree.Plug(kFtdi, QStringLiteral("ttyUSB0"));
            TSteps steps;
            steps.When(PageOne(), [&] {
                visible = W->lPortAccess->isVisible();
                QTest::mouseClick(W->bbCancel, Qt::LeftButton);
            });
            Run(steps);
            QVERIFY(!visible);
        }
        if (g_groupTree.isEmpty())
            QSKIP("needs root: main() makes a device of the group dialout and runs the tests as nobody");
        qputenv(TSerialDevices::kRootVariable, g_groupTree.toLocal8Bit());
        TSteps steps;
        steps.When(PageOne(), [&] {
            visible = W->lPortAccess->isVisible();
            shown = W->lPortAccess->text();
            QTest::mouseClick(W->bbCancel, Qt::LeftButton);
        });
        Run(steps);
        qunsetenv(TSerialDevices::kRootVariable);
        QVERIFY(visible);
        const QString group = QString::fromLocal8Bit(getgrgid(20) ? getgrgid(20)->gr_name : "20");
        QCOMPARE(shown, QStringLiteral("Your user may not open serial ports: /dev/ttyUSB0 belongs to the group \"%1\", "
                                       "which your user is not in. Join it with\n\nsudo usermod -aG %1 $USER\n\nthen "
                                       "log out and in again.")
                            .arg(group));
    }
};

int main(int argc, char** argv)
{
    // As root: a device of group 20 (dialout on Debian) that only its group
    // may use, then the rest of the run as nobody; root may open anything.
    QTemporaryDir groupTree;
    if (geteuid() == 0 && groupTree.isValid()) {
        const QString dev = groupTree.filePath(QStringLiteral("dev"));
        QDir().mkpath(dev);
        const QByteArray node = (dev + "/ttyUSB0").toLocal8Bit();
        const int fd = open(node.constData(), O_WRONLY | O_CREAT, 0600);
        if (fd >= 0)
            close(fd);
        const gid_t nogroup = 65534;
        // nobody must reach the tree and Qt's plugins; where it cannot (a
        // chroot whose / is closed to others) the run stays root's.
        if (chmod(groupTree.path().toLocal8Bit().constData(), 0755) == 0 &&
            OthersCanEnter(groupTree.path().toStdString()) &&
            OthersCanEnter(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) &&
            chown(node.constData(), 0, 20) == 0 && chmod(node.constData(), 0660) == 0 && setgroups(1, &nogroup) == 0 &&
            setresgid(nogroup, nogroup, 0) == 0 && setresuid(65534, 65534, 0) == 0)
            g_groupTree = groupTree.path();
    }
    // The settings store lives in a folder of its own for this run.
    int status = 0;
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        UseTestFonts();
        TPortsTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    // Root again, to remove what root made.
    if (!g_groupTree.isEmpty() && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0))
        return 1;
    // The change of identity made the process undumpable; the leak checker
    // of a sanitizer build needs to trace it at exit.
    prctl(PR_SET_DUMPABLE, 1);
    return status;
}

#include "PortsTest.moc"
