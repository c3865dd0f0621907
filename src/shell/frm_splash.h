#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class Timer;

// The splash shown while the program starts.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    QLabel *lblProductName;
    QLabel *ProgramModel;
    QProgressBar *DelayBar;
    Timer *Timer1;

private:
    void Timer1_Timer();

    qint32 m_delayCount = 2;
};
