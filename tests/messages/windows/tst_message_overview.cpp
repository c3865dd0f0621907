// The message overview as its user opens it: the list the loader builds from a store on
// disk, the directory it shows, the stored sort, the comment box and what closing leaves.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/wave_header.h"
#include "messages/message_store.h"
#include "messages/windows/load_messages_form.h"
#include "messages/windows/message_list_model.h"
#include "messages/windows/message_overview_form.h"
#include "messages/windows/message_probe.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/audio/wave_device.h"
#include "support/fixture.h"
#include "support/voice_rows.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

namespace {

// The tests compare this text whole with what the message hook recorded, so a change of wording in
// the window has to be made here too.
const QString kNoRemote
    = QStringLiteral("Could not find a message system on the remote directory, switching back to local messages");

// Makes a silent wave whose length the list can work out: one channel at 8000 samples of 16 bits
// takes 16000 bytes a second, so waveOf(2) is the header followed by 32000 zero bytes. The size
// given to the header and the count of bytes after it must stay equal, or the expected length
// texts such as "09" no longer follow from the argument.
QByteArray waveOf(int seconds)
{
    const std::string header = Wave::header(Wave::pcmFormat(1, 8000, 16), std::uint32_t(seconds * 16000));
    return QByteArray(header.data(), qsizetype(header.size())) + QByteArray(seconds * 16000, '\0');
}

// Gives a file a fixed modification time, for tests that expect an exact date text or an order by
// date. Call it after the last write to the file, since a later write would replace the time. A
// failing QVERIFY here leaves only this helper; the test that called it goes on.
void setTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // QFile sets a file time only on an open file, and ReadWrite opens it without cutting off the
    // wave already written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// A message set in a mailbox folder below root: the media file, its ".txt" and a marker.
struct StoreWriter {
    // Every path is built by plain joining, so without the closing slash the store would land
    // beside the program folder and not in it.
    QString root; // the program folder, ending in "/"

    // The box number is appended as given: "201" yields messages/box201/ below the root. The
    // result ends in a slash, so callers add a file name directly.
    QString folder(const QString &box) const { return root + QStringLiteral("messages/box") + box + u'/'; }
    // Creates the missing folders first, so a test can write into a mailbox that nobody has opened
    // yet. An existing file is cut to the new bytes, and empty bytes leave an empty file, which is
    // what a marker is.
    void write(const QString &path, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker is a file without content; only its extension carries the state. "new" and "old"
    // lead to a row, "del" does not. The default comment ends in CRLF as it lies on disk, while
    // the comment box gives the same line back with a bare line feed.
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
        // A null array means that the fax has no ".vif" at all, which an empty but non-null array
        // would not: that one would write an empty file. The list shows "?" pages when the file is
        // missing.
        if (!vif.isNull())
            write(folder(box) + stem + QStringLiteral(".vif"), vif);
        write(folder(box) + stem + QStringLiteral(".txt"), "");
        write(folder(box) + stem + u'.' + marker, {});
    }
};

// Values copied out of the window while it was open, because the window is gone by the time the
// test checks them. They are taken before the test's own action runs, so they describe the state
// just after opening; what the action changes has to be caught in variables of the test.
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

// Joins key, the five columns and the media file name with bars, as in "M 4|201|A Lind|Jul-05-2013
// 14:03:09|07|New|v7.wav". The file name stays last, since several tests cut it out again as the
// last section.
QString rowText(const MessageListModel &model, int row)
{
    QStringList parts { model.key(row) };
    for (int column : { 0, 1, 2, 3, 4 })
        parts << model.text(row, column);
    parts << QFileInfo(model.tag(row)).fileName();
    return parts.join(u'|');
}

// Lists the rows in the order the model holds them at that moment, so comparing two results checks
// the sort as well as the contents.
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
    // The driver reaches the loader while it is at work. Firing its timer by hand avoids waiting
    // for it, and the progress label must be read after that call, once the list has been built.
    frmLoadMessages::setTestDriver([&seen](frmLoadMessages &loader) {
        loader.LoadTimer->fire();
        seen.progress = loader.lblProgress->text();
    });
    // Runs while the modal window is open. It captures the locals of this call by reference, which
    // is sound because both drivers are taken out again before the function returns.
    MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
        seen.rows = rowTexts(*window.model());
        // A current row below 0 means that nothing is selected; the key is then left as an empty
        // string, and the model is not asked for row -1.
        seen.current = window.currentRow() >= 0 ? window.model()->key(window.currentRow()) : QString();
        seen.comment = window.messageinfo->toPlainText();
        seen.newbox = window.panelText(QStringLiteral("newbox"));
        seen.oldbox = window.panelText(QStringLiteral("oldbox"));
        seen.deleteMode = window.deleteMode();
        seen.remoteChecked = window.mViewRemoteMessages->isChecked();
        seen.currentFile = window.Currentfile;
        seen.messageDir = window.lMessageDir;
        if (act)
            act(window);
        // Hiding comes after the test's action so that the modal call can end. A test that closed
        // the window itself, as the "exit" key does, loses nothing, as hiding a hidden widget has
        // no effect.
        window.hide();
    });
    {
        // The window lives in a block of its own, so it is destroyed before the drivers are
        // removed and before the caller looks at the files. Unloading comes first, while the
        // object still exists, so what closing writes is on disk when this function returns.
        MessageOverViewform window;
        window.showModal();
        window.unload();
    }
    QApplication::restoreOverrideCursor();
    // Both drivers hold references to variables of this call. Left in place, they would be run by
    // the next window or loader with those variables gone.
    MessageOverViewform::setTestDriver({});
    frmLoadMessages::setTestDriver({});
    return seen;
}

// Returns the full paths of files and folders at every depth, hidden ones included. Sorting makes
// two results comparable, as the iterator promises no order. A folder that does not exist gives an
// empty list, so "nothing there" needs no special case in the tests.
QStringList treeBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

// The fallback "unset" differs from the values the tests expect, so a setting that was not written
// shows up as a failure and cannot pass for "0" or "1".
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
    // The trailing slash is part of the result, because the value serves both as a program folder
    // and as the root of a StoreWriter.
    const QString station = fixture.path(name) + u'/';
    QDir().mkpath(station);
    const QString own = gProgramDir;
    // The databases are created in the folder this global names, so it is pointed at the station
    // for that one call. It is put back before the result is looked at, so a failed creation too
    // leaves the test in its own program folder. Failure is reported as an empty string, which
    // callers must check.
    gProgramDir = station;
    const bool made = createMissingDatabases();
    gProgramDir = own;
    return made ? station : QString();
}

// Changes another station's database through a connection with its own name, apart from the one
// the tests use for the local voice.mdb. The inner block ends the life of the handle before the
// connection is closed, since Qt wants no QSqlDatabase copy in use when its connection is removed.
void execOn(const QString &databaseFile, const QString &sql, const QVariantList &values = {})
{
    {
        QSqlDatabase db = Db::open(QStringLiteral("test station"), databaseFile);
        QVERIFY(db.isOpen());
        QVERIFY(Db::exec(db, sql, values));
    }
    Db::close(QStringLiteral("test station"));
}

// The local voice.mdb's mode tables.
void setModes(const QString &deleteMode, const QString &playedOld)
{
    // Both tables are emptied first, so each holds exactly the one row inserted below and no
    // earlier value can be read in its place. The tests pass "save" or "delete" as the first mode,
    // "yes" or "no" as the second.
    Db::exec(testVoice(), QStringLiteral("DELETE FROM delete_messages"));
    Db::exec(testVoice(), QStringLiteral("DELETE FROM make_played_old"));
    QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO delete_messages (how) VALUES (?)"), { deleteMode }));
    QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO make_played_old (how) VALUES (?)"), { playedOld }));
    // Closes the test's own connection before the window opens, so the window reads what was
    // stored and meets no open handle of the test.
    closeTestVoice();
}

