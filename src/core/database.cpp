#include "core/database.h"

#include "core/app_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

namespace Db {

namespace {

int gBusyTimeoutMs = 5000;

// SQLite's primary result codes that say another connection holds a lock: the file is
// fine, it is only busy now.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

bool bindAndRun(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

int primaryResultCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// A file in the program folder (or below it) belongs to this station; anything else is
// another station's, reached over a share.
bool isInProgramFolder(const QString &filePath)
{
    if (gProgramDir.isEmpty())
        return true;
    const QString programDir = QDir(gProgramDir).canonicalPath();
    const QString fileDir = QDir(QFileInfo(filePath).absolutePath()).canonicalPath();
    return !programDir.isEmpty() && (fileDir == programDir || fileDir.startsWith(programDir + QLatin1Char('/')));
}

// SQLite opens lazily: a file that is not a database, or a damaged one, shows only at the
// first read. A lock held elsewhere does not make the file unusable.
bool readsSchema(const QSqlDatabase &db, QString *error = nullptr)
{
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return true;
    const int code = primaryResultCode(probe.lastError());
    if (code == kSqliteBusy || code == kSqliteLocked)
        return true;
    if (error)
        *error = probe.lastError().text();
    return false;
}

QSqlDatabase addConnection(const QString &connectionName, const QString &databaseName, const QString &options)
{
    close(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(databaseName);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;").arg(gBusyTimeoutMs) + options);
    return db;
}

QSqlDatabase closedConnection(const QString &connectionName)
{
    close(connectionName);
    return QSqlDatabase();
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

QSqlDatabase open(const QString &connectionName, const QString &filePath, QString *error)
{
    if (error)
        error->clear();
    if (!QFileInfo(filePath).isFile()) {
        if (error)
            *error = QStringLiteral("the file %1 does not exist").arg(QFileInfo(filePath).fileName());
        return closedConnection(connectionName);
    }
    // "mode=rw" keeps SQLite from creating a file that vanished meanwhile; a
    // write-protected file still opens for reading.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    uri.setQuery(QStringLiteral("mode=rw"));
    QSqlDatabase db
        = addConnection(connectionName, uri.toString(QUrl::FullyEncoded), QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    if (!readsSchema(db, error)) {
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    if (isInProgramFolder(filePath)) {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    return db;
}

QSqlDatabase openReadOnly(const QString &connectionName, const QString &filePath)
{
    if (!QFileInfo(filePath).isFile())
        return closedConnection(connectionName);
    QUrl uri = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    uri.setQuery(QStringLiteral("mode=ro"));
    QSqlDatabase db = addConnection(
        connectionName, uri.toString(QUrl::FullyEncoded), QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    if (!db.open() || !readsSchema(db)) {
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    return db;
}

QString filePathOf(const QSqlDatabase &db)
{
    const QString name = db.databaseName();
    if (!name.startsWith(QStringLiteral("file:")))
        return name;
    return QUrl(name).toLocalFile();
}

QSqlDatabase create(const QString &connectionName, const QString &filePath)
{
    if (QFileInfo::exists(filePath))
        return closedConnection(connectionName);
    QSqlDatabase db = addConnection(connectionName, filePath, QString());
    if (!db.open()) {
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    return db;
}

QSqlDatabase connection(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return QSqlDatabase();
    return QSqlDatabase::database(connectionName, false);
}

void close(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

int busyTimeout()
{
    return gBusyTimeoutMs;
}

void setBusyTimeout(int milliseconds)
{
    gBusyTimeoutMs = qMax(0, milliseconds);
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
    if (!ok || !query.next())
        return defaultValue;
    return query.value(0);
}

} // namespace Db
