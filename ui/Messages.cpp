// SPDX-License-Identifier: GPL-3.0-or-later
#include "Messages.h"

#include "Viewtext.h"

#include <cstdio>

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons)
{
    // Falls back to the built-in title when the application has no display name.
    QString caption = QApplication::applicationDisplayName();
    if (caption.isEmpty())
        caption = QString::fromUtf8(kAppTitle);
    QMessageBox box(icon, caption, text, buttons, parent);
    // exec blocks until the box closes and returns the button that closed it.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowError(QWidget* parent, const QString& text)
{
    ShowMessage(parent, text, QMessageBox::Critical, QMessageBox::Ok);
}

void ShowException(const QString& message)
{
    // Without an application object no box can be shown, so the message goes to standard error in
    // the local encoding.
    if (!qApp) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    ShowError(QApplication::activeWindow(), message);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // bad_alloc is caught before std::exception, which it derives from, so it gets the fixed
    // out-of-memory text; anything else shows an empty message.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // What failed is given up; the data set and the window stay as they were.
        ShowException(QString::fromUtf8(kOutOfMemoryMessage));
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}
