// The mailbox's row and e-mail settings as the mailbox window loads and stores them.

#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "messages/mailbox_record.h"
#include "support/fixture.h"
#include "support/voice_rows.h"

#include <QSqlRecord>
#include <QTest>

namespace {


// Reads one column of one UserInfo row. It goes by rowid because several rows may hold the same
// mailbox number. The column name is pasted into the SQL because a name cannot be bound as a
// parameter, so pass only literal names.
QVariant column(qint64 rowid, const QString &name)
{
    return Db::scalar(testVoice(), QStringLiteral("SELECT %1 FROM UserInfo WHERE rowid = ?").arg(name), { rowid });
}

QStringList emailRows(const QString &mailbox)
{
    QStringList rows;
    QSqlQuery query = Db::select(testVoice(),
        QStringLiteral("SELECT emailaddress, forw_email FROM user_email WHERE mailboxnr = ? ORDER BY rowid"), { mailbox });
    while (query.next())
        rows << query.value(0).toString() + u'=' + query.value(1).toString();
    return rows;
}

} // namespace

// Each test puts rows in through SQL, runs the load or store functions on them and reads the
// columns back through SQL, so a fault in loading cannot hide one in storing.
class TestMailboxRecord : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

private slots:
    // Qt Test calls this before each test function and each data row. The tests count on it: all
    // four rows of loadsAsTheWindowShows insert a mailbox 300, and a load returns the first one it
    // finds.
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        // Undoes init() in reverse order, so that the database is closed before the fixture is
        // gone.
        closeTestVoice();
        m_fixture.reset();
    }

    void loadsAsTheWindowShows_data();
    void loadsAsTheWindowShows();
    void loadFindsTheFirstRowOfTheNumberExactly();
    void editStoresTrimmedTextsAndKeepsAnUntypedPin();
    void addRowRefusesATakenNumber();
    void emailSettingsAreRewrittenWhole();
    void aFailedEmailSaveChangesNothing();
};

void TestMailboxRecord::loadsAsTheWindowShows_data()
{
    QTest::addColumn<QVariant>("leave");
    QTest::addColumn<QVariant>("retrieve");
    QTest::addColumn<QVariant>("extra2");
    QTest::addColumn<bool>("leaveOn");
    QTest::addColumn<bool>("retrieveOn");
    QTest::addColumn<bool>("exchange");
    // Null means on for the two message switches but off for extra2.
    QTest::newRow("nulls show ticked") << QVariant() << QVariant() << QVariant() << true << true << false;
    QTest::newRow("as stored") << QVariant(0) << QVariant(1) << QVariant("yes") << false << true << true;
    // The text is compared with case: only "yes" turns exchange delivery on, and "Yes" counts as
    // off.
    QTest::newRow("Yes is not yes") << QVariant(1) << QVariant(0) << QVariant("Yes") << true << false << false;
    QTest::newRow("no") << QVariant(1) << QVariant(1) << QVariant("no") << true << true << false;
}

void TestMailboxRecord::loadsAsTheWindowShows()
{
    QFETCH(QVariant, leave);
    QFETCH(QVariant, retrieve);
    QFETCH(QVariant, extra2);
    QFETCH(bool, leaveOn);
    QFETCH(bool, retrieveOn);
    QFETCH(bool, exchange);
    // The PIN is stored here as plain text, not as a hash, and must still be reported as stored.
    insertUserInfo(QStringLiteral("mailboxnr, Firstname, leavemessage_enabled, retrievemessage_enabled, extra2, pasword"),
        { QStringLiteral("300"), QStringLiteral("Ann"), leave, retrieve, extra2, QStringLiteral("555") });
    MailboxFields fields;
    QCOMPARE(LoadMailboxFields(testVoice(), QStringLiteral("300"), fields), LoadResult::Found);
    QCOMPARE(fields.Firstname, QStringLiteral("Ann"));
    QCOMPARE(fields.Lastname, QString()); // null loads empty
    QCOMPARE(fields.leaveMessageEnabled, leaveOn);
    QCOMPARE(fields.retrieveMessageEnabled, retrieveOn);
    QCOMPARE(fields.exchangeDelivery, exchange);
    QVERIFY(fields.pinStored);
    QVERIFY(fields.pasword.isEmpty()); // a PIN is never shown
}

// Mailbox numbers are compared as text, so "7" does not find "007". Of two rows with the number
// 500 the one inserted first wins.
void TestMailboxRecord::loadFindsTheFirstRowOfTheNumberExactly()
{
    insertUserInfo(QStringLiteral("mailboxnr, Firstname"), { QStringLiteral("500"), QStringLiteral("First") });
    insertUserInfo(QStringLiteral("mailboxnr, Firstname"), { QStringLiteral("500"), QStringLiteral("Second") });
    // An empty PIN text counts as no PIN, which the pinStored check at the end relies on.
    insertUserInfo(QStringLiteral("mailboxnr, Firstname, pasword"), { QStringLiteral("007"), QStringLiteral("Bond"), "" });
    MailboxFields fields;
    QCOMPARE(LoadMailboxFields(testVoice(), QStringLiteral("500"), fields), LoadResult::Found);
    QCOMPARE(fields.Firstname, QStringLiteral("First"));
    QCOMPARE(LoadMailboxFields(testVoice(), QStringLiteral("7"), fields), LoadResult::NotFound);
    QCOMPARE(LoadMailboxFields(testVoice(), QStringLiteral("007"), fields), LoadResult::Found);
    QCOMPARE(fields.Firstname, QStringLiteral("Bond"));
    QVERIFY(!fields.pinStored);
}

