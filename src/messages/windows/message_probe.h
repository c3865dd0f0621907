#pragma once
// What the message overview reads of a state marker's files, with as few file operations as
// the listing allows: while listing, one open of the message file (its existence by the
// FileExists rule and its time); when the row is shown, the wave header or, for a fax, the
// first bytes of its ".vif". Plain data, no window, database or event loop.

#include "messages/windows/message_list_model.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <ctime>

// Reads the local time zone as it is now, for the times that follow; on the thread that lists,
// before it does.
void prepareProbes();

// Whether the message file `mediaName` (encoded as file names are) exists in the folder open
// as `folderFd` by the FileExists rule; its modification time then goes to *modified.
bool probeListed(int folderFd, const QByteArray &mediaName, std::time_t *modified);

// The message file of a marker: its name with "wav" or "tif" for the last three characters,
// in the name's own case otherwise.
QString mediaNameOf(const QString &markerName, MessageKind kind);

// The length of the message in `tag`: the seconds of the wave header, or the pages the
// ".vif" beside a ".tif" names (MessageRow::kNoPages when it names none).
qint64 probeLength(const QString &tag, MessageKind kind);
// Column 3: at least two digits; "?" for MessageRow::kNoPages.
QString lengthText(qint64 length);
// The pages of a ".vif" from its first bytes: its third line when it holds a count alone
// (blanks around it); MessageRow::kNoPages when it has fewer than three lines or the third
// holds anything else. Lines end CR LF, or LF in a file without three CR LF lines.
qint64 faxPages(const QByteArray &vifStart);
QString faxPagesText(const QByteArray &vifStart);

// A file time on the local clock, its fields held as a time without zone; invalid when the
// clock cannot tell it.
QDateTime localClock(std::time_t modified);
