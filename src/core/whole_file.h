#pragma once
// Files replaced whole: a write that fails (a full disk) leaves the file as it was, never cut
// short. A file that must not be lost is kept with its bytes and written once it can be, under
// the rule of its first write, so a try that comes late never replaces a newer file.

#include <QByteArray>
#include <QString>

class QSaveFile;

// Commits what was written to the file, or leaves the file as it was: Qt's commit alone puts a
// file whose last buffered bytes could not be written (a full disk) in place, and says it did.
bool commitWholeFile(QSaveFile &file);
// Replaces the file with the bytes, or leaves it as it was; false when it could not, with the
// reason in *reason when given.
bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason = nullptr);
// replaceWholeFile(); on failure the bytes are kept and written again before the next file
// that this writes, and by the kept writes' registry (core/kept_writes.h) until they are.
// True when written now.
bool replaceWholeFileWhenPossible(const QString &path, const QByteArray &bytes);
// The same for a file written only where there is none (a default the user may replace): each
// try first looks, and a file found there, the user's own, stays as it is and ends the tries.
// True when a file is there now.
bool createWholeFileWhenPossible(const QString &path, const QByteArray &bytes);
// Writes the kept files now; how many are still kept.
int writeKeptFiles();
