/*
 * Moves one queued file per call, taking the row with the lowest FID from FilesToCopy. The file is
 * copied first, then the source is deleted and last the row, so an interruption between these
 * steps loses no data. A failed copy sends the row to the back of the queue, and a row whose
 * source no longer exists is removed.
 */
#include "shell/file_move_queue.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>

namespace {

const QString kChannel = QStringLiteral("ctimer");

void trace(const QString &first, const QString &second)
{
    if (gDebugOn != 1)
        return;
    DebugLog(kChannel, first);
    DebugLog(kChannel, second);
}

// Copies through a temporary file renamed over the destination; returns the error text,
// empty on success.
QString replaceFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // QSaveFile writes beside the destination, so the early returns below leave an existing
    // destination untouched.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        // An empty block alone is no failure; the error state tells a read error from the end of
        // the file.
        if (block.isEmpty() && in.error() != QFile::NoError)
            return in.errorString();
        if (out.write(block) != block.size())
            return out.errorString();
    }
    if (!commitWholeFile(out))
        return out.errorString();
    return QString();
}

// A row whose copy failed goes to the end of the queue under a new FID, so the rows behind
// it move first; it stays queued and is tried again when its turn comes round.
void requeueBehindTheOthers(
    const QSqlDatabase &voice, const QVariant &fid, const QString &source, const QString &destination)
{
    // transaction() is not const, so it needs a copy of the handle; the copy refers to the same
    // connection.
    QSqlDatabase db = voice;
    if (!db.transaction())
        return;
    // Delete and insert form one transaction, so a failure between them can't lose the row. If no
    // transaction can be started, the row keeps its place at the front.
    const bool moved = Db::exec(db, QStringLiteral("DELETE FROM FilesToCopy WHERE FID = ?"), { fid })
        && Db::exec(
            db, QStringLiteral("INSERT INTO FilesToCopy (Source, Destination) VALUES (?, ?)"), { source, destination });
    if (moved)
        db.commit();
    else
        db.rollback();
}

} // namespace

void moveNextQueuedFile(const QSqlDatabase &voice)
{
    bool ok = false;
    QString source;
    QString destination;
    QVariant fid;
    {
        // The values are copied out and the query ends with this block, so no open read is left on
        // the table when the row is changed below.
        QSqlQuery rows = Db::select(
            voice, QStringLiteral("SELECT Source, Destination, FID FROM FilesToCopy ORDER BY FID"), {}, &ok);
        if (!ok || !rows.next())
            return;
        source = rows.value(0).toString();
        destination = rows.value(1).toString();
        fid = rows.value(2);
    }
    const QString deleteRow = QStringLiteral("DELETE FROM FilesToCopy WHERE FID = ?");
    // Without this check the row would fail to copy and be queued again for ever.
    if (!QFileInfo::exists(source)) {
        trace(
            QStringLiteral("Could not copy file"), QStringLiteral("Source file is missing, entry removed: ") + source);
        Db::exec(voice, deleteRow, { fid });
        return;
    }
    const QString error = replaceFile(source, destination);
    if (!error.isEmpty()) {
        trace(QStringLiteral("Could not copy file"), error);
        requeueBehindTheOthers(voice, fid, source, destination);
        return;
    }
    QFile sourceFile(source);
    // A source that can't be deleted is traced and stays on disk; its row still goes, since the
    // copy is complete.
    if (!sourceFile.remove())
        trace(QStringLiteral("Could not delete file"), sourceFile.errorString());
    Db::exec(voice, deleteRow, { fid });
}
