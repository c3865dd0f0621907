/*
 * Exercises the database layer on real SQLite files in a temporary program folder: creating
 * missing files, upgrading older ones, refusing damaged or protected ones, and the long-lived
 * connection that each thread shares. The helpers at the top write older or marked files and read
 * back what a file holds. Tests then compare snapshots taken before and after a call, or read
 * through a second connection or a bare copy to see what has been committed and what has reached
 * the file itself. Connections are known by name across the process, so helpers close theirs
 * before returning and cleanup closes the rest after each test.
 */
#include "core/database.h"
#include "core/debug_log.h"
#include "core/schema.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QString kInspect = QStringLiteral("inspect");

QStringList columnNames(const QSqlDatabase &db, const QString &table)
{
    QStringList names;
    QSqlQuery query = Db::select(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table });
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Leaves out the tables SQLite keeps for itself, such as sqlite_sequence, which would otherwise
// upset the comparison with the schema's table count.
QStringList tableNames(const QSqlDatabase &db)
{
    QStringList names;
    QSqlQuery query = Db::select(db,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Kept in alphabetical order because indexNames sorts by name and the two lists are compared as a
// whole.
const QStringList kPhoneBookIndexes
    = { "phone_book_fax", "phone_book_handle", "phone_book_ipaddress", "phone_book_phone" };

// The indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY constraints have no SQL text,
// so the null test leaves only those created by a statement.
QStringList indexNames(const QSqlDatabase &db, const char *table)
{
    QStringList names;
    QSqlQuery query = Db::select(db,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL "
                       "ORDER BY name"),
        { QLatin1String(table) });
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// The schema text and every row of every table: what "changes nothing" compares.
QStringList contentsOf(const QString &path)
{
    // The inner block ends the handle and its queries before the connection is closed by name; Qt
    // wants nothing still using a connection when it is removed. The other helpers here follow the
    // same pattern.
    QStringList lines;
    {
        const QSqlDatabase db = Db::open(kInspect, path);
        // SQLite raises this number at each schema change, so even a change that was made and
        // undone again shows up in the comparison.
        lines
            << QStringLiteral("schema_version %1").arg(Db::scalar(db, QStringLiteral("PRAGMA schema_version")).toInt());
        QSqlQuery schema = Db::select(db, QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name"));
        while (schema.next())
            lines << schema.value(0).toString();
        for (const QString &table : tableNames(db)) {
            QSqlQuery rows = Db::select(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
            while (rows.next()) {
                QStringList values;
                // Null and empty text both turn into an empty string in toString, so null gets its
                // own mark. An upgrade that filled a null with empty text would otherwise go
                // unnoticed.
                for (int i = 0; i < rows.record().count(); ++i)
                    values << (rows.isNull(i) ? QStringLiteral("<null>") : rows.value(i).toString());
                lines << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
            }
        }
    }
    Db::close(kInspect);
    return lines;
}

// With a null column it asks whether the upgrade introduces the whole table, otherwise whether it
// adds that one column. Index steps are passed over. Table names match without regard to case,
// column names exactly.
bool isUpgradeStep(Schema::File file, const char *table, const char *column)
{
    for (const Schema::UpgradeStep &step : Schema::upgradeSteps(file)) {
        if (!step.index && QLatin1String(step.table).compare(QLatin1String(table), Qt::CaseInsensitive) == 0
            && ((!step.column && !column)
                || (step.column && column && QLatin1String(step.column).compare(QLatin1String(column)) == 0)))
            return true;
    }
    return false;
}

// A file as an older version installed it: without the tables and columns that the
// upgrade introduces, with one mailbox and one queued fax.
void writeOlderFile(const QString &path, Schema::File file)
{
    {
        const QSqlDatabase db = Db::create(QStringLiteral("older"), path);
        QVERIFY(db.isOpen());
        for (const Schema::Table &table : Schema::tables()) {
            // Skips tables that belong to the other file and tables that the upgrade itself
            // creates, so that the upgrade finds them missing.
            if (table.file != file || isUpgradeStep(file, table.name, nullptr))
                continue;
            // Rebuilds the table definition without the columns the upgrade adds; the order of the
            // remaining ones is kept.
            std::vector<Schema::Column> columns;
            for (const Schema::Column &column : table.columns) {
                if (!isUpgradeStep(file, table.name, column.name))
                    columns.push_back(column);
            }
            const Schema::Table older { table.file, table.name, columns };
            QVERIFY(Db::exec(db, Schema::createTableStatement(older)));
        }
        // Later tests look these rows up by mailbox 200 or by the number 555 123 to show that
        // existing data survives.
        if (file == Schema::File::Voice) {
            QVERIFY(
                Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, Firstname) VALUES (?, ?, ?)"),
                    { "200", "4711", "Ann" }));
        } else {
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO faxes (tofax, current_status) VALUES (?, ?)"),
                { "555 123", "pending" }));
        }
    }
    Db::close(QStringLiteral("older"));
}

