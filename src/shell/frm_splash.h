#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class Timer;

// The splash shown while the program starts and, set up by its caller, the About box.
// Start-up: create, enable Timer1, exec(), delete. About box: create, call one of the
// setup methods (or set the controls), exec(), read OpenWeb, delete.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    // The main window's About box: debug switch and "Ok" shown, delay bar and label hidden.
    void setupMainAboutBox();
    // The dialer window's About box: "Ok" at the left, Help and Go To Web shown, the
    // computer's last known IP address in Label1 (editions 1 and 5 hide it).
    void setupDialerAboutBox();

    // Set when the user pressed "Go To Web"; the caller opens gWebAddress.
    qint16 OpenWeb;

    QFrame *Frame1;
    QLabel *lblProductName;
    QLabel *lblVersion;
    QLabel *ProgramModel;
    QPlainTextEdit *AboutText;
    QLabel *Label1;
    QProgressBar *DelayBar;
    QPushButton *OkButton;
    QPushButton *HelpButton;
    QPushButton *WebButton;
    QCheckBox *mEnableDebug;
    Timer *Timer1;

    // Escape answers as the cancel button "OkButton" while it is shown, else as a click.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Timer1_Timer();
    void OkButton_Click();
    void HelpButton_Click();
    void WebButton_Click();
    void unloadWindow();
    void showTipOfTheDay();
    QString versionText() const;
    qint32 startupDelayCount() const;

    QHBoxLayout *m_buttonRow = nullptr;
    qint32 m_delayCount = 2;
    bool m_unloading = false;
};
