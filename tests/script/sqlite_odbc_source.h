#pragma once
// An ODBC data source for tests: the SQLite3 ODBC driver and one data source on a database
// file, described in ini files of a temporary folder that the driver manager is pointed at
// (ODBCSYSINI for drivers and system data sources, ODBCINI for the user's). The driver stays
// loaded to the end (DontDLClose): the sanitizer build's leak check at exit looks up every
// frame of an unloaded driver's leaks in the process map afresh, minutes on a busy machine.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

class SqliteOdbcSource {
public:
    // False when the driver is not installed.
    bool setUp(const QString &dataSourceName)
    {
        const QString driver = QStringLiteral(SQLITE3_ODBC_DRIVER);
        if (driver.isEmpty() || !QFile::exists(driver) || !m_dir.isValid())
            return false;
        m_dataSourceName = dataSourceName;
        write(QStringLiteral("odbcinst.ini"),
            QStringLiteral("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\nDontDLClose=1\n").arg(driver));
        write(QStringLiteral("odbc.ini"),
            QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2\n").arg(dataSourceName, databaseFile()));
        write(QStringLiteral("user.ini"), QString());
        qputenv("ODBCSYSINI", m_dir.path().toUtf8());
        qputenv("ODBCINI", m_dir.filePath(QStringLiteral("user.ini")).toUtf8());
        return true;
    }

    // One more data source on the same driver and database file.
    void addDataSource(const QString &name) const
    {
        QFile file(m_dir.filePath(QStringLiteral("odbc.ini")));
        if (file.open(QIODevice::Append))
            file.write(QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2\n").arg(name, databaseFile()).toUtf8());
    }

    QString databaseFile() const { return m_dir.filePath(QStringLiteral("source.db")); }
    // The two forms the SQL dialog writes: by data source, and by driver and database file.
    QString byDataSource() const { return QStringLiteral("ODBC;DSN=%1;UID=;PWD=;").arg(m_dataSourceName); }
    QString byDriver() const
    {
        return QStringLiteral("ODBC;DSN=;Driver=SQLite3;Server=;UID=;PWD=;Database=%1;").arg(databaseFile());
    }

private:
    void write(const QString &name, const QString &text) const
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    QString m_dataSourceName;
};
