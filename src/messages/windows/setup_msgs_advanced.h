#pragma once
// The message-waiting timings: the pause before the message-waiting line dials the next
// queued call, how long such a call stays up, and a telephony board's dialling pause, tone
// length and gap between tones. Ok checks and saves the boxes from the top and stops at the
// first one below its minimum, so the boxes above it stay saved.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

class Setup_MsgsAdvanced : public QDialog {
    Q_OBJECT
public:
    explicit Setup_MsgsAdvanced(QWidget *parent = nullptr);
    ~Setup_MsgsAdvanced() override;

    QLineEdit *MessageWaitingPredialTime;
    QLineEdit *MessageWaitingPostDialTime;
    QLineEdit *PauseTime;
    QLineEdit *DTMFDigitLength;
    QLineEdit *Interdigitdelay;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    int showModal();
    static void setTestDriver(std::function<void(Setup_MsgsAdvanced &)> driver);

    // What the operator does, also used by the test driver.
    void pressOk();
    void pressCancel();
    void pressHelp();
};
