/*
 * Checks how PINs are hashed, compared and replaced in the UserInfo table of the voice database.
 * The database tests set up a program folder, add mailboxes with clear, hashed, empty or NULL
 * PINs, call PinHash, and read the column back. Some also search the raw bytes of the file and its
 * journal, since a clear PIN can remain there after no query returns it. The helpers open a
 * connection of their own and close it again, so they hold nothing open while PinHash works.
 */
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "support/fixture.h"

#include <QFile>
#include <QTest>

namespace {

// One name serves the three helpers below, which works because each closes the connection before
// it returns.
const QString kCheck = QStringLiteral("check");

// Gives a null value both for a NULL PIN and for a row that does not exist. The inner block ends
// the query and the handle before the connection is closed.
QVariant pinOf(qint64 rowid)
{
    QVariant value;
    {
        const QSqlDatabase db = Db::open(kCheck, Db::voicePath());
        QSqlQuery row = Db::select(db, QStringLiteral("SELECT pasword FROM UserInfo WHERE rowid = ?"), { rowid });
        if (row.next())
            value = row.value(0);
    }
    Db::close(kCheck);
    return value;
}

// Returns the rowid because a mailbox number may occur in several rows. last_insert_rowid()
// belongs to the connection, so it is read before the close.
qint64 addMailbox(const QString &number, const QVariant &pin)
{
    qint64 rowid = 0;
    {
        const QSqlDatabase db = Db::open(kCheck, Db::voicePath());
        Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES (?, ?)"), { number, pin });
        rowid = Db::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }
    Db::close(kCheck);
    return rowid;
}

// Every page of the file written back into it, so the bytes on disk are the whole database.
void checkpoint()
{
    {
        const QSqlDatabase db = Db::open(kCheck, Db::voicePath());
        // TRUNCATE also cuts the journal to zero length once its pages are in the file.
        Db::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    Db::close(kCheck);
}

} // namespace

class TestPinHash : public QObject {
    Q_OBJECT

private slots:
    void matchesStored_data();
    void matchesStored();
    void hashIsArgon2idAtTheChosenCost();
    void pinMatchesHashesAPlainPinOnce();
    void pinMatchesAnyRowOfTheMailbox();
    void hashPlainPinsConvertsOnlyPlainPins();
    void aHashedPinLeavesNoClearCopyInTheFileOrItsJournal_data();
    void aHashedPinLeavesNoClearCopyInTheFileOrItsJournal();
};

void TestPinHash::matchesStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("matches");
    // Argon2id is slow by design, so one hash serves the three rows that need it.
    const QString hash555 = PinHash::hashPin(QStringLiteral("555"));
    QTest::newRow("hash, right PIN") << hash555 << "555" << true;
    QTest::newRow("hash, longer PIN") << hash555 << "5555" << false;
    QTest::newRow("hash, nothing entered") << hash555 << "" << false;
    // An empty stored PIN matches nothing, not even an empty entry; otherwise a mailbox without a
    // PIN would open to a caller who enters none.
    QTest::newRow("nothing stored, nothing entered") << "" << "" << false;
    QTest::newRow("nothing stored") << "" << "555" << false;
    QTest::newRow("plain, right PIN") << "555" << "555" << true;
    QTest::newRow("plain, leading zero differs") << "555" << "0555" << false;
    // PINs are compared as text: as numbers, 0042 and 42 would be equal.
    QTest::newRow("plain 0042 is not 42") << "0042" << "42" << false;
    // It begins like a hash but cannot be read as one, and must give a plain false.
    QTest::newRow("broken hash") << "$argon2id$junk" << "555" << false;
}

void TestPinHash::matchesStored()
{
    QFETCH(QString, stored);
    QFETCH(QString, entered);
    QFETCH(bool, matches);
    QCOMPARE(PinHash::matchesStored(stored, entered), matches);
}

void TestPinHash::hashIsArgon2idAtTheChosenCost()
{
    const QString first = PinHash::hashPin(QStringLiteral("73914"));
    // The prefix checked below takes 31 characters, a 16-byte salt 22 in base64, the dollar sign 1
    // and a 32-byte hash 43, together 97.
    QCOMPARE(first.size(), 97);
    QVERIFY(first.startsWith(QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1$")));
    QVERIFY(!first.contains(QStringLiteral("73914")));
    QVERIFY(first != PinHash::hashPin(QStringLiteral("73914"))); // salted
}

void TestPinHash::pinMatchesHashesAPlainPinOnce()
{
    ProgramFolderFixture fixture;
    QVERIFY(createMissingDatabases());
    const qint64 row = addMailbox(QStringLiteral("301"), QStringLiteral("555"));

    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("301"), QStringLiteral("556")));
    // A failed try must leave the stored value as it was; the clear PIN is replaced on a match.
    QCOMPARE(pinOf(row).toString(), QStringLiteral("555"));
    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("301"), QString()));

    // Checked on a read-only connection, yet the clear PIN is gone after the first match.
    QVERIFY(PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("301"), QStringLiteral("555")));
    const QString stored = pinOf(row).toString();
    QVERIFY(PinHash::isHashed(stored));
    QVERIFY(PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("301"), QStringLiteral("555")));
    // A new hash of the same PIN would have another salt and so another text; the same text shows
    // that the second match wrote nothing new.
    QCOMPARE(pinOf(row).toString(), stored);
    // The mailbox number is matched as text too, so 0301 does not find 301.
    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("0301"), QStringLiteral("555")));
}

