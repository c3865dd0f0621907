/*
 * Writes and deletes single rows keyed by formindex, and remembers failed changes in one list
 * shared by all tables. setRow and clearTable fill the list; retry writes one table's entries
 * again and drops those that succeed.
 */
#include "line/coordination_rows.h"

#include "core/database.h"

#include <QList>
#include <QSqlQuery>

namespace {

struct UnwrittenRow {
    QString table;
    QString tag;
    bool insert = false;
};

QList<UnwrittenRow> gUnwritten;

bool writeRow(const QSqlDatabase &db, const UnwrittenRow &row)
{
    // A table name cannot be a bound parameter, so it goes into the text; the tag is bound.
    const QString sql = row.insert ? QStringLiteral("INSERT INTO %1 (formindex) VALUES (?)").arg(row.table)
                                   : QStringLiteral("DELETE FROM %1 WHERE formindex = ?").arg(row.table);
    const Db::ShortWait briefly(db, CoordinationRows::kWaitMs);
    return Db::exec(db, sql, { row.tag });
}

void keep(const UnwrittenRow &row)
{
    // Keeps one entry per table and tag, the newest: a failed insert followed by a failed delete
    // leaves only the delete.
    gUnwritten.removeIf([&](const UnwrittenRow &kept) { return kept.table == row.table && kept.tag == row.tag; });
    gUnwritten.append(row);
}

} // namespace

namespace CoordinationRows {

bool setRow(const QSqlDatabase &db, const QString &table, const QString &tag, bool insert)
{
    const UnwrittenRow row { table, tag, insert };
    // Forgotten before the write, or a later retry would repeat an outdated change over this one.
    gUnwritten.removeIf([&](const UnwrittenRow &kept) { return kept.table == table && kept.tag == tag; });
    if (writeRow(db, row))
        return true;
    keep(row);
    return false;
}

bool clearTable(const QSqlDatabase &db, const QString &table)
{
    if (Db::exec(db, QStringLiteral("DELETE FROM ") + table))
        return true;
    // Each row left is removed on its own later, so the rows the lines of this run write
    // meanwhile stay.
    QStringList tags;
    Db::readAtOnce(db, QStringLiteral("SELECT DISTINCT formindex FROM ") + table, {}, [&](QSqlQuery &rows) {
        while (rows.next())
            tags.append(rows.value(0).toString());
    });
    for (const QString &tag : std::as_const(tags))
        keep({ table, tag, false });
    return false;
}

QStringList retry(const QSqlDatabase &db, const QString &table)
{
    QStringList failed;
    // A copy, because the loop removes entries from gUnwritten.
    const QList<UnwrittenRow> kept = gUnwritten;
    for (const UnwrittenRow &row : kept) {
        if (row.table != table)
            continue;
        if (writeRow(db, row))
            gUnwritten.removeIf([&](const UnwrittenRow &done) { return done.table == table && done.tag == row.tag; });
        else
            failed.append(row.tag);
    }
    return failed;
}

} // namespace CoordinationRows
