/*
 * Creates an editor window, presets it and passes its ownership to one routine that shows it and
 * destroys it. A mailbox greeting gets its path before the window appears; the free editor starts
 * without a file name and with its edit options on.
 */
#include "messages/windows/greeting_recording.h"

#include "messages/message_store.h"
#include "messages/windows/recorder_interface_form.h"

#include <QApplication>

#include <memory>

namespace {

// Shows the editor modally, unloads it and puts the arrow pointer back.
void runEditor(std::unique_ptr<recorderinterfaceform> recorder)
{
    recorder->showModal();
    // Destroys the window now instead of at the end of the function, so the pointer changes back
    // after it is gone.
    recorder.reset();
    QApplication::restoreOverrideCursor();
}

} // namespace

void recordMailboxGreeting(const QString &mailbox, QWidget *parent)
{
    const QString greeting = MessageStore::mailboxGreetingPath(mailbox);
    auto recorder = std::make_unique<recorderinterfaceform>(parent);
    recorder->Filename = greeting;
    recorder->setWindowTitle(QStringLiteral("Record greeting for mailbox ") + mailbox);
    recorder->OpenFile(greeting);
    runEditor(std::move(recorder));
}

void openGreetingEditor(QWidget *parent)
{
    auto recorder = std::make_unique<recorderinterfaceform>(parent);
    recorder->Filename.clear();
    recorder->setWindowTitle(QStringLiteral("Greeting Editor"));
    recorder->ShowEditOptions();
    runEditor(std::move(recorder));
}
