/*
 * Reads and edits the auto-run list through short-lived database connections. Each public function
 * hands its statement as a lambda to withVoiceDatabase, which checks the file, opens the
 * connection, runs the work and closes it again. The result of the work comes back as the
 * function's own success, while rows travel out through captured variables.
 */
#include "shell/autorun_table.h"

#include "core/database.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <functional>

namespace {

const QString kConnection = QStringLiteral("autorun");
// rowOf reads these columns by position, so a change of order here needs the same change there.
const QString kColumns = QStringLiteral("autorunID, filename, tapidevice, autoload, autoactivate");

// Runs the work on a connection of its own; opening never creates a missing voice.mdb.
bool withVoiceDatabase(const std::function<bool(const QSqlDatabase &)> &work)
{
    // SQLite creates an absent file when it opens it, so this test has to come before Db::open.
    if (!QFileInfo(Db::voicePath()).isFile())
        return false;
    bool done = false;
    {
        // The handle lives in an inner block because Qt wants no copy of a connection left when
        // Db::close removes it. Queries made by the work are local to it and are gone by then too.
        const QSqlDatabase db = Db::open(kConnection, Db::voicePath());
        done = db.isOpen() && work(db);
    }
    Db::close(kConnection);
    return done;
}

AutorunRow rowOf(const QSqlQuery &query)
{
    AutorunRow row;
    row.autorunID = query.value(0).toInt();
    row.filename = query.value(1).toString();
    row.tapidevice = query.value(2).toString();
    row.autoload = query.value(3).toInt();
    row.autoactivate = query.value(4).toInt();
    return row;
}

} // namespace

QList<AutorunRow> readAutorunRows(bool *ok)
{
    QList<AutorunRow> rows;
    const bool read = withVoiceDatabase([&rows](const QSqlDatabase &db) {
        bool ran = false;
        QSqlQuery query
            = Db::select(db, QStringLiteral("SELECT %1 FROM Autorun ORDER BY autorunID").arg(kColumns), {}, &ran);
        while (ran && query.next())
            rows.append(rowOf(query));
        // Success means that the query ran, not that it found rows: an empty table gives an empty
        // list with *ok true.
        return ran;
    });
    if (ok)
        *ok = read;
    return rows;
}

// An empty result stands both for an unknown autorunID and for a database that could not be read;
// the caller can't tell them apart.
std::optional<AutorunRow> readAutorunRow(qint32 autorunID)
{
    std::optional<AutorunRow> found;
    withVoiceDatabase([&found, autorunID](const QSqlDatabase &db) {
        bool ran = false;
        QSqlQuery query = Db::select(
            db, QStringLiteral("SELECT %1 FROM Autorun WHERE autorunID = ?").arg(kColumns), { autorunID }, &ran);
        if (ran && query.next())
            found = rowOf(query);
        return ran;
    });
    return found;
}

bool insertAutorunRow(const AutorunRow &row)
{
    return withVoiceDatabase([&row](const QSqlDatabase &db) {
        return Db::exec(db,
            QStringLiteral("INSERT INTO Autorun (filename, tapidevice, autoload, autoactivate) VALUES (?, ?, ?, ?)"),
            { row.filename, row.tapidevice, row.autoload, row.autoactivate });
    });
}

// An autorunID that matches no row still counts as success, since the statement itself ran.
bool updateAutorunRow(const AutorunRow &row)
{
    return withVoiceDatabase([&row](const QSqlDatabase &db) {
        return Db::exec(db,
            QStringLiteral("UPDATE Autorun SET filename = ?, tapidevice = ?, autoload = ?, autoactivate = ? "
                           "WHERE autorunID = ?"),
            { row.filename, row.tapidevice, row.autoload, row.autoactivate, row.autorunID });
    });
}

bool deleteAutorunRow(qint32 autorunID)
{
    return withVoiceDatabase([autorunID](const QSqlDatabase &db) {
        return Db::exec(db, QStringLiteral("DELETE FROM Autorun WHERE autorunID = ?"), { autorunID });
    });
}
