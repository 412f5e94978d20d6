#pragma once

#include <QDialog>

#include "ui_Downloadwizardform.h"

class TDownloadWizard : public QDialog, public Ui::TDownloadWizard {
    Q_OBJECT
public:
    explicit TDownloadWizard(QWidget* parent = nullptr);
};

extern TDownloadWizard* DownloadWizard;
