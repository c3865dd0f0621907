#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// How many seconds a modem's busy signal lasts before it counts as the remote party's
// hang-up. Create, put the seconds into TreatAsHangup, exec(), read cancel (false after a
// valid Ok), delete.
class BusyTimeOut : public QDialog {
    Q_OBJECT
public:
    explicit BusyTimeOut(QWidget *parent = nullptr);

    // Setup > Dialer: shows the dialog with settings/busy and stores the new value as typed.
    static void EditBusySetting(QWidget *parent = nullptr);

    qint16 cancel;
    QLineEdit *TreatAsHangup;
    QPushButton *OkButton;
    QPushButton *CancelButton;

private:
    void OkButton_Click();
};
