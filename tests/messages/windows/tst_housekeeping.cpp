/*
 * Runs the housekeeping pass, PurgeDeletedMessages(), on a program folder made for each test and
 * compares what it leaves with the expected files. A test first prepares mailbox rows, the delete
 * setting or marked messages, then starts the pass, then reads the folder back. The pass takes its
 * mailboxes from the UserInfo table, where a new database already holds mailbox 100. FaultHook
 * makes a named file operation fail or lists the moves, and is cleared after each test because it
 * outlasts the folder. The last test goes through checkdatabaseform, which runs the pass while it
 * is being constructed and paints the progress.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "messages/housekeeping.h"
#include "messages/message_store.h"
#include "messages/windows/checkdatabaseform.h"
#include "support/fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace MessageStore;

namespace {

// Each file holds its first name below messages/, so where it ends up shows where it came
// from and that its bytes are unchanged.
void writeStore(const ProgramFolderFixture &fx, const QStringList &files)
{
    for (const QString &file : files)
        fx.writeFile(QStringLiteral("messages/") + file, file.toUtf8());
}

// Every file below messages/ as "path" when it holds its own first name, else "path<-origin".
QStringList storeContents(const ProgramFolderFixture &fx)
{
    // Hidden files are listed too, so a leftover of that kind would show. The root ends in a
    // slash, which mid() cuts off with it. Directory order is not defined, so the list is sorted,
    // and expected lists have to be in sorted order as well.
    QStringList contents;
    const QString root = fx.path(QStringLiteral("messages/"));
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = files.next().mid(root.size());
        const QString origin = QString::fromUtf8(fx.readFile(QStringLiteral("messages/") + relative));
        contents << (origin == relative ? relative : relative + QStringLiteral("<-") + origin);
    }
    contents.sort();
    return contents;
}

bool execOnVoice(const QString &sql, const QVariantList &values = {})
{
    // The inner block ends the life of the database handle before the connection is closed by its
    // name. Qt expects no handle to be left when a connection is removed.
    bool ok = false;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("setup"), Db::voicePath());
        ok = Db::exec(db, sql, values);
    }
    Db::close(QStringLiteral("setup"));
    return ok;
}

void addMailboxes(const QStringList &numbers)
{
    // The number is bound and not pasted into the SQL, so odd values such as " 200 " or a lone
    // backslash reach the table as they are. The rows go in one by one, in the order of the list.
    for (const QString &number : numbers)
        QVERIFY(execOnVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr) VALUES (?)"), { number }));
}

void setDeleteMode(const QString &mode)
{
    // A null mode writes nothing and leaves the setting absent, which is a case of its own and not
    // the same as an empty value.
    if (!mode.isNull())
        Settings::write(QStringLiteral("settings"), QStringLiteral("DeleteMessage"), mode);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The .del file is the marker that makes the pass take the set. kOldSet carries .old in its place
// and its recording is there, so it has to survive in both modes.
const QStringList kVoiceSet = { "box100/v13.wav", "box100/v13.txt", "box100/v13.del" };
const QStringList kFaxSet = { "box100/f2.tif", "box100/f2.txt", "box100/f2.vif", "box100/f2.del" };
const QStringList kOldSet = { "box100/v14.wav", "box100/v14.txt", "box100/v14.old" };

} // namespace

class TestHousekeeping : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The databases are created inside the new folder, so the fixture has to come first. Each
        // data row gets its own folder and tables, and nothing a pass did is seen by the next.
        m_fx = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        FaultHook::clear();
        m_fx.reset();
    }

    void deletedSetsAreErasedOrRecycled_data();
    void deletedSetsAreErasedOrRecycled();
    void everyMailboxGetsItsFolderAndGreeting();
    void aNumberOutsideTheFolderRuleIsSkipped();
    void mailboxesInTableOrderVoiceBeforeFax();
    void aResistingMarkerIsTriedOnce_data();
    void aResistingMarkerIsTriedOnce();
    void aSetThatResistsStaysMarkedForTheNextStart_data();
    void aSetThatResistsStaysMarkedForTheNextStart();
    void aFailedGreetingCopyLeavesNoGreeting();
    void progressCountsRowsInWholeNumbers();
    void anUnreadableDatabaseDoesNothing_data();
    void anUnreadableDatabaseDoesNothing();
    void checkWindowPaintsItsProgressAndClosesItself();

private:
    std::unique_ptr<ProgramFolderFixture> m_fx;
};

void TestHousekeeping::deletedSetsAreErasedOrRecycled_data()
{
    // Two modes are covered: erasing deletes a marked set, recycling moves it to the bin folder of
    // its mailbox. The bin lies below messages/, so storeContents() sees both places.
    QTest::addColumn<QString>("mode"); // null: no setting
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    const QString bin = QStringLiteral("recycle bin/box100/");
    const QStringList kept = sorted(kOldSet);
    const QStringList erased = kVoiceSet + kFaxSet + kOldSet;
    // The empty string stands for the absent setting and is turned into a null QString for
    // setDeleteMode(). Absent, "-1" and "1" all erase.
    for (const char *mode : { "", "-1", "1" }) {
        const QString value = *mode ? QString::fromLatin1(mode) : QString();
        QTest::addRow("erase, setting \"%s\"", *mode ? mode : "absent") << value << erased << kept;
    }
    // In an empty bin the files keep their own names. The part after "<-" is the content, which
    // proves that each file was moved whole and not mixed up with another.
    const QStringList recycledOwn = { bin + "f2.del<-box100/f2.del", bin + "f2.tif<-box100/f2.tif",
        bin + "f2.txt<-box100/f2.txt", bin + "f2.vif<-box100/f2.vif", bin + "v13.del<-box100/v13.del",
        bin + "v13.txt<-box100/v13.txt", bin + "v13.wav<-box100/v13.wav" };
    // Any of these recycles. The "-1 " with a blank at its end shows that the value is not trimmed
    // before it is compared.
    for (const char *mode : { "0", "x", "-1 " })
        QTest::addRow("recycle into an empty bin, setting \"%s\"", mode)
            << QString::fromLatin1(mode) << erased << sorted(kept + recycledOwn);

    // One taken name is enough to rename the whole set, so that its files keep a common stem.
    // v13.del is taken, and so is vzr32b0.del, hence vzr32b1 for the voice set; f2.txt alone sends
    // the fax set to fax32b0.
    QTest::newRow("own names taken, then the first collision name")
        << "0" << (kVoiceSet + kFaxSet + QStringList { bin + "v13.del", bin + "vzr32b0.del", bin + "f2.txt" })
        << QStringList { bin + "f2.txt", bin + "fax32b0.del<-box100/f2.del", bin + "fax32b0.tif<-box100/f2.tif",
               bin + "fax32b0.txt<-box100/f2.txt", bin + "fax32b0.vif<-box100/f2.vif", bin + "v13.del",
               bin + "vzr32b0.del", bin + "vzr32b1.del<-box100/v13.del", bin + "vzr32b1.txt<-box100/v13.txt",
               bin + "vzr32b1.wav<-box100/v13.wav" };
    // The overview recycled v11 as v111.wav and v111.txt; the later v111 deleted by
    // telephone must not land on them.
    QTest::newRow("an overview name that is also a stem")
        << "0"
        << QStringList { bin + "v111.wav", bin + "v111.txt", "box100/v111.wav", "box100/v111.txt", "box100/v111.del" }
        << QStringList { bin + "v111.txt", bin + "v111.wav", bin + "vzr32b0.del<-box100/v111.del",
               bin + "vzr32b0.txt<-box100/v111.txt", bin + "vzr32b0.wav<-box100/v111.wav" };
    // Erasing takes the exact stem only.
    QTest::newRow("erase beside a longer stem")
        << "-1" << QStringList { "box100/v1.del", "box100/v1.wav", "box100/v11.wav", "box100/v11.new" }
        << QStringList { "box100/v11.new", "box100/v11.wav" };
    // A voice marker whose recording is missing is no message, in either mode; a fax set is
    // left to its own readers.
    const QStringList stray = { "box100/v20.txt", "box100/v20.new", "box100/v21.old", "box100/v22.wav",
        "box100/v22.new", "box100/v220.txt", "box100/f3.txt", "box100/f3.new" };
    // v20 and v21 have a marker but no wave, so their files go. v22 has its wave and stays,
    // v220.txt has no marker and must not be taken for a part of v22, and f3 is a fax.
    const QStringList strayKept
        = { "box100/f3.new", "box100/f3.txt", "box100/v22.new", "box100/v22.wav", "box100/v220.txt" };
    // Both rows expect the same list. Even when recycling, the files of v20 and v21 are erased and
    // do not turn up in the bin.
    QTest::newRow("erase, a voice set without its recording") << "-1" << stray << strayKept;
    QTest::newRow("recycle, a voice set without its recording") << "0" << stray << strayKept;
}

void TestHousekeeping::deletedSetsAreErasedOrRecycled()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    // The setting and the files have to be in place before the pass, which runs to its end within
    // the call.
    setDeleteMode(mode);
    writeStore(*m_fx, before);

    PurgeDeletedMessages();

    QCOMPARE(storeContents(*m_fx), after);
}

void TestHousekeeping::everyMailboxGetsItsFolderAndGreeting()
{
    // The default and the own greeting differ in content, so an overwritten one would be noticed.
    // " 200 " carries blanks and still has to lead to box200 and to grt200.wav.
    const QByteArray defaultGreeting("RIFF default greeting");
    m_fx->writeFile(QStringLiteral("sysvox/grt.wav"), defaultGreeting);
    m_fx->writeFile(QStringLiteral("uservox/grt200.wav"), "own greeting");
    addMailboxes({ " 200 ", "300" });

    PurgeDeletedMessages();

    for (const char *box : { "box100", "box200", "box300" })
        QVERIFY2(QDir(gMessagesDir + QString::fromLatin1(box)).isEmpty(), box);
    QCOMPARE(m_fx->readFile(QStringLiteral("uservox/grt100.wav")), defaultGreeting);
    QCOMPARE(m_fx->readFile(QStringLiteral("uservox/grt200.wav")), QByteArray("own greeting"));
    QCOMPARE(m_fx->readFile(QStringLiteral("uservox/grt300.wav")), defaultGreeting);
    // count() includes the entries "." and "..", hence the 2. The 3 are the greetings of mailboxes
    // 100, 200 and 300, so no other file may be left in the folder.
    QCOMPARE(QDir(m_fx->path(QStringLiteral("uservox"))).count(), 3 + 2);

    // Without a default greeting a mailbox simply has none.
    QFile::remove(m_fx->path(QStringLiteral("sysvox/grt.wav")));
    // The folder is still made when the greeting cannot be. This second pass also runs over
    // mailboxes that the first one has already set up.
    addMailboxes({ "400" });
    PurgeDeletedMessages();
    QVERIFY(QDir(gMessagesDir + QStringLiteral("box400")).exists());
    QVERIFY(!QFile::exists(m_fx->path(QStringLiteral("uservox/grt400.wav"))));
}

void TestHousekeeping::aNumberOutsideTheFolderRuleIsSkipped()
{
    m_fx->writeFile(QStringLiteral("sysvox/grt.wav"), "greeting");
    // "/../../x" would name the program folder's "x" below messages/box.
    const auto tree = [this] {
        // Lists the entire program folder and not just messages/, because a number with ".." in it
        // could lead to a folder elsewhere.
        QStringList entries;
        QDirIterator all(
            m_fx->programDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            // The journal files of the long-lived connection to voice.mdb are not the pass's.
            const QString entry = all.next();
            if (!entry.endsWith(QLatin1String(".mdb-wal")) && !entry.endsWith(QLatin1String(".mdb-shm")))
                entries << entry;
        }
        entries.sort();
        return entries;
    };
    // Mailbox 100 of the new database has to go, since its folder and greeting would rightly be
    // created and change the tree.
    QVERIFY(execOnVoice(QStringLiteral("DELETE FROM UserInfo")));
    addMailboxes({ "/../../x", "", "/", "\\", ".." });
    // Both folders are made before the first listing, so that neither can appear as a difference
    // afterwards.
    QDir().mkpath(gMessagesDir);
    QDir().mkpath(m_fx->path(QStringLiteral("uservox")));
    const QStringList before = tree();

    PurgeDeletedMessages();

    QCOMPARE(tree(), before);
}

void TestHousekeeping::mailboxesInTableOrderVoiceBeforeFax()
{
    // 300 is inserted before 100, so table order and number order differ and the result shows
    // which of them the pass follows.
    QVERIFY(execOnVoice(QStringLiteral("DELETE FROM UserInfo")));
    addMailboxes({ "300", "100" });
    // Recycling is chosen because the order is read from the list of moves; an erased file would
    // not be in it.
    setDeleteMode(QStringLiteral("0"));
    writeStore(*m_fx, { "box100/f1.del", "box100/v1.del", "box300/f3.del", "box300/v3.del" });
    // Switched on without a fault: here the hook serves to record the moves.
    FaultHook::setEnabled(true);

    PurgeDeletedMessages();

    QStringList moved;
    for (const FaultHook::Move &move : FaultHook::moves()) {
        QVERIFY(move.done);
        moved << move.from.mid(gMessagesDir.size());
    }
    // Mailbox 300 comes first as the first row, and in each mailbox the voice marker goes before
    // the fax marker. A marker without its other files is moved as well.
    QCOMPARE(moved, (QStringList { "box300/v3.del", "box300/f3.del", "box100/v1.del", "box100/f1.del" }));
}

void TestHousekeeping::aResistingMarkerIsTriedOnce_data()
{
    // The operation differs by mode: erasing has to remove the marker, recycling has to rename it.
    // The row names the one that will be refused.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("operation");
    QTest::newRow("erase") << "-1" << int(FaultHook::Operation::Remove);
    QTest::newRow("recycle") << "0" << int(FaultHook::Operation::Rename);
}

void TestHousekeeping::aResistingMarkerIsTriedOnce()
{
    QFETCH(QString, mode);
    QFETCH(int, operation);
    setDeleteMode(mode);
    // v15.del is a second marker in the same folder. It has to be gone afterwards, which shows
    // that a refusal does not end the work on the mailbox.
    writeStore(*m_fx, kVoiceSet + QStringList { "box100/v15.del" });
    const QString marker = gMessagesDir + QStringLiteral("box100/v13.del");
    FaultHook::setEnabled(true);
    FaultHook::failOn(FaultHook::Operation(operation), marker);

    PurgeDeletedMessages(); // returns: the marker is not taken again and again

    // One attempt per pass is the rule. A loop that looked for markers until none was left would
    // not end here, as this one stays.
    QCOMPARE(FaultHook::attempts(FaultHook::Operation(operation), marker), 1);
    QVERIFY(QFile::exists(marker));
    QVERIFY(!QFile::exists(gMessagesDir + QStringLiteral("box100/v15.del"))); // the pass went on
}

void TestHousekeeping::aSetThatResistsStaysMarkedForTheNextStart_data()
{
    // The wave goes first and the marker after the rest. If the wave resists, the whole set stays;
    // if the comment does, the wave is already gone but v13.del remains, so the next start finds
    // the set again.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("resisting"); // the file of box100 that cannot go at the first start
    QTest::addColumn<QStringList>("afterFirst");
    QTest::addColumn<QStringList>("afterNext");

    const QString bin = QStringLiteral("recycle bin/box100/");
    QTest::newRow("erase, the wave") << "-1"
                                     << "v13.wav" << sorted(kVoiceSet) << QStringList();
    QTest::newRow("erase, the comment") << "-1"
                                        << "v13.txt" << QStringList { "box100/v13.del", "box100/v13.txt" }
                                        << QStringList();
    QTest::newRow("recycle, the wave") << "0"
                                       << "v13.wav" << sorted(kVoiceSet)
                                       << QStringList { bin + "v13.del<-box100/v13.del",
                                              bin + "v13.txt<-box100/v13.txt", bin + "v13.wav<-box100/v13.wav" };
    // The rest follows under the collision name, as the wave holds the set's own.
    QTest::newRow("recycle, the comment")
        << "0"
        << "v13.txt" << QStringList { "box100/v13.del", "box100/v13.txt", bin + "v13.wav<-box100/v13.wav" }
        << QStringList { bin + "v13.wav<-box100/v13.wav", bin + "vzr32b0.del<-box100/v13.del",
               bin + "vzr32b0.txt<-box100/v13.txt" };
}

void TestHousekeeping::aSetThatResistsStaysMarkedForTheNextStart()
{
    QFETCH(QString, mode);
    QFETCH(QString, resisting);
    QFETCH(QStringList, afterFirst);
    QFETCH(QStringList, afterNext);
    setDeleteMode(mode);
    writeStore(*m_fx, kVoiceSet);
    FaultHook::setEnabled(true);
    // Both operations are refused for the file, so the same loop serves the erasing and the
    // recycling rows.
    for (const FaultHook::Operation operation : { FaultHook::Operation::Remove, FaultHook::Operation::Rename })
        FaultHook::failOn(operation, gMessagesDir + QStringLiteral("box100/") + resisting);

    PurgeDeletedMessages();

    QCOMPARE(storeContents(*m_fx), afterFirst);
    // Takes the fault away, so that the second pass stands for the next start of the program with
    // the file free again.
    FaultHook::clear();
    PurgeDeletedMessages();
    QCOMPARE(storeContents(*m_fx), afterNext);
}

void TestHousekeeping::aFailedGreetingCopyLeavesNoGreeting()
{
    // The copy to mailbox 100 is made to fail. A part left under the greeting's name would count
    // as a greeting at the next start and would not be replaced, so the folder must be empty.
    m_fx->writeFile(QStringLiteral("sysvox/grt.wav"), QByteArray(10000, 'g'));
    FaultHook::setEnabled(true);
    FaultHook::failOn(FaultHook::Operation::Copy, m_fx->path(QStringLiteral("uservox/grt100.wav")));

    PurgeDeletedMessages();

    QVERIFY(QDir(m_fx->path(QStringLiteral("uservox"))).isEmpty());
    // The next start copies it whole.
    FaultHook::clear();
    PurgeDeletedMessages();
    // The full 10000 bytes are compared, so a shortened file would not pass.
    QCOMPARE(m_fx->readFile(QStringLiteral("uservox/grt100.wav")), QByteArray(10000, 'g'));
}

void TestHousekeeping::progressCountsRowsInWholeNumbers()
{
    // Mailbox 100 and the two added ones make three rows. The share is cut to a whole number: 100
    // / 3 gives 33, 200 / 3 gives 66, and the last row gives 100.
    QList<int> steps;
    const PurgeProgress record = [&steps](int percent) { steps << percent; };
    addMailboxes({ "200", "300" });
    PurgeDeletedMessages(record);
    QCOMPARE(steps, (QList<int> { 33, 66, 100 }));

    steps.clear();
    QVERIFY(execOnVoice(QStringLiteral("DELETE FROM UserInfo")));
    PurgeDeletedMessages(record);
    // Without rows the callback is not called at all, not even with 0 or 100.
    QVERIFY(steps.isEmpty());
}

void TestHousekeeping::anUnreadableDatabaseDoesNothing_data()
{
    QTest::addColumn<int>("debugOn");
    QTest::newRow("debugging off") << 0;
    QTest::newRow("debugging on") << 1;
}

void TestHousekeeping::anUnreadableDatabaseDoesNothing()
{
    QFETCH(int, debugOn);
    gDebugOn = debugOn;
    // Written over the database that init() made, so the file exists but cannot be read as one.
    // The pass then has no list of mailboxes and must leave even a marked set where it is.
    m_fx->writeFile(QStringLiteral("voice.mdb"), QByteArray(4096, 'x'));
    writeStore(*m_fx, kVoiceSet);

    PurgeDeletedMessages();

    QCOMPARE(storeContents(*m_fx), sorted(kVoiceSet));
    // The failure leaves a trace in the log only when debugging is on; otherwise not even the file
    // is created.
    QCOMPARE(QFile::exists(DebugLogFile(QStringLiteral("errmain"))), debugOn == 1);
}

void TestHousekeeping::checkWindowPaintsItsProgressAndClosesItself()
{
    // Together with mailbox 100 there are three rows, and the last step therefore reaches 100
    // percent and fills the bar.
    addMailboxes({ "200", "300" });
    writeStore(*m_fx, kVoiceSet);
    const QRgb green = qRgb(0, 128, 0);
    checkdatabaseform check;

    // The load ran the pass before the window shows.
    QVERIFY(!QFile::exists(gMessagesDir + QStringLiteral("box100/v13.del")));
    QCOMPARE(check.windowTitle(), QStringLiteral("Checking Database System, please Wait"));
    QVERIFY(check.windowFlags().testFlag(Qt::Tool)); // not in the task bar
    QVERIFY(!check.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!check.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    QCOMPARE(check.size(), QSize(257, 33));
    QVERIFY(check.font().bold());
    QVERIFY(check.Timer1->Enabled());

    // 3 rows: 33 and 66 % in whole numbers, and the last row the whole width.
    bool shown = false;
    QImage picture;
    // The timer closes the window, so it is held back until the picture has been taken. The queued
    // call runs once exec() handles events; a direct call would find the window not yet shown. It
    // starts the timer again, without which exec() would not return.
    check.Timer1->setEnabled(false);
    QMetaObject::invokeMethod(
        &check,
        [&] {
            shown = check.isVisible();
            picture = check.Picture1->grab(check.Picture1->contentsRect()).toImage();
            check.Timer1->setEnabled(true);
        },
        Qt::QueuedConnection);
    QCOMPARE(check.exec(), int(QDialog::Accepted)); // the tick unloads it
    QVERIFY(shown);
    QCOMPARE(picture.size(), check.Picture1->contentsRect().size());
    // Green in the first and in the last pixel shows that the bar runs from one corner of the
    // inner area to the other.
    for (const QPoint corner : { QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1) })
        QCOMPARE(picture.pixel(corner), green);
    QVERIFY(!check.Timer1->Enabled());

    // A step paints from the left edge to its share of the inner width.
    QVERIFY(execOnVoice(QStringLiteral("DELETE FROM UserInfo")));
    // With no rows left, the pass in this window's constructor reports no step, so the bar is
    // still unpainted when paintProgress() is called.
    checkdatabaseform empty;
    empty.paintProgress(50);
    const QImage half = empty.Picture1->grab(empty.Picture1->contentsRect()).toImage();
    // One pixel on each side of the middle is checked, and the middle one is left out because
    // rounding may put it on either side. At a width of 100, pixel 49 has to be green and pixel 51
    // not.
    QCOMPARE(half.pixel(half.width() / 2 - 1, 0), green);
    QVERIFY(half.pixel(half.width() / 2 + 1, 0) != green);
}

QTEST_MAIN(TestHousekeeping)
#include "tst_housekeeping.moc"
