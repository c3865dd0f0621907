// Whole calls on a simulated board line, run by its session without a window, whose script
// writes and reads an ODBC data source (the SQLite3 driver): a caller rings, the script stores
// the caller and reads the row back into a variable, and the tests check the table and the
// variable afterwards.

#include "support/fixture.h"
#include "support/one_board_line.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/odbc_workspace.h"
#include "core/schema.h"
#include "core/settings.h"
#include "engine/sql_query_action.h"
#include "line/call_state.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "script/sqlite_odbc_source.h"
#include "session/line_session.h"
#include "telephony/port_table.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

const QString kHostileName = QStringLiteral("x'); DELETE FROM calls; --");

} // namespace

class TestSqlQueryCalls : public QObject {
    Q_OBJECT
private:
    SqliteOdbcSource m_source;
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<LineSession> m_line;
    int m_select = 0;

    static QSqlDatabase sourceFile() { return Db::connection(QStringLiteral("source")); }

    QStringList sourceRows() const
    {
        QStringList rows;
        QSqlQuery query = Db::select(sourceFile(), QStringLiteral("SELECT id, cid, name FROM calls ORDER BY id"));
        while (query.next())
            rows.append(
                QStringList { query.value(0).toString(), query.value(1).toString(), query.value(2).toString() }.join(
                    u'|'));
        return rows;
    }

    // An active board line whose script answers at the second ring, inserts the caller,
    // selects the row's id into RowId and hangs up.
    void startLine()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        setUpBoardLine(*m_folder);
        QVERIFY(gODBCWorkspace.create(QStringLiteral("ODBCWorkSpace"), QStringLiteral("admin")));

        m_line = std::make_unique<LineSession>();
        m_line->setTag(QStringLiteral("Index 1"));
        ScriptModel &script = m_line->script();
        DefaultScripts::fillAnsweringScript(script);
        QList<ScriptVariable> variables = script.Variables.rows();
        variables.append({ QStringLiteral("RowId"), QString(), 1 });
        script.replaceVariables(variables);
        const int insert = ActionBuilders::buildAction(script, ActionSqlQuery, 1, QString());
        script.Actions[insert].Param[1] = m_source.byDataSource();
        script.Actions[insert].Param[2]
            = QStringLiteral("INSERT INTO calls (cid, name) VALUES ('~CallerID~', '~CallerName~')");
        const int select = m_select = ActionBuilders::buildAction(script, ActionSqlQuery, insert, QString());
        script.Actions[select].Param[1] = m_source.byDriver();
        script.Actions[select].Param[2] = QStringLiteral("SELECT id FROM calls WHERE name = '~CallerName~'");
        script.Actions[select].Param[3] = QStringLiteral("ID");
        script.Actions[select].Param[4] = QStringLiteral("RowId");
        script.LineDevice = BoundDevice::fromPortRecord(gPortTable[kBoardLineRow]);
        m_line->activate();
        QTRY_VERIFY(m_line->isActive());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_source.setUp(QStringLiteral("calls")))
            QSKIP("the SQLite3 ODBC driver is not installed");
        QVERIFY(Db::create(QStringLiteral("source"), m_source.databaseFile()).isOpen());
        QVERIFY(
            Db::exec(sourceFile(), QStringLiteral("CREATE TABLE calls (id INTEGER PRIMARY KEY, cid TEXT, name TEXT)")));
    }
    void cleanupTestCase() { Db::close(QStringLiteral("source")); }
    void cleanup()
    {
        m_line.reset();
        gODBCWorkspace.close();
        m_folder.reset();
    }

    // The caller's name is a value, never SQL: it is stored as it came, the other rows stay,
    // and the select by that name finds the new row.
    void aCallerNameHoldingSqlIsStoredVerbatim()
    {
        QVERIFY(Db::exec(sourceFile(), QStringLiteral("DELETE FROM calls")));
        QVERIFY(Db::exec(sourceFile(), QStringLiteral("INSERT INTO calls (id, cid, name) VALUES (1, '0123', 'Ann')")));
        startLine();
        const Tel::CallPtr call = Tel::SimDriver::ring(1, QStringLiteral("0456"), kHostileName);
        QVERIFY(call);
        QTRY_COMPARE(Tel::SimDriver::log().disconnects.size(), 1);
        QTRY_COMPARE(m_line->callState(), qint32(StateWaitingForCall));
        QCOMPARE(sourceRows(), (QStringList { "1|0123|Ann", "2|0456|" + kHostileName }));
        QCOMPARE(m_line->script().GetVariableValue(QStringLiteral("RowId")), QStringLiteral("2"));
        // The field to get is kept in lower case, as the action leaves it.
        QCOMPARE(m_line->script().Actions[m_select].Param[3], QStringLiteral("id"));
    }

    // A source locked by another program: each statement is given up after the timeout, the
    // select gives its error text and the call goes on to its end while the lock holds. The
    // statements that finish once the lock goes change nothing.
    void aStatementThatDoesNotEndIsGivenUp()
    {
        QVERIFY(Db::exec(sourceFile(), QStringLiteral("DELETE FROM calls")));
        startLine();
        setSqlStatementTimeoutForTests(300);
        QVERIFY(Db::exec(sourceFile(), QStringLiteral("BEGIN EXCLUSIVE")));
        const Tel::CallPtr call = Tel::SimDriver::ring(1, QStringLiteral("0456"), QStringLiteral("Ann"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(Tel::SimDriver::log().disconnects.size(), 1, 20000);
        QTRY_COMPARE(m_line->callState(), qint32(StateWaitingForCall));
        QCOMPARE(m_line->script().GetVariableValue(QStringLiteral("RowId")), QStringLiteral("RECORDSET ERROR"));
        QVERIFY(sqlStatementsRunning() > 0);

        QVERIFY(Db::exec(sourceFile(), QStringLiteral("ROLLBACK")));
        QTRY_COMPARE_WITH_TIMEOUT(sqlStatementsRunning(), 0, 20000);
        QVERIFY(waitForPostedEvents());
        QCOMPARE(m_line->script().GetVariableValue(QStringLiteral("RowId")), QStringLiteral("RECORDSET ERROR"));
        setSqlStatementTimeoutForTests(0);
    }
};

QTEST_MAIN(TestSqlQueryCalls)
#include "tst_sql_query_calls.moc"
