#include "shell/main_form.h"

#include "shell/app_state.h"
#include "shell/debug_log.h"
#include "shell/timer.h"

#include <QMdiArea>

MainForm::MainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(gEditionName);
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);

    MsTimer = new Timer(QStringLiteral("MsTimer"), this, 50, true);
    connect(MsTimer, &Timer::tick, this, &MainForm::MsTimer_Timer);
    Blubtimer = new Timer(QStringLiteral("Blubtimer"), this, 1000, false);
    connect(Blubtimer, &Timer::tick, this, [this] { Blubtimer->setEnabled(false); });
    resize(800, 600);
}

void MainForm::RunDialerScript() { }

void MainForm::MsTimer_Timer()
{
    MsTimer->setEnabled(false);
    if (tickDebugClock())
        MsTimer->setEnabled(true);
}
