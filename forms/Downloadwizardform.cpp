// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadwizardform.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "Comport.h"
#include "Deviceform.h"
#include "Downloadparser.h"
#include "Formfit.h"
#include "Keptdownloads.h"
#include "Mainform.h"
#include "Messages.h"
#include "Qtmainthreadqueue.h"
#include "Registrysettings.h"
#include "Serialdevices.h"
#include "Serialdevicewatcher.h"
#include "Standardicon.h"
#include "Windowplace.h"

TDownloadWizard* DownloadWizard = nullptr;

namespace {

const char* const kOpenFailedText =
    "Failed to open serial port \"%1\".  The specified serial port is either invalid, or it is already in use by "
    "another application.";
const char* const kLinkLostText =
    "The connection to the Zerozavu Zuraz+ was lost.  Check the serial cable and the serial adapter, then start "
    "the download again.";

// Shows a label's whole text (kept as its accessible description) shortened
// in the middle to the width the label has now, again whenever it is resized
// or its font changes: the layout gives the label its final width only after
// the text is first set.
void ElideToWidth(QLabel* label)
{
    label->setText(label->fontMetrics().elidedText(label->accessibleDescription(), Qt::ElideMiddle,
                                                   label->contentsRect().width()));
}

class TElideOnResize final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            ElideToWidth(static_cast<QLabel*>(watched));
        return false;
    }
};

} // namespace

TDownloadWizard::TDownloadWizard(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      SerialCommStream(std::make_unique<TSerialCommStream>())
{
    setupUi(this);
    // The stream's threads hand their failures to the user-interface thread.
    InstallQtMainThreadQueue();
    // A failure of the stream's threads while the wizard talks to the device
    // is the wizard's to report: it ends the wait with its own message, which
    // carries the same reason, or it no longer matters (all bytes were in).
    SetExceptionDisplay([this](const std::string& message) {
        if (isVisible() && !SerialCommStream->LinkError().empty())
            return;
        ShowCommThreadFailure(message);
    });
    SerialCommStream->PortOverride = [](unsigned comNo) { return ReadPortPathOverride(static_cast<int>(comNo)); };

    ShowTextStart(leSerialNo);
    ShowTextStart(leNumberOfTests);

    bbCancel->setIcon(StandardIconWhenShown(this, QStyle::SP_DialogCancelButton));
    bbBack->setIcon(StandardIconWhenShown(this, QStyle::SP_ArrowBack));
    bbNext->setIcon(StandardIconWhenShown(this, QStyle::SP_ArrowForward));
    bbFinish->setIcon(StandardIconWhenShown(this, QStyle::SP_DialogApplyButton));

    connect(bbNext, &QPushButton::clicked, this, [this] { Guarded([this] { bbNextClick(); }); });
    connect(bbBack, &QPushButton::clicked, this, [this] { Guarded([this] { bbBackClick(); }); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { Guarded([this] { bbCancelClick(); }); });
    connect(bbFinish, &QPushButton::clicked, this, [this] { Guarded([this] { bbFinishClick(); }); });
    connect(cbSerialPort, &QComboBox::currentIndexChanged, this, [this] {
        UpdatePortPath();
        UpdatePortAccess();
    });
    lPortPath->installEventFilter(new TElideOnResize(lPortPath));
    lPortAccess->setContentsMargins(0, 6, 0, 0);
    connect(cbSerialPort, &QComboBox::activated, this, [this] { m_portChosenByUser = true; });
    connect(bbDevice, &QPushButton::clicked, this, [this] { Guarded([this] { bbDeviceClick(); }); });

    pcWizard->setCurrentWidget(tsSelectSerialPort);
    UpdateButtons();
}

TDownloadWizard::~TDownloadWizard()
{
    // The session talks through the stream: it goes first.
    m_session.reset();
    SerialCommStream->Disconnect();
    SetExceptionDisplay(ShowCommThreadFailure);
}

// ---------------------------------------------------------------- showing and closing

void TDownloadWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        PlaceWindow(this, size(), TWindowPlace::OverParent);
    }
}

void TDownloadWizard::FormShow()
{
    Data.Clear();
    int index = ReadSerialPort();
    if (index < 0)
        index = 0;
    if (index >= cbSerialPort->count())
        index = cbSerialPort->count() - 1;
    cbSerialPort->setCurrentIndex(index);
    UpdatePortPath();
    ShowPage(tsSelectSerialPort);
    // The devices are looked at only now, not when the program starts.
    if (!m_deviceWatcher) {
        m_deviceWatcher = new TSerialDeviceWatcher(this);
        connect(m_deviceWatcher, &TSerialDeviceWatcher::Changed, this, [this] {
            if (isVisible())
                RefreshPorts();
        });
    }
    m_deviceWatcher->Start();
    m_portChosenByUser = false;
    RefreshPorts();
    // No control starts with the focus; the dialog's activation would give it
    // one after this handler, so it is taken away once that has happened.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    QTimer::singleShot(0, this, [this] {
        if (QWidget* f = focusWidget())
            f->clearFocus();
    });
}

