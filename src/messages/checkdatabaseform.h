#pragma once

#include <QDialog>

class QProgressBar;
class Timer;

// The message-store check window: its load runs the start-up housekeeping, and it closes
// itself 100 ms later.
class checkdatabaseform : public QDialog {
    Q_OBJECT
public:
    explicit checkdatabaseform(QWidget *parent = nullptr);

    QProgressBar *ProgressBar1;
    Timer *Timer1;
};
