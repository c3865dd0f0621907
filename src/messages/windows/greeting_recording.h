#pragma once
// Opens the greeting editor modally, on a mailbox's greeting or as the free editor, and puts
// the arrow pointer back afterwards. Every window that opens the editor goes through here.

#include <QString>

class QWidget;

void recordMailboxGreeting(const QString &mailbox, QWidget *parent);
// The free editor: any wave file of uservox, chosen with New or Open.
void openGreetingEditor(QWidget *parent);
