/*
 * Runs gODBCWorkspace and the connect-text helpers against one SQLite file, book.db, reached
 * through the ODBC driver manager. initTestCase writes the manager's ini files into a temporary
 * folder, points the environment at them and fills book.db. init creates the workspace before a
 * test and cleanup closes it afterwards, while a row changed in book.db stays changed for the
 * tests that follow. The masking and splitting tests work on text alone and open no data source.
 */
#include "core/database.h"
#include "core/odbc_workspace.h"
#include "support/fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text is on disk when this returns, because QFile flushes and closes as it goes out of scope.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

} // namespace

// The SQLite3 ODBC driver stands in for an external data source; the driver manager reads
// its drivers and system data sources from ODBCSYSINI and the user's from ODBCINI. The driver
// stays loaded to the end, as in SqliteOdbcSource, so the leak check at exit finds its frames.
class TestOdbcWorkspace : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so the ini files and book.db last through the whole run
    // and are removed after it.
    QTemporaryDir m_odbcDir;
    QString bookPath() const { return m_odbcDir.filePath("book.db"); }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test runs without the driver.
        const QString driver = QStringLiteral(SQLITE3_ODBC_DRIVER);
        if (driver.isEmpty() || !QFile::exists(driver))
            QSKIP("the SQLite3 ODBC driver is not installed");
        writeText(m_odbcDir.filePath("odbcinst.ini"),
            QStringLiteral("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\nDontDLClose=1\n").arg(driver));
        // One arg() call fills both %1 places, so the two system sources open the same file.
        writeText(m_odbcDir.filePath("odbc.ini"),
            QStringLiteral("[PmxBook]\nDriver=SQLite3\nDatabase=%1\n\n[PmxSystem]\nDriver=SQLite3\nDatabase=%1\n")
                .arg(bookPath()));
        // PmxBook is repeated here on purpose: listsDataSourcesAndDrivers expects it twice, once
        // from each ini file.
        writeText(
            m_odbcDir.filePath("user.ini"), QStringLiteral("[PmxBook]\nDriver=SQLite3\nDatabase=%1\n").arg(bookPath()));
        // Set before the first ODBC call, so the sources and drivers found are those written above
        // and not the machine's own.
        qputenv("ODBCSYSINI", m_odbcDir.path().toUtf8());
        qputenv("ODBCINI", m_odbcDir.filePath("user.ini").toUtf8());
        {
            // The handle's scope ends before Db::close, because Qt wants no QSqlDatabase copy left
            // when a connection is removed.
            const QSqlDatabase db = Db::create("book", bookPath());
            QVERIFY(
                Db::exec(db, "CREATE TABLE persons (FirstName TEXT, LastName TEXT, ODBCPhone TEXT, visits INTEGER)"));
            // The apostrophe would break a statement put together as text, and 5000000000 is above
            // the 32-bit limit of 4294967295, so a shortened integer would show.
            QVERIFY(Db::exec(db, "INSERT INTO persons VALUES (?, ?, ?, ?)", { "Ann", "O'Hara", "0123", 5000000000LL }));
            QVERIFY(Db::exec(db, "INSERT INTO persons VALUES (?, ?, ?, ?)", { "Bob", "Stone", "0456", 7 }));
        }
        Db::close("book");
    }

    void init() { QVERIFY(gODBCWorkspace.create("ODBCWorkSpace", "admin")); }
    void cleanup() { gODBCWorkspace.close(); }

    void listsDataSourcesAndDrivers()
    {
        QStringList names;
        for (const OdbcDataSource &source : odbcDataSources()) {
            names << source.name;
            // The description is the Driver= entry of the source, not the Description= text of
            // odbcinst.ini.
            QCOMPARE(source.description, QStringLiteral("SQLite3"));
        }
        // The user's and the machine's data source of the same name are both listed.
        QCOMPARE(names.count("PmxBook"), 2);
        QVERIFY(names.contains("PmxSystem"));
        QCOMPARE(odbcDrivers(), QStringList { "SQLite3" });
    }

    void opensByDataSourceOrDriverAndBindsValues_data()
    {
        QTest::addColumn<QString>("connectText");
        QTest::newRow("user data source") << "ODBC;DSN=PmxBook;UID=;PWD=;";
        QTest::newRow("system data source") << "ODBC;DSN=PmxSystem;UID=admin;PWD=;";
        // Without a DSN the driver is named directly and the file comes from Database=; the next
        // row gives the driver name in braces, which must open the same way.
        QTest::newRow("driver") << "ODBC;DSN=;Driver=SQLite3;Server=;UID=;PWD=;Database=" + bookPath() + ";";
        QTest::newRow("driver in braces")
            << "ODBC;DSN=;Driver={SQLite3};Server=;UID=;PWD=;Database=" + bookPath() + ";";
    }

    void opensByDataSourceOrDriverAndBindsValues()
    {
        QFETCH(QString, connectText);
        const OdbcConnection connection = gODBCWorkspace.openDatabase(connectText, false);
        QVERIFY(connection.isOpen());
        {
            // The query is gone before the update below, so no open cursor is left on the table
            // when the write starts.
            QSqlQuery query = Db::select(connection.database(),
                "SELECT FirstName, visits FROM persons WHERE LastName = ? ORDER BY FirstName", { "O'Hara" });
            QVERIFY(query.next());
            // QSqlRecord finds fields without regard to case, so "firstname" reaches FirstName.
            QCOMPARE(query.record().value("firstname").toString(), "Ann");
            QCOMPARE(query.value(1).toLongLong(), 5000000000LL);
            QVERIFY(!query.next());
        }
        QVERIFY(Db::exec(connection.database(), "UPDATE persons SET visits = ? WHERE FirstName = ?", { 8, "Bob" }));
        QCOMPARE(
            Db::scalar(connection.database(), "SELECT visits FROM persons WHERE FirstName = ?", { "Bob" }).toInt(), 8);
    }

    void failuresLeaveNothingOpen()
    {
        QVERIFY(!gODBCWorkspace.openDatabase("ODBC;DSN=Nowhere;UID=;PWD=;", false).isOpen());
        QVERIFY(!gODBCWorkspace.openDatabase("ODBC;DSN=;Driver=NoSuchDriver;Server=;UID=;PWD=;", false).isOpen());
        QVERIFY(!gODBCWorkspace.openDatabase("", false).isOpen());
        // A closed workspace must refuse even a source that exists. cleanup closes it once more,
        // so close() has to bear a second call.
        gODBCWorkspace.close();
        QVERIFY(!gODBCWorkspace.openDatabase("ODBC;DSN=PmxBook;UID=;PWD=;", false).isOpen());
        // Qt's own list of connections is asked, so one that was added under an "odbc" name and
        // then failed to open would show here too.
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith("odbc"), qPrintable(name));
    }

    void failuresSayWhyWithoutThePassword()
    {
        // The first text names an unknown source, the second neither source nor driver; the reason
        // must be given in both cases without repeating the password.
        for (const QString &connectText :
            { QStringLiteral("ODBC;DSN=Nowhere;UID=sa;PWD=s3cret;"), QStringLiteral("ODBC;DSN=;UID=sa;PWD=s3cret;") }) {
            QString error;
            QVERIFY(!gODBCWorkspace.openDatabase(connectText, false, &error).isOpen());
            QVERIFY(!error.isEmpty());
            QVERIFY2(!error.contains("s3cret"), qPrintable(error));
        }
    }

    // An unreachable server must not hold the one thread for the driver's own login wait.
    void loginWaitIsBounded()
    {
        // Turns a Qt warning into a failure, such as one about a connect option the ODBC plugin
        // does not accept.
        QTest::failOnWarning(QRegularExpression(".*"));
        const OdbcConnection writable = gODBCWorkspace.openDatabase("ODBC;DSN=PmxBook;UID=;PWD=;", false);
        const OdbcConnection readOnly = gODBCWorkspace.openDatabase("ODBC;DSN=PmxBook;UID=;PWD=;", true);
        QVERIFY(writable.isOpen() && readOnly.isOpen());
        // The timeout is in seconds. The options are compared as one string, so their order
        // counts: read-only puts the access mode first.
        QCOMPARE(writable.database().connectOptions(), "SQL_ATTR_LOGIN_TIMEOUT=10");
        QCOMPARE(
            readOnly.database().connectOptions(), "SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=10");
    }

    void closingTheWorkspaceClosesItsDataSources()
    {
        OdbcConnection first = gODBCWorkspace.openDatabase("ODBC;DSN=PmxBook;UID=;PWD=;", true);
        OdbcConnection second = gODBCWorkspace.openDatabase("ODBC;DSN=PmxSystem;UID=;PWD=;", false);
        QVERIFY(first.isOpen() && second.isOpen());
        second.close();
        QVERIFY(!second.isOpen() && first.isOpen());
        // first is not closed by hand: its isOpen() must turn false through the workspace alone.
        gODBCWorkspace.close();
        QVERIFY(!first.isOpen());
        QVERIFY(!gODBCWorkspace.isOpen());
    }

    void identifiersAreCheckedAgainstTheSource()
    {
        const OdbcConnection connection = gODBCWorkspace.openDatabase("ODBC;DSN=PmxBook;UID=;PWD=;", true);
        const QSqlDatabase db = connection.database();
        // A known name comes back in the source's own spelling and in double quotes, ready for a
        // statement. The whole input is compared as one name, so the text with DROP TABLE matches
        // no table and gives an empty string.
        QCOMPARE(checkedTableName(db, "PERSONS"), QStringLiteral("\"persons\""));
        QCOMPARE(checkedTableName(db, "persons; DROP TABLE persons"), QString());
        QCOMPARE(checkedColumnName(db, "persons", "odbcphone"), QStringLiteral("\"ODBCPhone\""));
        QCOMPARE(checkedColumnName(db, "persons", "nosuchcolumn"), QString());
        // The column exists in persons, but an unknown table gives an empty result whatever the
        // column.
        QCOMPARE(checkedColumnName(db, "nosuchtable", "ODBCPhone"), QString());
    }

    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QString>("masked");
        QTest::newRow("data source") << "ODBC;DSN=Book;UID=sa;PWD=s3cret;"
                                     << "ODBC;DSN=Book;UID=sa;PWD=****;";
        QTest::newRow("lower case, last item") << "ODBC;DSN=;Driver=x;pwd=s3cret"
                                               << "ODBC;DSN=;Driver=x;pwd=****";
        // The value ends at the closing brace, not at the semicolon inside it: {a;b} becomes ****
        // and Database=d stays.
        QTest::newRow("braced value with ;") << "ODBC;PWD={a;b};Database=d;"
                                             << "ODBC;PWD=****;Database=d;";
        QTest::newRow("no password") << "ODBC;DSN=Book;UID=sa;"
                                     << "ODBC;DSN=Book;UID=sa;";
        // The key has to match as a whole, so OLDPWD keeps its value; case does not matter, as the
        // pwd row shows.
        QTest::newRow("key only ends in pwd") << "ODBC;OLDPWD=x;"
                                              << "ODBC;OLDPWD=x;";
    }

    void passwordsAreMasked()
    {
        QFETCH(QString, connectText);
        QFETCH(QString, masked);
        QCOMPARE(maskConnectPassword(connectText), masked);
    }

    void connectTextsSplitIntoItems()
    {
        // Pieces without an equals sign are dropped: ODBC, the empty one between the two
        // semicolons, and noequals. That leaves DSN, UID with an empty value, and Database, which
        // is split at its first equals sign and so keeps a=b.
        const QList<ConnectItem> items = parseConnectText("ODBC;DSN=Book;UID=;Database=a=b;;noequals;");
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].key, "DSN");
        QCOMPARE(items[0].value, "Book");
        QCOMPARE(items[1].value, QString());
        QCOMPARE(items[2].value, "a=b");
    }
};

QTEST_MAIN(TestOdbcWorkspace)
#include "tst_odbc_workspace.moc"
