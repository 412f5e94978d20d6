// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "Serialdevices.h"
#include "ui_Deviceform.h"

// Chooses the device that one COM item of the download wizard opens: its
// default device, or one of the USB serial adapters plugged in, by the
// adapter's name in /dev/serial/by-id (which stays the same whatever order
// adapters are plugged in). The wizard writes the choice to the settings.
class TDeviceForm : public QDialog, public Ui::TDeviceForm {
    Q_OBJECT
public:
    explicit TDeviceForm(QWidget* parent = nullptr);

    // The COM item's number, the path it opens by the user's setting (empty
    // when none) and its default device.
    void SetPort(int comNo, const std::string& current, const std::string& defaultPath);
    // Lists these adapters; the chosen row stays chosen where it is still there.
    void SetAdapters(const std::vector<TSerialAdapter>& adapters);
    // The path chosen: an adapter's by-id path, the current setting kept, or
    // empty for the default device.
    std::string ChosenPath() const;

private:
    QTreeWidgetItem* AddRow(const QString& title, const QString& device, const QString& name, const std::string& path);

    std::string m_current;
    std::string m_default;
};
