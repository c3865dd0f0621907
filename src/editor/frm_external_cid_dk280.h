#pragma once
// The external caller-ID dialog: the longest wait, in seconds, for the caller ID after a
// call, and the statement (with its connection) run when the caller ID is processed. The
// statement is edited in the SQL action dialog in statement-only mode, through gSQLConnect
// and gSQLQuery; a cancelled edit puts both back. cancel is true from the load until an
// accepted Ok; Escape or a close by the window manager is Cancel.

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

class frmExternalCIDDK280 : public QDialog {
    Q_OBJECT
public:
    explicit frmExternalCIDDK280(QWidget *parent = nullptr);

    QString ScriptFormTag;
    bool cancel = true;

    QLineEdit *MaxWaitTime;
    QPushButton *ButtonEditSQL;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;
    QPushButton *HelpButton;

    int showModal();

    // What the operator does, also used by the test driver.
    void pressEditSql();
    void pressHelp();
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(frmExternalCIDDK280 &)> driver);

    void reject() override;
};
