/*
 * Checks how bindScriptVariables turns an SQL text with ~name~ marks into a statement with ?
 * placeholders and a list of typed values. Each data row gives a text, its variables and the
 * expected binding or refusal. Where a hand-written equivalent is given, both forms run against
 * the same freshly filled calls table and their rows are compared. An in-memory SQLite database
 * serves the direct runs, and a file database reached through ODBC serves a second round when such
 * a source could be set up. The tables are created once before the first row and refilled for each
 * run, so rows do not depend on one another.
 */
#include "core/database.h"
#include "core/odbc_workspace.h"
#include "script/script_sql.h"
#include "script/sqlite_odbc_source.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

using Variables = QList<QPair<QString, QString>>;

OneBasedTable<ScriptVariable> table(const Variables &variables)
{
    OneBasedTable<ScriptVariable> rows;
    for (const auto &[name, value] : variables)
        rows.append({ name, value, 0 });
    return rows;
}

// The values cover the ways an unquoted mark can bind: Acct and Plus become whole numbers, Amount,
// Point and Trail become doubles, and Big, Word, Hex and Exp stay text. CallerName, Sneaky and
// Injection hold characters that would change the statement if they were pasted into it.
Variables callVariables()
{
    return {
        { "CallerID", "0456" },
        { "CallerName", "O'Brien" },
        { "Acct", "42" },
        { "Amount", "-3.5" },
        { "Plus", "+7" },
        { "Point", ".5" },
        { "Trail", "5." },
        { "Big", "123456789012345678901234" },
        { "Word", "Ann" },
        { "Hex", "&H10" },
        { "Exp", "1e3" },
        { "Empty", "" },
        { "Secret", "hidden" },
        { "Sneaky", "~Secret~" },
        { "Injection", "x'); DELETE FROM calls; --" },
    };
}

// An insert that leaves out id gets the next number from SQLite, because the column is an INTEGER
// PRIMARY KEY: 4 after the three filled rows. That keeps the outcomes of two equal inserts equal.
const char *const kCreateCalls = "CREATE TABLE calls (id INTEGER PRIMARY KEY, cid TEXT, name TEXT, acct INTEGER, "
                                 "amount REAL, note TEXT)";

// QVERIFY returns from this helper alone. A failed insert marks the test as failed, but the caller
// still runs on.
void fillCalls(const QSqlDatabase &db)
{
    QVERIFY(Db::exec(db, "DELETE FROM calls"));
    // Two rows share acct 42 and two names contain the value of CallerName, so a condition that
    // matches too much or too little changes the result.
    const QList<QVariantList> rows {
        { 1, "0123", "Ann", 42, 10.5 },
        { 2, "0456", "O'Brien", 7, -3.5 },
        { 3, "0789", "Mrs O'Brien", 42, 0.0 },
    };
    for (const QVariantList &row : rows)
        QVERIFY(Db::exec(db, "INSERT INTO calls (id, cid, name, acct, amount) VALUES (?, ?, ?, ?, ?)", row));
}

// A NULL and an empty text both give an empty toString(), so NULL gets its own spelling.
QString rowText(const QSqlRecord &record)
{
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields << (record.isNull(i) ? QStringLiteral("<null>") : record.value(i).toString());
    return fields.join(u'|');
}

// What a statement does to the filled table: the rows a select gives, or the whole table
// after any other statement.
QStringList outcome(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    fillCalls(db);
    QStringList rows;
    bool isSelect = false;
    {
        // The inner block ends this query before the table is read again on the same connection.
        QSqlQuery query(db);
        // A failure comes back as a row with the word "failed", which the test looks for and
        // prints with the driver's message.
        if (!query.prepare(sql))
            return { "prepare failed: " + query.lastError().text() };
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            return { "exec failed: " + query.lastError().text() };
        isSelect = query.isSelect();
        while (query.next())
            rows << rowText(query.record());
    }
    if (!isSelect) {
        // Reading all rows also shows a change to a row the statement should have left alone.
        QSqlQuery all = Db::select(db, "SELECT * FROM calls ORDER BY id");
        while (all.next())
            rows << rowText(all.record());
    }
    return rows;
}

} // namespace

