/*
 * Opens ODBC data sources through QtSql and looks up the names they and the driver manager list. A
 * connect text is split into items, rebuilt in the form QtSql expects and opened under a
 * connection name that starts with the workspace's prefix. An OdbcConnection owns just that name,
 * so either it or the workspace, which finds its connections by prefix, can close the source.
 * Table and column names are matched against the open source's own lists before they are quoted
 * for use in a statement.
 */
#include "core/odbc_workspace.h"

#include "core/database.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <utility>

OdbcWorkspace gODBCWorkspace;

namespace {

constexpr SQLSMALLINT kListBufferSize = 1024;

// An ODBC 3 environment of the driver manager, freed on leaving scope.
class OdbcEnvironment {
public:
    OdbcEnvironment()
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handle))) {
            // A null handle marks the failure: isValid turns false and the destructor frees
            // nothing.
            m_handle = SQL_NULL_HENV;
            return;
        }
        // The driver manager wants the version set before the environment is used for anything
        // else. The attribute is an integer passed in the pointer argument itself.
        SQLSetEnvAttr(
            m_handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(std::uintptr_t { SQL_OV_ODBC3 }), 0);
    }
    ~OdbcEnvironment()
    {
        if (m_handle != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
    }
    // A copy would free the same handle twice.
    OdbcEnvironment(const OdbcEnvironment &) = delete;
    OdbcEnvironment &operator=(const OdbcEnvironment &) = delete;

    bool isValid() const { return m_handle != SQL_NULL_HENV; }
    SQLHENV handle() const { return m_handle; }

private:
    SQLHENV m_handle = SQL_NULL_HENV;
};

QString fromOdbcText(const SQLCHAR *text, SQLSMALLINT length)
{
    // The reported length can exceed what fitted in the buffer, so 2000 is cut to 1023, leaving
    // out the closing null; a negative length gives an empty text.
    const qsizetype size = std::clamp<qsizetype>(length, 0, kListBufferSize - 1);
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(text), size);
}

// SQLDataSources and SQLDrivers: pairs of texts, walked from the first on while each
// answer is a success.
using OdbcListCall = SQLRETURN (*)(
    SQLHENV, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *);

QList<OdbcDataSource> walkOdbcList(OdbcListCall call, SQLUSMALLINT first)
{
    QList<OdbcDataSource> entries;
    // The driver manager keeps the walk's position in the environment, so a fresh one keeps walks
    // independent of each other.
    const OdbcEnvironment environment;
    if (!environment.isValid())
        return entries;
    SQLCHAR name[kListBufferSize];
    SQLCHAR description[kListBufferSize];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    // The end of the list and an error both end the walk, and the entries read so far are
    // returned.
    for (SQLUSMALLINT direction = first; call(environment.handle(), direction, name, kListBufferSize, &nameLength,
                                             description, kListBufferSize, &descriptionLength)
         == SQL_SUCCESS;
         direction = SQL_FETCH_NEXT)
        entries.append({ fromOdbcText(name, nameLength), fromOdbcText(description, descriptionLength) });
    return entries;
}

// parseConnectText keeps keys as written, so blanks and case are evened out here: " dsn " matches
// "DSN".
bool isKey(const ConnectItem &item, const char *key)
{
    return item.key.trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
}

QString itemValue(const QList<ConnectItem> &items, const char *key)
{
    return connectItemValue(items, QLatin1String(key));
}

// The driver behind the connect text: its Driver item, or the driver of its data source.
QString driverOf(const QList<ConnectItem> &items)
{
    const QString driver = itemValue(items, "Driver");
    if (!driver.isEmpty())
        return driver;
    const QString dsn = itemValue(items, "DSN");
    // User sources come before the machine's, so the user's entry wins when both lists hold the
    // name. An empty dsn matches nothing, because nameless sources are not listed.
    for (const OdbcDataSource &source : odbcDataSources()) {
        if (source.name.compare(dsn, Qt::CaseInsensitive) == 0)
            return source.description;
    }
    return QString();
}

