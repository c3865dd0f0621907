// The message overview as its user opens it: the list the loader builds from a store on
// disk, the directory it shows, the stored sort, the comment box and what closing leaves.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/wave_header.h"
#include "messages/load_messages_form.h"
#include "messages/message_list_model.h"
#include "messages/message_overview_form.h"
#include "messages/message_probe.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "support/fixture.h"
#include "support/voice_rows.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

// Compared with the shown box texts as a whole, so it has to match the program's wording to the
// letter.
const QString kNoRemote
    = QStringLiteral("Could not find a message system on the remote directory, switching back to local messages");

// Gives a header alone, with no samples after it. One second is 8000 samples of 2 bytes in 1
// channel, 16000 bytes, so 125 seconds declares 2000000 bytes. Every such file has the same few
// bytes on disk, which means a listed length can only come from the header.
QByteArray waveOf(int seconds)
{
    const std::string header = Wave::header(Wave::pcmFormat(1, 8000, 16), std::uint32_t(seconds * 16000));
    return QByteArray(header.data(), qsizetype(header.size()));
}

// The file must be open for setFileTime to work, and ReadWrite opens it without cutting its
// content, as WriteOnly would.
void setTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// A message set in a mailbox folder below root: the media file, its ".txt" and a marker.
struct StoreWriter {
    QString root; // the program folder, ending in "/"

    QString folder(const QString &box) const { return root + QStringLiteral("messages/box") + box + u'/'; }
    // Makes missing folders on the way and replaces a file that is already there. As in any
    // helper, a failing QVERIFY leaves only this method and not the test.
    void write(const QString &path, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker is the extension of an empty file beside the wave: "new" and "old" are listed,
    // "del" is not.
    void voice(const QString &box, const QString &stem, int seconds, const QString &marker,
        const QByteArray &comment = "Caller ID: 5550100\r\n") const
    {
        write(folder(box) + stem + QStringLiteral(".wav"), waveOf(seconds));
        write(folder(box) + stem + QStringLiteral(".txt"), comment);
        write(folder(box) + stem + u'.' + marker, {});
    }
    void fax(const QString &box, const QString &stem, const QByteArray &vif, const QString &marker) const
    {
        write(folder(box) + stem + QStringLiteral(".tif"), "II*\0");
        // Tests for null and not for empty: QByteArray() means the fax has no ".vif" at all,
        // whereas an empty but non-null value would still write an empty file.
        if (!vif.isNull())
            write(folder(box) + stem + QStringLiteral(".vif"), vif);
        write(folder(box) + stem + QStringLiteral(".txt"), "");
        write(folder(box) + stem + u'.' + marker, {});
    }
};

// Copies of what the window showed when it opened. They are plain values because the window is
// destroyed before the test looks at them.
struct Opened {
    QStringList rows;
    QString current;
    QString comment;
    QString newbox;
    QString oldbox;
    QString progress;
    QString deleteMode;
    bool remoteChecked = false;
    QString currentFile;
    QString messageDir;
};

// Joins key, five columns and the bare file name with "|", as in "M 4|201|A Lind|Jul-05-2013
// 14:03:09|07|New|v7.wav". The file name stays last, since tests pick it out with section(u'|',
// -1).
QString rowText(const MessageListModel &model, int row)
{
    const MessageRow &message = model.row(row);
    QStringList parts { message.key };
    for (int column : { 0, 1, 2, 3, 4 })
        parts << message.columns[std::size_t(column)];
    parts << QFileInfo(message.tag).fileName();
    return parts.join(u'|');
}

// Keeps the model's row order, so comparing the result checks the sort as well as the content.
QStringList rowTexts(const MessageListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << rowText(model, row);
    return rows;
}

// Opens the overview as its callers do, with the loader's timer fired at once, and keeps
// what it showed; then runs `act` inside it, hides it, unloads it and restores the pointer.
Opened openOverview(const std::function<void(MessageOverViewform &)> &act = {})
{
    Opened seen;
    // Both drivers have to be set before showModal(), which would otherwise wait for a user. The
    // progress text is read after the timer has fired, so it holds the final count.
    frmLoadMessages::setTestDriver([&seen](frmLoadMessages &loader) {
        loader.LoadTimer->fire();
        seen.progress = loader.lblProgress->text();
    });
    MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
        // Everything is copied before `act` runs, so the result describes the window as it opened.
        // What `act` changes must be captured by the test in variables of its own.
        seen.rows = rowTexts(*window.model());
        // A negative current row means nothing is selected, and asking the model for that row has
        // to be avoided.
        seen.current = window.currentRow() >= 0 ? window.model()->row(window.currentRow()).key : QString();
        seen.comment = window.messageinfo->toPlainText();
        seen.newbox = window.panelText(QStringLiteral("newbox"));
        seen.oldbox = window.panelText(QStringLiteral("oldbox"));
        seen.deleteMode = window.deleteMode();
        seen.remoteChecked = window.mViewRemoteMessages->isChecked();
        seen.currentFile = window.Currentfile;
        seen.messageDir = window.lMessageDir;
        if (act)
            act(window);
        window.hide();
    });
    {
        // The inner block destroys the window before the function goes on, so settings and comment
        // files that a test reads after this call are in the state that closing left.
        MessageOverViewform window;
        window.showModal();
        window.unload();
    }
    QApplication::restoreOverrideCursor();
    // The drivers hold references to `seen` and `act`, which end with this call, so they must not
    // stay installed.
    MessageOverViewform::setTestDriver({});
    frmLoadMessages::setTestDriver({});
    return seen;
}

