/*
 * Writes files through QSaveFile and holds in gKeptFiles those that could not be written. Both
 * WhenPossible functions go through writeOrKeep, which retries the kept files, then tries the new
 * one; on failure it keeps the bytes and gives KeptWrites a callback that retries the list and
 * returns true once it is empty.
 */
#include "core/whole_file.h"

#include "core/kept_writes.h"

#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <utility>

namespace {

struct KeptFile {
    QString path;
    QByteArray bytes;
    bool onlyWhereNone = false;
};

QList<KeptFile> gKeptFiles;

// True when nothing is left to write: the bytes are written, or a file that must not be
// replaced is there.
bool writeByItsRule(const KeptFile &file)
{
    if (file.onlyWhereNone && QFileInfo::exists(file.path))
        return true;
    return replaceWholeFile(file.path, file.bytes);
}

bool writeOrKeep(KeptFile file)
{
    writeKeptFiles();
    // An older entry for the same path goes before the new write, or its stale bytes could later
    // land over the newer ones.
    gKeptFiles.removeIf([&](const KeptFile &kept) { return kept.path == file.path; });
    if (writeByItsRule(file))
        return true;
    gKeptFiles.append(std::move(file));
    KeptWrites::keep(KeptWrites::Kind::WholeFiles, [] { return writeKeptFiles() == 0; });
    return false;
}

} // namespace

bool commitWholeFile(QSaveFile &file)
{
    return file.flush() && file.commit();
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && commitWholeFile(file))
        return true;
    if (reason)
        *reason = file.errorString();
    return false;
}

bool replaceWholeFileWhenPossible(const QString &path, const QByteArray &bytes)
{
    return writeOrKeep({ path, bytes, false });
}

bool createWholeFileWhenPossible(const QString &path, const QByteArray &bytes)
{
    return writeOrKeep({ path, bytes, true });
}

int writeKeptFiles()
{
    // The predicate does the writing: an entry leaves the list exactly when its write succeeded or
    // is no longer wanted.
    gKeptFiles.removeIf(writeByItsRule);
    return int(gKeptFiles.size());
}