// QtSql's ODBC driver takes a bare data-source name (it adds "DSN=" itself) or, when the
// text holds a Driver or Server item, the whole connection string. Empty items are left
// out, so "DSN=;" of a connect text without a data source does not hide its driver.
QString odbcDatabaseName(const QList<ConnectItem> &items)
{
    QStringList pieces;
    QString dsn;
    bool byDriver = false;
    for (const ConnectItem &item : items) {
        if (item.value.isEmpty())
            continue;
        if (isKey(item, "DSN")) {
            dsn = item.value;
            continue;
        }
        byDriver = byDriver || isKey(item, "Driver") || isKey(item, "Server");
        pieces << item.key + QLatin1Char('=') + item.value;
    }
    // The SQLite3 driver reports 64-bit integers as 32-bit ones unless asked.
    if (driverOf(items).contains(QLatin1String("sqlite"), Qt::CaseInsensitive) && itemValue(items, "BigInt").isEmpty())
        pieces << QStringLiteral("BigInt=1");
    // The data source goes first, in the form QtSql will recognise: "DSN=Book;UID=ann" becomes
    // "Book;UID=ann", while "DSN=Book;Server=s" keeps its "DSN=" because the Server item makes
    // QtSql take the text whole.
    if (!dsn.isEmpty())
        pieces.prepend(byDriver ? QStringLiteral("DSN=") + dsn : dsn);
    return pieces.join(QLatin1Char(';'));
}

// Returns the list's spelling, not the caller's, and the first match when several names differ
// only in case.
QString sameNameIn(const QStringList &names, const QString &name)
{
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

// The source's own spelling of a table name, or empty when it has no such table.
QString listedTable(const QSqlDatabase &db, const QString &table)
{
    if (!db.isOpen() || table.isEmpty())
        return QString();
    // AllTables takes in views and system tables, so their names pass as well.
    return sameNameIn(db.tables(QSql::AllTables), table);
}

} // namespace

