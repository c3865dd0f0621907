#pragma once

#include <QDialog>

class QPushButton;

// The answer-phone edition's quick setup: device, main greeting and the remote-retrieval
// PIN of mailbox 100. Create, exec(), delete.
class frmSetupAnswerPhone : public QDialog {
    Q_OBJECT
public:
    explicit frmSetupAnswerPhone(QWidget *parent = nullptr);

    QPushButton *SetupDevice;
    QPushButton *SetupMessage;
    QPushButton *SetupMailbox;
    QPushButton *CancelButton;

private:
    void SetupDevice_Click();
    void SetupMessage_Click();
    void SetupMailbox_Click();
};

// Stores the hash of a new PIN for mailbox 100, the PIN as typed: 1 to 15 digits (outer
// blanks ignored). False, changing nothing, for anything else or when voice.mdb has no
// mailbox 100 to update.
bool storeAnswerPhonePin(const QString &pin);
