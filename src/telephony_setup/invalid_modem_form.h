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

    // Shows the notice of a refused driver modally, in a window loaded for the showing;
    // true when the user ticked not to see it again.
    static bool showNotice(const QString &ModemName, const QString &Version, const QString &Notice);

    QLabel *ModemName;
    QLabel *DriverVersion;
    QPlainTextEdit *Message;
    QCheckBox *DontShowAgain;
    QPushButton *OkButton;
};