QList<ConnectItem> parseConnectText(const QString &connectText)
{
    QString text = connectText;
    if (text.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
        text.remove(0, 5);
    QList<ConnectItem> items;
    for (const QString &piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // Pieces without "=" or with a blank key are dropped. Only the first "=" divides, so
        // "PWD=a=b" keeps the value "a=b".
        if (equals <= 0 || piece.left(equals).trimmed().isEmpty())
            continue;
        items.append({ piece.left(equals), piece.mid(equals + 1) });
    }
    return items;
}

// The first item of the key decides even when its value is empty, so a missing key and an empty
// value look alike to the caller.
QString connectItemValue(const QList<ConnectItem> &items, const QString &key)
{
    for (const ConnectItem &item : items) {
        if (item.key.trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return item.value;
    }
    return QString();
}

QString maskConnectPassword(const QString &connectText)
{
    // The braced form is tried first, so a semicolon inside "{a;b}" does not end the masking
    // early; an unclosed brace is masked to the end of the text. The key stays as typed:
    // "UID=x;pwd=ab" becomes "UID=x;pwd=****".
    static const QRegularExpression password(
        QStringLiteral("(^|;)(\\s*PWD\\s*=)(\\{[^}]*\\}?|[^;]*)"), QRegularExpression::CaseInsensitiveOption);
    QString masked = connectText;
    return masked.replace(password, QStringLiteral("\\1\\2****"));
}

OdbcConnection::OdbcConnection(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

// The source is left without a name, so its destructor does not close the connection that moved
// here.
OdbcConnection::OdbcConnection(OdbcConnection &&other) noexcept
    : m_connectionName(std::exchange(other.m_connectionName, QString()))
{
}

OdbcConnection &OdbcConnection::operator=(OdbcConnection &&other) noexcept
{
    // Without this test, moving an object onto itself would close its own connection. Otherwise
    // the connection held so far is closed before the new name is taken over.
    if (this != &other) {
        close();
        m_connectionName = std::exchange(other.m_connectionName, QString());
    }
    return *this;
}

OdbcConnection::~OdbcConnection()
{
    close();
}

bool OdbcConnection::isOpen() const
{
    // The name is empty after default construction, a move away or close().
    return !m_connectionName.isEmpty() && Db::connection(m_connectionName).isOpen();
}

// The result is another handle on the same connection; let go of it and its queries before
// close().
QSqlDatabase OdbcConnection::database() const
{
    return m_connectionName.isEmpty() ? QSqlDatabase() : Db::connection(m_connectionName);
}

void OdbcConnection::close()
{
    if (m_connectionName.isEmpty())
        return;
    Db::close(m_connectionName);
    m_connectionName.clear();
}

// Whatever was open is closed first, under the old name's prefix, so a missing driver leaves the
// workspace closed rather than as it was.
bool OdbcWorkspace::create(const QString &name, const QString &userName)
{
    close();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        return false;
    m_name = name;
    m_userName = userName;
    m_open = true;
    return true;
}

QString OdbcWorkspace::connectionPrefix() const
{
    // The slash ends the name, so closing workspace "main" leaves the connections of "main2"
    // alone.
    return QStringLiteral("odbc workspace ") + m_name + QLatin1Char('/');
}

OdbcConnection OdbcWorkspace::openDatabase(const QString &connectText, bool readOnly, QString *errorText)
{
    const auto refuse = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return OdbcConnection();
    };
    if (!m_open)
        return refuse(QStringLiteral("the ODBC workspace is not open"));
    const QList<ConnectItem> items = parseConnectText(connectText);
    // Without a data source or a driver the driver manager would fall back on a default.
    if (itemValue(items, "DSN").isEmpty() && itemValue(items, "Driver").isEmpty())
        return refuse(QStringLiteral("the connect text names no data source and no driver"));
    // close() does not reset the counter and failed attempts use up a number too, so a connection
    // name does not come back while the workspace object lives.
    const QString connectionName = connectionPrefix() + QString::number(++m_openedCount);
    QString failure;
    {
        // The block ends this handle before Db::close below, since QtSql complains when a
        // connection is removed while a handle still refers to it. The error text is copied out
        // for the same reason.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
        db.setDatabaseName(odbcDatabaseName(items));
        QStringList options { QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeoutSeconds) };
        if (readOnly)
            options.prepend(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY"));
        // Connect options take effect only when set before open(). Read-only access is a request
        // that an ODBC driver may not enforce, so it does not replace the source's own
        // permissions.
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (db.open())
            return OdbcConnection(connectionName);
        failure = db.lastError().text();
    }
    Db::close(connectionName);
    return refuse(failure);
}

void OdbcWorkspace::close()
{
    if (m_open) {
        // The prefix is built from m_name, so this has to come before the name is cleared.
        const QString prefix = connectionPrefix();
        // connectionNames returns a list of its own, so closing connections inside the loop does
        // not disturb the walk.
        for (const QString &connectionName : QSqlDatabase::connectionNames()) {
            if (connectionName.startsWith(prefix))
                Db::close(connectionName);
        }
    }
    m_open = false;
    m_name.clear();
    m_userName.clear();
}

QList<OdbcDataSource> odbcDataSources()
{
    // The user's and the machine's lists one after the other: a name in both is listed
    // twice, where one walk over both would merge it.
    QList<OdbcDataSource> sources;
    for (const SQLUSMALLINT first :
        { SQLUSMALLINT { SQL_FETCH_FIRST_USER }, SQLUSMALLINT { SQL_FETCH_FIRST_SYSTEM } }) {
        for (const OdbcDataSource &source : walkOdbcList(SQLDataSources, first)) {
            if (!source.name.trimmed().isEmpty())
                sources.append(source);
        }
    }
    return sources;
}

QStringList odbcDrivers()
{
    QStringList drivers;
    // The second text of each pair, the driver's attributes, is dropped.
    for (const OdbcDataSource &driver : walkOdbcList(SQLDrivers, SQL_FETCH_FIRST))
        drivers << driver.name;
    return drivers;
}

QString checkedTableName(const QSqlDatabase &db, const QString &table)
{
    const QString found = listedTable(db, table);
    // The source's own spelling is what gets quoted, because quoted identifiers can be
    // case-sensitive. The driver is asked only after a match, which listedTable gives only for an
    // open connection.
    return found.isEmpty() ? QString() : db.driver()->escapeIdentifier(found, QSqlDriver::TableName);
}

QStringList listedColumnNames(const QSqlDatabase &db, const QString &table)
{
    const QString foundTable = listedTable(db, table);
    if (foundTable.isEmpty())
        return {};
    // The record carries the table's fields without running a query for its rows.
    const QSqlRecord record = db.record(foundTable);
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

QString checkedColumnName(const QSqlDatabase &db, const QString &table, const QString &column)
{
    if (column.isEmpty())
        return QString();
    // An unknown table yields an empty column list, so it ends in an empty result just like an
    // unknown column.
    const QString found = sameNameIn(listedColumnNames(db, table), column);
    return found.isEmpty() ? QString() : db.driver()->escapeIdentifier(found, QSqlDriver::FieldName);
}
