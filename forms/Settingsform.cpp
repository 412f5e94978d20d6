// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settingsform.h"

#include <QTimer>

#include "Messages.h"
#include "Windowplace.h"

TSettings* Settings = nullptr;

TSettings::TSettings(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    // A tool window without title-bar buttons; closing it by the window
    // manager rejects it like Cancel.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(rbUseTestUnits, &QRadioButton::clicked, this, [this] { Guarded([this] { rbUseTestUnitsClick(); }); });
    connect(rbOverrideUnits, &QRadioButton::clicked, this, [this] { Guarded([this] { rbOverrideUnitsClick(); }); });
    connect(bbOK, &QPushButton::clicked, this, [this] { Guarded([this] { bbOKClick(); }); });
    connect(bbCancel, &QPushButton::clicked, this, [this] { Guarded([this] { bbCancelClick(); }); });
}

void TSettings::SetUnitSettings(const TUnitSettings& settings)
{
    AccelUnit = settings.AccelUnit;
    ImperialMetric = settings.ImperialMetric;
    OverrideUnits = settings.OverrideUnits;
}

void TSettings::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (visible) {
        if (QWidget* w = focusWidget())
            w->clearFocus();
        // The dialog itself keeps the focus, so that activating the window
        // does not hand it to the first control.
        setFocus(Qt::OtherFocusReason);
    }
}

void TSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Guarded([this] { FormShow(); });
}

void TSettings::FormShow()
{
    cbImperialMetric->setCurrentIndex(cbImperialMetric->findText(ToQString(ImperialMetric), Qt::MatchExactly));
    cbAccelerationUnit->setCurrentIndex(cbAccelerationUnit->findText(ToQString(AccelUnit), Qt::MatchExactly));
    if (OverrideUnits)
        rbOverrideUnits->setChecked(true);
    else
        rbUseTestUnits->setChecked(true);
    UpdateUnitControls();
    PlaceWindow(this, size(), TWindowPlace::ScreenCentre);
    // No control focused: done in setVisible, after the dialog has focused
    // its default button.
}

void TSettings::UpdateUnitControls()
{
    const bool on = rbOverrideUnits->isChecked();
    cbAccelerationUnit->setEnabled(on);
    cbImperialMetric->setEnabled(on);
}

void TSettings::rbUseTestUnitsClick()
{
    UpdateUnitControls();
}

void TSettings::rbOverrideUnitsClick()
{
    UpdateUnitControls();
}

void TSettings::bbOKClick()
{
    // A list without a selection holds a stored text that is none of its
    // items; that text is kept.
    if (cbImperialMetric->currentIndex() >= 0)
        ImperialMetric = cbImperialMetric->currentText().toStdString();
    if (cbAccelerationUnit->currentIndex() >= 0)
        AccelUnit = cbAccelerationUnit->currentText().toStdString();
    OverrideUnits = rbOverrideUnits->isChecked();
    accept();
}

void TSettings::bbCancelClick()
{
    reject();
}