void TestPinHash::pinMatchesAnyRowOfTheMailbox()
{
    ProgramFolderFixture fixture;
    QVERIFY(createMissingDatabases());
    // Two rows share mailbox 7, one clear and one hashed. Entering 2 has to get past the first
    // row, which does not match, and 1 must still work afterwards.
    addMailbox(QStringLiteral("7"), QStringLiteral("1"));
    addMailbox(QStringLiteral("7"), PinHash::hashPin(QStringLiteral("2")));
    addMailbox(QStringLiteral("8"), QVariant());
    QVERIFY(PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("7"), QStringLiteral("2")));
    QVERIFY(PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("7"), QStringLiteral("1")));
    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("7"), QStringLiteral("3")));
    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("8"), QStringLiteral("1")));
    // A database that does not exist gives no match.
    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath() + QStringLiteral(".missing"), QStringLiteral("7"),
        QStringLiteral("1")));
}

void TestPinHash::hashPlainPinsConvertsOnlyPlainPins()
{
    ProgramFolderFixture fixture;
    QVERIFY(createMissingDatabases());
    const QString hashOf9 = PinHash::hashPin(QStringLiteral("9"));
    const qint64 plain = addMailbox(QStringLiteral("301"), QStringLiteral("8642097531"));
    // QString("") is stored as an empty text and QVariant() as NULL; the conversion must leave
    // both as they are.
    const qint64 empty = addMailbox(QStringLiteral("302"), QString(""));
    const qint64 null = addMailbox(QStringLiteral("303"), QVariant());
    const qint64 hashed = addMailbox(QStringLiteral("304"), hashOf9);
    const qint64 zeros = addMailbox(QStringLiteral("305"), QStringLiteral("0042"));
    const qint64 blanks = addMailbox(QStringLiteral("306"), QStringLiteral(" 7 "));
    // Puts the clear PIN into the main file first, so that the same search after the conversion
    // means something. Ten digits hardly turn up there by chance.
    checkpoint();
    QVERIFY(fixture.readFile(QStringLiteral("voice.mdb")).contains("8642097531"));

    // The three are plain, zeros and blanks.
    QCOMPARE(PinHash::hashPlainPins(Db::voicePath()), 3); // mailbox 100 comes without a PIN
    QCOMPARE(pinOf(empty).toString(), QString());
    QVERIFY(pinOf(null).isNull());
    QCOMPARE(pinOf(hashed).toString(), hashOf9);
    const struct {
        qint64 row;
        const char *pin;
    } converted[] = { { plain, "8642097531" }, { zeros, "0042" }, { blanks, " 7 " } };
    for (const auto &entry : converted) {
        const QString stored = pinOf(entry.row).toString();
        QVERIFY2(PinHash::isHashed(stored), entry.pin);
        // The PIN is hashed exactly as stored: " 7 " keeps its blanks and 0042 its zeros.
        QVERIFY2(PinHash::matchesStored(stored, QString::fromLatin1(entry.pin)), entry.pin);
    }
    QVERIFY(!PinHash::matchesStored(pinOf(zeros).toString(), QStringLiteral("42")));
    // A second run finds nothing left to convert, so it may be repeated.
    QCOMPARE(PinHash::hashPlainPins(Db::voicePath()), 0);

    // Brings pages still in the journal into the file, so the search below covers the converted
    // rows.
    checkpoint();
    QVERIFY(!fixture.readFile(QStringLiteral("voice.mdb")).contains("8642097531"));
    // -1 tells a file that cannot be worked on from one with nothing to convert, which gives 0.
    QCOMPARE(PinHash::hashPlainPins(fixture.path(QStringLiteral("none.mdb"))), -1);
}

void TestPinHash::aHashedPinLeavesNoClearCopyInTheFileOrItsJournal_data()
{
    QTest::addColumn<bool>("writtenBack");
    QTest::newRow("clear PIN in the journal") << false;
    QTest::newRow("clear PIN in the file") << true;
}

// Another tool wrote the PIN in clear while the program had the file open; the program's
// long-lived connection stays open, so no close writes the journal back on the hashing's behalf.
void TestPinHash::aHashedPinLeavesNoClearCopyInTheFileOrItsJournal()
{
    QFETCH(bool, writtenBack);
    ProgramFolderFixture fixture;
    QVERIFY(createMissingDatabases());
    // The first use opens the long-lived connection. While it is open, closing the helpers'
    // connection is not the last close, at which SQLite would write the journal back and delete
    // it. The one row is mailbox 100.
    QCOMPARE(Db::scalar(Db::sharedVoice(), QStringLiteral("SELECT count(*) FROM UserInfo")).toInt(), 1);
    addMailbox(QStringLiteral("301"), QStringLiteral("8642097531"));
    if (writtenBack)
        checkpoint();
    const QString where = writtenBack ? QStringLiteral("voice.mdb") : QStringLiteral("voice.mdb-wal");
    // Makes sure the clear PIN really is in the place this row is about before it is hashed.
    QVERIFY(fixture.readFile(where).contains("8642097531"));

    QCOMPARE(PinHash::hashPlainPins(Db::voicePath()), 1);
    // Both places are searched in either case: a copy can stay in freed space of a page or in
    // older journal pages, where no SELECT would show it.
    QVERIFY(!fixture.readFile(QStringLiteral("voice.mdb")).contains("8642097531"));
    QVERIFY(!fixture.readFile(QStringLiteral("voice.mdb-wal")).contains("8642097531"));
    // Closed while the fixture still exists, because this connection has the voice.mdb in its
    // folder open.
    Db::closeShared();
}

QTEST_GUILESS_MAIN(TestPinHash)
#include "tst_pin_hash.moc"
