#include "Downloadwizardform.h"

TDownloadWizard* DownloadWizard = nullptr;

TDownloadWizard::TDownloadWizard(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}
