#pragma once
// Opens the greeting editor on a mailbox's greeting, modally, and puts the arrow pointer
// back afterwards. The windows that offer "record the greeting" all go through here.

#include <QString>

class QWidget;

// gProgramDir + "uservox/grt" + number + ".wav"
QString mailboxGreetingPath(const QString &mailbox);
void recordMailboxGreeting(const QString &mailbox, QWidget *parent);
