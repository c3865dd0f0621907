/*
 * Runs the message store against real files and checks names, bytes and folder contents
 * afterwards. Each test method builds its own program folder fixture, lays out mailbox files,
 * calls the store's free functions and lists or reads back what is on disk. The paths come from
 * gProgramDir and gMessagesDir, which point into the fixture's folder, so the fixture has to exist
 * before a path is built from them. Where a test needs a copy or removal to fail, it arms
 * FaultHook, which is shared state and is cleared again before the test ends.
 */
#include "core/app_state.h"
#include "messages/message_store.h"
#include "messages/recycle_names.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <fnmatch.h>

#include <algorithm>

using namespace MessageStore;

namespace {

// Gives a whole mono 8-bit wave at 8000 samples a second. The header's data length is taken from
// the samples, so wave8k(a + b) is exactly what a correct join of wave8k(a) and wave8k(b) must
// yield.
QByteArray wave8k(const QByteArray &samples)
{
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

// Lists plain files sorted by name, which lets tests compare against a literal list. Folders,
// hidden files and dangling links are left out, and a folder that does not exist gives an empty
// list just as an empty one does.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// One voice set on disk: wave, ".txt" and, when given, a marker.
void writeSet(const ProgramFolderFixture &fx, const QString &folder, const QString &stem, const QString &marker = {})
{
    // 0x80 is the middle value of unsigned 8-bit sound, so the wave is eight samples of silence.
    fx.writeFile(folder + u'/' + stem + QStringLiteral(".wav"), wave8k(QByteArray(8, char(0x80))));
    fx.writeFile(folder + u'/' + stem + QStringLiteral(".txt"), {});
    // An empty marker argument leaves the set unmarked. Otherwise it is used as the file
    // extension, so "new" with stem v12 gives v12.new.
    if (!marker.isEmpty())
        fx.writeFile(folder + u'/' + stem + u'.' + marker, {});
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once per row,
// so the two names have to change together.
class TestMessageStore : public QObject {
    Q_OBJECT

private slots:
    // A wrong number has to be refused in three places alike: working out the folder, making it,
    // and reserving a file in it.
    void mailboxNumbers_data();
    void mailboxNumbers();
    void voiceStems_data();
    void voiceStems();
    void twoLinesRecordingAtOnceKeepTheirMessagesApart();
    void scratchGreetingNames();
    void noFreeNameGivesNothing();
    void deletingASetTakesOnlyItsExactStem();
    void aFileThatStaysKeepsTheLaterOnes_data();
    void aFileThatStaysKeepsTheLaterOnes();
    void markersAndListing();
    void listingMatchesPatternsWithoutRegardToCase();
    void listingTakesWhatTheSystemMatcherTakes();
    void movesAndCopiesNeverReplaceByAccident();
    void failedCopiesLeaveNoPartialFile();
    void recycleNames_data();
    void recycleNames();
    void namesTakenWhileRecyclingAreNotGivenAgain();
    void commentFileBytes_data();
    void commentFileBytes();
    void lastMessageText();
    void joinAppendsTheLaterRecording();
    void failedJoinKeepsBothRecordings_data();
    void failedJoinKeepsBothRecordings();
    void unsavedRecordingsKeepTheirCallerAndTellWhenCut_data();
    void unsavedRecordingsKeepTheirCallerAndTellWhenCut();
};

void TestMessageStore::mailboxNumbers_data()
{
    QTest::addColumn<QString>("number");
    // The expected folder also serves as the verdict: an empty value means that the row's number
    // must be refused.
    QTest::addColumn<QString>("folder"); // below messages/, empty when invalid

    QTest::newRow("digits") << "200"
                            << "box200";
    QTest::newRow("blanks trimmed") << "  200 "
                                    << "box200";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("parent step") << "../x"
                                 << "";
    QTest::newRow("dots alone") << ".."
                                << "";
    QTest::newRow("dots inside") << "1..2"
                                 << "";
    QTest::newRow("slash") << "1/2"
                           << "";
    QTest::newRow("backslash") << "1\\2"
                               << "";
    QTest::newRow("slash alone") << "/"
                                 << "";
    QTest::newRow("leading parent steps") << "/../../x"
                                          << "";
    QTest::newRow("blanks round a number") << " 205 "
                                           << "box205";
}

// Each row puts one number through mailboxFolder, makeMailboxFolder and reserveMessageFile, then
// checks that they agree and what was left on disk.
void TestMessageStore::mailboxNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, folder);
    ProgramFolderFixture fx;
    QDir().mkpath(gMessagesDir);

    // One rule for this station's store and another station's.
    const QString otherStation = fx.path(QStringLiteral("station2/messages/"));
    // Only the path is worked out here. The last check of this test would show a station2 folder
    // if asking for a path also created it.
    for (const QString &root : { gMessagesDir, otherStation })
        QCOMPARE(mailboxFolder(root, number), folder.isEmpty() ? QString() : root + folder);
    // The folder is made before a file is reserved, so a valid number has its mailbox in place
    // when reserveMessageFile looks for a free name.
    QCOMPARE(makeMailboxFolder(number), !folder.isEmpty());
    QCOMPARE(reserveMessageFile(number, QStringLiteral("1")).isEmpty(), folder.isEmpty());
    // An invalid number makes no folder anywhere.
    const QStringList made = QDir(gMessagesDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares the whole list, so a folder under an untrimmed name would fail too: "  200 " must
    // make box200 and nothing else.
    QCOMPARE(made, folder.isEmpty() ? QStringList() : QStringList { folder });
    // A number such as "../x" that slipped through would put its folder beside messages/, which is
    // why the program folder is checked as well.
    QCOMPARE(QDir(gProgramDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { "messages" });
}

// A file name is "v", the window number, then a sequence number with no separator, so different
// windows can arrive at the same name. The rows fix what counts as taken: a known file of the stem
// on disk, or a path that another line holds.
void TestMessageStore::voiceStems_data()
{
    QTest::addColumn<QStringList>("present"); // files in box100
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("held"); // paths below messages/ that other lines hold
    QTest::addColumn<QString>("expected");

    QStringList window1Twelve;
    // Gives v11.txt to v112.txt, the first twelve messages of window 1. The last three, v110 to
    // v112, also read as window 11 with sequence 0, 1 and 2.
    for (int i = 1; i <= 12; ++i)
        window1Twelve << QStringLiteral("v1%1.txt").arg(i);

    QTest::newRow("empty folder") << QStringList() << "1" << QStringList() << "v11.txt";
    QTest::newRow("third message") << QStringList { "v11.txt", "v12.txt" } << "1" << QStringList() << "v13.txt";
    // A recording stranded by a deletion that did not finish is never recorded over.
    QTest::newRow("a wave alone takes its stem") << QStringList { "v11.wav" } << "1" << QStringList() << "v12.txt";
    QTest::newRow("any file of the stem takes it")
        << QStringList { "v11.new", "v12.del", "v13.vif" } << "1" << QStringList() << "v14.txt";
    // None of these occupies v11: the first has a further extension, the second belongs to stem
    // v110, and the third has no extension at all. The first name therefore stays free.
    QTest::newRow("names not of the stem")
        << QStringList { "v11.wav.part", "v110.wav", "v11" } << "1" << QStringList() << "v11.txt";
    QTest::newRow("window 12") << QStringList { "v11.txt" } << "12" << QStringList() << "v121.txt";
    // Window 11 starts at v111, which is window 1's eleventh message, and v112 is its twelfth. The
    // first free name is therefore v113, although window 11 has recorded nothing yet.
    QTest::newRow("window 11 after window 1's twelve") << window1Twelve << "11" << QStringList() << "v113.txt";
    QTest::newRow("held by another line") << QStringList() << "1" << QStringList { "box100/v11.txt" } << "v12.txt";
    // The held path differs from the candidate v12.txt in both extension and separator, yet must
    // still block it. With v11 on disk and v12 held, v13 is next.
    QTest::newRow("held through its wave, written with backslashes")
        << QStringList { "v11.txt" } << "1" << QStringList { "box100\\v12.wav" } << "v13.txt";
    QTest::newRow("held in another mailbox") << QStringList() << "1" << QStringList { "box200/v11.txt" } << "v11.txt";
}

void TestMessageStore::voiceStems()
{
    QFETCH(QStringList, present);
    QFETCH(QString, window);
    QFETCH(QStringList, held);
    QFETCH(QString, expected);
    ProgramFolderFixture fx;
    QVERIFY(makeMailboxFolder(QStringLiteral("100")));
    // The files are empty because only their names matter to the search.
    for (const QString &name : present)
        fx.writeFile(QStringLiteral("messages/box100/") + name, {});
    QStringList heldPaths;
    // Held paths are absolute, like those reserveMessageFile itself returns, so a line can pass on
    // the name it was given unchanged.
    for (const QString &path : held)
        heldPaths << gMessagesDir + path;

    QCOMPARE(reserveMessageFile(QStringLiteral("100"), window, heldAmong(heldPaths)),
        gMessagesDir + QStringLiteral("box100/") + expected);
}

// Follows two lines whose next names are the same, from reservation to finished message, and
// checks that neither recording ends up in the other's file.
void TestMessageStore::twoLinesRecordingAtOnceKeepTheirMessagesApart()
{
    ProgramFolderFixture fx;
    // Uses up v11 to v110, so window 1's next sequence number is 11 and its next name v111, the
    // same as window 11's first.
    for (int i = 1; i <= 10; ++i)
        writeSet(fx, QStringLiteral("messages/box100"), QStringLiteral("v1%1").arg(i), QStringLiteral("new"));

    // Line 11 starts recording first; its ".txt" appears only when the recording ends.
    const QString line11 = reserveMessageFile(QStringLiteral("100"), QStringLiteral("11"));
    // Reserving leaves nothing on disk that blocks the name. Until the recording is written, only
    // the held test can tell another line that it is in use.
    QCOMPARE(line11, gMessagesDir + QStringLiteral("box100/v111.txt"));
    QCOMPARE(reserveMessageFile(QStringLiteral("100"), QStringLiteral("1")), line11); // the clash the held test avoids
    // With v111 held, window 1 moves on to sequence 12 and gets v112.
    const QString line1 = reserveMessageFile(QStringLiteral("100"), QStringLiteral("1"), heldAmong({ line11 }));
    QCOMPARE(line1, gMessagesDir + QStringLiteral("box100/v112.txt"));

    // Both record, finish and are kept.
    const QByteArray audio11(400, char(0x11));
    const QByteArray audio1(300, char(0x01));
    fx.writeFile(QStringLiteral("messages/box100/v111.wav"), wave8k(audio11));
    fx.writeFile(QStringLiteral("messages/box100/v112.wav"), wave8k(audio1));
    for (const QString &file : { line11, line1 }) {
        QVERIFY(createEmptyFile(file));
        QVERIFY(writeCommentFile(file, { {}, QStringLiteral("0123"), {}, {} }, QStringLiteral("unimdm.tsp")));
        // The marker is made from the ".txt" path: createMarker puts its own extension on the
        // stem, giving v111.new and v112.new.
        QVERIFY(createMarker(file, Marker::New));
    }

    QCOMPARE(fx.readFile(QStringLiteral("messages/box100/v111.wav")), wave8k(audio11));
    QCOMPARE(fx.readFile(QStringLiteral("messages/box100/v112.wav")), wave8k(audio1));
    // Ten sets from the setup plus the two just recorded. A shared name would leave eleven.
    QCOMPARE(listVoiceMarkers(gMessagesDir + QStringLiteral("box100"), Marker::New).size(), 12);
}

// Scratch greetings are named by line number, sequence number and "temp.wav", so they run into
// each other in the same way as message names and take the same kind of held test.
void TestMessageStore::scratchGreetingNames()
{
    ProgramFolderFixture fx;
    fx.writeFile(QStringLiteral("temp/31temp.wav"), "x");
    QCOMPARE(reserveScratchGreeting(QStringLiteral("3")), gProgramDir + QStringLiteral("temp/32temp.wav"));

    // Lines 11 and 1 meet at temp/111temp.wav, which exists only once a recording is converted.
    const QString line11 = reserveScratchGreeting(QStringLiteral("11"));
    QCOMPARE(line11, gProgramDir + QStringLiteral("temp/111temp.wav"));
    for (int i = 1; i <= 10; ++i)
        fx.writeFile(QStringLiteral("temp/1%1temp.wav").arg(i), "x");
    QCOMPARE(reserveScratchGreeting(QStringLiteral("1"), heldAmong({ line11 })),
        gProgramDir + QStringLiteral("temp/112temp.wav"));
}

// The search for a name is bounded. When each candidate is refused it ends with an empty string,
// so callers have to test for that before they use the result as a path.
void TestMessageStore::noFreeNameGivesNothing()
{
    ProgramFolderFixture fx;
    int asked = 0;
    // Refuses each name and counts the questions. The count must equal kMaxSequence, which shows
    // that each sequence number is tried once and that the search then stops.
    const HeldTest allHeld = [&asked](const QString &) {
        ++asked;
        return true;
    };
    QCOMPARE(reserveMessageFile(QStringLiteral("100"), QStringLiteral("1"), allHeld), QString());
    QCOMPARE(asked, kMaxSequence);
    QCOMPARE(reserveScratchGreeting(QStringLiteral("1"), allHeld), QString());
}

// Deletion has to match the stem in full and take only the extensions that belong to a set,
// because v11 is also the beginning of v110 and v111.
void TestMessageStore::deletingASetTakesOnlyItsExactStem()
{
    ProgramFolderFixture fx;
    const QString box = QStringLiteral("messages/box100/");
    // Near misses of v11: longer and shorter stems, no extension, an unknown extension, one that
    // merely begins with "wav", and one with a further ending. All nine must survive.
    const QStringList others
        = { "v110.wav", "v110.txt", "v110.new", "v1.wav", "v11", "v11.x", "v11.wave", "v11.wav.tmp", "v111.del" };
    for (const QString &name : others)
        fx.writeFile(box + name, "keep");
    for (const char *name : { "v11.wav", "v11.txt", "v11.new", "v11.del" })
        fx.writeFile(box + name, {});

    // Glob characters in a stem are plain text: nothing matches them.
    QVERIFY(deleteSet(fx.path(box + QStringLiteral("v1*.txt"))));
    QVERIFY(deleteSet(fx.path(box + QStringLiteral("v1?"))));
    QCOMPARE(filesIn(fx.path(box)).size(), others.size() + 4);

    QVERIFY(deleteSet(fx.path(box + QStringLiteral("v11.txt"))));
    QStringList expected = others;
    expected.sort();
    QCOMPARE(filesIn(fx.path(box)), expected);
}

// The leftovers show the order of removal: wave, ".vif", ".txt" and the marker last. A failure
// stops the sequence, so a set that could not be removed completely keeps its marker and can still
// be found and deleted later.
void TestMessageStore::aFileThatStaysKeepsTheLaterOnes_data()
{
    QTest::addColumn<bool>("throughIndex"); // SetIndex, as a delete command of many sets
    QTest::addColumn<QString>("resisting"); // the file that cannot be removed
    QTest::addColumn<QStringList>("left");
    // Runs the same four cases through deleteSet and through SetIndex, since both have to keep the
    // same order.
    for (const bool index : { false, true }) {
        const char *how = index ? "index" : "set";
        QTest::addRow("%s, nothing resists", how) << index << QString() << QStringList();
        QTest::addRow("%s, the wave: the set stays whole", how)
            << index << "v11.wav" << QStringList { "v11.del", "v11.txt", "v11.vif", "v11.wav" };
        // By the time the comment resists, the wave and ".vif" are gone. The marker comes after
        // the comment and is therefore not touched.
        QTest::addRow("%s, the comment: the marker stays", how)
            << index << "v11.txt" << QStringList { "v11.del", "v11.txt" };
        QTest::addRow("%s, the marker", how) << index << "v11.del" << QStringList { "v11.del" };
    }
}

void TestMessageStore::aFileThatStaysKeepsTheLaterOnes()
{
    QFETCH(bool, throughIndex);
    QFETCH(QString, resisting);
    QFETCH(QStringList, left);
    ProgramFolderFixture fx;
    const QString folder = fx.path(QStringLiteral("messages/box100"));
    // Written marker first, so the folder's own order is not the order of removal.
    for (const char *name : { "v11.del", "v11.vif", "v11.txt", "v11.wav" })
        fx.writeFile(QStringLiteral("messages/box100/") + QLatin1String(name), "x");
    // The failure is tied to one exact path, so the other files of the set can still be removed
    // normally.
    FaultHook::setEnabled(true);
    if (!resisting.isEmpty())
        FaultHook::failOn(FaultHook::Operation::Remove, folder + u'/' + resisting);

    const QString set = folder + QStringLiteral("/v11.del");
    // The index is made once the files exist and is used again for the second attempt, so after a
    // failed deletion it must still know which files remain.
    SetIndex index(folder);
    const bool gone = throughIndex ? index.deleteSet(set) : deleteSet(set);
    // Cleared before the checks, because a failing QCOMPARE returns from the method at once and
    // would leave the fault armed for the rows that follow.
    FaultHook::clear();

    QCOMPARE(gone, left.isEmpty());
    QCOMPARE(filesIn(folder), left);
    // Tried again, what stayed goes.
    QVERIFY(throughIndex ? index.deleteSet(set) : deleteSet(set));
    QCOMPARE(filesIn(folder), QStringList());
}

// The state of a message is the extension of an empty marker file: new, old or del. Changing state
// renames that file, and the steps below build on each other, so their order matters.
void TestMessageStore::markersAndListing()
{
    ProgramFolderFixture fx;
    const QString box = QStringLiteral("messages/box100");
    const QString folder = fx.path(box);
    writeSet(fx, box, QStringLiteral("v12"), QStringLiteral("new"));
    writeSet(fx, box, QStringLiteral("v110"), QStringLiteral("new"));
    writeSet(fx, box, QStringLiteral("v13"), QStringLiteral("old"));
    writeSet(fx, box, QStringLiteral("v14"), QStringLiteral("del"));
    fx.writeFile(box + QStringLiteral("/v15.new"), {}); // marker without its wave
    fx.writeFile(box + QStringLiteral("/f16.tif"), "II*");
    fx.writeFile(box + QStringLiteral("/f16.new"), {}); // a fax is no voice message

    // v15 is left out for want of a wave and f16 because it is a fax. The order is by character,
    // not by number: "v110" comes before "v12" because "1" sorts before "2".
    QCOMPARE(listVoiceMarkers(folder, Marker::New), (QStringList { "v110.new", "v12.new" }));
    QCOMPARE(listVoiceMarkers(folder, Marker::Old), QStringList { "v13.old" });

    // Playing by telephone: a new message becomes heard; a heard one stays.
    QVERIFY(markHeard(folder + QStringLiteral("/v110.new")));
    // False means that there was no ".new" marker to rename. The message keeps its ".old" marker,
    // as the listing after it shows.
    QVERIFY(!markHeard(folder + QStringLiteral("/v13.old")));
    QCOMPARE(listVoiceMarkers(folder, Marker::New), QStringList { "v12.new" });
    QCOMPARE(listVoiceMarkers(folder, Marker::Old), (QStringList { "v110.old", "v13.old" }));

    // Deleting by telephone: ".new" first, else ".old"; wave and ".txt" stay for the start-up.
    QVERIFY(markDeleted(folder + QStringLiteral("/v12.new")));
    // Any file of the set may name it. The path ends in ".txt", but the marker renamed is v13.old,
    // found through the stem.
    QVERIFY(markDeleted(folder + QStringLiteral("/v13.txt")));
    QVERIFY(!markDeleted(folder + QStringLiteral("/v14.wav"))); // already deleted
    QVERIFY(listVoiceMarkers(folder, Marker::New).isEmpty());
    QCOMPARE(listVoiceMarkers(folder, Marker::Old), QStringList { "v110.old" });
    for (const char *name : { "v12.wav", "v12.txt", "v12.del", "v13.wav", "v13.txt", "v13.del" })
        QVERIFY2(QFile::exists(folder + u'/' + name), name);

    // A rename never replaces a marker that is already there.
    QVERIFY(createMarker(folder + QStringLiteral("/v110.wav"), Marker::New));
    QVERIFY(!renameMarker(folder + QStringLiteral("/v110"), Marker::New, Marker::Old));
    QVERIFY(QFile::exists(folder + QStringLiteral("/v110.new")));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/v110.new")).size(), 0);
}

// Patterns are separated by semicolons, blanks around them are ignored, and empty ones match
// nothing. A name is listed once however many patterns take it.
void TestMessageStore::listingMatchesPatternsWithoutRegardToCase()
{
    ProgramFolderFixture fx;
    const QString box = QStringLiteral("messages/box100/");
    for (const char *name : { "V1.NEW", "v2.new", "f3.New", "x.new", "v4.old" })
        fx.writeFile(box + name, {});
    QDir().mkpath(fx.path(box + QStringLiteral("v9.new"))); // a folder is no message
    // The link's target is never created, so v8.new fits the pattern but stands for no file and
    // must stay out of the listing.
    QVERIFY(QFile::link(fx.path(box + QStringLiteral("gone")), fx.path(box + QStringLiteral("v8.new"))));

    // Matching ignores case but sorting does not: capitals come before small letters, so V1.NEW
    // precedes f3.New.
    QCOMPARE(
        listNames(fx.path(box), QStringLiteral("v*.new; f*.new;")), (QStringList { "V1.NEW", "f3.New", "v2.new" }));
    QCOMPARE(listNames(fx.path(box), QStringLiteral(";")), QStringList());
    // Qt takes an empty folder path as the current directory. The listing must return nothing
    // instead of that directory's files.
    QCOMPARE(listNames(QString(), QStringLiteral("*")), QStringList());

    // A link to a file counts as the file; a hidden file is never listed; "?" is one
    // character; a pattern without "*" is the whole name.
    fx.writeFile(box + QStringLiteral("v44.old"), {});
    fx.writeFile(box + QStringLiteral(".v5.new"), {});
    QVERIFY(QFile::link(fx.path(box + QStringLiteral("x.new")), fx.path(box + QStringLiteral("v7.new"))));
    QCOMPARE(listNames(fx.path(box), QStringLiteral("*.new")),
        (QStringList { "V1.NEW", "f3.New", "v2.new", "v7.new", "x.new" }));
    QCOMPARE(listNames(fx.path(box), QStringLiteral("v?.old")), QStringList { "v4.old" });
    // v44.old fits both patterns and appears once. The first pattern also shows that a name
    // without wildcards ignores case.
    QCOMPARE(listNames(fx.path(box), QStringLiteral("V44.OLD;*4*.o?d")), (QStringList { "v4.old", "v44.old" }));
    // A "*" may stand for no characters: in V1.NEW both of them are empty around the "1".
    QCOMPARE(listNames(fx.path(box), QStringLiteral("v*1*.new")), QStringList { "V1.NEW" });
}

// Names with letters beyond ASCII at either end (the Kelvin sign folds to "k"), and patterns with brackets, escapes and
// several wildcards: the listing takes exactly the names the C library's matcher takes.
void TestMessageStore::listingTakesWhatTheSystemMatcherTakes()
{
    ProgramFolderFixture fx;
    const QString box = QStringLiteral("messages/box100/");
    // One file name really contains an asterisk, so that the escaped pattern has something to
    // match. The others place accented letters at the start, in the middle and in the extension.
    const QStringList names { QStringLiteral("v1.new"), QStringLiteral("V\u00c9.NEW"), QStringLiteral("\u00e9v.new"),
        QStringLiteral("v.n\u00c9w"), QStringLiteral("v\u00e9\u00e9.old"), QStringLiteral("f.new"),
        QStringLiteral("v\u212a.new"), QStringLiteral("v*.new"), QStringLiteral("vnew"), QStringLiteral("v12.wav") };
    for (const QString &name : names)
        fx.writeFile(box + name, {});
    // No pattern contains a semicolon, because listNames would split it there while fnmatch would
    // take it as one pattern.
    const QStringList patterns { QStringLiteral("v*.new"), QStringLiteral("V*.NEW"), QStringLiteral("*.new"),
        QStringLiteral("[vf]*.new"), QStringLiteral("v\\*.new"), QStringLiteral("v*\u00e9*.old"),
        QStringLiteral("\u00c9*"), QStringLiteral("v?.new"), QStringLiteral("v*.n?w"), QStringLiteral("v*new"),
        QStringLiteral("*"), QStringLiteral("v1.NEW"), QStringLiteral("vk.new"), QStringLiteral("*K.NEW") };
    for (const QString &pattern : patterns) {
        QStringList expected;
        for (const QString &name : names) {
            // fnmatch returns 0 for a match and works on encoded bytes, hence encodeName on both
            // sides. FNM_CASEFOLD is an extension to POSIX that makes it ignore case as the
            // listing does.
            if (::fnmatch(QFile::encodeName(pattern).constData(), QFile::encodeName(name).constData(), FNM_CASEFOLD)
                == 0)
                expected.append(name);
        }
        // Sorts by QString's own comparison, which does not depend on the locale. listNames must
        // return the same order, not just the same names.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(MessageStore::listNames(fx.path(box), pattern), expected);
    }
}

// Three operations with different rules: moveNoReplace and copyIntoPlace refuse an occupied name,
// while copyReplacing overwrites it. Only the move uses up its source, so it comes last.
void TestMessageStore::movesAndCopiesNeverReplaceByAccident()
{
    ProgramFolderFixture fx;
    const QString box = QStringLiteral("messages/box100/");
    fx.writeFile(box + QStringLiteral("a.wav"), "new bytes");
    fx.writeFile(box + QStringLiteral("b.wav"), "earlier");
    // The link points at a file that does not exist. An ordinary existence test follows the link
    // and would call c.wav free.
    QVERIFY(QFile::link(fx.path(box + QStringLiteral("elsewhere.wav")), fx.path(box + QStringLiteral("c.wav"))));
    const QString a = fx.path(box + QStringLiteral("a.wav"));

    // A taken name, even a dangling link, refuses the move and the copy.
    for (const char *taken : { "b.wav", "c.wav" }) {
        QVERIFY(!moveNoReplace(a, fx.path(box + taken)));
        QVERIFY(!copyIntoPlace(a, fx.path(box + taken)));
    }
    QCOMPARE(fx.readFile(box + QStringLiteral("b.wav")), QByteArray("earlier"));
    // Had a copy written through the dangling link, its target would now exist.
    QVERIFY(!QFile::exists(fx.path(box + QStringLiteral("elsewhere.wav"))));

    QVERIFY(copyIntoPlace(a, fx.path(box + QStringLiteral("d.wav"))));
    QCOMPARE(fx.readFile(box + QStringLiteral("d.wav")), QByteArray("new bytes"));
    // The replacing copy is the one that takes a name holding a file.
    QVERIFY(copyReplacing(a, fx.path(box + QStringLiteral("b.wav"))));
    QCOMPARE(fx.readFile(box + QStringLiteral("b.wav")), QByteArray("new bytes"));
    QVERIFY(moveNoReplace(a, fx.path(box + QStringLiteral("e.wav"))));
    // a.wav is gone because it was moved to e.wav. The link c.wav is still there but points
    // nowhere, so the listing leaves it out.
    QCOMPARE(filesIn(fx.path(box)), (QStringList { "b.wav", "d.wav", "e.wav" }));
}

// Covers both kinds of copy: one to a free name, which must stay free after the failure, and one
// over an existing greeting, which must keep its old bytes.
void TestMessageStore::failedCopiesLeaveNoPartialFile()
{
    ProgramFolderFixture fx;
    const QString folder = QStringLiteral("uservox/");
    fx.writeFile(QStringLiteral("sysvox/grt.wav"), QByteArray(4000, 'g'));
    fx.writeFile(folder + QStringLiteral("grt200.wav"), "earlier greeting");
    const QString source = fx.path(QStringLiteral("sysvox/grt.wav"));
    FaultHook::setEnabled(true);
    // The fault is registered under the final name, although the bytes are first written to
    // another name beside it.
    FaultHook::failOn(FaultHook::Operation::Copy, fx.path(folder + QStringLiteral("grt100.wav")));
    FaultHook::failOn(FaultHook::Operation::Copy, fx.path(folder + QStringLiteral("grt200.wav")));

    QVERIFY(!copyIntoPlace(source, fx.path(folder + QStringLiteral("grt100.wav"))));
    QVERIFY(!copyReplacing(source, fx.path(folder + QStringLiteral("grt200.wav"))));
    FaultHook::clear();

    // Half the bytes were written beside each name; neither shows, and the earlier file stays.
    QCOMPARE(filesIn(fx.path(folder)), QStringList { "grt200.wav" });
    QCOMPARE(fx.readFile(folder + QStringLiteral("grt200.wav")), QByteArray("earlier greeting"));
}

// A set keeps its own stem in the bin when that is free. Otherwise it gets a collision name with a
// counter, "vzr32b" for voice and "fax32b" for fax, and an empty result once the limit is used up.
void TestMessageStore::recycleNames_data()
{
    QTest::addColumn<QStringList>("inBin");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<bool>("fax");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    const int all = kCollisionLimit;
    QTest::newRow("own stem free") << QStringList { "v12.del" } << "v13" << false << all << "v13";
    QTest::newRow("marker taken") << QStringList { "v13.del" } << "v13" << false << all << "vzr32b0";
    // What the overview's recycling of v11 leaves: v111 is also a stem of its own.
    QTest::newRow("only the comment taken")
        << QStringList { "v111.wav", "v111.txt" } << "v111" << false << all << "vzr32b0";
    QTest::newRow("collision wave taken")
        << QStringList { "v13.del", "vzr32b0.wav" } << "v13" << false << all << "vzr32b1";
    // An image alone blocks a fax stem, just as a wave alone blocks a voice stem.
    QTest::newRow("fax image taken") << QStringList { "f2.tif" } << "f2" << true << all << "fax32b0";
    QTest::newRow("voice names leave fax free")
        << QStringList { "f2.del", "vzr32b0.del" } << "f2" << true << all << "fax32b0";
    // With a limit of 3 the counters 0, 1 and 2 are tried. Each is taken through a different
    // extension, so no name is left.
    QTest::newRow("limit reached") << QStringList { "f2.del", "fax32b0.vif", "fax32b1.del", "fax32b2.txt" } << "f2"
                                   << true << 3 << "";
}

void TestMessageStore::recycleNames()
{
    QFETCH(QStringList, inBin);
    QFETCH(QString, stem);
    QFETCH(bool, fax);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    ProgramFolderFixture fx;
    const QString bin = QStringLiteral("messages/recycle bin/box100/");
    for (const QString &name : inBin)
        fx.writeFile(bin + name, {});

    StartupRecycleNames names(fx.path(bin), limit);
    QCOMPARE(names.stemFor(stem, fax ? SetKind::Fax : SetKind::Voice), expected);
}

// The names object has to learn about files put in the bin after it was made. The caller reports
// each one through taken(), otherwise the next set would be given the same stem.
void TestMessageStore::namesTakenWhileRecyclingAreNotGivenAgain()
{
    ProgramFolderFixture fx;
    const QString bin = QStringLiteral("messages/recycle bin/box100/");
    fx.writeFile(bin + QStringLiteral("v13.del"), {});
    fx.writeFile(bin + QStringLiteral("v131.tif"), {});

    StartupRecycleNames startup(fx.path(bin));
    QCOMPARE(startup.stemFor(QStringLiteral("v13"), SetKind::Voice), QStringLiteral("vzr32b0"));
    // Nothing is written to disk here. The report alone, made with a full file name, makes stem
    // vzr32b0 unavailable, so the next answer is vzr32b1.
    startup.taken(QStringLiteral("vzr32b0.txt"));
    QCOMPARE(startup.stemFor(QStringLiteral("v13"), SetKind::Voice), QStringLiteral("vzr32b1"));

    // The overview's names: a fax may not land on an earlier fax's image.
    const FolderNames names(fx.path(bin));
    // Here a number is added to the stem and the extension counts: v131.tif does not stop a wave
    // from becoming v131, but it sends a second image on to v132.
    QCOMPARE(overviewRecycleStem(names, QStringLiteral("v13"), QStringLiteral("wav")), QStringLiteral("v131"));
    QCOMPARE(overviewRecycleStem(names, QStringLiteral("v13"), QStringLiteral("tif")), QStringLiteral("v132"));
}

// Fixes the exact bytes of the comment file: one line per detail that is not empty, CRLF line
// ends, Windows-1252 text. The called number is written for the ISDN provider only.
void TestMessageStore::commentFileBytes_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("details"); // called, caller, name, company
    QTest::addColumn<QByteArray>("bytes");

    const QStringList all { "5550100", "0123", "Ann Lee", "Nordic AB" };
    QTest::newRow("ISDN, kept") << "avmtapi.tsp" << kCalledIdLabel << all
                                << QByteArray("Called ID: 5550100\r\nCaller ID: 0123\r\nCaller Name: Ann Lee\r\n"
                                              "Caller Company: Nordic AB\r\n");
    // The two labels differ by the blank after the colon, and the expected bytes keep that
    // difference.
    QTest::newRow("ISDN, hang-up label") << "avmtapi.tsp" << kCalledIdLabelAtHangup
                                         << QStringList { "5550100", "0123", "", "" }
                                         << QByteArray("Called ID:5550100\r\nCaller ID: 0123\r\n");
    QTest::newRow("called number off ISDN")
        << "unimdm.tsp" << kCalledIdLabel << QStringList { "5550100", "0123", "", "" }
        << QByteArray("Caller ID: 0123\r\n");
    QTest::newRow("name without number") << "d41mt.tsp" << kCalledIdLabel << QStringList { "", "", "Bo", "" }
                                         << QByteArray("Caller Name: Bo\r\n");
    QTest::newRow("no details") << "avmtapi.tsp" << kCalledIdLabel << QStringList { "", "", "", "" } << QByteArray();
    // The euro sign is byte 0x80 in Windows-1252 and has no place in Latin-1, so this row tells
    // the two encodings apart. When editing the expected bytes, remember that a hex escape
    // swallows any hex digits that follow it.
    QTest::newRow("Windows-1252") << "unimdm.tsp" << kCalledIdLabel
                                  << QStringList { "", "", QString::fromUtf8("Zoë Müller"), QString::fromUtf8("€ AB") }
                                  << QByteArray("Caller Name: Zo\xEB M\xFCller\r\nCaller Company: \x80 AB\r\n");
    // Each control character or line break turns into one blank, so a detail cannot run over into
    // a line of its own. "Ann\r\nLee" therefore gets two blanks, and a break at the end of a field
    // leaves a trailing one.
    QTest::newRow("line breaks and controls in the fields")
        << "avmtapi.tsp" << kCalledIdLabel
        << QStringList { "5550100\r", "0123\n45", "Ann\r\nLee", QString::fromUtf8("Nordic\tAB\u2029\u0085") }
        << QByteArray("Called ID: 5550100 \r\nCaller ID: 0123 45\r\nCaller Name: Ann  Lee\r\n"
                      "Caller Company: Nordic AB  \r\n");
}

void TestMessageStore::commentFileBytes()
{
    QFETCH(QString, provider);
    QFETCH(QString, label);
    QFETCH(QStringList, details);
    QFETCH(QByteArray, bytes);
    ProgramFolderFixture fx;
    // Longer than what most rows write, so a file that was overwritten without being cut to length
    // would still show the end of the old text.
    fx.writeFile(QStringLiteral("messages/box100/v11.txt"), "an older and much longer comment\r\n");

    const CallerDetails caller { details[0], details[1], details[2], details[3] };
    // Called with the wave's path, yet it must write v11.txt: the comment belongs to the stem, and
    // no v11.wav may appear.
    QVERIFY(writeCommentFile(gMessagesDir + QStringLiteral("box100/v11.wav"), caller, provider, label));
    QCOMPARE(fx.readFile(QStringLiteral("messages/box100/v11.txt")), bytes);
    QCOMPARE(filesIn(gMessagesDir + QStringLiteral("box100")), QStringList { "v11.txt" });
}

// The stored text is the wave's path below the messages folder, written with backslashes, and
// lastMessageFile turns it back into a full path. No files are needed, as only the text is
// converted.
void TestMessageStore::lastMessageText()
{
    ProgramFolderFixture fx;
    // The namespace has to be written out, because this test method has the same name and would be
    // found first inside the class.
    const QString text = MessageStore::lastMessageText(gMessagesDir + QStringLiteral("box200/v11.txt"));
    QCOMPARE(text, QStringLiteral("\\box200\\v11.wav"));
    QCOMPARE(lastMessageFile(text), gProgramDir + QStringLiteral("messages/box200/v11.wav"));
    QCOMPARE(
        lastMessageFile(QStringLiteral("/box200/v11.wav")), gProgramDir + QStringLiteral("messages/box200/v11.wav"));
    // Parent steps would lead out of the messages folder, so the answer is an empty path, the same
    // as for an empty text.
    QCOMPARE(lastMessageFile(QStringLiteral("\\box200\\..\\..\\settings.ini")), QString());
    QCOMPARE(lastMessageFile(QString()), QString());
}

// On success the first set remains with the longer wave and its own comment, and the later set
// disappears completely.
void TestMessageStore::joinAppendsTheLaterRecording()
{
    ProgramFolderFixture fx;
    const QByteArray first(800, char(0x21));
    const QByteArray later(500, char(0x42));
    // A file that was in temp/ beforehand must survive, while the join's own working files there
    // must be gone at the end.
    fx.writeFile(QStringLiteral("temp/keep.wav"), "x");
    fx.writeFile(QStringLiteral("messages/box100/v11.wav"), wave8k(first));
    fx.writeFile(QStringLiteral("messages/box100/v11.txt"), "Caller ID: 0123\r\n");
    fx.writeFile(QStringLiteral("messages/box100/v12.wav"), wave8k(later));
    fx.writeFile(QStringLiteral("messages/box100/v12.txt"), {});

    QString error;
    QVERIFY2(joinRecording(gMessagesDir + QStringLiteral("box100/v11.txt"),
                 gMessagesDir + QStringLiteral("box100/v12.txt"), QStringLiteral(" Index 1 "), &error),
        qPrintable(error));

    // 800 and 500 bytes give 1300 bytes of sound under one header that declares 1300. Appending
    // the later file as it stands would put its header in the middle of the sound.
    QCOMPARE(fx.readFile(QStringLiteral("messages/box100/v11.wav")), wave8k(first + later));
    QCOMPARE(filesIn(gMessagesDir + QStringLiteral("box100")), (QStringList { "v11.txt", "v11.wav" }));
    QCOMPARE(fx.readFile(QStringLiteral("messages/box100/v11.txt")), QByteArray("Caller ID: 0123\r\n"));
    QCOMPARE(filesIn(gProgramDir + QStringLiteral("temp")), QStringList { "keep.wav" });
}

// Each fault strikes at a different point of the join, but the promise is the same: an error text
// is given and both sets stay as they were.
void TestMessageStore::failedJoinKeepsBothRecordings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("first wave lies about its length") << "corrupt";
    QTest::newRow("first wave cannot be copied") << "folder";
    QTest::newRow("first wave missing") << "missing first";
    QTest::newRow("later wave missing") << "missing later";
    QTest::newRow("no temp folder") << "no temp";
    QTest::newRow("joined onto itself") << "itself";
}

void TestMessageStore::failedJoinKeepsBothRecordings()
{
    QFETCH(QString, fault);
    ProgramFolderFixture fx;
    const QString box = QStringLiteral("messages/box100/");
    QByteArray firstWave = wave8k(QByteArray(800, char(0x21)));
    const QByteArray laterWave = wave8k(QByteArray(500, char(0x42)));
    if (fault == QLatin1String("corrupt"))
        firstWave.chop(400); // the header still declares 800 bytes
    if (fault != QLatin1String("no temp"))
        QDir().mkpath(fx.path(QStringLiteral("temp")));
    // A folder with the wave's name makes the path exist while it cannot be copied as a file.
    if (fault == QLatin1String("folder"))
        QDir().mkpath(fx.path(box + QStringLiteral("v11.wav")));
    else if (fault != QLatin1String("missing first"))
        fx.writeFile(box + QStringLiteral("v11.wav"), firstWave);
    if (fault != QLatin1String("missing later"))
        fx.writeFile(box + QStringLiteral("v12.wav"), laterWave);
    fx.writeFile(box + QStringLiteral("v11.txt"), "Caller ID: 0123\r\n");
    fx.writeFile(box + QStringLiteral("v12.txt"), {});
    // In the "itself" row the first set is passed twice. Going ahead would end with the removal of
    // the later set, which here is the only copy.
    const QString laterSet = fx.path(box + (fault == QLatin1String("itself") ? "v11.txt" : "v12.txt"));
    // Taken after the fault is set up, so files that a row leaves out on purpose are not expected
    // afterwards.
    const QStringList before = filesIn(fx.path(box));

    QString error;
    QVERIFY(!joinRecording(fx.path(box + QStringLiteral("v11.txt")), laterSet, QStringLiteral("Index 1"), &error));
    QVERIFY(!error.isEmpty());

    QCOMPARE(filesIn(fx.path(box)), before);
    // These two rows have no v11.wav file to read. The remaining rows must find it byte for byte,
    // including the shortened one.
    if (fault != QLatin1String("folder") && fault != QLatin1String("missing first"))
        QCOMPARE(fx.readFile(box + QStringLiteral("v11.wav")), firstWave);
    if (fault != QLatin1String("missing later"))
        QCOMPARE(fx.readFile(box + QStringLiteral("v12.wav")), laterWave);
    // Also holds in the row without a temp folder, since a folder that is missing lists as empty.
    QVERIFY(filesIn(fx.path(QStringLiteral("temp"))).isEmpty());
}

// A recording as the recorder leaves it: RIFF, its size (the file less 8 bytes once written
// whole), then the rest.
namespace {

// Builds a file of exactly the given length, at least 12 bytes, with a size field that may
// disagree with it. That disagreement is how a cut recording is recognised.
QByteArray recordingBytes(quint32 riffSize, qsizetype length)
{
    QByteArray bytes = QByteArray("RIFF") + QByteArray(4, '\0') + "AVI " + QByteArray(length - 12, 'a');
    // RIFF sizes are little-endian and start at byte 4, right after the four letters.
    qToLittleEndian(riffSize, bytes.data() + 4);
    return bytes;
}

} // namespace

// A recording counts as whole when the size in its header plus 8 equals the file's length.
// Otherwise a line with the number of bytes present is added after the caller's details.
void TestMessageStore::unsavedRecordingsKeepTheirCallerAndTellWhenCut_data()
{
    QTest::addColumn<QByteArray>("recording");
    QTest::addColumn<QByteArray>("comment");
    const QByteArray caller("Caller ID: 0123\r\nCaller Name: Ann Lee\r\n");
    const auto cutAt = [](int bytes) {
        return QStringLiteral("Cut short at %1 bytes: the rest of the recording could not be written\r\n")
            .arg(bytes)
            .toLatin1();
    };
    // The header says 19992, and 19992 + 8 is the file's 20000 bytes, so no extra line is
    // expected.
    QTest::newRow("whole") << recordingBytes(20000 - 8, 20000) << caller;
    // The disk filled: the file stops at a block while its header names the whole length.
    QTest::newRow("cut, sized") << recordingBytes(20000 - 8, 4096) << caller + cutAt(4096);
    // The recorder never came to write the length.
    QTest::newRow("cut, unsized") << recordingBytes(0, 4096) << caller + cutAt(4096);
    // Three bytes end before the size field, so the length has to be judged without reading one.
    QTest::newRow("cut in the header") << QByteArray("RIF") << caller + cutAt(3);
}

// A recording that could not be stored as a message is moved to unsaved/ with a comment file
// beside it. The recording's bytes must not change, even when it is cut.
void TestMessageStore::unsavedRecordingsKeepTheirCallerAndTellWhenCut()
{
    QFETCH(QByteArray, recording);
    QFETCH(QByteArray, comment);
    ProgramFolderFixture fx;
    fx.writeFile(QStringLiteral("temp/rec.avi"), recording);
    const QDateTime when(QDate(2026, 12, 17), QTime(10, 30, 5));

    // The called number is passed in but missing from the expected comment, because this provider
    // is not the ISDN one.
    const UnsavedRecording kept = keepUnsavedRecording(fx.path(QStringLiteral("temp/rec.avi")), QStringLiteral("100"),
        QStringLiteral("Index 1"), when,
        { QStringLiteral("5550100"), QStringLiteral("0123"), QStringLiteral("Ann Lee"), {} },
        QStringLiteral("unimdm.tsp"));

    // The name joins mailbox, day, time and line name. Each part of the time is padded to two
    // digits, so 10:30:05 becomes 103005.
    QCOMPARE(kept.path, fx.path(QStringLiteral("unsaved/box100-20261217-103005-Index 1.avi")));
    QVERIFY(kept.commentWritten);
    // The returned text and the file must say the same. All of it is ASCII here, so toLatin1 loses
    // nothing.
    QCOMPARE(kept.comment.toLatin1(), comment);
    QCOMPARE(filesIn(fx.path(QStringLiteral("unsaved"))),
        (QStringList { "box100-20261217-103005-Index 1.avi", "box100-20261217-103005-Index 1.txt" }));
    QCOMPARE(fx.readFile(QStringLiteral("unsaved/box100-20261217-103005-Index 1.avi")), recording);
    QCOMPARE(fx.readFile(QStringLiteral("unsaved/box100-20261217-103005-Index 1.txt")), comment);
    QVERIFY(!QFile::exists(fx.path(QStringLiteral("temp/rec.avi"))));
}

// Supplies main() and runs the class above. The class is declared in a .cpp file, so the moc file
// has to be included after it, or its Q_OBJECT members stay undefined at link time.
QTEST_MAIN(TestMessageStore)
#include "tst_message_store.moc"
