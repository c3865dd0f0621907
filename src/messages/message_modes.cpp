/*
 * Keeps two choices in voice.mdb, each as the "how" text of a table of its own. Reading turns the
 * text of the first row into a MessageModes, and writing empties and refills both tables inside
 * one transaction.
 */
#include "messages/message_modes.h"

#include "core/database.h"

namespace {

// The columns are COLLATE NOCASE, so the value is compared here and never in SQL.
QString firstHow(const QSqlDatabase &db, const QString &table)
{
    return Db::scalar(db, QStringLiteral("SELECT how FROM %1 ORDER BY rowid LIMIT 1").arg(table)).toString();
}

bool replaceRows(const QSqlDatabase &db, const QString &table, const QString &how)
{
    // SQL cannot bind a table name, so it is put into the text; the value is bound. A failed
    // delete skips the insert.
    return Db::exec(db, QStringLiteral("DELETE FROM %1").arg(table))
        && Db::exec(db, QStringLiteral("INSERT INTO %1 (how) VALUES (?)").arg(table), { how });
}

} // namespace

MessageModes readMessageModes(const QSqlDatabase &db)
{
    MessageModes modes;
    if (firstHow(db, QStringLiteral("delete_messages")) == u"delete")
        modes.deleteMode = QStringLiteral("delete");
    modes.makePlayedOld = firstHow(db, QStringLiteral("make_played_old")) == u"yes" ? 1 : 0;
    return modes;
}

bool writeMessageModes(const QSqlDatabase &db, const MessageModes &modes)
{
    // transaction() is not const, hence the copy. Copies of a QSqlDatabase share one connection,
    // so the statements run through db belong to this transaction.
    QSqlDatabase connection = db;
    if (!connection.isOpen() || !connection.transaction())
        return false;
    const bool written
        = replaceRows(db, QStringLiteral("delete_messages"),
              modes.deleteMode == u"delete" ? QStringLiteral("delete") : QStringLiteral("save"))
        && replaceRows(db, QStringLiteral("make_played_old"),
            modes.makePlayedOld != 0 ? QStringLiteral("yes") : QStringLiteral("no"));
    if (written && connection.commit())
        return true;
    // Reached after a failed statement and after a failed commit alike.
    connection.rollback();
    return false;
}
