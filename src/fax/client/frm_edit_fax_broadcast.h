#pragma once
// One recipient of a broadcast list, typed in: number, name and company. The caller sets the
// caption ("Add a Fax Number" or "Edit a Fax Number") and the boxes, shows it modally and
// reads cancel, which only Ok makes false.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

class frmEditFaxBroadcast : public QDialog {
    Q_OBJECT
public:
    explicit frmEditFaxBroadcast(QWidget *parent = nullptr);

    bool cancel = true;
    QLineEdit *FaxNumber;
    QLineEdit *FaxNAme;
    QLineEdit *FaxCompany;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;

    int showModal();
    static void setTestDriver(std::function<void(frmEditFaxBroadcast &)> driver);

    // What the operator does, also used by test drivers.
    void pressOk();
    void pressCancel();
};
