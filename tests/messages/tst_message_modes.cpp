// The two one-row mode tables the message settings write and the message overview reads.

#include "core/database.h"
#include "core/schema.h"
#include "messages/message_modes.h"
#include "support/fixture.h"
#include "support/voice_rows.h"

#include <QTest>

namespace {

// Replaces the whole content of one mode table. The table name goes in through arg() because SQL
// cannot bind an identifier, while the values are bound. An empty list leaves the table empty. A
// failing QVERIFY returns from this helper only, so the calling test runs on with the failure
// recorded.
void putRows(const QString &table, const QStringList &values)
{
    QVERIFY(Db::exec(testVoice(), QStringLiteral("DELETE FROM %1").arg(table)));
    for (const QString &value : values)
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO %1 (how) VALUES (?)").arg(table), { value }));
}

// Rows come back in rowid order, which is the order putRows inserted them, so a comparison checks
// count, order and spelling together.
QStringList rowsOf(const QString &table)
{
    QStringList rows;
    QSqlQuery query = Db::select(testVoice(), QStringLiteral("SELECT how FROM %1 ORDER BY rowid").arg(table));
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

} // namespace

class TestMessageModes : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        // The connection goes before the fixture, so it is no longer open when the fixture it
        // worked in is destroyed.
        closeTestVoice();
        m_fixture.reset();
    }

    void readsOnlyTheExactFirstRow_data()
    {
        QTest::addColumn<QStringList>("deleteRows");
        QTest::addColumn<QStringList>("playedRows");
        QTest::addColumn<QString>("deleteMode");
        QTest::addColumn<int>("makePlayedOld");
        QTest::newRow("empty tables") << QStringList() << QStringList() << "save" << 0;
        QTest::newRow("as written") << QStringList { "delete" } << QStringList { "yes" } << "delete" << 1;
        // Matching is exact: "Delete" is not "delete" and "YES" is not "yes", so both tables fall
        // back to "save" and 0.
        QTest::newRow("case counts") << QStringList { "Delete" } << QStringList { "YES" } << "save" << 0;
        QTest::newRow("blanks count") << QStringList { "delete " } << QStringList { " yes" } << "save" << 0;
        // Needs the next row as its pair: "save" is also the default, so only "delete" before
        // "save" proves that the first row is really read.
        QTest::newRow("second row ignored")
            << QStringList { "save", "delete" } << QStringList { "no", "yes" } << "save" << 0;
        QTest::newRow("first row wins") << QStringList { "delete", "save" } << QStringList { "yes", "no" } << "delete"
                                        << 1;
    }
    void readsOnlyTheExactFirstRow()
    {
        QFETCH(QStringList, deleteRows);
        QFETCH(QStringList, playedRows);
        putRows(QStringLiteral("delete_messages"), deleteRows);
        putRows(QStringLiteral("make_played_old"), playedRows);

        const MessageModes modes = readMessageModes(testVoice());
        QTEST(modes.deleteMode, "deleteMode");
        QTEST(modes.makePlayedOld, "makePlayedOld");
    }

    void anUnreadableDatabaseGivesTheDefaults()
    {
        // A default-constructed QSqlDatabase is invalid, so the reads fail without a damaged file.
        const MessageModes modes = readMessageModes(QSqlDatabase());
        QCOMPARE(modes.deleteMode, QStringLiteral("save"));
        QCOMPARE(modes.makePlayedOld, 0);
    }

    void aWriteLeavesExactlyOneRowEach()
    {
        // Duplicates and a wrongly cased value are put in first, so a write that updated or added
        // rows instead of replacing them would leave more than one.
        putRows(QStringLiteral("delete_messages"), { "save", "Delete", "save" });
        putRows(QStringLiteral("make_played_old"), { "no", "no" });

        QVERIFY(writeMessageModes(testVoice(), { QStringLiteral("delete"), 1 }));
        QCOMPARE(rowsOf(QStringLiteral("delete_messages")), QStringList { "delete" });
        QCOMPARE(rowsOf(QStringLiteral("make_played_old")), QStringList { "yes" });

        // Default modes are written out as "save" and "no" rather than as empty tables.
        QVERIFY(writeMessageModes(testVoice(), MessageModes()));
        QCOMPARE(rowsOf(QStringLiteral("delete_messages")), QStringList { "save" });
        QCOMPARE(rowsOf(QStringLiteral("make_played_old")), QStringList { "no" });
    }

    // A write that fails part way must not leave an empty table, which would read as the defaults.
    void aWriteFailingPartWayKeepsTheOldRows()
    {
        putRows(QStringLiteral("delete_messages"), { "delete" });
        putRows(QStringLiteral("make_played_old"), { "yes" });
        // Created after putRows, whose own insert it would refuse. It blocks make_played_old only,
        // so delete_messages keeps "delete" just when the two tables are changed together or not
        // at all.
        QVERIFY(Db::exec(testVoice(),
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON make_played_old BEGIN SELECT RAISE(ABORT, 'no'); END")));

        QVERIFY(!writeMessageModes(testVoice(), MessageModes()));
        QCOMPARE(rowsOf(QStringLiteral("delete_messages")), QStringList { "delete" });
        QCOMPARE(rowsOf(QStringLiteral("make_played_old")), QStringList { "yes" });
    }
};

QTEST_MAIN(TestMessageModes)
#include "tst_message_modes.moc"
