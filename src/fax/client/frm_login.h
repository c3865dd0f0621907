#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Login": the mailbox number and PIN a workstation logs in to its fax server with. Shown
// modally; Ok sets gUserMailbox and gUserPassword as typed and cancel false. A saved PIN is
// kept sealed in the settings store.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);

    bool cancel = true;

    QLineEdit *MailboxBox;
    QLineEdit *PasswordBox;
    QCheckBox *SaveStuff;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;

    void CmdOk_Click();
    void cmdCancel_Click();

    int showModal();
    static void setTestDriver(std::function<void(frmLogin &)> driver);

private:
    void Form_Load();
    void storeLogin();
};
