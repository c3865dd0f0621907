/*
 * Wraps Qt's named SQLite connections and runs statements with bound values. exec and select share
 * bindAndRun, and scalar builds on select, so a closed connection or a failed statement ends as
 * false or as the default value.
 */
#include "shell/database.h"

#include "shell/app_state.h"

#include <QSqlError>

namespace Db {

namespace {

constexpr int kBusyTimeoutMs = 5000;

bool bindAndRun(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        return false;
    // Values fill the question marks by position, so their order must match the SQL.
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

QString voicePath()
{
    return gProgramDir + QStringLiteral("voice.mdb");
}

QString faxPath()
{
    return gProgramDir + QStringLiteral("fax.mdb");
}

QSqlDatabase open(const QString &connectionName, const QString &filePath)
{
    // Reopening under a name first closes the old connection, so handles still held to it stop
    // working.
    close(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(filePath);
    // Connect options take effect at open, so they must be set before it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        return db;
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    return db;
}

QSqlDatabase connection(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return QSqlDatabase();
    // false keeps Qt from opening a closed connection as a side effect of the lookup.
    return QSqlDatabase::database(connectionName, false);
}

void close(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The handle must be gone before removeDatabase, hence the inner block.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    return bindAndRun(query, sql, values);
}

QSqlQuery select(const QSqlDatabase &db, const QString &sql, const QVariantList &values, bool *ok)
{
    QSqlQuery query(db);
    const bool ran = db.isOpen() && bindAndRun(query, sql, values);
    if (ok)
        *ok = ran;
    return query;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QVariant &defaultValue)
{
    bool ok = false;
    QSqlQuery query = select(db, sql, values, &ok);
    // A row whose first column is NULL is still a row: it gives a null QVariant and not the
    // default.
    if (!ok || !query.next())
        return defaultValue;
    return query.value(0);
}

} // namespace Db
