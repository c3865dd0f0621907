#pragma once
// The small window that builds the message overview's list: it walks the mailboxes of the
// viewed voice.mdb, lists each mailbox folder once, opens the message file of each state
// marker (on the pool's threads, or on its own between turns of the event loop when it has
// one core to run on; the lines go on meanwhile) and hands the rows to the overview in one
// reset. Protocol: create over the overview, showModal, delete. Its timer's first tick
// builds; the window then hides itself.

#include <QDialog>

#include <functional>

class MessageOverViewform;
class QLabel;
class Timer;

class frmLoadMessages : public QDialog {
    Q_OBJECT
public:
    explicit frmLoadMessages(MessageOverViewform &overview);

    QLabel *lblProgress;
    Timer *LoadTimer;

    int showModal();
    static void setTestDriver(std::function<void(frmLoadMessages &)> driver);

private:
    void LoadTimer_Timer();

    MessageOverViewform &m_overview;
};
