#pragma once

#include <QDialog>

// The fax server's listen-port setup: opened modally and deleted after.
// Stand-in until the station link is built: it only closes.
class frmSetupNetwork : public QDialog {
    Q_OBJECT
public:
    explicit frmSetupNetwork(QWidget *parent = nullptr);
};
