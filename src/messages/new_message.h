#pragma once
// The last steps of keeping a recorded voice message in its mailbox, the same whether a call
// keeps it or the start keeps one a program could not end: its notice's note, then its
// unheard marker (which makes it a message any reader shows, and counts it).

#include <QString>

namespace NewMessage {

// Writes the note of the notice owed to `notifyNumber` (none for an empty number), then the
// ".new" marker of `messageFile`. False when the marker cannot be written: its note goes
// again, and the error log of `channel` names the message at `place`, whether or not
// debugging is on, since no reader would ever find the message.
bool store(const QString &messageFile, const QString &notifyNumber, const QString &channel, const QString &place);

} // namespace NewMessage
