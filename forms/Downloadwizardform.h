// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>

#include <memory>

#include "Downloadparser.h"
#include "Serialcommstream.h"
#include "Zud.h"
#include "ui_Downloadwizardform.h"

class QEventLoop;
class QSocketNotifier;

// The download wizard: choose the port, wait for the device's prompt, fetch
// the stored tests, show what came. It owns the program's only serial stream
// and a data set of its own, which Finish copies into the main window's.
//
// The waits for the prompt and for each line of the download run inside the
// Next handler. While bytes keep coming they process user-interface events
// every few milliseconds; when nothing is waiting they sleep in an event loop
// that the arrival of bytes, a failed link, Cancel, Back or closing the window
// ends, so a wizard waiting for a device that is switched off costs no
// processor time. There is no time-out.
class TDownloadWizard : public QDialog, public Ui::TDownloadWizard {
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

    void FormShow();
    void bbNextClick();
    void bbBackClick();
    void bbCancelClick();
    void bbFinishClick();
    void FormClose();
    void UpdateButtons();
    void ReportInvalidData(const std::string& message = kInvalidDataMessage);

    // The device path that item COM<index + 1> opens (per-user override first).
    QString PortPathForIndex(int index) const;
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
    enum class TWaitEnd { Prompt, Requested, LinkLost };

    void RunDownload();
    TWaitEnd WaitForPrompt();
    bool DownloadCancelled(bool idle);
    // Sleeps until bytes may be waiting, the link fails or the user acts.
    void WaitForActivity();
    void WakeWait();
    void OnDataEvent();
    void ProcessEventsNow();

    void ShowPage(QWidget* page);
    void ShowMessage(const QString& text, QMessageBox::Icon icon);
    void ReportLinkLost(bool closeWizard);
    void CloseWizard();
    void UpdatePortPath();

    QSocketNotifier* m_dataNotifier = nullptr;
    QEventLoop* m_waitLoop = nullptr;
    QElapsedTimer m_sinceEvents;
    bool m_busy = false;
    bool m_linkLost = false;
};

extern TDownloadWizard* DownloadWizard;
