#pragma once
// The ODBC workspace: every external data source of a run (the external phone book, the
// SQL Query action, the external caller-ID statement) is opened through it by the system's
// connect text, "ODBC;DSN=" + data source + ";" followed by optional "Driver=", "Server=",
// "UID=", "PWD=" and "Database=" items. Connect texts carry passwords: never log or show
// one without maskConnectPassword.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct ConnectItem {
    QString key;
    QString value;
};

// The items of a connect text in their order, without the leading "ODBC;" and without
// empty pieces; a value runs to the next ";".
QList<ConnectItem> parseConnectText(const QString &connectText);
// The value of the first item of that key (compared without case); empty when none.
QString connectItemValue(const QList<ConnectItem> &items, const QString &key);
// The connect text with the value of every "PWD=" item replaced by asterisks.
QString maskConnectPassword(const QString &connectText);

// One data source opened through the workspace; closes it when destroyed. Finish its
// queries before closing it.
class OdbcConnection {
public:
    OdbcConnection() = default;
    OdbcConnection(OdbcConnection &&other) noexcept;
    OdbcConnection &operator=(OdbcConnection &&other) noexcept;
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;
    ~OdbcConnection();

    bool isOpen() const;
    QSqlDatabase database() const;
    void close();

private:
    friend class OdbcWorkspace;
    explicit OdbcConnection(const QString &connectionName);
    QString m_connectionName;
};

class OdbcWorkspace {
public:
    // The workspace type is always ODBC; the user name is the workspace's own, the data
    // sources take theirs from the connect text. False when QtSql has no ODBC driver.
    bool create(const QString &name, const QString &userName);
    bool isOpen() const { return m_open; }
    QString name() const { return m_name; }
    QString userName() const { return m_userName; }
    // Opens the data source of a connect text without ever prompting; not open when the
    // workspace is closed, the text names no reachable data source or the driver refuses,
    // and then *errorText (when given) says why, without the connect text. The login waits
    // at most loginTimeoutSeconds: the driver blocks the one thread that serves every line.
    OdbcConnection openDatabase(const QString &connectText, bool readOnly, QString *errorText = nullptr);
    static constexpr int loginTimeoutSeconds = 10;
    // Closes every data source opened through the workspace, then the workspace.
    void close();

private:
    QString connectionPrefix() const;

    QString m_name;
    QString m_userName;
    bool m_open = false;
    quint64 m_openedCount = 0;
};

// "ODBCWorkSpace", created by the main window's load, closed by File > Exit.
extern OdbcWorkspace gODBCWorkspace;

struct OdbcDataSource {
    QString name;
    QString description; // the name of the data source's driver
};

// The driver manager's data sources (user and system) and installed drivers; empty when
// no ODBC environment can be had.
QList<OdbcDataSource> odbcDataSources();
QStringList odbcDrivers();

// A table or column name from settings or a dialog, checked against the data source's own
// list (without regard to case) and quoted for it; empty when the source has no such name.
QString checkedTableName(const QSqlDatabase &db, const QString &table);
QString checkedColumnName(const QSqlDatabase &db, const QString &table, const QString &column);
// The column names of a table the data source lists, in the table's order; empty when the
// source has no such table.
QStringList listedColumnNames(const QSqlDatabase &db, const QString &table);