class TestScriptSql : public QObject {
    Q_OBJECT
private:
    SqliteOdbcSource m_source;
    // While this is false the rows are checked on the in-memory database alone; a machine without
    // the ODBC source does not fail.
    bool m_haveOdbc = false;

private Q_SLOTS:
    void initTestCase()
    {
        // A :memory: database lasts as long as its connection, so this one stays open until
        // cleanupTestCase and is fetched by name in between.
        QVERIFY(Db::create("memory", ":memory:").isOpen());
        QVERIFY(Db::exec(Db::connection("memory"), kCreateCalls));
        m_haveOdbc = m_source.setUp("calls");
        if (!m_haveOdbc)
            return;
        {
            // The handle has its own block so that it is gone before its connection is closed by
            // name.
            const QSqlDatabase file = Db::create("file", m_source.databaseFile());
            QVERIFY(Db::exec(file, kCreateCalls));
        }
        Db::close("file");
        QVERIFY(gODBCWorkspace.create("ODBCWorkSpace", "admin"));
    }

    void cleanupTestCase()
    {
        gODBCWorkspace.close();
        Db::close("memory");
    }

    // Each row: the author's statement and the variables, then either the statement with
    // placeholders and its values, or a refusal. Where a hand-written statement with the
    // values spelt out is given, both are run on SQLite, directly and through ODBC, and must
    // read and write the same rows.
    void bindsVariablesAsParameters_data()
    {
        // A refused row expects an empty statement and no values.
        QTest::addColumn<QString>("text");
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("handWritten");

        const Variables call = callVariables();
        QTest::newRow("apostrophe in a compared value")
            << "SELECT id FROM calls WHERE name = '~CallerName~'" << call << "SELECT id FROM calls WHERE name = ?"
            << QVariantList { "O'Brien" } << false << "SELECT id FROM calls WHERE name = 'O''Brien'";
        // The whole literal becomes one value, so its doubled apostrophe must be undone: 'it''s
        // ~CallerName~' binds as it's followed by the name.
        QTest::newRow("doubled apostrophe beside a mark")
            << "UPDATE calls SET note = 'it''s ~CallerName~' WHERE id = 1" << call
            << "UPDATE calls SET note = ? WHERE id = 1" << QVariantList { "it's O'Brien" } << false
            << "UPDATE calls SET note = 'it''s O''Brien' WHERE id = 1";
        QTest::newRow("N before the quote goes with it")
            << "SELECT id FROM calls WHERE name = N'~CallerName~' OR name = n'~Word~'" << call
            << "SELECT id FROM calls WHERE name = ? OR name = ?" << QVariantList { "O'Brien", "Ann" } << false << "";
        QTest::newRow("LIKE with marks") << "SELECT id FROM calls WHERE name LIKE '%~CallerName~%' ORDER BY id" << call
                                         << "SELECT id FROM calls WHERE name LIKE ? ORDER BY id"
                                         << QVariantList { "%O'Brien%" } << false
                                         << "SELECT id FROM calls WHERE name LIKE '%O''Brien%' ORDER BY id";
        // A literal gives one placeholder however many marks it holds: three marks here, two
        // values.
        QTest::newRow("several marks in one literal")
            << "INSERT INTO calls (cid, note) VALUES ('~CallerID~', 'Call from ~CallerName~ (~CallerID~)')" << call
            << "INSERT INTO calls (cid, note) VALUES (?, ?)" << QVariantList { "0456", "Call from O'Brien (0456)" }
            << false << "INSERT INTO calls (cid, note) VALUES ('0456', 'Call from O''Brien (0456)')";
        QTest::newRow("a literal without marks stays")
            << "SELECT id FROM calls WHERE name = 'Ann' OR cid = '~CallerID~' ORDER BY id" << call
            << "SELECT id FROM calls WHERE name = 'Ann' OR cid = ? ORDER BY id" << QVariantList { "0456" } << false
            << "SELECT id FROM calls WHERE name = 'Ann' OR cid = '0456' ORDER BY id";
        QTest::newRow("unquoted whole number")
            << "SELECT name FROM calls WHERE acct = ~Acct~ ORDER BY id" << call
            << "SELECT name FROM calls WHERE acct = ? ORDER BY id" << QVariantList { qint64(42) } << false
            << "SELECT name FROM calls WHERE acct = 42 ORDER BY id";
        // Acct 42 matches rows 1 and 3, so their amounts go from 10.5 to 7 and from 0 to -3.5,
        // while row 2 keeps its own.
        QTest::newRow("unquoted decimal")
            << "UPDATE calls SET amount = amount + ~Amount~ WHERE acct = ~Acct~" << call
            << "UPDATE calls SET amount = amount + ? WHERE acct = ?" << QVariantList { -3.5, qint64(42) } << false
            << "UPDATE calls SET amount = amount + -3.5 WHERE acct = 42";
        // The point decides the type: "5." binds as the double 5.0, "+7" as a whole number.
        QTest::newRow("sign and point forms") << "SELECT ~Plus~, ~Point~, ~Trail~" << call << "SELECT ?, ?, ?"
                                              << QVariantList { qint64(7), 0.5, 5.0 } << false << "SELECT 7, .5, 5.";
        // The 24 digits do not fit a qint64, and a double would lose the last of them.
        QTest::newRow("whole number beyond 64 bits binds as text")
            << "SELECT id FROM calls WHERE cid = ~Big~" << call << "SELECT id FROM calls WHERE cid = ?"
            << QVariantList { "123456789012345678901234" } << false << "";
        QTest::newRow("other unquoted values bind as text")
            << "SELECT id FROM calls WHERE name = ~Word~ OR cid = ~Hex~ OR cid = ~Exp~" << call
            << "SELECT id FROM calls WHERE name = ? OR cid = ? OR cid = ?" << QVariantList { "Ann", "&H10", "1e3" }
            << false << "SELECT id FROM calls WHERE name = 'Ann' OR cid = '&H10' OR cid = '1e3'";
        QTest::newRow("unquoted empty value is refused")
            << "SELECT id FROM calls WHERE acct = ~Empty~" << call << "" << QVariantList {} << true << "";
        QTest::newRow("empty value inside a literal binds")
            << "SELECT count(*) FROM calls WHERE cid <> '~Empty~'" << call
            << "SELECT count(*) FROM calls WHERE cid <> ?" << QVariantList { "" } << false
            << "SELECT count(*) FROM calls WHERE cid <> ''";
        // Here ~~ is the mark of a variable with an empty name and an empty value. It vanishes
        // without a placeholder, even unquoted, where ~Empty~ is refused.
        QTest::newRow("~~ of a script without variables")
            << "SELECT id FROM calls WHERE name = 'Ann~~' OR acct = 7~~" << Variables { { "", "" } }
            << "SELECT id FROM calls WHERE name = 'Ann' OR acct = 7" << QVariantList {} << false
            << "SELECT id FROM calls WHERE name = 'Ann' OR acct = 7";
        // The lone ~ is SQLite's bitwise not: ~5 is -6, so the last condition holds if the text
        // was left alone.
        QTest::newRow("a mark naming no variable is text")
            << "SELECT id FROM calls WHERE name <> '~Nobody~' AND acct = ~Acct~ AND -6 = ~5" << call
            << "SELECT id FROM calls WHERE name <> '~Nobody~' AND acct = ? AND -6 = ~5" << QVariantList { qint64(42) }
            << false << "SELECT id FROM calls WHERE name <> '~Nobody~' AND acct = 42 AND -6 = ~5";
        QTest::newRow("mark in a double-quoted name is refused")
            << "SELECT \"~Word~\" FROM calls" << call << "" << QVariantList {} << true << "";
        // The doubled ]] is a bracket inside the name, so the name is still open when the mark
        // comes.
        QTest::newRow("mark in a bracketed name is refused")
            << "SELECT [n]]~Word~] FROM calls" << call << "" << QVariantList {} << true << "";
        // The apostrophes in the line comment must not open a literal, or the real one after the
        // line break would be read inside out.
        QTest::newRow("marks in comments stay")
            << "SELECT id FROM calls -- don't '~CallerName~\nWHERE cid = '~CallerID~' /* ~Acct~ */" << call
            << "SELECT id FROM calls -- don't '~CallerName~\nWHERE cid = ? /* ~Acct~ */" << QVariantList { "0456" }
            << false << "SELECT id FROM calls -- don't '~CallerName~\nWHERE cid = '0456' /* ~Acct~ */";
        QTest::newRow("a value holding another mark stays as it is")
            << "INSERT INTO calls (cid, name) VALUES ('~CallerID~', '~Sneaky~')" << call
            << "INSERT INTO calls (cid, name) VALUES (?, ?)" << QVariantList { "0456", "~Secret~" } << false
            << "INSERT INTO calls (cid, name) VALUES ('0456', '~Secret~')";
        QTest::newRow("a value cannot end the statement")
            << "INSERT INTO calls (cid, name) VALUES ('~CallerID~', '~Injection~')" << call
            << "INSERT INTO calls (cid, name) VALUES (?, ?)" << QVariantList { "0456", "x'); DELETE FROM calls; --" }
            << false << "INSERT INTO calls (cid, name) VALUES ('0456', 'x''); DELETE FROM calls; --')";
        // Binding goes by quoting, not by grammar, so this placeholder is produced and the row is
        // not run.
        QTest::newRow("a mark where a name belongs binds")
            << "SELECT id FROM ~Word~" << call << "SELECT id FROM ?" << QVariantList { "Ann" } << false << "";
        QTest::newRow("an unclosed quote is refused")
            << "SELECT id FROM calls WHERE name = '~CallerName~" << call << "" << QVariantList {} << true << "";
        QTest::newRow("the first variable of a name wins")
            << "SELECT '~X~'" << Variables { { "X", "first" }, { "X", "second" } } << "SELECT ?"
            << QVariantList { "first" } << false << "SELECT 'first'";
    }