// Makes a file unwritable even for root (immutable), and writable again when it goes.
class WriteProtection {
public:
    // Removing the write permissions is enough for an ordinary account. Root can write regardless,
    // so if the file still opens for writing it is also made immutable with chattr, and
    // m_immutable records whether that worked. Opening with ReadWrite does not truncate, so the
    // probe leaves the content as it was.
    explicit WriteProtection(const QString &path)
        : m_path(path)
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QFile probe(path);
        if (probe.open(QIODevice::ReadWrite)) {
            probe.close();
            m_immutable = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) == 0;
        }
    }
    // The immutable flag has to go first, because the permissions of an immutable file cannot be
    // changed, nor can the file be deleted with its folder.
    ~WriteProtection()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), m_path });
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Tries to open the file for writing instead of relying on the steps taken: where chattr is
    // absent or not permitted, root can still write and the caller has to skip its test.
    bool holds() const
    {
        QFile probe(m_path);
        return !probe.open(QIODevice::ReadWrite);
    }

private:
    QString m_path;
    bool m_immutable = false;
};

// A small database file whose rows name what was written to it.
void writeMarkedFile(const QString &path, const QString &mark)
{
    {
        const QSqlDatabase db = Db::create(QStringLiteral("mark"), path);
        QVERIFY(Db::exec(db, QStringLiteral("CREATE TABLE mark (name TEXT)")));
        QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO mark VALUES (?)"), { mark }));
    }
    Db::close(QStringLiteral("mark"));
}

// Joins the rows with commas, so two inserts read as "first,second"; a table without rows gives an
// empty string.
QString marks(const QSqlDatabase &db)
{
    return Db::scalar(db, QStringLiteral("SELECT group_concat(name, ',') FROM mark")).toString();
}

// What another program's connection reads at this moment.
QString marksSeenElsewhere()
{
    // Uses a connection of its own, so it sees only what has been committed; rows of a transaction
    // still open on the shared connection do not appear.
    QString seen;
    {
        const QSqlDatabase other = Db::open(QStringLiteral("elsewhere"), Db::voicePath());
        seen = marks(other);
    }
    Db::close(QStringLiteral("elsewhere"));
    return seen;
}

// What a copy of the file alone holds, as a backup of the folder's files takes it: opened
// elsewhere with no journal beside it.
QString marksInACopyOf(const QString &path)
{
    // The copy is made without its -wal file, so commits that are only in the journal are missing
    // from the result. The temporary folder goes with the copy on return.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("copy.mdb"));
    // This text matches none of the expected marks, so a failed copy cannot pass for a result, and
    // a polling comparison simply tries again.
    if (!QFile::copy(path, copy))
        return QStringLiteral("no copy");
    QString seen;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("copy"), copy);
        seen = marks(db);
    }
    Db::close(QStringLiteral("copy"));
    return seen;
}

