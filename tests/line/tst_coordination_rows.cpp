#include "core/database.h"
#include "core/schema.h"
#include "line/coordination_rows.h"
#include "support/fixture.h"

#include <QSqlQuery>
#include <QTest>

// While another program holds voice.mdb, the rows a line writes or removes and the start's
// emptying fail; each is written before its table is next read once the file is free, and
// until then the read names the rows that still stand.
class TestCoordinationRows : public QObject {
    Q_OBJECT
private:
    static QStringList rows(const QString &table)
    {
        QStringList tags;
        Db::readAtOnce(Db::sharedVoice(), QStringLiteral("SELECT formindex FROM %1 ORDER BY formindex").arg(table), {},
            [&](QSqlQuery &query) {
                while (query.next())
                    tags.append(query.value(0).toString());
            });
        return tags;
    }

private Q_SLOTS:
    void rowsHeldBackAreWrittenBeforeTheNextRead()
    {
        const int busy = Db::busyTimeout();
        Db::setBusyTimeout(50);
        ProgramFolderFixture folder(2);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase voice = Db::sharedVoice();
        // The start makes the table; then a row an earlier run left, and this run's own row of
        // a line that is booting.
        QVERIFY(Db::exec(voice, QStringLiteral("CREATE TABLE IF NOT EXISTS booting (formindex TEXT(50))")));
        QVERIFY(Db::exec(voice, QStringLiteral("INSERT INTO booting (formindex) VALUES ('Index 2')")));
        QVERIFY(CoordinationRows::setRow(voice, QStringLiteral("booting"), QStringLiteral("Index 3"), true));
        {
            QSqlDatabase other = Db::open(QStringLiteral("another program"), Db::voicePath());
            QSqlQuery hold(other);
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(!CoordinationRows::clearTable(voice, QStringLiteral("booting")));
            QVERIFY(!CoordinationRows::setRow(voice, QStringLiteral("booting"), QStringLiteral("Index 1"), true));
            QVERIFY(!CoordinationRows::setRow(voice, QStringLiteral("booting"), QStringLiteral("Index 3"), false));
            QCOMPARE(CoordinationRows::retry(voice, QStringLiteral("booting")),
                (QStringList { QStringLiteral("Index 2"), QStringLiteral("Index 1"), QStringLiteral("Index 3") }));
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        }
        Db::close(QStringLiteral("another program"));

        QCOMPARE(CoordinationRows::retry(voice, QStringLiteral("booting")), QStringList());
        QCOMPARE(rows(QStringLiteral("booting")), QStringList { QStringLiteral("Index 1") });
        QCOMPARE(CoordinationRows::retry(voice, QStringLiteral("booting")), QStringList());
        Db::setBusyTimeout(busy);
    }
};

QTEST_MAIN(TestCoordinationRows)
#include "tst_coordination_rows.moc"
