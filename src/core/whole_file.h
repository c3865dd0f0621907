#pragma once
// Files replaced whole: a write that fails (a full disk) leaves the file as it was, never cut
// short. A file that must not be lost is kept with its bytes and written once it can be.

#include <QByteArray>
#include <QString>

#include <functional>

class QSaveFile;

// Commits what was written to the file, or leaves the file as it was: Qt's commit alone puts a
// file whose last buffered bytes could not be written (a full disk) in place, and says it did.
bool commitWholeFile(QSaveFile &file);
// Replaces the file with the bytes, or leaves it as it was; false when it could not.
bool replaceWholeFile(const QString &path, const QByteArray &bytes);
// replaceWholeFile(); on failure the bytes are kept and written again before the next file
// that this writes, and every few seconds on the program's timer, until they are. True when
// written now.
bool replaceWholeFileWhenPossible(const QString &path, const QByteArray &bytes);
// Writes the kept files now; how many are still kept.
int writeKeptFiles();
// Runs `writeKept` every few seconds on the program's timer named `name` until it returns true
// (all it kept is written); a call while that timer runs changes nothing. Without an
// application object nothing runs.
void retryUntilWritten(const QString &name, const std::function<bool()> &writeKept);
