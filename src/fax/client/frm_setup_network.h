#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Network Setup: the port the fax server listens on for its workstations. Shown modally and
// deleted after; a changed port takes effect at the next start.
class frmSetupNetwork : public QDialog {
    Q_OBJECT
public:
    explicit frmSetupNetwork(QWidget *parent = nullptr);

    QLineEdit *PortBox;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;
    QPushButton *HelpButton;

    void CmdOk_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
};