// Compares bare file names, without the mailbox, and returns the first match. It is therefore
// meant for stores whose names differ; a file with two markers has two rows, of which the upper
// one is found. The result is -1 when the file has no row.
int rowOfFile(const MessageOverViewform &window, const QString &fileName)
{
    for (int row = 0; row < window.model()->rowCount(); ++row) {
        if (QFileInfo(window.model()->tag(row)).fileName() == fileName)
            return row;
    }
    return -1;
}

// Selects whole rows and leaves the first one given, not the topmost, as the current row. An empty
// list only clears the selection.
void selectRows(MessageOverViewform &window, const QList<int> &rows)
{
    QItemSelectionModel *selection = window.MessageViewBox->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(window.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection. With a selecting flag here, a
    // call for rows 0, 1 and 2 could end with row 0 alone selected, and a deletion test would then
    // cover one message in place of three.
    if (!rows.isEmpty())
        selection->setCurrentIndex(window.model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

// Sends a real mouse click, so the view's own handling takes part, unlike a direct call of a slot.
// The rectangle is in viewport coordinates, hence the click goes to the viewport and not to the
// view around it.
void clickRow(MessageOverViewform &window, int row)
{
    const QRect place = window.MessageViewBox->visualRect(window.model()->index(row, 1));
    QTest::mouseClick(window.MessageViewBox->viewport(), Qt::LeftButton, {}, place.center());
}

// Aims at the middle of the section, away from the edges where a press would start resizing the
// column and not sort. A section at 100 that is 60 wide is clicked at 130.
void clickHeader(MessageOverViewform &window, int section)
{
    QHeaderView *header = window.MessageViewBox->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
}

// Paths relative to the folder, with the subfolders as entries of their own: a mailbox with one
// message yields "box100" as well as "box100/v1.wav". Expected lists have to name the folders too.
QStringList filesBelow(const QString &folder)
{
    QStringList names;
    for (const QString &path : treeBelow(folder))
        names << QDir(folder).relativeFilePath(path);
    return names;
}

} // namespace

// Each private slot is a test, and a slot whose name ends in _data fills the table the slot of the
// same name is run with, once for each row. QFETCH finds a column by its name and type, so both
// must agree with addColumn. The usual path is to build a store on disk, set modes and settings,
// open the window through openOverview, and check the copied values, the recorded messages and
// device commands, and the files afterwards.
class TestMessageOverview : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. With the null device,
    // playing makes no sound and leaves a log of commands that the tests compare.
    void init() { Audio::setNullDevice(true); }

    // The message files are opened on the pool's threads, or on the window's own thread when
    // the pool has one thread to run on: the rows are the same.
    void listBuildsOneRowPerListedMarker_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("pool") << 4;
        QTest::newRow("one thread") << 1;
    }
    void listBuildsOneRowPerListedMarker()
    {
        QFETCH(int, threads);
        // The thread limit belongs to the whole process. The guard puts it back even when a
        // failing QVERIFY or QCOMPARE leaves the test early, so later tests do not run with one
        // thread.
        const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const auto restorePool
            = qScopeGuard([poolThreads] { QThreadPool::globalInstance()->setMaxThreadCount(poolThreads); });
        ProgramFolderFixture fixture;
        gFaxEnabled = kTrue; // this edition lists voice messages only
        QVERIFY(createMissingDatabases());
        // The name column shows the initial and the last name: "Ann", "Lind" becomes "A Lind". A
        // missing first name leaves "Berg" alone, without a leading blank, and the mailbox without
        // either name has no messages but must still get its folder.
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "201", "Ann", "Lind" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "202", QVariant(), "Berg" }) > 0);
        QVERIFY(
            insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "203", QVariant(), QVariant() }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr"), { "/../../x" }) > 0);
        closeTestVoice();
        const StoreWriter store { fixture.programDir() };
        // Keys count the listed markers in the order they are found: f1.new is M 0, f2.old M 1,
        // f3.new M 2, v125.old M 3, v7.new M 4, v9.new M 5, v9.old M 6, and v1.new of box 202 is M
        // 7. The third line of f1's ".vif" gives 3 pages; f2 has no such file and f3 has only two
        // lines, so both show "?".
        store.fax("201", "f1", "5550100\r\nREMOTE\r\n3\r\n", "new");
        store.fax("201", "f2", QByteArray(), "old");
        store.fax("201", "f3", "5550100\r\nREMOTE\r\n", "new");
        store.voice("201", "v125", 125, "old");
        store.write(store.folder("201") + "v30.new", {}); // its wave is gone
        // A "del" marker is not listed, and as the key after v125's M 3 is v7's M 4, it uses up no
        // number either.
        store.voice("201", "v40", 4, "del");
        store.voice("201", "v7", 7, "new");
        store.voice("201", "v9", 9, "new");
        // One wave with two markers gives two rows, New and Old, which share the same file, date
        // and length. It shows that rows follow markers and not media files.
        store.write(store.folder("201") + "v9.old", {});
        store.voice("202", "v1", 1, "new");
        store.voice("999", "v1", 3, "new"); // no mailbox row: never read
        // What a number leading out of the store would name.
        store.write(fixture.path("x/messages/boxx/v1.wav"), waveOf(2));
        store.write(fixture.path("x/messages/boxx/v1.new"), {});
        setTime(store.folder("201") + "v7.wav", QDateTime(QDate(2013, 7, 5), QTime(14, 3, 9)));
        // Taken before the window opens and compared afterwards: the mailbox number with dots and
        // slashes must neither list the message lying there nor create or remove anything in that
        // folder.
        const QStringList outside = treeBelow(fixture.path("x"));

        const Opened seen = openOverview();

        // Each file's own time: writing them may cross a second.
        const auto timeOf = [&store](const char *box, const char *file) {
            return Conv::dateMonthNameTime(QFileInfo(store.folder(box) + file).lastModified());
        };
        // Ascending by mailbox number; rows of one mailbox in the reverse of their finding.
        const QStringList expected {
            "M 6|201|A Lind|" + timeOf("201", "v9.wav") + "|09|Old|v9.wav",
            "M 5|201|A Lind|" + timeOf("201", "v9.wav") + "|09|New|v9.wav",
            "M 4|201|A Lind|Jul-05-2013 14:03:09|07|New|v7.wav",
            "M 3|201|A Lind|" + timeOf("201", "v125.wav") + "|125|Old|v125.wav",
            "M 2|201|A Lind|" + timeOf("201", "f3.tif") + "|?|New|f3.tif",
            "M 1|201|A Lind|" + timeOf("201", "f2.tif") + "|?|Old|f2.tif",
            "M 0|201|A Lind|" + timeOf("201", "f1.tif") + "|03|New|f1.tif",
            "M 7|202|Berg|" + timeOf("202", "v1.wav") + "|01|New|v1.wav",
        };
        QCOMPARE(seen.rows, expected);
        // New are f1, f3, v7, v9 and v1 of box 202; old are f2, v125 and v9 under its second
        // marker. The loader's last progress figure is their sum, 8.
        QCOMPARE(seen.newbox, QStringLiteral("5 New Messages"));
        QCOMPARE(seen.oldbox, QStringLiteral("3 Old Messages"));
        QCOMPARE(seen.progress, QStringLiteral("8"));
        // The top row is the selected one, with its comment.
        QCOMPARE(seen.current, QStringLiteral("M 6"));
        QCOMPARE(seen.currentFile, store.folder("201") + "v9.wav");
        // The line ends in CRLF on disk and in a line feed in the box. Saving has to turn it back,
        // which the tests on closing and on walking the list check byte by byte.
        QCOMPARE(seen.comment, QStringLiteral("Caller ID: 5550100\n"));
        // The test wrote nothing into these two folders, so they exist only because setting up the
        // databases or opening the overview made them.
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
        // With both kinds the voice message comes first although f1 sorts before v1 by name,
        // because rows of one mailbox appear in the reverse of their finding.
        QTest::newRow("both") << true << true << QStringList { "v1.wav", "f1.tif" };
        QTest::newRow("no voice") << false << true << QStringList { "f1.tif" };
        QTest::newRow("no fax") << true << false << QStringList { "v1.wav" };
    }
    void editionListsOnlyItsKinds()
    {
        QFETCH(bool, voice);
        QFETCH(bool, fax);
        QFETCH(QStringList, files);
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        // The two switches are set directly, after the databases are made and before the window
        // opens, since they decide which files become rows. The store always holds one message of
        // each kind, so a missing row is the switch's doing.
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
        QCOMPARE(seen.newbox, QStringLiteral("%1 New Messages").arg(files.size()));
    }

    void emptyStoreSelectsNothing()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        // Nothing is written into the store here, so the window has no current row. File, comment
        // and key must then all be empty, and the counters must still show a 0 and not stay blank.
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
        QTest::newRow("three pages") << QByteArray("id\r\nstation\r\n3\r\n") << "03";
        QTest::newRow("twelve, no line end") << QByteArray("id\r\nstation\r\n12") << "12";
        QTest::newRow("line feeds only") << QByteArray("id\nstation\n3\n") << "03";
        QTest::newRow("line ends mixed by hand") << QByteArray("id\r\nstation\n4\r\n") << "04";
        // Split at CRLF, the third line is " 2 " and gives "02". Split at every line feed, it
        // would be "station", and the number the caller typed would push the count out of place.
        // The row above is the opposite case: there CRLF alone leaves no count in the third line,
        // so the bare line feed has to separate.
        QTest::newRow("a caller's bare line feed") << QByteArray("5550166\n42\r\nstation\r\n 2 \r\n") << "02";
        // The third line must be a number as a whole. Digits at its start are not enough, so
        // "5550166 42" gives "?" and not a huge count of pages.
        QTest::newRow("a third line that is no count") << QByteArray("id\nstation\n5550166 42\n") << "?";
        QTest::newRow("two lines") << QByteArray("id\r\nstation\r\n") << "?";
        QTest::newRow("empty") << QByteArray() << "?";
    }
    void faxPagesReadTheThirdLine()
    {
        QFETCH(QByteArray, vif);
        QFETCH(QString, pages);
        QCOMPARE(faxPagesText(vif), pages);
    }

    void everyColumnSortsAsItsTexts_data()
    {
        QTest::addColumn<QList<int>>("years");
        QTest::newRow("four-digit years") << QList<int> { 2013, 2013, 2014, 1999, 2013, 2020 };
        // Years of three and five digits change the width of the date text, so a sort that assumes
        // four digits would part from the order of the texts.
        QTest::newRow("years of other widths") << QList<int> { 2013, 999, 10000, 1999, 2013, 2020 };
    }
    // The rows keep only what makes their texts; whichever column is sorted, in either
    // direction and from whatever order the sort before left, they come in the order of that
    // column's texts without regard to case, equal texts in the order they had.
    void everyColumnSortsAsItsTexts()
    {
        QFETCH(QList<int>, years);
        ProgramFolderFixture fixture;
        const StoreWriter store { fixture.programDir() };
        store.voice("1", "v1", 9, "new");
        store.voice("1", "v2", 125, "old");
        store.voice("1", "v3", 10, "new");
        store.fax("1", "f1", "a\r\nb\r\n3\r\n", "new");
        store.fax("1", "f2", QByteArray(), "old");
        store.voice("1", "v4", 1, "new");
        // The mailbox record takes its folder without the closing slash, which StoreWriter adds,
        // so one character is cut off.
        const QString folder = store.folder("1").chopped(1);
        // All three share one folder, so the same files serve every mailbox. The numbers sort as
        // text, "1000" before "20" before "300", which a numeric sort would turn round. "bob" and
        // "Bob" are equal without regard to case and so test that ties keep their order.
        std::vector<MessageMailbox> mailboxes { { "300", "bob", folder }, { "20", "Bob", folder },
            { "1000", "amy", folder } };
        // The first and fifth times are the same, to give a tie in the date column. The texts
        // begin with the month name, so a December date comes before a January one whatever the
        // year.
        const QList<QDateTime> times { QDateTime(QDate(years[0], 7, 5), QTime(14, 3, 9)),
            QDateTime(QDate(years[1], 12, 1), QTime(8, 0)), QDateTime(QDate(years[2], 1, 1), QTime(8, 0)),
            QDateTime(QDate(years[3], 7, 5), QTime(9, 0)), QDateTime(QDate(years[4], 7, 5), QTime(14, 3, 9)),
            QDateTime(QDate(years[5], 2, 29), QTime(23, 59, 59)) };
        const QStringList markers { "v1.new", "v2.old", "v3.new", "f1.new", "f2.old", "v4.new" };
        std::vector<MessageRow> rows;
        for (int i = 0; i < markers.size(); ++i) {
            MessageRow row;
            row.markerName = markers[i];
            row.modified = std::time_t(times[i].toSecsSinceEpoch());
            row.number = i;
            // Spreads the rows over the mailboxes in turn: rows 0 and 3 go to "300", 1 and 4 to
            // "20", 2 and 5 to "1000". This field is an index into the mailbox list, not a mailbox
            // number.
            row.mailbox = i % 3;
            row.kind = markers[i].startsWith(u'f') ? MessageKind::Fax : MessageKind::Voice;
            row.heard = markers[i].endsWith(u"old");
            rows.push_back(row);
        }
        MessageListModel model;
        model.setRows(std::move(mailboxes), std::move(rows));
        // Changes one row after the rows were handed over, so sorting by status has to work with
        // the present state: M 0 came in as new and must now sort among the old ones.
        model.setStatus(model.rowOfKey(QStringLiteral("M 0")), QStringLiteral("old"));
        // These three check where the length column gets its text: M 3 is the fax with three
        // pages, M 4 the fax without a ".vif", M 1 a wave of 125 seconds, which runs past the two
        // digits that shorter lengths are filled up to.
        QCOMPARE(model.text(model.rowOfKey(QStringLiteral("M 3")), 3), QStringLiteral("03"));
        QCOMPARE(model.text(model.rowOfKey(QStringLiteral("M 4")), 3), QStringLiteral("?"));
        QCOMPARE(model.text(model.rowOfKey(QStringLiteral("M 1")), 3), QStringLiteral("125"));
        // The model is not reset between passes, so each sort begins from the order the one before
        // left, and the expected order is worked out from that same starting point before sortBy
        // is called.
        for (int column = 0; column < MessageListModel::kColumns; ++column) {
            for (int order : { 0, 1 }) {
                QList<std::pair<QString, QString>> expected; // text, key
                for (int row = 0; row < model.rowCount(); ++row)
                    expected.append({ model.text(row, column), model.key(row) });
                // Descending is a comparison of its own and not the ascending result read
                // backwards: turning the list round would also turn equal texts round, while here
                // ties keep their order in both directions.
                std::stable_sort(expected.begin(), expected.end(), [order](const auto &a, const auto &b) {
                    const int compared = QString::compare(a.first, b.first, Qt::CaseInsensitive);
                    return order == 0 ? compared < 0 : compared > 0;
                });
                model.sortBy(column, order);
                QList<std::pair<QString, QString>> sorted;
                for (int row = 0; row < model.rowCount(); ++row)
                    sorted.append({ model.text(row, column), model.key(row) });
                QVERIFY2(sorted == expected, qPrintable(QStringLiteral("column %1 order %2").arg(column).arg(order)));
                // The way from key to row must follow the sort. If it still pointed to old
                // positions, a change meant for one message would land on another.
                for (int row = 0; row < model.rowCount(); ++row)
                    QCOMPARE(model.rowOfKey(model.key(row)), row);
            }
        }
    }

    void directoryFollowsSettingAndStation()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const StoreWriter here { fixture.programDir() };
        here.voice("100", "v1", 2, "new");
        const QString station = makeStation(fixture, QStringLiteral("station2"));
        QVERIFY(!station.isEmpty());
        // Only the other station is set to "delete"; the local folder gets no mode here and is
        // expected to read "save". The two modes tell apart whose database the window has
        // consulted.
        execOn(station + "voice.mdb", QStringLiteral("INSERT INTO delete_messages (how) VALUES ('delete')"));
        const StoreWriter there { station };
        there.voice("100", "v5", 5, "old");
        there.voice("100", "v6", 6, "old");

        // The remote view wanted, but that station has no message system.
        setSetting("system", "remotemessagedirectory", fixture.path("nowhere") + u'/');
        // "0" asks for the remote view. As the named folder does not exist, the window must say
        // so, show the local list and write "1" back, so that the next opening does not try again.
        setSetting("system", "viewlocalmessages", QStringLiteral("0"));
        Opened seen = openOverview();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kNoRemote });
        QCOMPARE(seen.rows.size(), 1);
        QVERIFY(!seen.remoteChecked);
        QCOMPARE(setting("system", "viewlocalmessages"), QStringLiteral("1"));
        QCOMPARE(seen.deleteMode, QStringLiteral("save"));
        Msg::Hook::clear();

        // The other station: its messages and its delete mode; then back here.
        setSetting("system", "remotemessagedirectory", station);
        // Has to be set again, because the fallback just checked has changed it to "1".
        setSetting("system", "viewlocalmessages", QStringLiteral("0"));
        QStringList afterSwitch;
        QString localMode;
        QStringList deviceLog;
        // The fixed fields of the result are taken before this action, so they show the remote
        // station with two rows and "delete"; the captured variables show the local state after
        // the switch.
        seen = openOverview([&](MessageOverViewform &window) {
            Audio::NullDevice::clearCommandLog();
            window.mViewLocalMessages->trigger();
            afterSwitch = rowTexts(*window.model());
            localMode = window.deleteMode();
            // Clearing the log here limits it to the second trigger, where the local view is
            // already in force. Choosing it again still has to stop and close the device.
            Audio::NullDevice::clearCommandLog();
            window.mViewLocalMessages->trigger();
            deviceLog = Audio::NullDevice::commandLog();
        });
        QVERIFY(seen.remoteChecked);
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
        // The setting is "1" from the part before, so the window opens on the local list and the
        // switch is made by hand. When it fails, the tick must go back to the local entry along
        // with the list.
        openOverview([&](MessageOverViewform &window) {
            window.mViewRemoteMessages->trigger();
            kept = rowTexts(*window.model());
            localChecked = window.mViewLocalMessages->isChecked() && !window.mViewRemoteMessages->isChecked();
        });
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kNoRemote });
        QCOMPARE(kept.size(), 1);
        QVERIFY(localChecked);
        QCOMPARE(setting("system", "viewlocalmessages"), QStringLiteral("1"));
    }

    void workstationShowsTheServerAlways()
    {
        // Edition 1 works as a workstation: the local view asked for below is ignored, and the
        // server's directory is shown. The databases are created only in the server's folder, none
        // in its own.
        ProgramFolderFixture fixture(1);
        const QString station = makeStation(fixture, QStringLiteral("server"));
        QVERIFY(!station.isEmpty());
        setSetting("system", "remotemessagedirectory", station);
        setSetting("system", "viewlocalmessages", QStringLiteral("1"));
        bool entriesHidden = false;
        const Opened seen = openOverview([&](MessageOverViewform &window) {
            // With no choice between local and remote, both menu entries must go, and with them
            // the separator above them.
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
        fixture.writeFile(QStringLiteral("voice.mdb"), "this is no database");
        // The message is on disk, yet no row is expected: mailboxes come from the database, so
        // without a readable one no folder is looked into.
        StoreWriter { fixture.programDir() }.voice("100", "v1", 2, "new");
        gDebugOn = debugOn;
        const Opened seen = openOverview();
        QVERIFY(seen.rows.isEmpty());
        QCOMPARE(seen.newbox, QStringLiteral("0 New Messages"));
        QCOMPARE(seen.deleteMode, QStringLiteral("save"));
        QVERIFY(Msg::Hook::shown().isEmpty());
        // The error is kept quiet towards the user in both cases. A log file may appear only with
        // debugging on, and its absence is checked as strictly as its presence.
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
        // The empty caption is the separator, which counts as a visible action in the View menu.
        // Lists are compared in order, so moving an entry fails as well as hiding it.
        QTest::newRow("2") << 2 << QStringList { "Play Current", "Pause", "Stop" }
                           << QStringList { "Refresh", "", "View Local Messages", "View Remote Messages" } << full;
        for (int edition : { 1, 5, 9 })
            QTest::addRow("%d", edition) << edition << QStringList { "Show Current" } << QStringList { "Refresh" }
                                         << reduced;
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
        // a folder that has the databases; otherwise the message about a missing system would come
        // in between.
        setSetting("system", "remotemessagedirectory", fixture.programDir());
        const auto visible = [](const QList<QAction *> &actions) {
            QStringList captions;
            for (QAction *action : actions) {
                // An action's visibility is its own flag and does not depend on the menu being
                // open, so captions can be gathered without popping up a menu.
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
        // The key "6" stands for the date column, which is column 2 in the view, so stored keys
        // are not column numbers. An order of "1" is descending: v3 from 2022, v2 from 2021, v1
        // from 2020.
        QTest::newRow("date descending") << "6"
                                         << "1" << QStringList { "v3.wav", "v2.wav", "v1.wav" } << "6"
                                         << "1";
        QTest::newRow("name ascending, case aside") << "1"
                                                    << "0" << QStringList { "v2.wav", "v3.wav", "v1.wav" } << "1"
                                                    << "0";
        // Neither value can be used, so both fall back to "0", the mailbox number ascending: 200,
        // 250, 300 gives v2, v3, v1. The corrected values are also stored, replacing the bad ones.
        QTest::newRow("out of range") << "9"
                                      << "x" << QStringList { "v2.wav", "v3.wav", "v1.wav" } << "0"
                                      << "0";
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
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "300", "Zed", "zulu" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "200", "Amy", "Alpha" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "250", "bob", "Bravo" }) > 0);
        closeTestVoice();
        const StoreWriter store { fixture.programDir() };
        store.voice("300", "v1", 1, "new");
        store.voice("200", "v2", 1, "new");
        store.voice("250", "v3", 1, "new");
        // The years run against the mailbox numbers in part, 300 being the oldest and 250 the
        // newest, so an order by date cannot be mistaken for one by number in either direction.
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
        // The comment grows on disk while the window is open. As the user typed nothing, closing
        // must not write the box back, or the appended line would be lost.
        QTest::newRow("untouched, caller ID appended meanwhile")
            << "" << true << false << original + "Caller ID:5550199\r\n";
        // The accented letter is one byte on disk, 0xE9, and not the two bytes of UTF-8. Line
        // feeds from the box become CRLF, and the last line, typed without an end, gets one.
        QTest::newRow("typed") << QStringLiteral("Call back\u00e9") << false << false
                               << QByteArray("Caller ID: 5550100\r\nCaller Name: Ann\r\nCall back\xe9\r\n");
        // An emptied box is not saved: the comment on disk stays as it was.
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
                // The loaded text ends in a line end, so the cursor at the end stands on a new
                // line and the typed text does not run on from the caller's name.
                window.messageinfo->moveCursor(QTextCursor::End);
                window.messageinfo->insertPlainText(typed);
            }
            if (appendCallerId) {
                QFile file(comment);
                QVERIFY(file.open(QIODevice::Append));
                file.write("Caller ID:5550199\r\n");
            }
            if (removeWave) {
                // Only the wave stays away; the comment file is written again with known bytes. If
                // closing saved the typed text without looking for the message, the bytes would
                // differ and the test would see it.
                QVERIFY(QFile::remove(store.folder("100") + "v11.wav"));
                QVERIFY(QFile::remove(comment));
                QFile file(comment);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(expected);
            }
        });
        // Read only after openOverview has returned, because the comment is saved as the window
        // closes.
        QFile file(comment);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    void toolbarKeysMatchExactly()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        fixture.writeFile(QStringLiteral("help/ombreldialogic/messages.htm"), "<html></html>");
        QStringList urls;
        setUrlOpener([&urls](const QString &url) { urls << url; });
        bool shownAfterOtherKeys = false;
        bool shownAfterExit = true;
        openOverview([&](MessageOverViewform &window) {
            // Keys are matched with case and blanks counted: "Exit" and "exit " must do nothing.
            // The second visibility is read after the exact "exit", and its variable starts as
            // true so that an action that did not run cannot pass.
            window.Toolbar1_ButtonClick(QStringLiteral("Exit"));
            window.Toolbar1_ButtonClick(QStringLiteral("exit "));
            window.Toolbar1_ButtonClick(QStringLiteral("help"));
            shownAfterOtherKeys = window.isVisible();
            window.Toolbar1_ButtonClick(QStringLiteral("exit"));
            shownAfterExit = window.isVisible();
        });
        QVERIFY(shownAfterOtherKeys);
        QVERIFY(!shownAfterExit);
        // One opened address shows that "help" acted and that the two keys before it opened
        // nothing.
        QCOMPARE(urls.size(), 1);
        QVERIFY2(urls.first().contains(QStringLiteral("messages.htm")), qPrintable(urls.first()));
    }

    void playingMarksAndDrivesTheDevice_data()
    {
        QTest::addColumn<QString>("playedOld");
        QTest::addColumn<QString>("file"); // the row played
        QTest::addColumn<bool>("zeroCounters");
        QTest::addColumn<bool>("removeWave");
        QTest::addColumn<int>("plays");
        QTest::addColumn<bool>("deviceUsed");
        QTest::addColumn<QString>("marker"); // the marker afterwards
        QTest::addColumn<QString>("counters"); // newbox / oldbox afterwards
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("opened");
        const QStringList none;
        // The store begins with two new messages, v1 and f1, and one old one, v2. Marking one as
        // heard moves the counters from 2/1 to 1/2, and each row below states the pair that should
        // remain.
        const QStringList missing { "File does not exist\r\nDeleted by another user, press refresh to update changes" };
        QTest::newRow("unheard, marked") << "yes"
                                         << "v1.wav" << false << false << 1 << true << "old"
                                         << "1 New Messages/2 Old Messages"
                                         << "Old" << none << none;
        // The second play finds the message already old, so it must not count again: 1/2 and not
        // 0/3.
        QTest::newRow("played twice") << "yes"
                                      << "v1.wav" << false << false << 2 << true << "old"
                                      << "1 New Messages/2 Old Messages"
                                      << "Old" << none << none;
        QTest::newRow("heard already") << "yes"
                                       << "v2.wav" << false << false << 1 << true << "old"
                                       << "2 New Messages/1 Old Messages"
                                       << "Old" << none << none;
        // With both counters forced to 0, marking must neither take the first below 0 nor raise
        // the second, though the marker file still changes.
        QTest::newRow("counters at 0") << "yes"
                                       << "v1.wav" << true << false << 1 << true << "old"
                                       << "0 New Messages/0 Old Messages"
                                       << "Old" << none << none;
        QTest::newRow("not marking") << "no"
                                     << "v1.wav" << false << false << 1 << true << "new"
                                     << "2 New Messages/1 Old Messages"
                                     << "New" << none << none;
        // The marker changes even though the wave is gone; what is missing is the device, which
        // must receive no command, and the user is told why.
        QTest::newRow("wave gone") << "yes"
                                   << "v1.wav" << false << true << 1 << false << "old"
                                   << "1 New Messages/2 Old Messages"
                                   << "Old" << missing << none;
        // A fax is handed to the system's opener and not to the sound device, but it is marked as
        // heard in the same way.
        QTest::newRow("fax") << "yes"
                             << "f1.tif" << false << false << 1 << false << "old"
                             << "1 New Messages/2 Old Messages"
                             << "Old" << none << QStringList { "f1.tif" };
    }
    void playingMarksAndDrivesTheDevice()
    {
        QFETCH(QString, playedOld);
        QFETCH(QString, file);
        QFETCH(bool, zeroCounters);
        QFETCH(bool, removeWave);
        QFETCH(int, plays);
        QFETCH(bool, deviceUsed);
        QFETCH(QString, marker);
        QFETCH(QString, counters);
        QFETCH(QString, column);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, opened);
        ProgramFolderFixture fixture;
        gFaxEnabled = kTrue;
        QVERIFY(createMissingDatabases());
        setModes(QStringLiteral("save"), playedOld);
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v1", 2, "new");
        store.voice("100", "v2", 2, "old");
        store.fax("100", "f1", "a\r\nb\r\n1\r\n", "new");
        QStringList urls;
        setUrlOpener([&urls](const QString &url) { urls << QFileInfo(QUrl(url).toLocalFile()).fileName(); });
        const QString tag = store.folder("100") + file;
        QStringList log;
        QString seenCounters;
        QString seenColumn;
        openOverview([&](MessageOverViewform &window) {
            // The row number is kept and used again after playing to read the status column, so
            // marking a message must not move its row.
            const int row = rowOfFile(window, file);
            window.selectRow(row);
            if (zeroCounters)
                window.setCounters(0, 0);
            if (removeWave)
                QVERIFY(QFile::remove(tag));
            // Opening and selecting may already have sent commands; only those of the plays are to
            // be compared.
            Audio::NullDevice::clearCommandLog();
            for (int i = 0; i < plays; ++i)
                window.menuPlayCurrent_Click();
            log = Audio::NullDevice::commandLog();
            seenCounters
                = window.panelText(QStringLiteral("newbox")) + u'/' + window.panelText(QStringLiteral("oldbox"));
            seenColumn = window.model()->text(row, 4);
            if (deviceUsed)
                QCOMPARE(window.panelText(QStringLiteral("timerbox")), QStringLiteral("0"));
        });
        // One play always sends four commands. The first two name no file because nothing is open
        // yet; on a second play they name the file left open by the first, which is why entries 4
        // and 5 of the expected list are replaced below.
        const QStringList once { "stop", "close", "open " + tag, "play " + tag };
        QStringList played;
        for (int i = 0; deviceUsed && i < plays; ++i)
            played << once;
        if (plays == 2 && deviceUsed)
            played[4] = "stop " + tag, played[5] = "close " + tag;
        QCOMPARE(log, played);
        // Cuts the three letters of "wav" or "tif" and keeps the dot, so "v1." followed by "old"
        // names the marker.
        const QString stem = tag.left(tag.size() - 3);
        QVERIFY(QFileInfo::exists(stem + marker));
        QCOMPARE(seenCounters, counters);
        QCOMPARE(seenColumn, column);
        QCOMPARE(Msg::Hook::shownTexts(), shown);
        QCOMPARE(urls, opened);
    }

    void aMessagePlayedToItsEndIsRewound()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        // Speeds up the simulated device so the message reaches its end well within the time the
        // check below waits.
        setSimulationSpeed(50);
        StoreWriter { fixture.programDir() }.voice("100", "v1", 2, "new");
        QStringList log;
        openOverview([&](MessageOverViewform &window) {
            Audio::NullDevice::clearCommandLog();
            window.MessageViewBox_DblClick();
            // Repeats the comparison while events are handled, until it holds or times out. The
            // first four commands are the play itself; at the end come "stop" and "prev", to which
            // the pattern for the end of the string adds a blank and the file name.
            QTRY_COMPARE(Audio::NullDevice::commandLog().mid(4),
                (QStringList { "stop", "prev" }).replaceInStrings(QRegularExpression("$"), " " + window.Currentfile));
            log = Audio::NullDevice::commandLog();
        });
        // Four commands to play and two to rewind: reaching the end must not start the message
        // over or close the file.
        QCOMPARE(log.size(), 6);
    }

    // Without sound nothing is heard, so the panel of the position says why; the message is
    // marked heard all the same, and the next play that works shows its position again.
    void aMessageThatCannotPlaySaysWhy_data()
    {
        QTest::addColumn<QString>("failing"); // the device command that fails
        QTest::newRow("no sound output") << "play";
        QTest::newRow("file refused") << "open";
    }
    void aMessageThatCannotPlaySaysWhy()
    {
        QFETCH(QString, failing);
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        setModes(QStringLiteral("save"), QStringLiteral("yes"));
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v1", 2, "new");
        QString shown;
        QString tip;
        Audio::WaveDevice::Mode mode {};
        QString afterwards;
        openOverview([&](MessageOverViewform &window) {
            // The failure applies to the next such command only, so the first play fails and the
            // second one succeeds without any clean-up. Its "0" shows that the position has
            // replaced the reason in the panel.
            Audio::NullDevice::failNext(failing, QStringLiteral("no sound output is available"));
            window.menuPlayCurrent_Click();
            shown = window.panelText(QStringLiteral("timerbox"));
            tip = window.findChild<QLabel *>(QStringLiteral("timerbox"))->toolTip();
            mode = window.MMControl1->mode(); // closed: no status update writes over the reason
            window.menuPlayCurrent_Click();
            afterwards = window.panelText(QStringLiteral("timerbox"));
        });
        QCOMPARE(shown, QStringLiteral("Cannot play: no sound output is available"));
        QCOMPARE(tip, shown);
        QCOMPARE(mode, Audio::WaveDevice::Mode::NotOpen);
        QCOMPARE(afterwards, QStringLiteral("0"));
        QVERIFY(QFileInfo::exists(store.folder("100") + "v1.old"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

    // With many messages the list takes the room, the comment box its share below; a dragged
    // split is found again at the next opening.
    void listTakesTheRoomAndTheSplitIsKept()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        setModes(QStringLiteral("save"), QStringLiteral("yes"));
        const StoreWriter store { fixture.programDir() };
        for (int message = 1; message <= 20; ++message)
            store.voice("100", QStringLiteral("v%1").arg(message), 1, "new");
        int rowsSeen = 0;
        int listHeight = 0;
        int commentHeight = 0;
        int dragged = 0;
        bool statusWhole = false;
        openOverview([&](MessageOverViewform &window) {
            // Sizes mean something only once the window is laid out on screen, so the test shows
            // it and waits until it is exposed before measuring.
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.model()->rowCount(), 20);
            const QRect viewport = window.MessageViewBox->viewport()->rect();
            // Counts rows that lie wholly inside the viewport; one cut off at the lower edge does
            // not count.
            for (int row = 0; row < 20; ++row)
                rowsSeen += viewport.contains(window.MessageViewBox->visualRect(window.model()->index(row, 0))) ? 1 : 0;
            listHeight = window.MessageViewBox->height();
            commentHeight = window.Frame1->height();
            auto *split = window.findChild<QSplitter *>(QStringLiteral("Split"));
            QVERIFY(split);
            const QList<int> sizes = split->sizes();
            // Moves 40 pixels from the list to the comment box and leaves the sum as it was.
            // Setting sizes from code sends no splitterMoved signal, unlike a drag, so the signal
            // is sent by hand.
            split->setSizes({ sizes[0] - 40, sizes[1] + 40 });
            emit split->splitterMoved(sizes[0] - 40, 1);
            // Read back from the splitter, which may adjust the sizes asked for to what its parts
            // allow. The next opening is compared with this real value.
            dragged = split->sizes()[1];
            // Why a message cannot play reads whole in its panel.
            Audio::NullDevice::failNext(QStringLiteral("play"), QStringLiteral("no sound output is available"));
            window.menuPlayCurrent_Click();
            const auto *panel = window.findChild<QLabel *>(QStringLiteral("timerbox"));
            // The new text changes the layout only when pending events are handled; measured
            // before that, the panel would still have its old height.
            QApplication::processEvents();
            statusWhole = panel->heightForWidth(panel->width()) <= panel->height();
        });
        QVERIFY2(rowsSeen >= 8, qPrintable(QString::number(rowsSeen)));
        QVERIFY2(
            commentHeight < listHeight / 2, qPrintable(QStringLiteral("%1 %2").arg(commentHeight).arg(listHeight)));
        QVERIFY(statusWhole);
        int reopened = 0;
        openOverview([&](MessageOverViewform &window) {
            reopened = window.findChild<QSplitter *>(QStringLiteral("Split"))->sizes()[1];
        });
        QCOMPARE(reopened, dragged);
    }

    void timerShowsWholeSeconds_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "0";
        // Parts of a second are cut off and not rounded, so 1999 ms still reads "1". Minutes are
        // not split off: 61000 ms reads "61".
        QTest::newRow("1999") << qint64(1999) << "1";
        QTest::newRow("61000") << qint64(61000) << "61";
    }
    void timerShowsWholeSeconds()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(MessageOverViewform::timerText(ms), text);
    }

    void commandsOnAnEmptyListDoNothing()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        QStringList log;
        openOverview([&](MessageOverViewform &window) {
            // Cleared after opening, so the log holds only what these commands cause. Each of them
            // must end before it uses a current row, and deleting must not even ask its question.
            Audio::NullDevice::clearCommandLog();
            window.menuPlayCurrent_Click();
            window.MenuPlayNext_Click();
            window.MenuPlayPrevious_Click();
            window.MessageViewBox_Click();
            window.MessageViewBox_DblClick();
            QTest::keyClick(window.MessageViewBox, Qt::Key_Down);
            window.MenuDeleteSelected_Click();
            window.MenuDeleteAll_Click();
            log = Audio::NullDevice::commandLog();
        });
        QVERIFY(log.isEmpty());
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void steppingStopsAtTheEnds()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v1", 2, "new");
        store.voice("100", "v2", 2, "new", "second\r\n");
        QStringList atEnds;
        QStringList stepped;
        QString comment;
        QString playCaption;
        openOverview([&](MessageOverViewform &window) {
            Audio::NullDevice::clearCommandLog();
            // Rows of one mailbox stand in the reverse of their finding, so row 0 is v2 and row 1
            // is v1. Stepping back from row 0 and on from row 1 must neither wrap round nor play
            // the row again.
            window.MenuPlayPrevious_Click(); // on the first row
            window.selectRow(1);
            window.MenuPlayNext_Click(); // on the last row
            atEnds = Audio::NullDevice::commandLog();
            comment = window.messageinfo->toPlainText();
            window.MenuPlayPrevious_Click();
            // The log was empty up to here, so these four commands belong to the one step back,
            // and the last of them plays v2. The two messages have different comments, so a box
            // reloaded by the step would be noticed.
            stepped = Audio::NullDevice::commandLog();
            QCOMPARE(window.currentRow(), 0);
            // Stepping keeps the comment of the row it left.
            QCOMPARE(window.messageinfo->toPlainText(), comment);
        });
        QVERIFY(atEnds.isEmpty());
        QCOMPARE(stepped.size(), 4);
        QVERIFY(stepped.last().endsWith(QStringLiteral("v2.wav")));
    }

    void clickingAFaxReadsOpen()
    {
        ProgramFolderFixture fixture;
        gFaxEnabled = kTrue;
        QVERIFY(createMissingDatabases());
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v1", 2, "new");
        store.fax("100", "f1", "a\r\nb\r\n1\r\n", "new");
        QStringList captions;
        openOverview([&](MessageOverViewform &window) {
            const auto caption = [&] {
                // Puts the toolbar button, the menu entry and the state of Stop into one string,
                // as "Play/Play/S", so the three must change together.
                return window.toolbarButton(QStringLiteral("play"))->text() + u'/' + window.menuPlayCurrent->text()
                    + u'/' + (window.MenuStopPlaying->isEnabled() ? u'S' : u'-');
            };
            captions << caption(); // the top row is the voice message
            clickRow(window, rowOfFile(window, QStringLiteral("f1.tif")));
            captions << caption();
            // Selecting the voice message from code and pressing Home leave the fax captions as
            // they are, which the third expected text records; it is the mouse click that set
            // them.
            window.selectRow(rowOfFile(window, QStringLiteral("v1.wav")));
            QTest::keyClick(window.MessageViewBox, Qt::Key_Home);
            captions << caption();
        });
        QCOMPARE(captions, (QStringList { "Play/Play/S", "Open/Open/-", "Open/Open/-" }));
    }

    void walkingTheListKeepsEveryComment()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        const StoreWriter store { fixture.programDir() };
        // Two digits, v01 to v20, so that sorting by name is also sorting by number. Each comment
        // ends in its own number, so a comment saved to the wrong message would be found.
        for (int i = 1; i <= 20; ++i)
            store.voice("100", QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')), 2, "new",
                "Caller ID: 55501" + QByteArray::number(i) + "\r\n");
        const QStringList before = filesBelow(fixture.path("messages"));
        QByteArrayList comments;
        for (int i = 1; i <= 20; ++i)
            comments << fixture.readFile(QStringLiteral("messages/box100/v%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        QString typedFile;
        openOverview([&](MessageOverViewform &window) {
            window.MessageViewBox->setFocus();
            // Starts on row 0, so 19 presses reach row 19, the last. Every press changes the
            // message shown and with it the comment box, and none of these changes may write a
            // file.
            for (int i = 0; i < 19; ++i)
                QTest::keyClick(window.MessageViewBox, Qt::Key_Down);
            QCOMPARE(window.currentRow(), 19);
            QCOMPARE(window.Currentfile, window.model()->tag(19));
            clickRow(window, 3);
            clickRow(window, 7);
            clickRow(window, 3);
            window.messageinfo->moveCursor(QTextCursor::End);
            window.messageinfo->insertPlainText(QStringLiteral("ring back"));
            // Remembers which file was edited, so the check below need not know which message
            // stands in row 3. The click that follows leaves the row, and leaving it has to save
            // the typed text.
            typedFile = window.Currentfile;
            clickRow(window, 7);
        });
        QCOMPARE(filesBelow(fixture.path("messages")), before);
        for (int i = 1; i <= 20; ++i) {
            const QString name = QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0'));
            const QByteArray bytes = fixture.readFile(QStringLiteral("messages/box100/%1.txt").arg(name));
            // Only the edited message may have grown, by the typed words and a CRLF. The other
            // nineteen must match their first bytes exactly.
            if (typedFile.endsWith(name + QStringLiteral(".wav")))
                QCOMPARE(bytes, comments[i - 1] + "ring back\r\n");
            else
                QCOMPARE(bytes, comments[i - 1]);
        }
    }

    void headerClicksSortAndTheSortIsKept()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "300", "Zed", "zulu" }) > 0);
        QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname"), { "200", "Amy", "Alpha" }) > 0);
        closeTestVoice();
        const StoreWriter store { fixture.programDir() };
        store.voice("300", "v1", 1, "new");
        store.voice("200", "v2", 1, "new");
        store.voice("200", "v3", 1, "new");
        setTime(store.folder("300") + "v1.wav", QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
        setTime(store.folder("200") + "v2.wav", QDateTime(QDate(2022, 1, 1), QTime(8, 0)));
        setTime(store.folder("200") + "v3.wav", QDateTime(QDate(2021, 1, 1), QTime(8, 0)));
        const auto files = [](const MessageOverViewform &window) {
            QStringList names;
            for (int row = 0; row < window.model()->rowCount(); ++row)
                names << QFileInfo(window.model()->tag(row)).fileName();
            return names.join(u' ');
        };
        QStringList orders;
        openOverview([&](MessageOverViewform &window) {
            clickHeader(window, 1);
            orders << files(window);
            clickHeader(window, 2);
            orders << files(window);
            clickHeader(window, 2);
            orders << files(window);
        });
        // By name, the two messages of box 200 tie and keep v3 before v2. The first click on the
        // date column sorts upwards, 2020, 2021, 2022, and the second click on the same column
        // turns it round.
        QCOMPARE(orders, (QStringList { "v3.wav v2.wav v1.wav", "v1.wav v3.wav v2.wav", "v2.wav v3.wav v1.wav" }));
        QCOMPARE(setting("messages", "sortkey"), QStringLiteral("6"));
        QCOMPARE(setting("messages", "sortorder"), QStringLiteral("1"));
        orders.clear();
        openOverview([&](MessageOverViewform &window) {
            orders << files(window);
            clickHeader(window, 1);
            orders << files(window);
        });
        // Equal names keep the order they had.
        QCOMPARE(orders, (QStringList { "v2.wav v3.wav v1.wav", "v2.wav v3.wav v1.wav" }));
    }

    void deletingRecyclesOrErases_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("recycle") << "save";
        QTest::newRow("erase") << "delete";
    }
    void deletingRecyclesOrErases()
    {
        QFETCH(QString, mode);
        ProgramFolderFixture fixture;
        gFaxEnabled = kTrue;
        QVERIFY(createMissingDatabases());
        setModes(mode, QStringLiteral("no"));
        // v130 is there because its name begins with v13: deleting v13 must not take the files of
        // v130 with it.
        const StoreWriter store { fixture.programDir() };
        store.voice("100", "v13", 2, "new", "first\r\n");
        store.voice("100", "v130", 2, "old");
        store.fax("100", "f1", "a\r\nb\r\n1\r\n", "old");
        const QByteArray firstWave = fixture.readFile("messages/box100/v13.wav");
        const bool recycle = mode == QLatin1String("save");

        // No leaves every file.
        const QStringList before = filesBelow(fixture.programDir() + "messages");
        // The answer has to be set before the window opens, since the question comes up and is
        // answered inside the modal call.
        Msg::Hook::setNextAnswer(Msg::No);
        QString question;
        openOverview([&](MessageOverViewform &window) {
            selectRows(window, { 0, 1, 2 });
            window.MenuDeleteSelected_Click();
        });
        question = Msg::Hook::shown().value(0).text;
        QCOMPARE(question, QStringLiteral("Are you sure that you want to delete the selected messages?"));
        QCOMPARE(Msg::Hook::shown().value(0).title, gEditionName);
        QCOMPARE(Msg::Hook::shown().value(0).icon, Msg::Critical);
        QCOMPARE(filesBelow(fixture.programDir() + "messages"), before);
        Msg::Hook::clear();

        // Nothing answered takes the default, No.
        openOverview([&](MessageOverViewform &window) {
            selectRows(window, { 0 });
            window.MenuDeleteSelected_Click();
        });
        QCOMPARE(filesBelow(fixture.programDir() + "messages"), before);

        // v13 and the fax go; v130 stays.
        QString counters;
        QStringList left;
        QString current;
        Msg::Hook::setNextAnswer(Msg::Yes);
        openOverview([&](MessageOverViewform &window) {
            selectRows(window, { rowOfFile(window, "v13.wav"), rowOfFile(window, "f1.tif") });
            window.MenuDeleteSelected_Click();
            counters = window.panelText("newbox") + u'/' + window.panelText("oldbox");
            left = rowTexts(*window.model());
            current = window.Currentfile;
        });
        // From one new and two old messages, one of each goes, which leaves 0 and 1. No message is
        // current afterwards, so the remembered file must be empty.
        QCOMPARE(counters, QStringLiteral("0 New Messages/1 Old Messages"));
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().endsWith(QStringLiteral("v130.wav")));
        QCOMPARE(current, QString());
        QStringList expected { "box100", "box100/v130.old", "box100/v130.txt", "box100/v130.wav" };
        // Moved messages get a number behind their name, v13 becoming v131 and f1 becoming f11.
        // Only the media file and the comment reach the bin; the markers and the fax's ".vif" are
        // gone from both places.
        if (recycle)
            expected << "recycle bin"
                     << "recycle bin/box100"
                     << "recycle bin/box100/f11.tif"
                     << "recycle bin/box100/f11.txt"
                     << "recycle bin/box100/v131.txt"
                     << "recycle bin/box100/v131.wav";
        expected.sort();
        QCOMPARE(filesBelow(fixture.programDir() + "messages"), expected);
        if (!recycle)
            return;
        QCOMPARE(fixture.readFile("messages/recycle bin/box100/v131.wav"), firstWave);
        QCOMPARE(fixture.readFile("messages/recycle bin/box100/v131.txt"), QByteArray("first\r\n"));

        // A new v13 takes the next name; the counters stay at 0.
        store.voice("100", "v13", 3, "old", "second\r\n");
        Msg::Hook::setNextAnswer(Msg::Yes);
        openOverview([&](MessageOverViewform &window) {
            // Deleting an old message would lower that counter by one. Starting at 0, it has to
            // stay there and not show a negative number. In the bin v131 is taken, so this message
            // becomes v132 and the first one is kept.
            window.setCounters(0, 0);
            selectRows(window, { rowOfFile(window, "v13.wav") });
            window.MenuDeleteSelected_Click();
            counters = window.panelText("newbox") + u'/' + window.panelText("oldbox");
        });
        QCOMPARE(counters, QStringLiteral("0 New Messages/0 Old Messages"));
        QCOMPARE(fixture.readFile("messages/recycle bin/box100/v132.txt"), QByteArray("second\r\n"));
        QVERIFY(QFileInfo::exists(fixture.path("messages/recycle bin/box100/v132.wav")));
    }

    void aSetThatCannotGoStays_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("resisting"); // the file of v2 that cannot go
        // Recycling moves files and erasing removes them, so the failing operation has to match
        // the mode; the other one would not be called on this path and nothing would fail.
        QTest::newRow("recycle") << "save" << int(MessageStore::FaultHook::Operation::Rename) << "v2.wav";
        QTest::newRow("erase") << "delete" << int(MessageStore::FaultHook::Operation::Remove) << "v2.wav";
        // The wave had gone to the bin already: it comes back, and the comment is not erased.
        QTest::newRow("recycle, the comment") << "save" << int(MessageStore::FaultHook::Operation::Rename) << "v2.txt";
    }
    void aSetThatCannotGoStays()
    {
        QFETCH(QString, mode);
        QFETCH(int, operation);
        QFETCH(QString, resisting);
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        setModes(mode, QStringLiteral("no"));
        const StoreWriter store { fixture.programDir() };
        for (const char *stem : { "v1", "v2", "v3" })
            store.voice("100", stem, 2, "new");
        MessageStore::FaultHook::setEnabled(true);
        // The fault is tied to one full path, so v1 and v3 go as usual and only the set of v2 is
        // held back.
        MessageStore::FaultHook::failOn(MessageStore::FaultHook::Operation(operation), store.folder("100") + resisting);
        Msg::Hook::setNextAnswer(Msg::Yes);
        QStringList left;
        openOverview([&](MessageOverViewform &window) {
            selectRows(window, { 0, 1, 2 });
            window.MenuDeleteSelected_Click();
            left = rowTexts(*window.model());
        });
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().endsWith(QStringLiteral("v2.wav")));
        // The first recorded text is the question itself and is skipped. One message covers the
        // whole deletion, however many sets stayed.
        QCOMPARE(Msg::Hook::shownTexts().mid(1),
            QStringList { "1 or more file could not be deleted because they are currently in use by another user" });
        // A set stays whole: marker, comment and wave are all still there, and the check below
        // finds no copy of v2 in the bin. When erasing, no bin exists and its list is simply
        // empty.
        QCOMPARE(filesBelow(store.folder("100")), (QStringList { "v2.new", "v2.txt", "v2.wav" }));
        const QStringList recycled = filesBelow(fixture.path("messages/recycle bin/box100"));
        QCOMPARE(recycled.filter(QStringLiteral("v2")), QStringList());

        // Delete All: the set that stays is reported after the rebuild.
        Msg::Hook::clear();
        // The fault on v2 is still in force, so Delete All removes the added v4 and keeps v2. Its
        // report uses other words than the one for selected messages, so both texts are compared
        // whole.
        store.voice("100", "v4", 2, "old");
        Msg::Hook::setNextAnswer(Msg::Yes);
        openOverview([&](MessageOverViewform &window) {
            window.MenuDeleteAll_Click();
            left = rowTexts(*window.model());
        });
        QCOMPARE(left.size(), 1);
        QCOMPARE(Msg::Hook::shownTexts(),
            (QStringList { "Are you sure that you want to delete all the messages?",
                "1 or more messages could not be removed at this time because they are in use by other users" }));
        // The fault hook is shared state of the process; left set, it would go on refusing in
        // later tests.
        MessageStore::FaultHook::clear();
    }
};

// Supplies the main function with the application object that widgets need. The class is declared
// in a source file, so its generated meta-object code has to be included at the end, after the
// declaration.
QTEST_MAIN(TestMessageOverview)
#include "tst_message_overview.moc"
