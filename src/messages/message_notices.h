#pragma once
// The message-waiting row (table msgwaiting) of a kept message, which makes its owner's
// notification call. A row that cannot be written (another program holds voice.mdb, a full
// disk) is owed: a note beside the message ("v11.mwi", holding the number) keeps it until the
// row is written, tried again every kRetryMs while the program runs and at the next start.
// A message heard or deleted meanwhile needs no call: its note goes without a row.

#include <QSqlDatabase>
#include <QString>

namespace MessageNotices {

constexpr int kRetryMs = 15000;

// Adds the row for a message just kept; an empty number adds none. When the row cannot be
// written now it is owed, and the error log of `logChannel` (the line's) says so; false when
// not even the note could be written, so the call is lost. The rows written later are logged
// on the channel "main".
bool queue(const QSqlDatabase &db, const QString &messageFile, const QString &number, const QString &logChannel);
// Writes the owed rows of every mailbox below gMessagesDir on the calling thread's voice.mdb
// connection; those that still cannot be written are tried again later.
void writeOwed();

} // namespace MessageNotices
