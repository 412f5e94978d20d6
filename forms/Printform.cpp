#include "Printform.h"

TPrint* Print = nullptr;

TPrint::TPrint(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}
