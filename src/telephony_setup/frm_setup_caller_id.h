#pragma once

#include <QDialog>

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Caller ID Setup": caller ID from the call, or from an external source (the switchboard's
// serial output, set up in its own dialog). Changes take effect at the next start.
// Create, exec(), delete.
class frmSetupCallerID : public QDialog {
    Q_OBJECT
public:
    explicit frmSetupCallerID(QWidget *parent = nullptr);

    QRadioButton *optInternal;
    QRadioButton *optExternal;
    QGroupBox *fraExternal;
    QListWidget *lstSources;
    QPushButton *cmdSetup;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

private:
    void Form_Load();
    void enableExternalChoice(bool enabled);
    void lstSources_Click();
    void cmdSetup_Click();
    void OkButton_Click();
};