void TestMailboxRecord::editStoresTrimmedTextsAndKeepsAnUntypedPin()
{
    const QString hash = PinHash::hashPin(QStringLiteral("555"));
    // The row holds values that a load and store will change even though the test leaves those
    // fields alone: blanks around extra1, "Yes" in extra2 and 9 in DaysDeletePlayed.
    const qint64 row = insertUserInfo(QStringLiteral("mailboxnr, pasword, extra1, extra2, DaysDeletePlayed, forw_email"),
        { QStringLiteral("300"), hash, QStringLiteral("  box  "), QStringLiteral("Yes"), 9, QVariant() });
    MailboxFields fields;
    QCOMPARE(LoadMailboxFields(testVoice(), QStringLiteral("300"), fields), LoadResult::Found);
    fields.Firstname = QStringLiteral("  Ann ");
    fields.Town = QStringLiteral(" Leeds");
    // The load left fields.pasword empty, and an empty PIN on an edit means keep the stored one.
    // Writing it as it stands would wipe the PIN on each edit.
    QVERIFY(StoreMailboxFields(testVoice(), fields, StoreMode::EditRow));
    QCOMPARE(column(row, QStringLiteral("Firstname")).toString(), QStringLiteral("Ann"));
    QCOMPARE(column(row, QStringLiteral("Town")).toString(), QStringLiteral("Leeds"));
    // The text is compared and then tested for null separately, because a null column also reads
    // as an empty string. An empty field must be stored as empty text.
    QCOMPARE(column(row, QStringLiteral("Street")).toString(), QString(""));
    QVERIFY(!column(row, QStringLiteral("Street")).isNull());
    QCOMPARE(column(row, QStringLiteral("extra1")).toString(), QStringLiteral("box"));
    // "Yes" was loaded as off, so the edit writes "no" over it.
    QCOMPARE(column(row, QStringLiteral("extra2")).toString(), QStringLiteral("no"));
    QCOMPARE(column(row, QStringLiteral("DaysDeletePlayed")).toInt(), 0);
    QCOMPARE(column(row, QStringLiteral("leavemessage_enabled")).toInt(), 1);
    QCOMPARE(column(row, QStringLiteral("pasword")).toString(), hash);
    QVERIFY(column(row, QStringLiteral("forw_email")).isNull()); // not the record's to write

    // A PIN that was typed replaces the old one and is stored as a hash, never as the digits.
    fields.pasword = QStringLiteral("777");
    QVERIFY(StoreMailboxFields(testVoice(), fields, StoreMode::EditRow));
    const QString stored = column(row, QStringLiteral("pasword")).toString();
    QVERIFY(PinHash::isHashed(stored));
    QVERIFY(PinHash::matchesStored(stored, QStringLiteral("777")));
}

