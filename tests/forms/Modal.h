// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Answers modal dialogs from inside their own loops: each step waits for the
// next modal widget to appear and acts on it.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <tuple>

#include "Mainform.h"
#include <functional>

struct TBoxInfo {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
};

struct TFileDialogInfo {
    QString Title;
    QStringList Filters;
    QString DefaultSuffix;
    QString ProposedName;
    QFileDialog::AcceptMode Mode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode FileMode = QFileDialog::AnyFile;
    bool ConfirmOverwrite = false;
};

class TModalScript : public QObject {
public:
    using TStep = std::function<void(QWidget*)>;

    TModalScript()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &TModalScript::Poll);
    }

    TModalScript& Then(TStep step)
    {
        m_steps.push_back(std::move(step));
        if (!m_timer.isActive()) {
            m_clock.start();
            m_timer.start();
        }
        return *this;
    }

    // Answers a message box with one of its buttons, noting what it showed.
    TModalScript& Box(QMessageBox::StandardButton answer, TBoxInfo* info = nullptr)
    {
        return Then([answer, info](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            if (info)
                *info = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
            if (QAbstractButton* b = box->button(answer))
                b->click();
            else
                box->reject();
        });
    }

    // Answers the main window's next file dialog with the given path (an empty
    // one cancels), noting how the dialog was set up; a file type given is
    // chosen in the dialog first.
    TModalScript& File(const QString& path, TFileDialogInfo* info = nullptr, const QString& type = QString())
    {
        m_files.push_back({path, info, type});
        Main->FileDialogRunner = [this](QFileDialog* d) {
            if (m_files.empty()) {
                m_unexpectedFileDialog = true;
                return QString();
            }
            const auto [path, info, type] = m_files.front();
            m_files.pop_front();
            if (!type.isEmpty())
                d->selectNameFilter(type);
            if (info) {
                info->Title = d->windowTitle();
                info->Filters = d->nameFilters();
                info->DefaultSuffix = d->defaultSuffix();
                const QStringList selected = d->selectedFiles();
                info->ProposedName = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
                if (!selected.isEmpty() && QFileInfo(selected.first()).isDir())
                    info->ProposedName.clear();
                info->Mode = d->acceptMode();
                info->FileMode = d->fileMode();
                info->ConfirmOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
            }
            return path;
        };
        return *this;
    }

    ~TModalScript() override
    {
        if (Main)
            Main->FileDialogRunner = nullptr;
    }

    bool Done() const { return m_steps.empty() && m_files.empty() && !m_unexpectedFileDialog; }
    bool TimedOut() const { return m_timedOut; }

private:
    void Poll()
    {
        if (m_steps.empty()) {
            m_timer.stop();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (m_last && (!m_last->isVisible() || w != m_last))
            m_last = nullptr;
        if (w && w != m_last && w->isVisible()) {
            m_last = w;
            TStep step = std::move(m_steps.front());
            m_steps.pop_front();
            m_clock.restart();
            step(w);
            return;
        }
        if (m_clock.elapsed() > 10000) {
            // Nothing came: stop waiting, and leave no dialog that would hang the test.
            m_timedOut = true;
            m_steps.clear();
            m_timer.stop();
            if (w)
                w->close();
        }
    }

    std::deque<TStep> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_last;
    bool m_timedOut = false;
    std::deque<std::tuple<QString, TFileDialogInfo*, QString>> m_files;
    bool m_unexpectedFileDialog = false;
};
