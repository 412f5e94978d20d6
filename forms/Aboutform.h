// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <functional>

// A label that reports clicks, for the web link. It takes the keyboard focus
// (shown by a frame round the text) and Enter or Space activates it as a click
// does; a screen reader finds it as a link with a press action.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);
    // What a click, a key or an assistive tool's press does.
    void Activate() { emit clicked(); }
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

#include "ZudVersion.h"
#include "ui_Aboutform.h"

inline constexpr const char* kAppVersion = "Version " ZUD_VERSION;

class TAbout : public QDialog, public Ui::TAbout {
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    void FormShow();
    void lWebSiteLinkClick();

    // Opens a web address with the desktop's handler; replaceable so that a
    // failure can be seen without a browser.
    std::function<bool(const QUrl&)> OpenUrl;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TAbout* About;
