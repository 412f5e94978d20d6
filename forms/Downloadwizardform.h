// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QMessageBox>

#include <memory>
#include <optional>

#include "Downloadparser.h"
#include "Downloadsession.h"
#include "Serialcommstream.h"
#include "Zud.h"
#include "ui_Downloadwizardform.h"

class QEventLoop;
class TSerialDeviceWatcher;

// The download wizard: choose the port, wait for the device's prompt, fetch
// the stored tests, show what came. It owns the program's only serial stream
// and a data set of its own, which Finish copies into the main window's.
//
// The conversation with the device is a download session (device/) on a
// thread of its own; the Next handler starts it and runs an event loop until
// the session has ended, so Cancel and Back stay usable and a wizard waiting
// for a device that is switched off costs no processor time. The session's
// news comes to the user-interface thread through the main-thread queue.
// There is no time-out.
class TDownloadWizard : public QDialog, public Ui::TDownloadWizard, private TDownloadObserver {
    Q_OBJECT
public:
    explicit TDownloadWizard(QWidget* parent = nullptr);
    ~TDownloadWizard() override;

    std::unique_ptr<TSerialCommStream> SerialCommStream;
    // The downloaded data set; emptied when the wizard is shown and closed.
    TTestData Data;

    bool CancelWaitRequested = false;
    bool BackRequested = false;
    bool CancelDownloadRequested = false;

    // Where Finish copies the data set; the main window's when not set (a
    // program without the main window sets its own).
    TTestData* FinishTarget = nullptr;
    // Where the last download's bytes were kept (empty when none were), and
    // why they could not be kept, or not all of them.
    std::string KeptFile;
    std::string KeepError;

    void FormShow();
    void bbNextClick();
    void bbBackClick();
    void bbCancelClick();
    void bbFinishClick();
    void FormClose();
    void UpdateButtons();
    void ReportInvalidData(const std::string& message = kInvalidDataMessage);
    // "Received N bytes, test N of M" as the downloading page shows it.
    static QString ProgressText(const TDownloadProgress& progress);

    // The device path that item COM<index + 1> opens (per-user override first).
    QString PortPathForIndex(int index) const;
    // Marks the items whose device is present and, while the user has not
    // chosen an item on this showing, moves from an absent device to the only
    // adapter plugged in. Runs at show and when adapters come or go.
    void RefreshPorts();
    // The Device... button: maps the chosen item to an adapter in the settings.
    void bbDeviceClick();
    // True while the Next handler waits for the prompt or downloads.
    bool Busy() const { return m_busy; }

    static constexpr const char* kSelectPortMessage = "Please select a serial port.";
    // The message when the port cannot be opened, with the system's reason on
    // a line of its own when there is one.
    static QString OpenFailedMessage(const QString& item, const std::exception* reason);

public slots:
    // Every way of closing the dialog (Escape, the window manager, a call
    // from outside) passes through here; during a wait it acts as Cancel and
    // the running handler closes the wizard itself.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RunDownload();
    // Runs the session until it has ended; the user interface runs meanwhile.
    TDownloadResult Converse();
    void ShowResult(const TDownloadResult& result);
    void DownloadStarted() override;
    void ProgressChanged(const TDownloadProgress& progress) override;
    void Ended(const TDownloadResult& result) override;
    void CancelSession();

    void ShowPage(QWidget* page);
    void ShowMessage(const QString& text, QMessageBox::Icon icon);
    // text with the line that names the kept file, when there is one.
    QString WithKeptFile(QString text) const;
    void ReportLinkLost(const std::string& reason, bool closeWizard);
    void CloseWizard();
    void UpdatePortPath();
    void UpdatePortAccess();
    void ChooseOnlyAdapter();

    TSerialDeviceWatcher* m_deviceWatcher = nullptr;
    // The user picked an item (or mapped one) since the wizard was shown.
    bool m_portChosenByUser = false;

    std::unique_ptr<TDownloadSession> m_session;
    std::optional<TDownloadResult> m_ended;
    QEventLoop* m_waitLoop = nullptr;
    bool m_busy = false;
};

extern TDownloadWizard* DownloadWizard;
