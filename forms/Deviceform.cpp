// SPDX-License-Identifier: GPL-3.0-or-later
#include "Deviceform.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "Comport.h"

namespace {
// Each row keeps its path in column 0 under this role. The default-device row keeps an empty one.
constexpr int kPathRole = Qt::UserRole;
}

TDeviceForm::TDeviceForm(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    connect(bbButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bbButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tvAdapters, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    // OK is disabled while no row is current, as after clear().
    connect(tvAdapters, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { bbButtons->button(QDialogButtonBox::Ok)->setEnabled(item != nullptr); });
}

void TDeviceForm::SetPort(int comNo, const std::string& current, const std::string& defaultPath)
{
    m_current = current;
    m_default = defaultPath;
    lDeviceFor->setText(QStringLiteral("&Device that %1 opens:").arg(QString::fromStdString(ComPortName(comNo))));
    // A list is not named by its buddy label for a screen reader.
    tvAdapters->setAccessibleName(
        QStringLiteral("Device that %1 opens").arg(QString::fromStdString(ComPortName(comNo))));
    // An empty call shows the default row, plus the user's setting if it is not in the list,
    // before the caller passes the real adapters.
    SetAdapters({});
}

QTreeWidgetItem* TDeviceForm::AddRow(const QString& title, const QString& device, const QString& name,
                                     const std::string& path)
{
    auto* item = new QTreeWidgetItem(tvAdapters, {title, device, name});
    item->setData(0, kPathRole, QString::fromStdString(path));
    // The default row shows the default device's path as its tip.
    item->setToolTip(0, QString::fromStdString(path.empty() ? m_default : path));
    return item;
}

void TDeviceForm::SetAdapters(const std::vector<TSerialAdapter>& adapters)
{
    const bool first = tvAdapters->topLevelItemCount() == 0;
    // The first filling selects the user's setting. Later refills, such as from the device
    // watcher, keep whatever row the user picked, matched by path.
    const std::string chosen = first ? m_current : ChosenPath();
    tvAdapters->clear();
    std::vector<QTreeWidgetItem*> rows;
    rows.push_back(
        AddRow(QStringLiteral("Default device"), QString::fromStdString(m_default), QString(), std::string()));
    // An empty setting is the default row, which is always listed.
    bool currentListed = m_current.empty();
    for (const TSerialAdapter& a : adapters) {
        rows.push_back(AddRow(QString::fromStdString(a.Title), QString::fromStdString(a.Device),
                              QString::fromStdString(a.Name), a.Path));
        currentListed = currentListed || a.Path == m_current;
    }
    // A setting of the user's that no adapter here matches (an adapter
    // unplugged now, a pseudo-terminal) stays choosable.
    if (!currentListed)
        rows.push_back(
            AddRow(QStringLiteral("Set now (not present)"), QString::fromStdString(m_current), QString(), m_current));
    // The default row is used when the chosen path matches no row. If several rows match, the last
    // one wins.
    QTreeWidgetItem* select = rows.front();
    for (QTreeWidgetItem* row : rows)
        if (row->data(0, kPathRole).toString().toStdString() == chosen)
            select = row;
    tvAdapters->setCurrentItem(select);
    lNoAdapters->setVisible(adapters.empty());
    // The whole names show, as far as the screen allows.
    int wanted = 2 * tvAdapters->frameWidth() + tvAdapters->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < tvAdapters->columnCount(); ++c) {
        tvAdapters->resizeColumnToContents(c);
        wanted += tvAdapters->columnWidth(c);
    }
    if (const QScreen* screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
    // The minimum only ever grows, so the list does not narrow when adapters go away.
    if (wanted > tvAdapters->minimumWidth()) {
        tvAdapters->setMinimumWidth(wanted);
        if (width() < sizeHint().width())
            resize(sizeHint().width(), height());
    }
}

std::string TDeviceForm::ChosenPath() const
{
    const QTreeWidgetItem* item = tvAdapters->currentItem();
    // With no current row, the setting comes back unchanged.
    return item ? item->data(0, kPathRole).toString().toStdString() : m_current;
}
