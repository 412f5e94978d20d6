// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <functional>

// A label that reports clicks, for the web link.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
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