// Lists paths, not contents. Hidden entries are included so that nothing newly made goes
// unnoticed, and the list is sorted because QDirIterator promises no order.
QStringList treeBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

// The fallback "unset" keeps a key that was never written apart from one stored as an empty
// string.
QString setting(const char *section, const char *key)
{
    return Settings::read(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("unset"));
}

void setSetting(const char *section, const char *key, const QString &value)
{
    Settings::write(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// Another station's program folder with a voice.mdb of its own.
QString makeStation(const ProgramFolderFixture &fixture, const QString &name)
{
    // The trailing slash matters, because paths are built by appending directly to the program
    // folder, as in station + "voice.mdb".
    const QString station = fixture.path(name) + u'/';
    QDir().mkpath(station);
    const QString own = gProgramDir;
    // createMissingDatabases() works on the global program folder, so that is switched for the one
    // call. The result is kept in a variable and not tested here, so that the folder is put back
    // on failure too; the caller then gets an empty string.
    gProgramDir = station;
    const bool made = createMissingDatabases();
    gProgramDir = own;
    return made ? station : QString();
}

void execOn(const QString &databaseFile, const QString &sql, const QVariantList &values = {})
{
    {
        // The handle lives in its own block because Qt requires every QSqlDatabase copy to be gone
        // before a named connection is removed.
        QSqlDatabase db = Db::open(QStringLiteral("test station"), databaseFile);
        QVERIFY(db.isOpen());
        QVERIFY(Db::exec(db, sql, values));
    }
    Db::close(QStringLiteral("test station"));
}

} // namespace

// Each test makes its own ProgramFolderFixture as a local, since edition and store differ from
// test to test. The usual path is to fill the store and settings, call openOverview, then check
// the returned copy and what is left on disk.
class TestMessageOverview : public QObject {
    Q_OBJECT

private slots:
    // With the null device no sound hardware is needed, and the commands sent to it can be read
    // back from its log.
    void init() { Audio::setNullDevice(true); }

    void listBuildsOneRowPerListedMarker()
    {
        ProgramFolderFixture fixture;
        gFaxEnabled = kTrue; // this edition lists voice messages only
        QVERIFY(createMissingDatabases());
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "201", "Ann", "Lind" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "202", QVariant(), "Berg" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "203", QVariant(), QVariant() }) > 0);
        // Appended to "messages/box", this number would climb from box to messages to the program
        // folder and end in its folder x. Such a mailbox must bring no row, and nothing may be
        // created under x.
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr"), { "/../../x" }) > 0);
        closeTestVoice();
        const StoreWriter store { fixture.programDir() };
        // The three faxes cover the page count: f1 has it on the third line and shows "03", f2 has
        // no ".vif" and f3 stops after two lines, so both show "?".
        store.fax("201", "f1", "5550100\r\nREMOTE\r\n3\r\n", "new");
        store.fax("201", "f2", QByteArray(), "old");
        store.fax("201", "f3", "5550100\r\nREMOTE\r\n", "new");
        store.voice("201", "v125", 125, "old");
        store.write(store.folder("201") + "v30.new", {}); // its wave is gone
        // A "del" marker is neither new nor old, so v40 appears in no row and in neither count.
        store.voice("201", "v40", 4, "del");
        store.voice("201", "v7", 7, "new");
        store.voice("201", "v9", 9, "new");
        // v9 now has two markers and therefore gets two rows, M 5 as new and M 6 as old, and is
        // counted once on each side.
        store.write(store.folder("201") + "v9.old", {});
        store.voice("202", "v1", 1, "new");
        store.voice("999", "v1", 3, "new"); // no mailbox row: never read
        // What a number leading out of the store would name.
        store.write(fixture.path("x/messages/boxx/v1.wav"), waveOf(2));
        store.write(fixture.path("x/messages/boxx/v1.new"), {});
        // A fixed time lets the expected row spell out the date format literally; the other files
        // carry the time of the run, so their dates are read back from disk.
        setTime(store.folder("201") + "v7.wav", QDateTime(QDate(2013, 7, 5), QTime(14, 3, 9)));
        // Taken before the overview opens, to be compared with the same listing afterwards.
        const QStringList outside = treeBelow(fixture.path("x"));

        const Opened seen = openOverview();

        const QString date = Conv::dateMonthNameTime(QFileInfo(store.folder("201") + "v9.wav").lastModified());
        const QString faxDate = Conv::dateMonthNameTime(QFileInfo(store.folder("201") + "f1.tif").lastModified());
        const QString date202 = Conv::dateMonthNameTime(QFileInfo(store.folder("202") + "v1.wav").lastModified());
        // Ascending by mailbox number; rows of one mailbox in the reverse of their finding.
        const QStringList expected {
            "M 6|201|A Lind|" + date + "|09|Old|v9.wav",
            "M 5|201|A Lind|" + date + "|09|New|v9.wav",
            "M 4|201|A Lind|Jul-05-2013 14:03:09|07|New|v7.wav",
            "M 3|201|A Lind|" + date + "|125|Old|v125.wav",
            "M 2|201|A Lind|" + faxDate + "|?|New|f3.tif",
            "M 1|201|A Lind|" + faxDate + "|?|Old|f2.tif",
            "M 0|201|A Lind|" + faxDate + "|03|New|f1.tif",
            "M 7|202|Berg|" + date202 + "|01|New|v1.wav",
        };
        // Keys number the messages in the order of finding, the faxes of a mailbox before its
        // waves, and run from M 0 to M 7 without a gap: v30 and v40 use up no number.
        QCOMPARE(seen.rows, expected);
        QCOMPARE(seen.newbox, QStringLiteral("5 New Messages"));
        QCOMPARE(seen.oldbox, QStringLiteral("3 Old Messages"));
        // Eight rows make five new and three old, so the progress text counts the listed rows and
        // not the markers on disk.
        QCOMPARE(seen.progress, QStringLiteral("8"));
        // The top row is the selected one, with its comment.
        QCOMPARE(seen.current, QStringLiteral("M 6"));
        QCOMPARE(seen.currentFile, store.folder("201") + "v9.wav");
        // The file ends its line with CR LF, while the text box reports a single line feed.
        QCOMPARE(seen.comment, QStringLiteral("Caller ID: 5550100\n"));
        // The test writes nothing into box 203 or box 100, yet both folders must exist once the
        // overview has been open.
        QVERIFY(QFileInfo(store.folder("203")).isDir());
        QVERIFY(QFileInfo(store.folder("100")).isDir());
        QCOMPARE(treeBelow(fixture.path("x")), outside);
        QVERIFY(!QFileInfo::exists(fixture.path("x/messages/box")));
    }

    void editionListsOnlyItsKinds_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("fax");
        QTest::addColumn<QStringList>("files");
        // The wave comes before the fax because the fax is found first and rows of one mailbox are
        // listed in reverse.
        QTest::newRow("both") << true << true << QStringList { "v1.wav", "f1.tif" };
        QTest::newRow("no voice") << false << true << QStringList { "f1.tif" };
        QTest::newRow("no fax") << true << false << QStringList { "v1.wav" };
    }
    // Mailbox 100 is not inserted here: the test relies on it being present once the databases
    // have been made.
    void editionListsOnlyItsKinds()
    {
        QFETCH(bool, voice);
        QFETCH(bool, fax);
        QFETCH(QStringList, files);
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        // Both switches are set before the overview opens, since the list is built at that moment.
        gVoiceMessagesEnabled = voice ? kTrue : kFalse;
        gFaxEnabled = fax ? kTrue : kFalse;
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v1", 2, "new");
        store.fax("100", "f1", "a\r\nb\r\n1\r\n", "new");
        const Opened seen = openOverview();
        QStringList listed;
        for (const QString &row : seen.rows)
            listed << row.section(u'|', -1);
        QCOMPARE(listed, files);
        // Each message here is marked new, so the new count must equal the number of files listed.
        QCOMPARE(seen.newbox, QStringLiteral("%1 New Messages").arg(files.size()));
    }

    void emptyStoreSelectsNothing()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const Opened seen = openOverview();
        QVERIFY(seen.rows.isEmpty());
        QVERIFY(seen.current.isEmpty());
        QVERIFY(seen.currentFile.isEmpty());
        QVERIFY(seen.comment.isEmpty());
        QCOMPARE(seen.newbox, QStringLiteral("0 New Messages"));
        QCOMPARE(seen.oldbox, QStringLiteral("0 Old Messages"));
        QCOMPARE(seen.progress, QStringLiteral("0"));
    }

    void faxPagesReadTheThirdLine_data()
    {
        QTest::addColumn<QByteArray>("vif");
        QTest::addColumn<QString>("pages");
        // One digit is padded to two, so "3" becomes "03" while "12" stays as it is.
        QTest::newRow("three pages") << QByteArray("id\r\nstation\r\n3\r\n") << "03";
        QTest::newRow("twelve, no line end") << QByteArray("id\r\nstation\r\n12") << "12";
        // The line end after "station" starts a third line with nothing on it, and that has to
        // give "?" and not "00".
        QTest::newRow("two lines") << QByteArray("id\r\nstation\r\n") << "?";
        QTest::newRow("empty") << QByteArray() << "?";
    }
    void faxPagesReadTheThirdLine()
    {
        QFETCH(QByteArray, vif);
        QFETCH(QString, pages);
        QCOMPARE(faxPagesText(vif), pages);
    }

    // Opens the overview three times on the same settings: first with a remote folder that has no
    // message system, then with a real second station, then with the bad folder again while the
    // local view is in force. Each step builds on the setting the one before left.
    void directoryFollowsSettingAndStation()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const StoreWriter here { fixture.programDir() };
        here.voice("100", "v1", 2, "new");
        const QString station = makeStation(fixture, QStringLiteral("station2"));
        QVERIFY(!station.isEmpty());
        // The other station gets "delete" while the local one keeps the default "save", so the
        // mode shown tells whose database was read.
        execOn(station + "voice.mdb", QStringLiteral("INSERT INTO delete_messages (how) VALUES ('delete')"));
        const StoreWriter there { station };
        // Two messages there against one here, so the row count alone shows which store is listed.
        there.voice("100", "v5", 5, "old");
        there.voice("100", "v6", 6, "old");

        // The remote view wanted, but that station has no message system.
        setSetting("system", "remotemessagedirectory", fixture.path("nowhere") + u'/');
        setSetting("system", "viewlocalmessages", QStringLiteral("0"));
        Opened seen = openOverview();
        // Exactly one box may appear. The view then falls back to the local list, and the stored
        // setting goes from "0" to "1" to match.
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kNoRemote });
        QCOMPARE(seen.rows.size(), 1);
        QVERIFY(!seen.remoteChecked);
        QCOMPARE(setting("system", "viewlocalmessages"), QStringLiteral("1"));
        QCOMPARE(seen.deleteMode, QStringLiteral("save"));
        // Emptied so that the later check for no boxes sees only what the second opening shows.
        Msg::Hook::clear();

        // The other station: its messages and its delete mode; then back here.
        setSetting("system", "remotemessagedirectory", station);
        setSetting("system", "viewlocalmessages", QStringLiteral("0"));
        QStringList afterSwitch;
        QString localMode;
        QStringList deviceLog;
        seen = openOverview([&](MessageOverViewform &window) {
            Audio::NullDevice::clearCommandLog();
            window.mViewLocalMessages->trigger();
            afterSwitch = rowTexts(*window.model());
            localMode = window.deleteMode();
            // Cleared between the two clicks, so the log holds only the commands of the second
            // one.
            Audio::NullDevice::clearCommandLog();
            // The local view is already shown at this point, and choosing it again still has to
            // stop and close the device.
            window.mViewLocalMessages->trigger();
            deviceLog = Audio::NullDevice::commandLog();
        });
        QVERIFY(seen.remoteChecked);
        // `seen` was filled before the clicks, so these values belong to the other station;
        // afterSwitch and localMode hold what came after the first click.
        QCOMPARE(seen.rows.size(), 2);
        QVERIFY(seen.currentFile.startsWith(station));
        QCOMPARE(seen.deleteMode, QStringLiteral("delete"));
        QCOMPARE(afterSwitch.size(), 1);
        QCOMPARE(localMode, QStringLiteral("save"));
        QCOMPARE(deviceLog, (QStringList { "stop", "close" }));
        QCOMPARE(setting("system", "viewlocalmessages"), QStringLiteral("1"));
        QVERIFY(Msg::Hook::shown().isEmpty());

        // A switch to a station without a message system keeps the list and the setting.
        setSetting("system", "remotemessagedirectory", fixture.path("nowhere") + u'/');
        QStringList kept;
        bool localChecked = false;
        openOverview([&](MessageOverViewform &window) {
            window.mViewRemoteMessages->trigger();
            kept = rowTexts(*window.model());
            // Both entries are checked, because the click on the remote entry must not leave its
            // tick behind when the switch is refused.
            localChecked = window.mViewLocalMessages->isChecked() && !window.mViewRemoteMessages->isChecked();
        });
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kNoRemote });
        QCOMPARE(kept.size(), 1);
        QVERIFY(localChecked);
        QCOMPARE(setting("system", "viewlocalmessages"), QStringLiteral("1"));
    }

    // In edition 1 the stored "1" for the local view has no effect: the server folder is shown and
    // the menu entries for switching are hidden.
    void workstationShowsTheServerAlways()
    {
        ProgramFolderFixture fixture(1);
        const QString station = makeStation(fixture, QStringLiteral("server"));
        QVERIFY(!station.isEmpty());
        setSetting("system", "remotemessagedirectory", station);
        setSetting("system", "viewlocalmessages", QStringLiteral("1"));
        // Starts as false, so the test also fails if the driver never runs.
        bool entriesHidden = false;
        const Opened seen = openOverview([&](MessageOverViewform &window) {
            entriesHidden = !window.under2->isVisible() && !window.mViewLocalMessages->isVisible()
                && !window.mViewRemoteMessages->isVisible();
        });
        QVERIFY(seen.remoteChecked);
        QCOMPARE(seen.messageDir, station);
        QVERIFY(entriesHidden);
    }

    void unreadableDatabaseGivesAnEmptyList_data()
    {
        QTest::addColumn<qint16>("debugOn");
        QTest::newRow("quiet") << qint16(0);
        QTest::newRow("debugging") << qint16(1);
    }
    void unreadableDatabaseGivesAnEmptyList()
    {
        QFETCH(qint16, debugOn);
        ProgramFolderFixture fixture;
        // Plain text in place of the database. createMissingDatabases() is deliberately not called
        // in this test.
        fixture.writeFile(QStringLiteral("voice.mdb"), "this is no database");
        // A valid message is on disk, so the empty list comes from the unreadable database and not
        // from an empty store.
        StoreWriter { fixture.programDir() }.voice("100", "v1", 2, "new");
        gDebugOn = debugOn;
        const Opened seen = openOverview();
        QVERIFY(seen.rows.isEmpty());
        QCOMPARE(seen.newbox, QStringLiteral("0 New Messages"));
        QCOMPARE(seen.deleteMode, QStringLiteral("save"));
        QVERIFY(Msg::Hook::shown().isEmpty());
        // The error log must exist with debugging on and must not exist with it off; in both cases
        // no box is shown.
        QCOMPARE(QFileInfo::exists(DebugLogFile(QStringLiteral("errmsg"))), debugOn == 1);
    }

    void reducedEditionsShowOnlyWhatTheyHave_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("messagesMenu");
        QTest::addColumn<QStringList>("viewMenu");
        QTest::addColumn<QStringList>("toolbar");
        const QStringList full { "Previous", "Next", "Pause", "Stop", "Play", "Delete", "Exit", "Refresh", "Help" };
        const QStringList reduced { "Previous", "Next", "Delete", "Exit", "Refresh", "Help" };
        // The empty caption in the view menu is the separator, which counts as a visible action
        // with no text.
        QTest::newRow("2") << 2 << QStringList { "Play Current", "Pause", "Stop" }
                           << QStringList { "Refresh", "", "View Local Messages", "View Remote Messages" } << full;
        // Without playback the entry reads "Show Current", and Pause, Stop and the toolbar's Play
        // are gone, as is the choice between local and remote.
        for (int edition : { 1, 5, 9 })
            QTest::addRow("%d", edition) << edition << QStringList { "Show Current" } << QStringList { "Refresh" } << reduced;
    }
    void reducedEditionsShowOnlyWhatTheyHave()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, messagesMenu);
        QFETCH(QStringList, viewMenu);
        QFETCH(QStringList, toolbar);
        ProgramFolderFixture fixture(edition);
        QVERIFY(createMissingDatabases());
        // Edition 1 shows the remote directory whatever the view setting says, so it is pointed at
        // the fixture's own folder, where the databases were just made.
        setSetting("system", "remotemessagedirectory", fixture.programDir());
        // Hidden actions stay in the menu's list, so visibility has to be asked of each one;
        // comparing actions() alone would show no difference between editions.
        const auto visible = [](const QList<QAction *> &actions) {
            QStringList captions;
            for (QAction *action : actions) {
                if (action->isVisible())
                    captions << action->text();
            }
            return captions;
        };
        QStringList seenMessages, seenView, seenToolbar;
        QString playTitle;
        openOverview([&](MessageOverViewform &window) {
            seenMessages = visible(window.MenuPlay->actions());
            seenView = visible(window.MenuExtra->actions());
            seenToolbar = visible(window.Toolbar1->actions());
            playTitle = window.MenuPlay->title();
        });
        QCOMPARE(seenMessages, messagesMenu);
        QCOMPARE(seenView, viewMenu);
        QCOMPARE(seenToolbar, toolbar);
        QCOMPARE(playTitle, QStringLiteral("Messages"));
    }

    void storedSortIsInForceAndKept_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("keptKey");
        QTest::addColumn<QString>("keptOrder");
        // The waves date from 2020, 2021 and 2022 for v1, v2 and v3, so descending order starts
        // with v3.
        QTest::newRow("date descending") << "6" << "1" << QStringList { "v3.wav", "v2.wav", "v1.wav" } << "6" << "1";
        // Names are shown as "A Alpha", "b Bravo" and "Z zulu". A comparison by case would put the
        // small "b" after "Z" and give v2, v1, v3.
        QTest::newRow("name ascending, case aside")
            << "1" << "0" << QStringList { "v2.wav", "v3.wav", "v1.wav" } << "1" << "0";
        // Key "9" and order "x" are both unusable, so mailbox number ascending applies: 200, 250,
        // 300. The files match the row above, and the corrected "0" and "0" in the settings tell
        // the two cases apart.
        QTest::newRow("out of range") << "9" << "x" << QStringList { "v2.wav", "v3.wav", "v1.wav" } << "0" << "0";
    }
    void storedSortIsInForceAndKept()
    {
        QFETCH(QString, key);
        QFETCH(QString, order);
        QFETCH(QStringList, files);
        QFETCH(QString, keptKey);
        QFETCH(QString, keptOrder);
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        // Inserted as 300, 200, 250, which matches none of the expected orders, so a list left
        // unsorted would not pass.
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "300", "Zed", "zulu" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "200", "Amy", "Alpha" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "250", "bob", "Bravo" }) > 0);
        closeTestVoice();
        const StoreWriter store { fixture.programDir() };
        store.voice("300", "v1", 1, "new");
        store.voice("200", "v2", 1, "new");
        store.voice("250", "v3", 1, "new");
        setTime(store.folder("300") + "v1.wav", QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
        setTime(store.folder("200") + "v2.wav", QDateTime(QDate(2021, 1, 1), QTime(8, 0)));
        setTime(store.folder("250") + "v3.wav", QDateTime(QDate(2022, 1, 1), QTime(8, 0)));
        setSetting("messages", "sortkey", key);
        setSetting("messages", "sortorder", order);
        const Opened seen = openOverview();
        QStringList listed;
        for (const QString &row : seen.rows)
            listed << row.section(u'|', -1);
        QCOMPARE(listed, files);
        QCOMPARE(setting("messages", "sortkey"), keptKey);
        QCOMPARE(setting("messages", "sortorder"), keptOrder);
    }

    void closingSavesOnlyAChangedComment_data()
    {
        QTest::addColumn<QString>("typed"); // "" leaves the box as loaded; "<empty>" empties it
        QTest::addColumn<bool>("appendCallerId");
        QTest::addColumn<bool>("removeWave");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray original("Caller ID: 5550100\r\nCaller Name: Ann\r\n");
        QTest::newRow("untouched") << "" << false << false << original;
        // The line is added to the file after the box was loaded. Saving an untouched box would
        // overwrite it, so closing must leave the file alone.
        QTest::newRow("untouched, caller ID appended meanwhile")
            << "" << true << false << original + "Caller ID:5550199\r\n";
        // The accented letter is stored as the single byte E9, not as two bytes of UTF-8, and the
        // saved text is closed with CR LF although none was typed.
        QTest::newRow("typed") << QStringLiteral("Call back\u00e9") << false << false
                               << QByteArray("Caller ID: 5550100\r\nCaller Name: Ann\r\nCall back\xe9\r\n");
        // Emptying the box does not empty the file: the old comment stays.
        QTest::newRow("emptied") << "<empty>" << false << false << original;
        QTest::newRow("typed, message deleted meanwhile") << "Call back" << false << true << original;
    }
    void closingSavesOnlyAChangedComment()
    {
        QFETCH(QString, typed);
        QFETCH(bool, appendCallerId);
        QFETCH(bool, removeWave);
        QFETCH(QByteArray, expected);
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v11", 3, "new", "Caller ID: 5550100\r\nCaller Name: Ann\r\n");
        const QString comment = store.folder("100") + "v11.txt";
        openOverview([&](MessageOverViewform &window) {
            if (typed == QLatin1String("<empty>")) {
                window.messageinfo->selectAll();
                QTest::keyClick(window.messageinfo, Qt::Key_Delete);
            } else if (!typed.isEmpty()) {
                // Moves to the end first, because insertPlainText works at the cursor. The loaded
                // text ends with a line end, so the typed words begin a line of their own.
                window.messageinfo->moveCursor(QTextCursor::End);
                window.messageinfo->insertPlainText(typed);
            }
            // Runs while the window is open and its comment already loaded, as when something else
            // appends to the file in the meantime.
            if (appendCallerId) {
                QFile file(comment);
                QVERIFY(file.open(QIODevice::Append));
                file.write("Caller ID:5550199\r\n");
            }
            // Takes away the wave but leaves a comment file with the original bytes. The typed
            // text must then be dropped, since the message it belongs to is gone.
            if (removeWave) {
                QVERIFY(QFile::remove(store.folder("100") + "v11.wav"));
                QVERIFY(QFile::remove(comment));
                QFile file(comment);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(expected);
            }
        });
        // Read once openOverview has returned, when the window is closed and destroyed, and
        // compared byte for byte so that line ends and encoding count.
        QFile file(comment);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }
};

QTEST_MAIN(TestMessageOverview)
#include "tst_message_overview.moc"
