#pragma once

#include <QMainWindow>

class QMdiArea;
class Timer;

// The main window: hosts the line windows as MDI children, the menus, the toolbar and the
// timers shared across the system.
class MainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MainForm(QWidget *parent = nullptr);

    // Editions 6 and 7: opens the dialer's hidden line window.
    void RunDialerScript();

    QMdiArea *MdiArea;
    Timer *MsTimer;
    Timer *Blubtimer;

private:
    void MsTimer_Timer();
};
