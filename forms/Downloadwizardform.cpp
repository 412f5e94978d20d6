// SPDX-License-Identifier: GPL-3.0-or-later
#include "Downloadwizardform.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include <exception>

#include "Comport.h"
#include "Downloadparser.h"
#include "Formfit.h"
#include "Mainform.h"
#include "Messages.h"
#include "Qtmainthreadqueue.h"
#include "Registrysettings.h"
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
    connect(cbSerialPort, &QComboBox::currentIndexChanged, this, [this] { UpdatePortPath(); });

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
    lPortPath->setText(QFontMetrics(lPortPath->font()).elidedText(path, Qt::ElideMiddle, lPortPath->width()));
    lPortPath->setToolTip(index < 0 ? QString() : cbSerialPort->currentText() + " opens " + path);
}

void TDownloadWizard::ShowMessage(const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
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
        ShowMessage(OpenFailedMessage(cbSerialPort->itemText(index), &e), QMessageBox::Critical);
        cbSerialPort->setFocus();
        return;
    } catch (...) {
        SerialCommStream->Disconnect();
        ShowMessage(OpenFailedMessage(cbSerialPort->itemText(index), nullptr), QMessageBox::Critical);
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
    m_session = std::make_unique<TDownloadSession>(*SerialCommStream, Data);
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
    ShowPage(tsDownloading);
}

void TDownloadWizard::Ended(const TDownloadResult& result)
{
    m_ended = result;
    if (m_waitLoop)
        m_waitLoop->quit();
}

void TDownloadWizard::ShowResult(const TDownloadResult& result)
{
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
    ShowMessage(QString::fromStdString(message), QMessageBox::Critical);
    CloseWizard();
}

void TDownloadWizard::ReportLinkLost(const std::string& reason, bool closeWizard)
{
    SerialCommStream->Disconnect();
    QString text = QString::fromUtf8(kLinkLostText);
    if (!reason.empty())
        text += "\n\n" + QString::fromStdString(reason);
    ShowMessage(text, QMessageBox::Critical);
    if (closeWizard)
        CloseWizard();
    else
        ShowPage(tsSelectSerialPort);
}
