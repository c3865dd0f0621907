#pragma once
// The message-waiting row (table msgwaiting) of a kept message, which makes its owner's
// notification call. The row goes through an outbox: a note beside the message ("v11.mwi",
// holding the number, written whole) is written before the row and removed once the row is
// in, so a row that cannot be written (another program holds voice.mdb, a full disk) or a
// program killed before it was written leaves the note, and the row is written later: tried
// again by the kept writes' registry while the program runs (core/kept_writes.h), once more
// at its end, and at the next start. A message heard or
// deleted meanwhile needs no call: its note goes without a row. A note holds a number only
// while its row is owed: one that is empty (never written whole, or emptied because its
// folder kept it after its row was written) or cannot be read and changed brings no row.

#include <QSqlDatabase>
#include <QString>

namespace MessageNotices {

// The note of a message: stem + ".mwi".
QString noteOf(const QString &messageFile);
// Writes the note of a message just kept, before its marker: from then on its row is owed.
// An empty number writes none. False when the note could not be written: the row is then
// owed by the running program alone, which tries it again (see queue).
bool writeNote(const QString &messageFile, const QString &number);
// Adds the row owed by a message just kept, whose note writeNote wrote, and removes the
// note; an empty number adds none. When the row cannot be written now it stays owed, and
// the error log of `logChannel` (the line's) says so; false when not even its note could be
// written, so a stop before the retry loses the call. The rows written later are logged on
// the channel "main".
bool queue(const QSqlDatabase &db, const QString &messageFile, const QString &number, const QString &logChannel);
// Writes the owed rows (the notes of every mailbox below gMessagesDir, and those the running
// program holds) on the calling thread's voice.mdb connection; those that still cannot be
// written are kept for the registry. The error log of "main" says why each note was there:
// left by the program's end, written for a recording the start kept, or after a failed write.
void writeOwed();

} // namespace MessageNotices
