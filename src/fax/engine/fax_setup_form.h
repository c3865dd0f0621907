#pragma once

#include <QDialog>

// The fax and device setup dialog: opened modally without preparation and deleted after.
// Stand-in until the fax setup is built: it only closes.
class FaxSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit FaxSetupForm(QWidget *parent = nullptr);
};