void TestMailboxRecord::addRowRefusesATakenNumber()
{
    MailboxFields fields;
    fields.mailboxnr = QStringLiteral(" 300 ");
    fields.pasword = QStringLiteral("0042");
    fields.Firstname = QStringLiteral("Ann");
    fields.Lastname = QStringLiteral("Lee");
    // Starts as true so that the check after the store proves a successful add sets it to false.
    bool taken = true;
    QVERIFY(StoreMailboxFields(testVoice(), fields, StoreMode::AddRow, &taken));
    QVERIFY(!taken);
    const qint64 row = Db::scalar(testVoice(), QStringLiteral("SELECT rowid FROM UserInfo WHERE mailboxnr = '300'")).toLongLong();
    QVERIFY(row > 0);
    QCOMPARE(column(row, QStringLiteral("extra2")).toString(), QStringLiteral("no"));
    QCOMPARE(column(row, QStringLiteral("retrievemessage_enabled")).toInt(), 1);
    // Adding a row leaves these columns null, as they are not among the fields this record writes.
    for (const char *unwritten : { "forw_email", "reply_by_voice", "retrieve_email", "forw_unallocated_email",
             "default_fax_box" })
        QVERIFY2(column(row, QString::fromLatin1(unwritten)).isNull(), unwritten);
    QVERIFY(PinHash::matchesStored(column(row, QStringLiteral("pasword")).toString(), QStringLiteral("0042")));

    // The same fields again: the number is trimmed to "300", which now exists, so nothing is added
    // and the flag tells this refusal from other failures.
    QVERIFY(!StoreMailboxFields(testVoice(), fields, StoreMode::AddRow, &taken));
    QVERIFY(taken);
    QCOMPARE(Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM UserInfo WHERE mailboxnr = '300'")).toInt(), 1);
    QVERIFY(mailboxNumberTaken(testVoice(), QStringLiteral("300")));
    QVERIFY(!mailboxNumberTaken(testVoice(), QStringLiteral("0300")));
}

void TestMailboxRecord::emailSettingsAreRewrittenWhole()
{
    // Mailbox 1 starts as the holder of forw_unallocated_email. Saving mailbox 2 with that setting
    // on must take it away here, while this row's own forw_email stays 1.
    const qint64 a = insertUserInfo(QStringLiteral("mailboxnr, forw_unallocated_email, forw_email"),
        { QStringLiteral("1"), 1, 1 });
    const qint64 b = insertUserInfo(QStringLiteral("mailboxnr, forw_unallocated_email, forw_email, reply_by_voice"),
        { QStringLiteral("2"), 0, QVariant(), 1 });
    // Inserted with zed first, so the sorted list expected below cannot come from insertion order.
    for (const char *address : { "zed@example.org", "amy@example.org" })
        Db::exec(testVoice(), QStringLiteral("INSERT INTO user_email (mailboxnr, emailaddress, forw_email) VALUES ('2', ?, 1)"),
            { QString::fromLatin1(address) });
    // Left by a deleted mailbox 3: its successor's first save writes them again.
    Db::exec(testVoice(), QStringLiteral("INSERT INTO user_email (mailboxnr, emailaddress, forw_email) VALUES ('3', 'old@example.org', 1)"));

    EmailSettings settings = LoadEmailSettings(testVoice(), QStringLiteral(" 2 "));
    QVERIFY(!settings.forwUnallocatedEmail);
    QVERIFY(!settings.forwEmail); // null is off
    QVERIFY(settings.replyByVoice);
    QCOMPARE(settings.addresses, QStringList({ "amy@example.org", "zed@example.org" }));

    settings.forwUnallocatedEmail = true;
    // Both address rows held 1. The save writes them again with the mailbox's forwEmail, which is
    // off because its column was null, so they end as 0, in the order of the list.
    QVERIFY(SaveEmailSettings(testVoice(), QStringLiteral("2"), settings));
    QCOMPARE(column(a, QStringLiteral("forw_unallocated_email")).toInt(), 0);
    QCOMPARE(column(b, QStringLiteral("forw_unallocated_email")).toInt(), 1);
    QCOMPARE(column(b, QStringLiteral("forw_email")).toInt(), 0);
    QVERIFY(!column(b, QStringLiteral("forw_email")).isNull());
    QCOMPARE(emailRows(QStringLiteral("2")), QStringList({ "amy@example.org=0", "zed@example.org=0" }));
    QCOMPARE(column(a, QStringLiteral("forw_email")).toInt(), 1);

    const qint64 three = insertUserInfo(QStringLiteral("mailboxnr"), { QStringLiteral("3") });
    // The load picks up the old address by number alone. The new row's forw_email is null, so the
    // address goes from 1 to 0.
    QVERIFY(SaveEmailSettings(testVoice(), QStringLiteral("3"), LoadEmailSettings(testVoice(), QStringLiteral("3"))));
    QCOMPARE(emailRows(QStringLiteral("3")), QStringList({ "old@example.org=0" }));
    QCOMPARE(column(three, QStringLiteral("forw_unallocated_email")).toInt(), 0);

    // A number no row holds: only its own user_email rows change.
    QVERIFY(SaveEmailSettings(testVoice(), QStringLiteral("9"), LoadEmailSettings(testVoice(), QStringLiteral("9"))));
    QCOMPARE(Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM UserInfo WHERE mailboxnr = '9'")).toInt(), 0);
    QCOMPARE(emailRows(QStringLiteral("9")), QStringList());
}

void TestMailboxRecord::aFailedEmailSaveChangesNothing()
{
    insertUserInfo(QStringLiteral("mailboxnr, forw_email"), { QStringLiteral("2"), 1 });
    Db::exec(testVoice(), QStringLiteral("INSERT INTO user_email (mailboxnr, emailaddress, forw_email) VALUES ('2', 'amy@example.org', 1)"));
    // Created after the row above is in, so only the inserts of the save fail. RAISE(ABORT) undoes
    // just the failing statement, so what the save changed before it must be undone by the save
    // itself.
    QVERIFY(Db::exec(testVoice(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON user_email BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    EmailSettings settings = LoadEmailSettings(testVoice(), QStringLiteral("2"));
    // Differs from the stored 1, so a half-finished save would show as a 0 in UserInfo or as a
    // missing address row.
    settings.forwEmail = false;
    QVERIFY(!SaveEmailSettings(testVoice(), QStringLiteral("2"), settings));
    QCOMPARE(emailRows(QStringLiteral("2")), QStringList({ "amy@example.org=1" }));
    QCOMPARE(Db::scalar(testVoice(), QStringLiteral("SELECT forw_email FROM UserInfo WHERE mailboxnr = '2'")).toInt(), 1);
}

QTEST_MAIN(TestMailboxRecord)
#include "tst_mailbox_record.moc"