    void bindsVariablesAsParameters()
    {
        QFETCH(QString, text);
        QFETCH(Variables, variables);
        QFETCH(QString, statement);
        QFETCH(QVariantList, values);
        QFETCH(bool, refused);
        QFETCH(QString, handWritten);

        const BoundStatement bound = bindScriptVariables(text, table(variables));
        QCOMPARE(!bound.isUsable(), refused);
        QCOMPARE(bound.statement, statement);
        QCOMPARE(bound.values.size(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            // QVariant compares numbers across types, so a qint64 5 would equal the double 5.0
            // without this check.
            QCOMPARE(bound.values[i].metaType(), values[i].metaType());
            QCOMPARE(bound.values[i], values[i]);
        }
        if (refused) {
            // The reason names the variable at most, never a value.
            for (const auto &[name, value] : variables)
                QVERIFY(value.isEmpty() || !bound.refusal.contains(value));
            return;
        }
        if (handWritten.isEmpty())
            return;

        const QStringList direct = outcome(Db::connection("memory"), handWritten, {});
        // Without this, two failures with the same text or two empty results would pass as equal.
        QVERIFY2(!direct.isEmpty() && !direct.first().contains("failed"), qPrintable(direct.join('\n')));
        QCOMPARE(outcome(Db::connection("memory"), bound.statement, bound.values), direct);
        if (!m_haveOdbc)
            return;
        for (const QString &connectText : { m_source.byDataSource(), m_source.byDriver() }) {
            const OdbcConnection connection = gODBCWorkspace.openDatabase(connectText, false);
            QVERIFY(connection.isOpen());
            // The expected rows are read again through ODBC, so a value the driver words
            // differently from the direct connection does not count as a binding error.
            const QStringList byHand = outcome(connection.database(), handWritten, {});
            QVERIFY2(!byHand.first().contains("failed"), qPrintable(byHand.join('\n')));
            QCOMPARE(outcome(connection.database(), bound.statement, bound.values), byHand);
        }
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output is included after it.
QTEST_MAIN(TestScriptSql)
#include "tst_script_sql.moc"
