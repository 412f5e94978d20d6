// SPDX-License-Identifier: GPL-3.0-or-later
#include "Aboutform.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include <QTimer>

#include "Messages.h"
#include "Themecolours.h"
#include "Viewtext.h"
#include "Windowplace.h"

TAbout* About = nullptr;

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TAbout::TAbout(QWidget* parent)
    : QDialog(parent), OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    Q_INIT_RESOURCE(resources);
    setupUi(this);
    // Escape closes the dialog with OK as well.
    bbOK->setAutoDefault(true);
    QFont f = lWebSiteLink->font();
    f.setUnderline(true);
    lWebSiteLink->setFont(f);
    QPalette p = lWebSiteLink->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    lWebSiteLink->setPalette(p);
    connect(bbOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(lWebSiteLink, &TLinkLabel::clicked, this, [this] { Guarded([this] { lWebSiteLinkClick(); }); });
}

void TAbout::setVisible(bool visible)
{
    // The logo is read when the dialog first shows, not at start: its label
    // has a fixed size, so the layout does not wait for it.
    if (visible && iVovovaraLogo->pixmap().isNull())
        iVovovaraLogo->setPixmap(OnLightPlate(QImage(QStringLiteral(":/images/logo.png"))));
    QDialog::setVisible(visible);
    if (visible) {
        if (QWidget* w = focusWidget())
            w->clearFocus();
        // The dialog itself keeps the focus, so that activating the window
        // does not hand it to the first control.
        setFocus(Qt::OtherFocusReason);
    }
}

void TAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Guarded([this] { FormShow(); });
    if (!event->spontaneous())
        PlaceWindow(this, size(), TWindowPlace::OverParent);
}

void TAbout::FormShow()
{
    lAppTitle->setText(QString::fromUtf8(kAppTitle));
    lAppVersion->setText(QString::fromUtf8(kAppVersion));
    // No control focused: done in setVisible, after the dialog has focused
    // its default button.
}

void TAbout::lWebSiteLinkClick()
{
    if (OpenUrl(QUrl(lWebSiteLink->text())))
        return;
    // The desktop's handler gives no reason for a failure.
    ShowError(this, QStringLiteral("Failed to open web site link: ") + QStringLiteral("Unknown error."));
}
