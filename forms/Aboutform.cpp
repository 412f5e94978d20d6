// SPDX-License-Identifier: GPL-3.0-or-later
#include "Aboutform.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <QTimer>

#include "Messages.h"
#include "Themecolours.h"
#include "Viewtext.h"
#include "Windowplace.h"

TAbout* About = nullptr;

namespace {

// A label is static text to an assistive tool; this one is a link that can be pressed.
class TLinkLabelAccessible : public QAccessibleWidget {
public:
    explicit TLinkLabelAccessible(TLinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && (t == QAccessible::Name || t == QAccessible::Value))
            text = Label()->text();
        return text;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            Label()->Activate();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    TLinkLabel* Label() const { return static_cast<TLinkLabel*>(widget()); }
};

QAccessibleInterface* LinkLabelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLinkLabel") && object && object->isWidgetType())
        return new TLinkLabelAccessible(static_cast<TLinkLabel*>(object));
    return nullptr;
}

} // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Installing the same factory again changes nothing.
    QAccessible::installFactory(LinkLabelAccessible);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            Activate();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    const QSize textSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
    option.rect = QStyle::alignedRect(layoutDirection(), alignment(), textSize, contentsRect()).adjusted(-1, 0, 1, 0);
    option.backgroundColor = palette().color(backgroundRole());
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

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
