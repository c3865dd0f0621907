#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class Timer;

// The captions of the open windows the shut-down waits for: every loaded window except the
// main window, the line windows and this dialog.
QStringList otherOpenWindows();

// The wait dialog of the shut-down: lists the windows still open and hides itself once
// none is left, or when the wait has lasted too long.
class frmShutDown : public QDialog {
    Q_OBJECT
public:
    explicit frmShutDown(QWidget *parent = nullptr);

    // How long the dialog waits at most before the shut-down goes on regardless.
    static constexpr int kMaximumWaitMs = 60000;

    QLabel *Label1;
    QListWidget *List1;
    Timer *Timer1;

private:
    void Timer1_Timer();

    qint64 m_waitedMs = 0;
};
