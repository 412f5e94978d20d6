#pragma once

#include <QDialog>

#include "ui_Printform.h"

class TPrint : public QDialog, public Ui::TPrint {
    Q_OBJECT
public:
    explicit TPrint(QWidget* parent = nullptr);
};

extern TPrint* Print;
