// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <new>
#include <utility>

#include "Limits.h"

// A modal message box with the application title as caption.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// An error: one OK button and the error icon.
void ShowError(QWidget* parent, const QString& text);
QString ToQString(const std::string& text);

// The application's standard display of an exception that reached the user
// interface: its message in an error box; the program goes on.
void ShowException(const QString& message);

// Runs an event handler and shows whatever it throws, so that no exception
// unwinds through the framework.
template <class F>
void Guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::bad_alloc&) {
        ShowException(QString::fromUtf8(kOutOfMemoryMessage));
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
}

// The application object: shows exceptions that escape event handling.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