void TDownloadWizard::done(int result)
{
    if (m_busy) {
        // The running wait ends first; it closes the wizard itself.
        bbCancelClick();
        return;
    }
    QDialog::done(result);
    FormClose();
}

void TDownloadWizard::FormClose()
{
    if (m_deviceWatcher)
        m_deviceWatcher->Stop();
    SerialCommStream->Disconnect();
    Data.Clear();
}

void TDownloadWizard::CloseWizard()
{
    m_busy = false;
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------- pages and buttons

void TDownloadWizard::ShowPage(QWidget* page)
{
    pcWizard->setCurrentWidget(page);
    UpdateButtons();
}

void TDownloadWizard::UpdateButtons()
{
    QWidget* page = pcWizard->currentWidget();
    const bool finished = page == tsFinished;
    bbCancel->setEnabled(true);
    bbBack->setEnabled(page == tsWaitingForConnection);
    bbNext->setVisible(!finished);
    bbNext->setEnabled(page == tsSelectSerialPort);
    bbNext->setDefault(!finished);
    bbFinish->setVisible(finished);
    bbFinish->setEnabled(finished && !Data.Records.empty());
    bbFinish->setDefault(finished);
}

QString TDownloadWizard::PortPathForIndex(int index) const
{
    if (index < 0)
        return QString();
    return QString::fromStdString(ResolveComPort(static_cast<unsigned>(index + 1), SerialCommStream->PortOverride));
}

void TDownloadWizard::UpdatePortPath()
{
    // So that the user sees which device the chosen COM item opens.
    const int index = cbSerialPort->currentIndex();
    const QString path = PortPathForIndex(index);
    // Room for every device of the default table, however wide the marked
    // items make the list; a longer path of the user's is shortened.
    const QFontMetrics metrics(lPortPath->font());
    int room = 0;
    for (unsigned n = 1; n <= static_cast<unsigned>(kComPortCount); ++n)
        room = std::max(room, metrics.horizontalAdvance(QString::fromStdString(ResolveComPort(n))));
    lPortPath->setMinimumWidth(room);
    lPortPath->setAccessibleDescription(path);
    ElideToWidth(lPortPath);
    lPortPath->setToolTip(index < 0 ? QString()
                                    : QString::fromStdString(ComPortName(static_cast<unsigned>(index + 1))) +
                                          " opens " + path);
}

// ---------------------------------------------------------------- the devices plugged in

void TDownloadWizard::RefreshPorts()
{
    const TSerialDevices devices;
    for (int i = 0; i < cbSerialPort->count(); ++i) {
        QString text = QString::fromStdString(ComPortName(static_cast<unsigned>(i + 1)));
        if (devices.Present(PortPathForIndex(i).toStdString()))
            text += " (present)";
        if (cbSerialPort->itemText(i) != text)
            cbSerialPort->setItemText(i, text);
    }
    // The marked items are wider: the list keeps room for the widest and
    // the path beside it keeps its own, so the wizard grows instead.
    constexpr int kDesignWidth = 105;
    cbSerialPort->setMinimumWidth(std::max(kDesignWidth, cbSerialPort->sizeHint().width()));
    if (!m_portChosenByUser && !m_busy && pcWizard->currentWidget() == tsSelectSerialPort)
        ChooseOnlyAdapter();
    UpdatePortPath();
    UpdatePortAccess();
}

void TDownloadWizard::ChooseOnlyAdapter()
{
    const TSerialDevices devices;
    if (devices.Present(PortPathForIndex(cbSerialPort->currentIndex()).toStdString()))
        return;
    const std::vector<TSerialAdapter> adapters = devices.Adapters();
    if (adapters.size() != 1)
        return;
    // The first item that opens it; an adapter that no item reaches waits
    // for the Device button.
    for (int i = 0; i < cbSerialPort->count(); ++i)
        if (devices.SameDevice(PortPathForIndex(i).toStdString(), adapters.front().Path)) {
            cbSerialPort->setCurrentIndex(i);
            return;
        }
}

void TDownloadWizard::UpdatePortAccess()
{
    // Said before Next, so that the user does not meet it as a failure to open.
    const TSerialDevices devices;
    std::vector<std::string> paths;
    const std::string chosen = PortPathForIndex(cbSerialPort->currentIndex()).toStdString();
    if (devices.Present(chosen))
        paths.push_back(chosen);
    for (const TSerialAdapter& a : devices.Adapters())
        paths.push_back(a.Path);
    const TGroupLack lack = devices.LackingGroup(paths);
    if (lack.Device.empty()) {
        lPortAccess->hide();
        return;
    }
    const QString group = QString::fromStdString(lack.Group);
    if (lack.JoinedSinceLogin)
        lPortAccess->setText(QStringLiteral("Your user may not open serial ports yet: it was added to the group "
                                            "\"%1\" after this login. Log out and in again (or restart).")
                                 .arg(group));
    else
        lPortAccess->setText(QStringLiteral("Your user may not open serial ports: %1 belongs to the group \"%2\", "
                                            "which your user is not in. Join it with\n\n"
                                            "sudo usermod -aG %2 $USER\n\n"
                                            "then log out and in again.")
                                 .arg(QString::fromStdString(lack.Device), group));
    lPortAccess->show();
}

void TDownloadWizard::bbDeviceClick()
{
    const int index = cbSerialPort->currentIndex();
    if (index < 0 || m_busy)
        return;
    const unsigned comNo = static_cast<unsigned>(index + 1);
    TDeviceForm form(this);
    form.SetPort(static_cast<int>(comNo), ReadPortPathOverride(static_cast<int>(comNo)), ResolveComPort(comNo));
    const TSerialDevices devices;
    form.SetAdapters(devices.Adapters());
    connect(m_deviceWatcher, &TSerialDeviceWatcher::Changed, &form,
            [&form] { form.SetAdapters(TSerialDevices().Adapters()); });
    if (form.exec() != QDialog::Accepted)
        return;
    WritePortPathOverride(static_cast<int>(comNo), form.ChosenPath());
    m_portChosenByUser = true;
    RefreshPorts();
}

void TDownloadWizard::ShowMessage(const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

QString TDownloadWizard::WithKeptFile(QString text) const
{
    const std::string line = KeptDownloadLine(KeptFile, KeepError);
    if (!line.empty())
        text += "\n\n" + QString::fromStdString(line);
    return text;
}

QString TDownloadWizard::OpenFailedMessage(const QString& item, const std::exception* reason)
{
    QString text = QString::fromUtf8(kOpenFailedText).arg(item);
    if (!reason)
        return text;
    const QString why = QString::fromStdString(reason->what());
    if (!why.isEmpty())
        text += "\n\n" + why;
    if (IsPermissionDenied(*reason))
        text += "\n\n" + QString::fromUtf8(kPortPermissionHint);
    return text;
}

// ---------------------------------------------------------------- the download

void TDownloadWizard::bbNextClick()
{
    if (pcWizard->currentWidget() != tsSelectSerialPort || m_busy)
        return;
    try {
        RunDownload();
    } catch (...) {
        // Whatever escapes is shown by the caller; the wizard must not stay
        // connected or refuse to close.
        m_busy = false;
        m_session.reset();
        SerialCommStream->Disconnect();
        throw;
    }
}

void TDownloadWizard::RunDownload()
{
    const int index = cbSerialPort->currentIndex();
    if (index < 0) {
        ShowMessage(QString::fromUtf8(kSelectPortMessage), QMessageBox::Information);
        cbSerialPort->setFocus();
        return;
    }

    SerialCommStream->ComPortNo = static_cast<unsigned>(index + 1);
    try {
        SerialCommStream->Connect();
    } catch (const std::exception& e) {
        SerialCommStream->Disconnect();
        ShowMessage(OpenFailedMessage(QString::fromStdString(ComPortName(SerialCommStream->ComPortNo)), &e),
                    QMessageBox::Critical);
        cbSerialPort->setFocus();
        return;
    } catch (...) {
        SerialCommStream->Disconnect();
        ShowMessage(OpenFailedMessage(QString::fromStdString(ComPortName(SerialCommStream->ComPortNo)), nullptr),
                    QMessageBox::Critical);
        cbSerialPort->setFocus();
        return;
    }
    // Only a port that could be opened is remembered.
    WriteSerialPort(index);

    CancelWaitRequested = false;
    BackRequested = false;
    CancelDownloadRequested = false;
    m_busy = true;
    ShowPage(tsWaitingForConnection);
    const TDownloadResult result = Converse();
    m_busy = false;
    ShowResult(result);
}

TDownloadResult TDownloadWizard::Converse()
{
    m_ended.reset();
    KeptFile.clear();
    KeepError.clear();
    m_session = std::make_unique<TDownloadSession>(*SerialCommStream, Data);
    m_session->KeepFolder = KeptDownloadsFolder();
    m_session->Start(*this, &MainThreadQueue());
    QEventLoop loop;
    m_waitLoop = &loop;
    while (!m_ended)
        loop.exec();
    m_waitLoop = nullptr;
    // The session's thread is done with the stream and the data set.
    m_session.reset();
    return *m_ended;
}

void TDownloadWizard::DownloadStarted()
{
    CancelDownloadRequested = false;
    lProgress->clear();
    ShowPage(tsDownloading);
}

QString TDownloadWizard::ProgressText(const TDownloadProgress& progress)
{
    const QLocale locale;
    QString text = QStringLiteral("Received %1 bytes").arg(locale.toString(qulonglong(progress.BytesReceived)));
    if (progress.RecordCount >= 0)
        text += QStringLiteral(", test %1 of %2")
                    .arg(locale.toString(progress.RecordsDone), locale.toString(progress.RecordCount));
    return text;
}

void TDownloadWizard::ProgressChanged(const TDownloadProgress& progress)
{
    if (pcWizard->currentWidget() == tsDownloading)
        lProgress->setText(ProgressText(progress));
}

void TDownloadWizard::Ended(const TDownloadResult& result)
{
    m_ended = result;
    if (m_waitLoop)
        m_waitLoop->quit();
}

void TDownloadWizard::ShowResult(const TDownloadResult& result)
{
    KeptFile = result.KeptFile;
    KeepError = result.KeepError;
    switch (result.End) {
    case TDownloadEnd::deInvalidData:
    case TDownloadEnd::deTooLarge:
        ReportInvalidData(result.Message);
        return;
    // While waiting for the prompt the user may pick another port; a partial
    // download is dropped with the wizard.
    case TDownloadEnd::deLinkLost:
        ReportLinkLost(result.Message, result.Downloading);
        return;
    case TDownloadEnd::deCancelled:
        SerialCommStream->Disconnect();
        // Back returns to the list even when the prompt came just before it.
        if (BackRequested && !CancelWaitRequested && !CancelDownloadRequested)
            ShowPage(tsSelectSerialPort);
        else
            CloseWizard();
        return;
    case TDownloadEnd::deFailed:
        std::rethrow_exception(result.Failure);
    case TDownloadEnd::deCompleted:
        break;
    }

    SerialCommStream->Disconnect();
    ShowPage(tsFinished);
    leSerialNo->setText(QString::fromStdString(Data.Device.SerialNumber));
    leNumberOfTests->setText(QString::number(Data.RecordCount));
    lNoData->setVisible(Data.Records.empty());
    UpdateButtons();
}

void TDownloadWizard::CancelSession()
{
    if (m_session)
        m_session->Cancel();
}

void TDownloadWizard::bbBackClick()
{
    if (pcWizard->currentWidget() != tsWaitingForConnection)
        return;
    BackRequested = true;
    CancelSession();
}

void TDownloadWizard::bbCancelClick()
{
    QWidget* page = pcWizard->currentWidget();
    if (page == tsWaitingForConnection && m_busy) {
        CancelWaitRequested = true;
        CancelSession();
    } else if (page == tsDownloading && m_busy) {
        CancelDownloadRequested = true;
        CancelSession();
    } else {
        CloseWizard();
    }
}

void TDownloadWizard::bbFinishClick()
{
    if (pcWizard->currentWidget() != tsFinished || Data.Records.empty())
        return;
    TTestData* target = FinishTarget ? FinishTarget : Main ? &Main->Data : nullptr;
    if (target)
        target->Assign(Data);
    done(QDialog::Accepted);
}

void TDownloadWizard::ReportInvalidData(const std::string& message)
{
    SerialCommStream->Disconnect();
    ShowMessage(WithKeptFile(QString::fromStdString(message)), QMessageBox::Critical);
    CloseWizard();
}

void TDownloadWizard::ReportLinkLost(const std::string& reason, bool closeWizard)
{
    SerialCommStream->Disconnect();
    QString text = QString::fromUtf8(kLinkLostText);
    if (!reason.empty())
        text += "\n\n" + QString::fromStdString(reason);
    ShowMessage(WithKeptFile(text), QMessageBox::Critical);
    if (closeWizard)
        CloseWizard();
    else
        ShowPage(tsSelectSerialPort);
}
