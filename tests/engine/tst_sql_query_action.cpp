/*
 * Runs the SQL query script action against a SQLite file reached through ODBC, then checks the
 * script's Result variable, the action record, the source's rows and the debug log. A second
 * connection named "source" opens the same file directly, so tests can fill and inspect it without
 * going through the action. The table is made once, but init() refills its three rows before each
 * test and data row, since some statements change them. A typical test builds variables with
 * callScript() and an action with sqlAction(), passes both to runSqlQueryAction() and reads the
 * outcome back.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/odbc_workspace.h"
#include "core/secret_box.h"
#include "engine/sql_query_action.h"
#include "script/action_types.h"
#include "script/script_model.h"
#include "script/sqlite_odbc_source.h"
#include "support/fixture.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// Passed to each run of the action; the error log the tests read is named "err" followed by this
// text.
const QString kChannel = QStringLiteral("Index 1");

// The variables a call has when the action runs; Result starts with a value of its own so
// that a statement that leaves it alone shows.
ScriptModel callScript(const QString &callerName = QStringLiteral("O'Brien"))
{
    ScriptModel script;
    // CallerName holds an apostrophe by default to test quoting, Empty leaves a gap in a statement
    // where it is used without quotes, and Query holds a complete select.
    script.replaceVariables({
        { "CallerID", "0456", 1 },
        { "CallerName", callerName, 1 },
        { "Acct", "99", 0 },
        { "Empty", "", 0 },
        { "Query", "SELECT id FROM calls", 0 },
        { "Result", "old", 0 },
    });
    return script;
}

// The parameters hold, from 1 to 4, the connect text, the statement with its ~names~ still in
// place, the field to get and the variable that receives it.
ScriptAction sqlAction(const QString &connectText, const QString &statement, const QString &field,
    const QString &variable = QStringLiteral("Result"))
{
    ScriptAction action;
    action.Type = ActionSqlQuery;
    action.Key = NodeKey(5);
    action.Param[1] = connectText;
    action.Param[2] = statement;
    action.Param[3] = field;
    action.Param[4] = variable;
    return action;
}

QString logText(const QString &channel)
{
    QFile file(DebugLogFile(channel));
    // A log that cannot be opened reads as empty text, so a check that something is absent means
    // little unless another check finds an entry.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The action runs against the SQLite3 ODBC driver, by data source ("calls") and by driver.
class TestSqlQueryAction : public QObject {
    Q_OBJECT
private:
    SqliteOdbcSource m_source;
    // Made anew for each test and data row, unlike m_source, which lasts for the whole run.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    QString connectText(const QString &form) const
    {
        // Any form other than "driver" connects by data source; the tests pass "dsn" for that.
        return form == "driver" ? m_source.byDriver() : m_source.byDataSource();
    }

    static QSqlDatabase sourceFile() { return Db::connection("source"); }

    // Reads through the direct connection, so a check does not depend on the action it is
    // checking.
    QVariant scalar(const QString &sql) const { return Db::scalar(sourceFile(), sql); }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, so a machine without the driver
        // reports no failures.
        if (!m_source.setUp("calls"))
            QSKIP("the SQLite3 ODBC driver is not installed");
        QVERIFY(Db::create("source", m_source.databaseFile()).isOpen());
        // The columns cover the kinds of value that fieldValuesAsText() converts. As id is an
        // integer primary key, SQLite numbers a row inserted without one as the highest id plus
        // one.
        QVERIFY(Db::exec(sourceFile(),
            "CREATE TABLE calls (id INTEGER PRIMARY KEY, cid TEXT, name TEXT, acct INTEGER, amount REAL, "
            "note TEXT, seen TIMESTAMP, day DATE, at TIME, photo BLOB)"));
    }

    void cleanupTestCase() { Db::close("source"); }

    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        QVERIFY(gODBCWorkspace.create("ODBCWorkSpace", "admin"));
        QVERIFY(Db::exec(sourceFile(), "DELETE FROM calls"));
        // Row 1 has a value of each kind except note, which stays null. Row 2 matches CallerID and
        // CallerName from callScript(). Row 3 ends in the same surname, so a comparison that
        // matched only part of the name could pick the wrong row.
        QVERIFY(Db::exec(sourceFile(),
            "INSERT INTO calls (id, cid, name, acct, amount, seen, day, at, photo) VALUES "
            "(1, '0123', 'Ann', 5000000000, 10.5, '2026-12-14 09:05:07', '2026-12-14', '13:05:00', X'E9'),"
            "(2, '0456', 'O''Brien', 7, 3.0, NULL, NULL, NULL, NULL),"
            "(3, '0789', 'Mrs O''Brien', 42, -0.25, NULL, NULL, NULL, NULL)"));
    }

    void cleanup()
    {
        // Undoes init() in reverse: the workspace is closed before the program folder goes.
        gODBCWorkspace.close();
        m_folder.reset();
    }

    // Each row: the statement and the field to get, the text in Result afterwards ("old" when
    // untouched), and optionally a query on the source with the value it must give then.
    void resultTexts_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("checkValue");

        // Each statement runs once by data source and once by driver, and the row's name begins
        // with the form used.
        for (const char *form : { "dsn", "driver" }) {
            // Fills the connect column and returns the row, so each use streams only the remaining
            // five columns.
            const auto row = [form](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", form, name) << QString(form);
            };
            // Pasted in raw, the apostrophe of O'Brien would end the SQL string early and the
            // select would be refused; it has to find row 2.
            row("apostrophe in the compared value") << "SELECT id FROM calls WHERE name = '~CallerName~'"
                                                    << "id"
                                                    << "2" << QString() << QString();
            // The select itself succeeds here, so the missing value is a field error and not a
            // recordset error.
            row("no row") << "SELECT id FROM calls WHERE name = 'Nobody'"
                          << "id"
                          << "FIELD ERROR" << QString() << QString();
            row("null field") << "SELECT note FROM calls WHERE id = 1"
                              << "note"
                              << "FIELD ERROR" << QString() << QString();
            row("no field of that name") << "SELECT id FROM calls WHERE id = 1"
                                         << "name"
                                         << "FIELD ERROR" << QString() << QString();
            // The field name is matched without regard to case: NAME finds the column selected as
            // Name.
            row("field written in capitals") << "SELECT Name FROM calls WHERE id = 1"
                                             << "NAME"
                                             << "Ann" << QString() << QString();
            // With a blank in front, the statement is not treated as a select, so Result keeps its
            // old text.
            row("blank before select") << " SELECT id FROM calls WHERE id = 1"
                                       << "id"
                                       << "old" << QString() << QString();
            // CallerID is 0456, so only row 2 changes and its acct goes from 7 to 99.
            row("update") << "UPDATE calls SET acct = ~Acct~ WHERE cid = '~CallerID~'"
                          << "id"
                          << "old"
                          << "SELECT acct FROM calls WHERE id = 2"
                          << "99";
            row("select the source refuses") << "SELECT nosuch FROM calls"
                                             << "id"
                                             << "RECORDSET ERROR" << QString() << QString();
            // The empty value leaves "WHERE acct =" with nothing after it, which the source
            // refuses.
            row("select with an empty unquoted value") << "SELECT id FROM calls WHERE acct = ~Empty~"
                                                       << "id"
                                                       << "RECORDSET ERROR" << QString() << QString();
            // A statement other than a select leaves Result alone even when it fails.
            row("failing insert") << "INSERT INTO nosuch VALUES (1)"
                                  << "id"
                                  << "old" << QString() << QString();
            // The same gap in a delete must not widen it to the whole table: all three rows
            // remain.
            row("delete with an empty unquoted value") << "DELETE FROM calls WHERE acct = ~Empty~"
                                                       << "id"
                                                       << "old"
                                                       << "SELECT count(*) FROM calls"
                                                       << "3";
            // Query holds a select, but the statement as written does not begin with one, so no
            // result is fetched.
            row("whole statement from a variable") << "~Query~"
                                                   << "id"
                                                   << "old" << QString() << QString();
        }
        // This row and the next carry a full connect text in the first column instead of a form
        // name.
        QTest::newRow("data source that does not exist") << "ODBC;DSN=nowhere;UID=;PWD=;"
                                                         << "SELECT id FROM calls"
                                                         << "id"
                                                         << "DATABASE ERROR" << QString() << QString();
        QTest::newRow("neither data source nor driver") << "ODBC;DSN=;UID=;PWD=;Database=x;"
                                                        << "SELECT id FROM calls"
                                                        << "id"
                                                        << "DATABASE ERROR" << QString() << QString();
    }

    void resultTexts()
    {
        QFETCH(QString, connect);
        QFETCH(QString, statement);
        QFETCH(QString, field);
        QFETCH(QString, result);
        QFETCH(QString, check);
        QFETCH(QString, checkValue);

        ScriptModel script = callScript();
        // A value starting with "ODBC;" is used as it stands; "dsn" and "driver" are turned into
        // connect texts.
        const QString text = connect.startsWith("ODBC;") ? connect : connectText(connect);
        ScriptAction action = sqlAction(text, statement, field);
        runSqlQueryAction(action, script, kChannel);

        QCOMPARE(script.GetVariableValue("Result"), result);
        // The record keeps the ~names~, so a later run can fill in the values of its own call.
        QCOMPARE(action.Param[2], statement);
        // The field is lower-cased in the record exactly when a select ran.
        const bool selectRan = result != "old" && result != "DATABASE ERROR" && result != "RECORDSET ERROR";
        QCOMPARE(action.Param[3], selectRan ? field.toLower() : field);
        // Rows with an empty check make no claim about the source.
        if (!check.isEmpty())
            QCOMPARE(scalar(check).toString(), checkValue);
    }

    void aVariableTheScriptLacksGetsNothing()
    {
        // The first connection yields a value and the second an error text; neither may add a
        // variable named Missing or touch the others.
        for (const QString &connect : { connectText("dsn"), QStringLiteral("ODBC;DSN=nowhere;UID=;PWD=;") }) {
            ScriptModel script = callScript();
            const auto before = script.Variables.rows();
            ScriptAction action = sqlAction(connect, "SELECT id FROM calls WHERE id = 1", "id", "Missing");
            runSqlQueryAction(action, script, kChannel);
            QCOMPARE(script.Variables.rows(), before);
        }
    }

    void fieldValuesAsText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << "cid"
                              << "0123";
        // 5000000000 is above 4294967295, the largest 32-bit number, so a conversion through 32
        // bits would show.
        QTest::newRow("64-bit whole number") << "acct"
                                             << "5000000000";
        QTest::newRow("real") << "amount"
                              << "10.5";
        // The stored 2026-12-14 09:05:07 comes out month first, on a 12-hour clock and without a
        // leading zero in the hour.
        QTest::newRow("date and time") << "seen"
                                       << "12/14/2026 9:05:07 AM";
        QTest::newRow("date") << "day"
                              << "12/14/2026";
        // 13:05:00 becomes 1:05:00 PM, with no date in front.
        QTest::newRow("time") << "at"
                              << "1:05:00 PM";
        // The photo is the single byte E9, which is an e with an acute accent in Windows-1252 but
        // not valid UTF-8 on its own.
        QTest::newRow("bytes as Windows-1252") << "photo" << QString::fromUtf8("\u00e9");
    }

    void fieldValuesAsText()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        ScriptModel script = callScript();
        ScriptAction action = sqlAction(connectText("dsn"), "SELECT * FROM calls WHERE id = 1", field);
        // The action answers true when the select ran and its field was read.
        QVERIFY(runSqlQueryAction(action, script, kChannel));
        QCOMPARE(script.GetVariableValue("Result"), text);
    }

    void valuesTheSourceDoesNotTypeConvertToo_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // A real without a fraction loses its decimal point, while -0.25 below keeps the zero in
        // front of its own.
        QTest::newRow("whole real") << QVariant(3.0) << "3";
        QTest::newRow("real below one") << QVariant(-0.25) << "-0.25";
        // The SQLite3 driver gives BIT columns as numbers; other drivers give booleans.
        QTest::newRow("true") << QVariant(true) << "True";
        QTest::newRow("false") << QVariant(false) << "False";
        // The largest unsigned 64-bit number would turn negative if it passed through a signed
        // type.
        QTest::newRow("unsigned") << QVariant(quint64(18446744073709551615ULL)) << "18446744073709551615";
        // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
        // tells the two apart.
        QTest::newRow("bytes") << QVariant(QByteArray("caf\xe9 \x80")) << QString::fromUtf8("caf\u00e9 \u20ac");
    }

    void valuesTheSourceDoesNotTypeConvertToo()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // Calls the conversion directly, so no database is involved.
        QCOMPARE(sqlFieldText(value), text);
    }

    void partOfAField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("result");
        // Positions count from 1: in O'Brien the O is 1, the apostrophe 2 and the B 3, so a start
        // of 3 gives Brien.
        QTest::newRow("to the end") << "mid(name,3)"
                                    << "Brien";
        // Three characters from position 2 are the apostrophe, B and r; capitals and blanks inside
        // the parentheses do not matter.
        QTest::newRow("with a length, blanks and capitals") << "MID( Name , 2 , 3 )"
                                                            << "'Br";
        // A length of 0, like a start past the name's seven characters, is valid and gives empty
        // text.
        QTest::newRow("length 0") << "mid(name,1,0)" << QString();
        QTest::newRow("start past the end") << "mid(name,20)" << QString();
        // A start below 1 is an error, as are a negative length and a malformed call.
        QTest::newRow("start 0") << "mid(name,0)"
                                 << "FIELD ERROR";
        QTest::newRow("negative length") << "mid(name,2,-1)"
                                         << "FIELD ERROR";
        QTest::newRow("no closing parenthesis") << "mid(name,2"
                                                << "FIELD ERROR";
        QTest::newRow("no start") << "mid(name)"
                                  << "FIELD ERROR";
        QTest::newRow("no such field") << "mid(nosuch,1)"
                                       << "FIELD ERROR";
    }

    void partOfAField()
    {
        QFETCH(QString, field);
        QFETCH(QString, result);
        ScriptModel script = callScript();
        ScriptAction action = sqlAction(connectText("driver"), "SELECT name FROM calls WHERE id = 2", field);
        runSqlQueryAction(action, script, kChannel);
        QCOMPARE(script.GetVariableValue("Result"), result);
        // The whole expression is lower-cased with its blanks kept, even where Result is FIELD
        // ERROR, because the select itself ran.
        QCOMPARE(action.Param[3], field.toLower());
    }

    void aCallerNameIsStoredVerbatimAndFoundAgain()
    {
        // Pasted in raw, this name would close the string and the value list and then delete every
        // row.
        const QString name = QStringLiteral("x'); DELETE FROM calls; --");
        ScriptModel script = callScript(name);
        ScriptAction insert = sqlAction(
            connectText("dsn"), "INSERT INTO calls (cid, name) VALUES ('~CallerID~', '~CallerName~')", "id");
        QVERIFY(runSqlQueryAction(insert, script, kChannel));
        // Three rows from init() plus the new one; a delete that got through would leave fewer.
        QCOMPARE(scalar("SELECT count(*) FROM calls").toInt(), 4);
        // The new row gets id 4, one above the highest id that init() inserts.
        QCOMPARE(scalar("SELECT name FROM calls WHERE id = 4").toString(), name);

        // The insert went by data source and this select goes by driver, so the name has to
        // survive quoting on both ways in.
        ScriptAction select
            = sqlAction(connectText("driver"), "SELECT id FROM calls WHERE name = '~CallerName~'", "id");
        QVERIFY(runSqlQueryAction(select, script, kChannel));
        QCOMPARE(script.GetVariableValue("Result"), "4");
    }

    void logsNeitherPasswordNorValues()
    {
        const QString errors = QStringLiteral("err") + kChannel;
        ScriptModel script = callScript();

        ScriptAction unopened = sqlAction("ODBC;DSN=nowhere;UID=sa;PWD=s3cret;", "SELECT id FROM calls", "id");
        runSqlQueryAction(unopened, script, kChannel);
        // The open has already failed once by now, but gDebugOn was not yet set, so no error file
        // may exist.
        QVERIFY(!QFile::exists(DebugLogFile(errors)));

        gDebugOn = 1;
        runSqlQueryAction(unopened, script, kChannel);
        // Puts a password into a connect text that still opens, so the failure comes from the
        // statement and its entry could give away both the password and the caller's name.
        ScriptAction refused = sqlAction(m_source.byDriver().replace("PWD=;", "PWD=s3cret;"),
            "SELECT nosuch FROM calls WHERE name = '~CallerName~'", "id");
        runSqlQueryAction(refused, script, kChannel);
        QCOMPARE(script.GetVariableValue("Result"), "RECORDSET ERROR");

        const QString log = logText(errors);
        // One entry for the second failed open and one for the refused select; the first run added
        // none.
        QCOMPARE(log.count("Scriptform:DoAction"), 2);
        // The entries still have to be useful: each names its data source or driver, and the
        // refused one its statement.
        QVERIFY2(log.contains("DSN=nowhere") && log.contains("Driver=SQLite3"), qPrintable(log));
        QVERIFY2(log.contains("nosuch"), qPrintable(log));
        // Neither the password from the two connect texts nor the value behind ~CallerName~ may
        // appear.
        QVERIFY2(!log.contains("s3cret") && !log.contains("O'Brien"), qPrintable(log));
    }

    // A password sealed on another machine never reaches the driver as its sealed text:
    // the source refuses the login and the entry says why.
    void aPasswordThisMachineCannotOpenIsReported()
    {
        // Sealing under one key and running the action under another gives the same situation as a
        // connect text brought from a different machine.
        SecretBox::setFixedKeyForTesting(QByteArray(32, 'a'));
        QString stored;
        QVERIFY(ConnectSecret::seal(QStringLiteral("ODBC;DSN=nowhere;UID=sa;PWD=s3cret;"), stored));
        SecretBox::setFixedKeyForTesting(QByteArray(32, 'b'));
        // Without this the failure would leave no entry to read.
        gDebugOn = 1;
        ScriptModel script = callScript();
        ScriptAction sealed = sqlAction(stored, "SELECT id FROM calls", "id");
        // The action reports failure through its return value and puts DATABASE ERROR in Result,
        // as for any source that does not open.
        QVERIFY(!runSqlQueryAction(sealed, script, kChannel));
        SecretBox::setFixedKeyForTesting(QByteArray());
        QCOMPARE(script.GetVariableValue("Result"), "DATABASE ERROR");
        const QString log = logText(QStringLiteral("err") + kChannel);
        QVERIFY2(log.contains("the stored password could not be read"), qPrintable(log));
        QVERIFY2(!log.contains("s3cret") && !log.contains("sbox"), qPrintable(log));
    }
};

QTEST_MAIN(TestSqlQueryAction)
#include "tst_sql_query_action.moc"
