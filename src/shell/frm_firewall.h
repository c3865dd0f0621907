#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// Firewall advice for the IP-phone and video-phone editions. Create, exec(), delete;
// deleting it stores "Don't show this again" as ipdialer/dontshowfirewall.
class frmFirewall : public QDialog {
    Q_OBJECT
public:
    explicit frmFirewall(QWidget *parent = nullptr);
    ~frmFirewall() override;

    // The desktop's network settings tool, when one is installed: the program and its
    // arguments; an empty program when none is.
    struct NetworkSettingsTool {
        QString program;
        QStringList arguments;
    };
    static NetworkSettingsTool networkSettingsTool();

    QLabel *TopLabel;
    QPushButton *NetworkButton; // left out when the desktop has no network settings tool
    QPushButton *HelpButton;
    QCheckBox *DontShowCheck;

private:
    void NetworkButton_Click();
    void HelpButton_Click();
};