// A log file that does not exist gives an empty string, so an empty result means that nothing was
// logged.
QString databaseLog()
{
    QFile file(DebugLogFile(QStringLiteral("errdatabase")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test, even a failed one. It restores the timeout that the
    // locked-file test shortens, and closes leftover connections, since the next test uses the
    // same names for files in another folder.
    void cleanup()
    {
        Db::setBusyTimeout(5000);
        for (const QString &name : QSqlDatabase::connectionNames())
            Db::close(name);
    }

    void freshFolderGetsEveryTableAndMailbox100()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        QVERIFY(QFile::exists(fixture.path("voice.mdb")));
        QVERIFY(QFile::exists(fixture.path("fax.mdb")));
        // The temporary name must not stay behind beside the finished file.
        QVERIFY(!QFile::exists(fixture.path("voice.mdb.new")));

        const QSqlDatabase voice = Db::open("voice", Db::voicePath());
        const QSqlDatabase fax = Db::open("fax", Db::faxPath());
        QVERIFY(voice.isOpen() && fax.isOpen());
        QCOMPARE(Db::scalar(voice, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        // Compares each table with the schema column by column, in order, in whichever file the
        // schema assigns it to.
        for (const Schema::Table &table : Schema::tables()) {
            const QSqlDatabase &db = table.file == Schema::File::Voice ? voice : fax;
            QStringList expected;
            for (const Schema::Column &column : table.columns)
                expected << QLatin1String(column.name);
            QCOMPARE(columnNames(db, table.name), expected);
        }
        // The loop above proves that no table is missing; the equal total proves that there are no
        // extra ones.
        QCOMPARE(tableNames(voice).size() + tableNames(fax).size(), qsizetype(Schema::tables().size()));
        QCOMPARE(columnNames(fax, "faxes").size(), 30);
        QCOMPARE(columnNames(fax, "tempfaxes").size(), 30);
        QVERIFY(columnNames(voice, "user_internal").contains("user internal number"));
        QCOMPARE(indexNames(voice, "phone_book"), kPhoneBookIndexes);

        QSqlQuery mailbox = Db::select(voice,
            "SELECT mailboxnr, pasword, leavemessage_enabled, retrievemessage_enabled, "
            "default_fax_box, extra2 FROM UserInfo");
        QVERIFY(mailbox.next());
        QCOMPARE(mailbox.value(0).toString(), QStringLiteral("100"));
        // The password has to be empty text and not null. Comparing strings alone would not show
        // the difference, because both read as an empty QString.
        QVERIFY(!mailbox.isNull(1));
        QCOMPARE(mailbox.value(1).toString(), QString());
        QCOMPARE(mailbox.value(2).toInt(), 1);
        QCOMPARE(mailbox.value(3).toInt(), 1);
        QCOMPARE(mailbox.value(4).toInt(), 1);
        QCOMPARE(mailbox.value(5).toString(), QStringLiteral("no"));
        // The one row above must be the only mailbox in a new file.
        QVERIFY(!mailbox.next());
        // What the start-up reads as the default fax mailbox.
        QCOMPARE(Db::scalar(voice, "Select mailboxnr from userinfo where default_fax_box=1").toString(), "100");
        QCOMPARE(Db::scalar(fax, "SELECT count(*) FROM faxes").toInt(), 0);
    }

    void installedColumnsBehaveAsTheSystemExpects()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const QSqlDatabase voice = Db::open("voice", Db::voicePath());
        const QSqlDatabase fax = Db::open("fax", Db::faxPath());
        // Counters are assigned by the database, in insertion order.
        for (const char *name : { "first", "second" })
            QVERIFY(Db::exec(voice, "INSERT INTO FilesToCopy (Source, Destination) VALUES (?, ?)", { name, "x" }));
        QCOMPARE(Db::scalar(voice, "SELECT max(FID) FROM FilesToCopy").toInt(), 2);
        // The first row in FID order must be the first one inserted, so the counter can serve as a
        // queue order.
        QCOMPARE(Db::scalar(voice, "SELECT Source FROM FilesToCopy ORDER BY FID").toString(), "first");
        QVERIFY(Db::exec(fax, "INSERT INTO faxes (tofax) VALUES (?)", { "1" }));
        QCOMPARE(Db::scalar(fax, "SELECT faxid FROM faxes").toInt(), 1);
        // Text compares without regard to case, as the system's statements expect.
        QVERIFY(Db::exec(voice, "INSERT INTO phone_book (sname, phone) VALUES (?, ?)", { "Smith", "0123" }));
        QCOMPARE(Db::scalar(voice, "SELECT phone FROM phone_book WHERE sname = ?", { "SMITH" }).toString(), "0123");
        // The column names contain blanks and therefore need quotes inside the statement. The
        // value "12,3" must come back as the same text, not converted to a number.
        QVERIFY(Db::exec(voice,
            "INSERT INTO user_internal (mailboxnr, \"user internal number\", priority, "
            "\"number enabled\") VALUES (?, ?, ?, ?)",
            { "100", "12,3", 1, true }));
        QCOMPARE(Db::scalar(voice, "SELECT \"user internal number\" FROM user_internal").toString(), "12,3");
        // Names compare without regard to case too.
        QVERIFY(Db::exec(voice, "Delete from TapiDeviceStack"));
        QCOMPARE(Db::scalar(voice, "SELECT count(*) FROM userinfo WHERE MailBoxnr = ?", { "100" }).toInt(), 1);
    }

    // The fax file here is not a database at all, yet it must stay byte for byte the same: a file
    // that already has content is left alone, whatever that content is.
    void existingFilesAreNeverReplaced()
    {
        ProgramFolderFixture fixture;
        writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
        fixture.writeFile("fax.mdb", QByteArray(2048, 'x'));
        const QByteArray voiceBefore = fixture.readFile("voice.mdb");
        QVERIFY(createMissingDatabases());
        QCOMPARE(fixture.readFile("voice.mdb"), voiceBefore);
        QCOMPARE(fixture.readFile("fax.mdb"), QByteArray(2048, 'x'));
    }

    // A file of zero length counts as missing and is filled. A journal without its database is
    // renamed, not deleted: left under its name, SQLite would find it beside the new fax.mdb as if
    // it belonged there, while the renamed copy keeps its content.
    void anEmptyFileIsFilledAndOrphanedJournalsKept()
    {
        ProgramFolderFixture fixture;
        fixture.writeFile("voice.mdb", QByteArray());
        fixture.writeFile("fax.mdb-wal", QByteArray("left by a vanished file"));
        QVERIFY(createMissingDatabases());
        QVERIFY(!QFile::exists(fixture.path("fax.mdb-wal")));
        QCOMPARE(fixture.readFile("fax.mdb-wal.orphaned"), QByteArray("left by a vanished file"));
        const QSqlDatabase voice = Db::open("voice", Db::voicePath());
        QCOMPARE(Db::scalar(voice, "SELECT count(*) FROM UserInfo").toInt(), 1);
        const QSqlDatabase fax = Db::open("fax", Db::faxPath());
        QCOMPARE(Db::scalar(fax, "SELECT count(*) FROM tempfaxes").toInt(), 0);
    }

    void olderFilesAreUpgradedOnceAndThenLeftAlone()
    {
        ProgramFolderFixture fixture;
        writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
        writeOlderFile(fixture.path("fax.mdb"), Schema::File::Fax);
        UpgradeDatabase();
        // The snapshots are taken after the first upgrade, so the comparison at the end shows what
        // the second one did.
        const QStringList voiceOnce = contentsOf(Db::voicePath());
        const QStringList faxOnce = contentsOf(Db::faxPath());
        {
            const QSqlDatabase voice = Db::open("voice", Db::voicePath());
            for (const char *table : { "off_hook", "booting", "ext_cid", "do_cid_now", "delete_messages",
                     "make_played_old", "msgwaiting" }) {
                QVERIFY2(tableNames(voice).contains(table), table);
                QCOMPARE(Db::scalar(voice, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 0);
            }
            // Compares the whole list, so the order of the columns counts too.
            QCOMPARE(columnNames(voice, "do_cid_now"), QStringList({ "formindex", "do_it" }));
            QCOMPARE(indexNames(voice, "phone_book"), kPhoneBookIndexes);
            const QStringList userInfo = columnNames(voice, "UserInfo");
            for (const char *column : { "msgwaiting", "leavemessage_enabled", "retrievemessage_enabled" })
                QVERIFY2(userInfo.contains(column), column);
            // The existing mailbox keeps its values and has nulls in the new columns.
            QSqlQuery row = Db::select(voice,
                "SELECT pasword, Firstname, msgwaiting, leavemessage_enabled, "
                "retrievemessage_enabled FROM UserInfo WHERE mailboxnr = ?",
                { "200" });
            QVERIFY(row.next());
            QCOMPARE(row.value(0).toString(), "4711");
            QCOMPARE(row.value(1).toString(), "Ann");
            // The new columns have no default, so a mailbox from before the upgrade reads null
            // there, unlike mailbox 100 of a new file, where the two enable columns hold 1.
            QVERIFY(row.isNull(2) && row.isNull(3) && row.isNull(4));
            const QSqlDatabase fax = Db::open("fax", Db::faxPath());
            // An added column goes to the end of the table, where the schema of a new file must
            // have it as well.
            QCOMPARE(columnNames(fax, "faxes").last(), QStringLiteral("faxmailbox"));
            QCOMPARE(Db::scalar(fax, "SELECT current_status FROM faxes WHERE tofax = ?", { "555 123" }).toString(),
                "pending");
        }
        // Both connections are closed so that the second upgrade starts with none of this test's
        // connections open.
        Db::close("voice");
        Db::close("fax");

        // The second run must find nothing to do. The snapshots include schema_version, so even a
        // harmless schema statement would make them differ.
        UpgradeDatabase();
        QCOMPARE(contentsOf(Db::voicePath()), voiceOnce);
        QCOMPARE(contentsOf(Db::faxPath()), faxOnce);
    }

    // Creation and upgrade have to agree: if a new file lacked something that an upgrade step
    // adds, the upgrade would change it and the snapshots would differ.
    void currentFilesAreLeftUnchanged()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const QStringList voiceBefore = contentsOf(Db::voicePath());
        const QStringList faxBefore = contentsOf(Db::faxPath());
        UpgradeDatabase();
        QCOMPARE(contentsOf(Db::voicePath()), voiceBefore);
        QCOMPARE(contentsOf(Db::faxPath()), faxBefore);
    }

    // Starts from a half-upgraded file in which one of the two enable columns already exists. Each
    // must be checked separately: if the first stood for both, retrievemessage_enabled would never
    // be added.
    void eachMissingEnableColumnIsAddedOnItsOwn()
    {
        ProgramFolderFixture fixture;
        writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
        {
            const QSqlDatabase voice = Db::open("voice", Db::voicePath());
            QVERIFY(Db::exec(voice, "ALTER TABLE UserInfo ADD COLUMN leavemessage_enabled INTEGER"));
            QVERIFY(Db::exec(voice, "UPDATE UserInfo SET leavemessage_enabled = 1"));
        }
        Db::close("voice");
        UpgradeDatabase();
        const QSqlDatabase voice = Db::open("voice", Db::voicePath());
        const QStringList columns = columnNames(voice, "UserInfo");
        QCOMPARE(columns.count("leavemessage_enabled"), 1);
        QVERIFY(columns.contains("retrievemessage_enabled"));
        // The value set before the upgrade must survive, so the existing column was neither
        // replaced nor reset.
        QCOMPARE(Db::scalar(voice, "SELECT leavemessage_enabled FROM UserInfo").toInt(), 1);
    }

    void withoutVoiceOrFaxFileNothingIsCreated()
    {
        ProgramFolderFixture fixture;
        writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
        // With only voice.mdb present the upgrade runs but must not create the fax file; creating
        // files is the task of createMissingDatabases.
        UpgradeDatabase();
        QVERIFY(!QFile::exists(fixture.path("fax.mdb")));

        // Without voice.mdb the upgrade ends at once: fax.mdb stays as it is.
        QVERIFY(QFile::remove(fixture.path("voice.mdb")));
        writeOlderFile(fixture.path("fax.mdb"), Schema::File::Fax);
        const QStringList faxBefore = contentsOf(Db::faxPath());
        UpgradeDatabase();
        QVERIFY(!QFile::exists(fixture.path("voice.mdb")));
        QCOMPARE(contentsOf(Db::faxPath()), faxBefore);
    }

    void aLockedFileIsPassedOverAndUpgradedLater()
    {
        ProgramFolderFixture fixture;
        writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
        // With the short timeout the upgrade gives up on the locked file after 50 ms instead of
        // the usual 5 seconds.
        Db::setBusyTimeout(50);
        const QSqlDatabase holder = Db::open("holder", Db::voicePath());
        // The open transaction holds the write lock while the upgrade tries, so no table can be
        // added until the COMMIT below.
        QVERIFY(Db::exec(holder, "BEGIN EXCLUSIVE"));
        QVERIFY(Db::exec(holder, "UPDATE UserInfo SET Firstname = ? WHERE mailboxnr = ?", { "Bea", "200" }));
        UpgradeDatabase();
        QVERIFY(Db::exec(holder, "COMMIT"));
        QVERIFY(!tableNames(holder).contains("off_hook"));

        // With the lock gone the same call completes the upgrade, and the change that the holder
        // committed in between is kept.
        UpgradeDatabase();
        QVERIFY(tableNames(holder).contains("off_hook"));
        QCOMPARE(Db::scalar(holder, "SELECT Firstname FROM UserInfo WHERE mailboxnr = ?", { "200" }).toString(), "Bea");
    }

    void aWriteProtectedFileIsReadAndKeptIntact_data()
    {
        QTest::addColumn<bool>("walJournal");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("WAL journal") << true;
    }

    void aWriteProtectedFileIsReadAndKeptIntact()
    {
        QFETCH(bool, walJournal);
        ProgramFolderFixture fixture;
        writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
        // Opening the program's own voice file switches it to WAL, and the file records that mode
        // permanently. This has to happen before the snapshot and the protection, since it writes
        // to the file.
        if (walJournal) {
            QVERIFY(Db::open("voice", Db::voicePath()).isOpen());
            Db::close("voice");
        }
        const QByteArray before = fixture.readFile("voice.mdb");
        // Declared after the fixture and so destroyed before it, which makes the file writable
        // again before the folder is cleared away.
        const WriteProtection protection(fixture.path("voice.mdb"));
        if (!protection.holds())
            QSKIP("this account can write to any file");
        QVERIFY(createMissingDatabases());
        UpgradeDatabase();
        const QSqlDatabase voice = Db::open("voice", Db::voicePath());
        QVERIFY(voice.isOpen());
        // A protected file cannot be switched to WAL, so it keeps the mode it had: the first row
        // still reports delete, the second wal.
        QCOMPARE(Db::scalar(voice, "PRAGMA journal_mode").toString(), walJournal ? "wal" : "delete");
        QCOMPARE(Db::scalar(voice, "SELECT Firstname FROM UserInfo WHERE mailboxnr = ?", { "200" }).toString(), "Ann");
        QVERIFY(!Db::exec(voice, "DELETE FROM UserInfo"));
        QCOMPARE(fixture.readFile("voice.mdb"), before);
    }

    void damagedFilesAreNeitherOpenedNorChanged_data()
    {
        QTest::addColumn<bool>("fromRealDatabase");
        QTest::newRow("not a database") << false;
        QTest::newRow("damaged pages") << true;
    }

    // Both kinds of damage go through creation, upgrade, opening and a write attempt, and
    // afterwards the file must hold exactly the bytes it had before.
    void damagedFilesAreNeitherOpenedNorChanged()
    {
        QFETCH(bool, fromRealDatabase);
        ProgramFolderFixture fixture;
        QByteArray bytes = QByteArray("this is no database. ").repeated(400);
        // The header of an SQLite file takes the first 100 bytes, so this file still looks like a
        // database at first glance and only fails when its schema is read.
        if (fromRealDatabase) {
            writeOlderFile(fixture.path("voice.mdb"), Schema::File::Voice);
            bytes = fixture.readFile("voice.mdb");
            // Keep the header, wreck the schema page and everything after it.
            bytes.replace(100, bytes.size() - 100, QByteArray(bytes.size() - 100, '\xa5'));
        }
        fixture.writeFile("voice.mdb", bytes);
        QVERIFY(createMissingDatabases());
        UpgradeDatabase();
        QVERIFY(!Db::open("voice", Db::voicePath()).isOpen());
        QVERIFY(!Db::exec(Db::connection("voice"), "DELETE FROM UserInfo"));
        // The fallback of -1 tells a failed query apart from a real count of 0.
        QCOMPARE(Db::scalar(Db::connection("voice"), "SELECT count(*) FROM UserInfo", {}, -1).toInt(), -1);
        QCOMPARE(fixture.readFile("voice.mdb"), bytes);
        QVERIFY(!QFile::exists(fixture.path("voice.mdb-wal")));
    }

    // A file outside the program folder is opened without switching its journal mode, so it still
    // reports delete. The blank and the # in the folder name check that the path arrives whole; in
    // a file URI an unescaped # would cut it off.
    void anotherStationsFileKeepsItsJournalAndNothingIsCreated()
    {
        ProgramFolderFixture fixture;
        QTemporaryDir share;
        QVERIFY(QDir(share.path()).mkdir("station 2#"));
        const QString remote = share.filePath("station 2#/voice.mdb");
        writeOlderFile(remote, Schema::File::Voice);
        const QSqlDatabase db = Db::open("remote", remote);
        QVERIFY(db.isOpen());
        QCOMPARE(Db::scalar(db, "PRAGMA journal_mode").toString(), QStringLiteral("delete"));
        // SQLite by default creates a file that it is asked to open. Here opening a missing file
        // must fail and leave nothing behind.
        QVERIFY(!Db::open("missing", share.filePath("none.mdb")).isOpen());
        QVERIFY(!QFile::exists(share.filePath("none.mdb")));
    }

    void eachThreadKeepsOneConnectionThatSeesEveryCommitAtOnce()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "first");
        const QString name = Db::sharedName(Db::voicePath());
        QVERIFY(!name.isEmpty());
        QCOMPARE(Db::sharedVoice().connectionName(), name);
        // Fetches the shared connection anew at each use, as callers are meant to, because the
        // check for a replaced or closed file is made there.
        const auto db = [] { return Db::sharedVoice(); };
        QCOMPARE(Db::scalar(db(), "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        QCOMPARE(Db::scalar(db(), "PRAGMA synchronous").toInt(), 1); // NORMAL: no sync per commit

        // A row written here is committed at once; one written elsewhere is read at the next
        // statement.
        QVERIFY(Db::exec(db(), "INSERT INTO mark VALUES ('second')"));
        // Reads through a second connection, which proves that the insert was committed without
        // any explicit transaction.
        QCOMPARE(marksSeenElsewhere(), QStringLiteral("first,second"));
        {
            const QSqlDatabase other = Db::open("writer", Db::voicePath());
            QVERIFY(Db::exec(other, "INSERT INTO mark VALUES ('third')"));
        }
        Db::close("writer");
        QCOMPARE(marks(db()), QStringLiteral("first,second,third"));

        QString threadsName;
        QString threadSaw;
        // Joined, the thread has also let go of what it kept.
        std::thread thread([&] {
            const QSqlDatabase own = Db::sharedVoice();
            threadsName = own.connectionName();
            threadSaw = marks(own);
        });
        thread.join();
        // Qt allows a connection to be used only in the thread that made it, so the other thread
        // must get one under a different name.
        QVERIFY(!threadsName.isEmpty() && threadsName != name);
        QCOMPARE(threadSaw, QStringLiteral("first,second,third"));
        QVERIFY(!QSqlDatabase::contains(threadsName)); // closed as its thread ended

        // Closed by its name elsewhere, it opens again at the next use.
        Db::close(name);
        QCOMPARE(marks(Db::sharedVoice()), QStringLiteral("first,second,third"));
        // Reopening after a close by name is ordinary and writes no log entry, unlike reopening a
        // replaced file.
        QVERIFY(databaseLog().isEmpty());
    }

    void aBatchCommitsItsRowsTogether()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "first");
        const QSqlDatabase db = Db::sharedVoice();
        {
            // Only the end of the outermost batch commits. When the inner one ends, another
            // connection still reads "first"; after the outer one it reads "second", so the insert
            // and the delete become visible together.
            const Db::Batch batch(db);
            QVERIFY(Db::exec(db, "INSERT INTO mark VALUES ('second')"));
            {
                const Db::Batch inner(db);
                QVERIFY(Db::exec(db, "DELETE FROM mark WHERE name = 'first'"));
            }
            QCOMPARE(marksSeenElsewhere(), QStringLiteral("first"));
        }
        QCOMPARE(marksSeenElsewhere(), QStringLiteral("second"));
    }

    // The long-lived connection keeps the statements it ran prepared; each runs with the values
    // it is given now, holds no read open after, and is prepared afresh on a reopened file.
    void keptStatementsRunWithTheirNewValuesAndHoldNothingOpen()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "first");
        // The shared connection is fetched for each statement, while the statement texts stay the
        // same, so each repeated call can meet the statement kept from before.
        const auto db = [] { return Db::sharedVoice(); };
        const QString insert = QStringLiteral("INSERT INTO mark VALUES (?)");
        const QString named = QStringLiteral("SELECT 1 FROM mark WHERE name = ?");
        QVERIFY(Db::exec(db(), insert, { "second" }));
        QVERIFY(Db::exec(db(), insert, { "third" }));
        QCOMPARE(marksSeenElsewhere(), QStringLiteral("first,second,third"));
        // Must be false although the same statement is used again below with other values: the
        // answer depends on the value given now.
        QVERIFY(!Db::hasRow(db(), named, { "fourth" }));
        // Too few values fail as a new statement would, not with the last ones still bound.
        QVERIFY(!Db::exec(db(), insert, {}));
        QVERIFY(!Db::hasRow(db(), named, {}));

        // Stops at a found row, the case in which a statement that is not reset would keep its
        // read transaction open. The checkpoint below would notice that.
        QVERIFY(Db::hasRow(db(), named, { "second" }));
        {
            const QSqlDatabase other = Db::open("writer", Db::voicePath());
            QVERIFY(Db::exec(other, insert, { "fourth" }));
            // The row found above left no reader in the journal: it empties into the file at once.
            QCOMPARE(Db::scalar(other, "PRAGMA wal_checkpoint(TRUNCATE)").toInt(), 0);
        }
        Db::close("writer");
        bool ran = false;
        QVERIFY(Db::hasRow(db(), named, { "fourth" }, &ran));
        QVERIFY(ran);

        // The new file takes the place of the open one, so statements prepared on the old file
        // must not be run again. Both the insert and the lookup are repeated here to check that.
        writeMarkedFile(fixture.path("restored.mdb"), "restored");
        QCOMPARE(std::rename(QFile::encodeName(fixture.path("restored.mdb")).constData(),
                     QFile::encodeName(Db::voicePath()).constData()),
            0);
        QVERIFY(Db::exec(db(), insert, { "added" }));
        QVERIFY(Db::hasRow(db(), named, { "restored" }));
        // Closing by name drops the kept statements with their connection; the next insert has to
        // prepare its own.
        Db::close(Db::sharedName(Db::voicePath()));
        QVERIFY(Db::exec(db(), insert, { "again" }));
        QCOMPARE(marksSeenElsewhere(), QStringLiteral("restored,added,again"));
    }

    // Commits stay in the journal while the program writes; once it has been idle a moment
    // they are in the file itself, whichever connection of the thread made them.
    void theJournalIsWrittenBackOnceTheThreadIsIdle()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "first");
        QVERIFY(Db::exec(Db::sharedVoice(), "INSERT INTO mark VALUES ('second')"));
        {
            const QSqlDatabase other = Db::open("writer", Db::voicePath());
            QVERIFY(Db::exec(other, "INSERT INTO mark VALUES ('third')"));
        }
        Db::close("writer");
        // Both commits are still only in the journal, so a copy of the file alone has just the
        // first row. Closing the writer does not change that: SQLite writes the journal back on
        // closing only with the last connection, and the shared one is still open.
        QCOMPARE(marksInACopyOf(Db::voicePath()), QStringLiteral("first"));

        // The macro keeps processing events between its tries, so work that waits for the thread
        // to be idle can run. The 30 seconds are a limit, not a fixed wait.
        QTRY_COMPARE_WITH_TIMEOUT(marksInACopyOf(Db::voicePath()), QStringLiteral("first,second,third"), 30000);
        // Written back, not closed: the connection and its journal stay.
        QVERIFY(QFile::exists(Db::voicePath() + QStringLiteral("-wal")));
        // A second commit after the first write-back shows that writing back happens again and not
        // just once per connection.
        QVERIFY(Db::exec(Db::sharedVoice(), "INSERT INTO mark VALUES ('fourth')"));
        QTRY_COMPARE_WITH_TIMEOUT(marksInACopyOf(Db::voicePath()), QStringLiteral("first,second,third,fourth"), 30000);
        QVERIFY(databaseLog().isEmpty());
    }

    // A burst of commits grows the journal; once the thread is idle it is written back and
    // emptied, after another connection that still read from it let go.
    void aBurstOfCommitsLeavesNoLongJournalOnceIdle()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "first");
        const QString journal = Db::voicePath() + QStringLiteral("-wal");
        QString all = QStringLiteral("first");
        for (int commit = 0; commit < 1000; ++commit) {
            QVERIFY(Db::exec(Db::sharedVoice(), "INSERT INTO mark VALUES (?)", { QString::number(commit) }));
            all += u',' + QString::number(commit);
        }
        // Makes sure that there is a long journal to begin with; otherwise the size of 0 at the
        // end would prove nothing.
        QVERIFY(QFileInfo(journal).size() > 1000000);
        {
            // The query stays on its first row and so holds a read transaction. The journal's
            // content can still be copied into the file, but the journal cannot be emptied while a
            // reader uses it, which is why it is still long at the end of this block.
            const QSqlDatabase other = Db::open("reader", Db::voicePath());
            QSqlQuery reading = Db::select(other, "SELECT name FROM mark");
            QVERIFY(reading.next());
            QTRY_COMPARE_WITH_TIMEOUT(marksInACopyOf(Db::voicePath()), all, 30000);
            QVERIFY(QFileInfo(journal).size() > 1000000);
        }
        Db::close("reader");
        // With the reader gone the journal must shrink to nothing without any further commit to
        // prompt it.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(journal).size(), qint64(0), 30000);
        QCOMPARE(marks(Db::sharedVoice()), all);
        QVERIFY(databaseLog().isEmpty());
    }

    void aReplacedFileIsReopenedAtTheNextUseAndLogged()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "old");
        // This handle is kept across the replacement on purpose, to show below that handles
        // fetched earlier follow the connection to the new file.
        const QSqlDatabase held = Db::sharedVoice();
        QCOMPARE(marks(held), QStringLiteral("old"));

        writeMarkedFile(fixture.path("restored.mdb"), "restored");
        // std::rename replaces an existing file on POSIX systems, where QFile::rename would
        // refuse. The open connection still refers to the old file, although the name now leads to
        // the new one.
        QCOMPARE(std::rename(QFile::encodeName(fixture.path("restored.mdb")).constData(),
                     QFile::encodeName(Db::voicePath()).constData()),
            0);
        // Fetching the shared connection notices the change before the insert runs, so the row
        // lands in the restored file and not in the one that has lost its name.
        QVERIFY(Db::exec(Db::sharedVoice(), "INSERT INTO mark VALUES ('added')"));
        // Every handle of the connection works on the file now in place.
        QCOMPARE(marks(held), QStringLiteral("restored,added"));
        QCOMPARE(marksSeenElsewhere(), QStringLiteral("restored,added"));
        const QString log = databaseLog();
        QVERIFY2(log.contains("voice.mdb: the file was replaced or removed; reopened"), qPrintable(log));
        // One replacement gives one entry, however many times the connection is used afterwards.
        QCOMPARE(log.count("Db:shared"), 1);
    }

    void aRemovedFileFailsPlainlyUntilItIsBack()
    {
        ProgramFolderFixture fixture;
        writeMarkedFile(Db::voicePath(), "one");
        QVERIFY(Db::sharedVoice().isOpen());
        QVERIFY(QFile::remove(Db::voicePath()));

        // On POSIX systems a removed file stays writable through an open connection, and the row
        // would vanish with it. The insert therefore has to fail visibly.
        QVERIFY(!Db::exec(Db::sharedVoice(), "INSERT INTO mark VALUES ('lost')"));
        // Starts as true so that the false checked below can only come from the failed select.
        bool read = true;
        Db::select(Db::sharedVoice(), "SELECT name FROM mark", {}, &read);
        QVERIFY(!read);
        QVERIFY(!QFile::exists(Db::voicePath())); // never created by the attempts
        QString log = databaseLog();
        QVERIFY2(log.contains("voice.mdb: the file was replaced or removed; could not reopen: the file voice.mdb does "
                              "not exist"),
            qPrintable(log));
        // Two failed attempts have been made by now but only one entry is written, so a file that
        // stays away does not fill the log.
        QCOMPARE(log.count("Db:shared"), 1);

        writeMarkedFile(Db::voicePath(), "two");
        // No call is needed to recover: the next use finds the file and opens it.
        QCOMPARE(marks(Db::sharedVoice()), QStringLiteral("two"));
        log = databaseLog();
        QVERIFY2(log.contains("voice.mdb: the file is back; reopened"), qPrintable(log));
        // One entry for the loss and one for the return.
        QCOMPARE(log.count("Db:shared"), 2);
    }
};

// The application object made here provides the event processing that the tests of the idle
// write-back rely on.
QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
