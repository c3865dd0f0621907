// A voice.mdb from a version without the phone book's lookup indexes gains them at the
// installed program's first start, and its rows stay as they were.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"

#include "installed_program.h"

#include <QSqlQuery>
#include <QTest>

namespace {

const QString kConnection = QStringLiteral("e2e phone book");

// Each call opens the database and closes it again, so a repeated call sees what another process
// has written since.
QStringList column(const QString &sql)
{
    QStringList values;
    {
        const QSqlDatabase db = Db::open(kConnection, Db::voicePath());
        QSqlQuery query = Db::select(db, sql);
        while (query.next())
            values << query.value(0).toString();
    }
    // The inner block has ended, so the query and the database handle are gone before their
    // connection is closed by name.
    Db::close(kConnection);
    return values;
}

QStringList indexes()
{
    return column(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'phone_book' ORDER BY name"));
}

QStringList rows()
{
    // In SQLite, joining NULL with || makes the whole text NULL, so ifnull puts a dash in its
    // place: Berg, who has no phone, reads as his phone_id followed by "|Berg|-|bo42".
    return column(QStringLiteral("SELECT phone_id || '|' || ifnull(sname, '-') || '|' || ifnull(phone, '-') || '|' || "
                                 "ifnull(handle, '-') FROM phone_book ORDER BY phone_id"));
}

} // namespace

class TestPhoneBookUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anOlderFileGainsTheLookupIndexes()
    {
        InstalledProgram program;
        QVERIFY(program.install(2));
        gProgramDir = program.program();
        QVERIFY(createMissingDatabases());
        // The names in a newly created database are the reference for the comparison after the
        // start.
        const QStringList installed = indexes();
        QCOMPARE(installed.size(), 4);
        {
            const QSqlDatabase db = Db::open(kConnection, Db::voicePath());
            for (const QString &index : installed)
                QVERIFY(Db::exec(db, QStringLiteral("DROP INDEX \"%1\"").arg(index)));
            // The doubled quote stores O'Brien, and each row leaves a different column NULL.
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO phone_book (fname, sname, phone, handle) VALUES "
                                                "('Ann', 'O''Brien', '44205550123', NULL), "
                                                "('Bo', 'Berg', NULL, 'bo42')")));
        }
        Db::close(kConnection);
        // With no index left here, those found later must come from the started program.
        QCOMPARE(indexes(), QStringList());
        const QStringList before = rows();
        QCOMPARE(before.size(), 2);

        QProcess running;
        running.setProcessEnvironment(program.environment());
        running.setWorkingDirectory(program.root());
        running.start(program.program() + QStringLiteral("parlomax"), {});
        QVERIFY(running.waitForStarted());
        // The program works in its own process, so the indexes are read repeatedly until they
        // match or 30 seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(indexes(), installed, 30000);
        QCOMPARE(rows(), before);
        running.kill();
        running.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestPhoneBookUpgrade)
#include "tst_phone_book_upgrade.moc"
