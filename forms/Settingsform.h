// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <string>

#include "Units.h"
#include "ui_Settingsform.h"

// The settings dialog, which also holds the three unit settings for the run.
class TSettings : public QDialog, public Ui::TSettings {
    Q_OBJECT
public:
    explicit TSettings(QWidget* parent = nullptr);

    std::string AccelUnit;
    std::string ImperialMetric;
    // Chooses which of the two radio buttons FormShow checks, and so whether the unit lists are
    // enabled.
    bool OverrideUnits = false;

    // Packs the three fields in the order TUnitSettings takes them; SetUnitSettings is its
    // reverse.
    TUnitSettings UnitSettings() const { return {AccelUnit, ImperialMetric, OverrideUnits}; }
    void SetUnitSettings(const TUnitSettings& settings);

    void FormShow();
    void UpdateUnitControls();
    void rbUseTestUnitsClick();
    void rbOverrideUnitsClick();
    void bbOKClick();
    void bbCancelClick();

    // Overridden so that, once shown, the dialog itself holds the focus rather than a control.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TSettings* Settings;
