#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "Advanced Settings": the reset and init strings one fax device's modem gets before a fax
// is sent or received. Create, ShowStrings, exec(), delete. Ok stores the strings as typed
// for the next start and puts them into the device table for lines that take the device
// from now on.
class FaxSetupAdvanced : public QDialog {
    Q_OBJECT
public:
    explicit FaxSetupAdvanced(QWidget *parent = nullptr);

    // Edits the device-table row PortIndex + 1. A position outside the table shows empty
    // strings and leaves Ok disabled.
    void ShowStrings(qint32 PortIndex);

    QGroupBox *FaxInitFrame;
    QLineEdit *ResetString;
    QLineEdit *InitString;
    QPushButton *OkButton;
    QPushButton *Command1;

private:
    void OkButton_Click();

    int m_row = 0;
};

// Shows the advanced strings of the device at PortIndex modally and deletes the dialog.
void showFaxSetupAdvanced(qint32 PortIndex, QWidget *parent = nullptr);
