#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class Timer;

// The message-store check window: its load runs the start-up housekeeping, painting its
// progress, and it unloads itself 100 ms later.
class checkdatabaseform : public QDialog {
    Q_OBJECT
public:
    explicit checkdatabaseform(QWidget *parent = nullptr);

    // Paints a filled rectangle from the left edge to percent % of the inner width, over
    // what was drawn before.
    void paintProgress(int percent);

    // The progress bar: a sunken picture box.
    QLabel *Picture1;
    // 100 ms, once; enabled when the load has run the housekeeping.
    Timer *Timer1;

private:
    QPixmap m_picture;
};
