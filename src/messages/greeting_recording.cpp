/*
 * Builds the path of a mailbox's greeting and runs the recorder dialog on it; mailbox "12" gives
 * "uservox/grt12.wav" under the program folder.
 */
#include "messages/greeting_recording.h"

#include "core/app_state.h"
#include "messages/recorder_interface_form.h"

#include <QApplication>

#include <memory>

QString mailboxGreetingPath(const QString &mailbox)
{
    return gProgramDir + QStringLiteral("uservox/grt") + mailbox + QStringLiteral(".wav");
}

void recordMailboxGreeting(const QString &mailbox, QWidget *parent)
{
    const QString greeting = mailboxGreetingPath(mailbox);
    auto recorder = std::make_unique<recorderinterfaceform>(parent);
    recorder->Filename = greeting;
    recorder->setWindowTitle(QStringLiteral("Record greeting for mailbox ") + mailbox);
    recorder->OpenFile(greeting);
    recorder->exec();
    // The dialog is destroyed before the pointer is restored, not at the end of the scope.
    recorder.reset();
    QApplication::restoreOverrideCursor();
}
