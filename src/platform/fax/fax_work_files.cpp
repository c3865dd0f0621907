/*
 * Makes uniquely named empty files in a work folder, first clearing files of the same pattern that
 * an earlier run left. The clearing runs once per folder path and pattern in a process, whichever
 * of the two entry points comes first.
 */
#include "platform/fax/fax_work_files.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryFile>

namespace Fax {

namespace {

void removeLeftoversOnce(const QString &folder, const QString &pattern)
{
    static QSet<QString> cleaned;
    const QDir dir(folder);
    const QString key = dir.absoluteFilePath(pattern);
    if (cleaned.contains(key))
        return;
    cleaned.insert(key);
    // Only names this program gives: the unique part is six characters.
    QString glob = pattern;
    glob.replace(QStringLiteral("XXXXXX"), QStringLiteral("??????"));
    for (const QString &name : dir.entryList({ glob }, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

} // namespace

QString newWorkFile(const QString &folder, const QString &pattern)
{
    if (!QDir().mkpath(folder))
        return QString();
    // Must come before the new file is made, whose name the leftover glob would match as well.
    removeLeftoversOnce(folder, pattern);
    QTemporaryFile file(QDir(folder).filePath(pattern));
    // The file has to outlive this object: the caller gets just its name and removes it.
    file.setAutoRemove(false);
    return file.open() ? file.fileName() : QString();
}

void removeLeftoverWorkFiles(const QString &folder)
{
    for (const char *pattern : { kJoinedPagesPattern, kSimulatedReceptionPattern })
        removeLeftoversOnce(folder, QString::fromLatin1(pattern));
}

} // namespace Fax
