#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The notice shown when the compatibility list refuses a modem's driver.
class InvalidModemForm : public QDialog {
    Q_OBJECT
public:
    explicit InvalidModemForm(QWidget *parent = nullptr);

    QLabel *ModemName;
    QLabel *DriverVersion;
    QPlainTextEdit *Message;
    QCheckBox *DontShowAgain;
    QPushButton *OkButton;
};
