/*
 * Tests the fax queue's rows together with the page files they name: numbering, copying and
 * recognising pages in faxout, splitting and joining the attachments text, classing a status, and
 * inserting, reading and deleting rows. Tests that touch files build a ProgramFolderFixture first,
 * and those that need the database call createMissingDatabases before opening it. The databases
 * are opened under one shared connection name, which is closed after each test so the next can
 * open it on its own folder. The attachments text links both halves: a row stores its page paths
 * as one text, and deleting or reopening a row works from that text.
 */
#include "core/conversions.h"
#include "core/database.h"
#include "core/schema.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using FaxPageFiles::Creator;

namespace {

// Opening and closing must use the same name, or cleanup would leave the connection of one test's
// database open for the next.
const QString kConnection = QStringLiteral("queue test");

// The content is only the start of a little-endian TIFF header, not a readable picture. That is
// enough here, as these tests look at names, existence and bytes and decode no page.
void makePages(const ProgramFolderFixture &fixture, const QList<int> &numbers)
{
    for (const int number : numbers)
        fixture.writeFile(QStringLiteral("faxout/zrf%1.tif").arg(number), "II*");
}

// A row whose texts each name their column, so a value read back shows where it was stored.
FaxQueueRow namedRow(qint32 mailbox, const QString &attachments)
{
    // faxid is not set: a test that needs the id of an inserted row reads it back from the table.
    FaxQueueRow row;
    // Some texts end in a blank, so whoever compares them with the column name has to trim first.
    row.tofax = QStringLiteral("tofax ");
    row.toname = QStringLiteral("toname ");
    row.tocompany = QStringLiteral("tocompany ");
    row.resolution = QStringLiteral("resolution");
    row.send_type = QStringLiteral("send_type");
    row.send_hour = QStringLiteral("send_hour");
    row.send_minutes = QStringLiteral("send_minutes");
    row.send_day = QStringLiteral("send_day");
    row.send_month = QStringLiteral("send_month");
    row.send_year = QStringLiteral("send_year");
    row.subject = QStringLiteral("subject ");
    row.coverpage = QStringLiteral("coverpage");
    row.comments = QStringLiteral("comments ");
    row.fromfax = QStringLiteral("fromfax ");
    row.fromphone = QStringLiteral("fromphone ");
    row.fromname = QStringLiteral("fromname ");
    row.fromcompany = QStringLiteral("fromcompany ");
    // Numbers cannot name their column, so the two try counts get different values, 3 and 2;
    // swapped columns would show.
    row.use_callingcard = 1;
    row.attachments = attachments;
    row.total_tries = 3;
    row.last_try = 2;
    row.current_status = QStringLiteral("current_status");
    row.pages = QStringLiteral("pages");
    row.a_send_hour = QStringLiteral("a_send_hour");
    row.a_send_minutes = QStringLiteral("a_send_minutes");
    row.a_send_day = QStringLiteral("a_send_day");
    row.a_send_month = QStringLiteral("a_send_month");
    row.a_send_year = QStringLiteral("a_send_year");
    row.faxmailbox = mailbox;
    return row;
}

} // namespace

class TestFaxQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed one. By
    // then the test's own QSqlDatabase and query objects are gone, so nothing holds the connection
    // any more.
    void cleanup() { Db::close(kConnection); }

    // Each row gives a stored text, the paths read from it and the text written back from those
    // paths. Text and written form may differ: "a+b" reads as two paths but is written "a+b+ ",
    // with a plus after each path and one blank at the end.
    void attachmentsBothWays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("written");
        const QString a = QStringLiteral("/p/faxout/zrf12.tif");
        const QString b = QStringLiteral("/p/faxout/zrf13.tif");
        QTest::newRow("cover page only") << " " << QStringList() << " ";
        // No paths are written as one blank, not as an empty text, so both an empty text and a
        // single blank come back as " ".
        QTest::newRow("empty") << "" << QStringList() << " ";
        QTest::newRow("two files") << a + "+" + b + "+ " << QStringList { a, b } << a + "+" + b + "+ ";
        QTest::newRow("last path without +") << a + "+" + b << QStringList { a, b } << a + "+" + b + "+ ";
        QTest::newRow("outer blanks") << "  " + a + "+  " << QStringList { a } << a + "+ ";
        // Only the piece after the last plus is dropped. An empty piece between two paths stays as
        // an empty path, so "a++b+ " gives three entries and is written back unchanged.
        QTest::newRow("empty piece stays") << a + "++" + b + "+ " << QStringList { a, "", b } << a + "++" + b + "+ ";
        QTest::newRow("blank in a path") << "/p/faxout/my page.tif+ " << QStringList { "/p/faxout/my page.tif" }
                                         << "/p/faxout/my page.tif+ ";
    }
    void attachmentsBothWays()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QFETCH(QString, written);
        QCOMPARE(FaxPageFiles::attachmentPaths(text), paths);
        QCOMPARE(FaxPageFiles::attachmentsText(paths), written);
    }

    // A page counts as the row's own only if it lies directly in faxout under the program folder,
    // whatever the case of the folder names. Since own pages are deleted with their row, a path
    // wrongly taken as own would cost a foreign file.
    void pageFilesOfARow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("own");
        QTest::newRow("a page in faxout") << "/p/faxout/zrf3.tif" << true;
        QTest::newRow("folder in other case") << "/p/FaxOut/zrt2_1.tif" << true;
        QTest::newRow("program folder in other case") << "/P/faxout/zrf3.tif" << true;
        QTest::newRow("a subfolder") << "/p/faxout/old/zrf3.tif" << false;
        // A backslash in the name disqualifies the path even though its part before the last slash
        // is faxout itself.
        QTest::newRow("backslash inside") << "/p/faxout/old\\zrf3.tif" << false;
        QTest::newRow("up and out") << "/p/faxout/../voice.mdb" << false;
        // This path and the next name a folder and no file in it, so they are not pages.
        QTest::newRow("the folder itself") << "/p/faxout/" << false;
        QTest::newRow("dot") << "/p/faxout/." << false;
        // Comparing the beginning of the path without the closing slash would wrongly accept this
        // one.
        QTest::newRow("a like-named folder") << "/p/faxout2/zrf3.tif" << false;
        QTest::newRow("elsewhere") << "/home/kim/letter.tif" << false;
        // The path is judged as it stands, without trimming.
        QTest::newRow("leading blank") << " /p/faxout/zrf3.tif" << false;
    }
    void pageFilesOfARow()
    {
        QFETCH(QString, path);
        QFETCH(bool, own);
        QCOMPARE(FaxPageFiles::isFaxOutPage(path, QStringLiteral("/p/")), own);
        // The path under test sits between two mentions of the same page. This shows that order is
        // kept, that a foreign path drops out without ending the search, and that duplicates stay:
        // an own path gives three entries, a foreign one two.
        const QString mine = QStringLiteral("/p/faxout/zrf1.tif");
        const QStringList expected = own ? QStringList { mine, path, mine } : QStringList { mine, mine };
        QCOMPARE(FaxPageFiles::pageFilesOf(mine + "+" + path + "+" + mine + " ", QStringLiteral("/p/")), expected);
    }

    // Sent needs the exact text "send ok". Failed is looser: blanks in front and case do not
    // matter, and more text may follow "send failed" or "cancelled". Whatever fits neither is
    // Queued, the empty status included.
    void statusClass_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<FaxQueue::StatusClass>("expected");
        using C = FaxQueue::StatusClass;
        QTest::newRow("send ok") << "send ok" << C::Sent;
        // One blank at the end is enough to miss Sent, while the blanks in front of SEND FAILED
        // below do no harm.
        QTest::newRow("send ok with a blank") << "send ok " << C::Queued;
        QTest::newRow("Send OK") << "Send OK" << C::Queued;
        QTest::newRow("pending") << "pending" << C::Queued;
        QTest::newRow("retry") << "retry 1 of 2, Could not connect to remote fax machine" << C::Queued;
        QTest::newRow("send failed") << "send failed,Command was not acknowledged with OK" << C::Failed;
        QTest::newRow("send failed, a file") << "send failed,/p/faxout/zrf1.tif does not exist." << C::Failed;
        QTest::newRow("blanks and capitals") << "  SEND FAILED,x" << C::Failed;
        QTest::newRow("cancelled, any case") << "CanCelled by the user" << C::Failed;
        QTest::newRow("cancelled alone") << "cancelled" << C::Failed;
        QTest::newRow("cancel") << "cancel" << C::Queued;
        QTest::newRow("engine text of code 14") << "Fax transmission aborted" << C::Queued;
        QTest::newRow("empty") << "" << C::Queued;
    }
    void statusClass()
    {
        QFETCH(QString, status);
        QFETCH(FaxQueue::StatusClass, expected);
        QCOMPARE(FaxQueue::statusClass(status), expected);
    }

    // zrf0-zrf4 and zrf6 present: an added file takes 5; a reopen of two takes 5, then 7.
    void nextFreePageFile()
    {
        // Files in faxout are the only record of used numbers.
        ProgramFolderFixture fixture(4);
        makePages(fixture, { 0, 1, 2, 3, 4, 6 });
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeAdd), 5);
        QCOMPARE(FaxPageFiles::pageFilePath(5), fixture.path(QStringLiteral("faxout/zrf5.tif")));

        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeReopen), 5);
        // A search reserves nothing: 5 stays free until its file exists. Without this line the
        // next search would give 5 again.
        makePages(fixture, { 5 });
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeReopen), 7);
        // A broadcast goes on from the last number it used, past a number freed below it.
        QFile::remove(fixture.path(QStringLiteral("faxout/zrf1.tif")));
        // The last number used is 5, and 6 exists, so the answer is 7 although 1 is free. The next
        // call passes no last number and finds that 1.
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::Broadcast, 5), 7);
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::FaxPrinter), 1);
    }

    // Only the name the system writes takes a number; any entry of that name does, even one
    // that cannot be read, since writing there would fail or take another row's file.
    void whatTakesANumber()
    {
        ProgramFolderFixture fixture(4);
        makePages(fixture, { 0 });
        // The three near misses are a leading zero, capitals and a longer extension. With only
        // zrf0.tif counting, 1 is still free. The test needs a file system that tells case apart,
        // as zrf1.tif is made beside ZRF1.TIF below.
        fixture.writeFile(QStringLiteral("faxout/zrf01.tif"), "x");
        fixture.writeFile(QStringLiteral("faxout/ZRF1.TIF"), "x");
        fixture.writeFile(QStringLiteral("faxout/zrf1.tiff"), "x");
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeAdd), 1);

        makePages(fixture, { 1 });
        // Numbers 1 to 3 are now taken by a file without permissions, a folder and a link, which
        // leaves 4.
        QFile::setPermissions(fixture.path(QStringLiteral("faxout/zrf1.tif")), QFileDevice::Permissions());
        QDir().mkpath(fixture.path(QStringLiteral("faxout/zrf2.tif")));
        // The link's target does not exist, and QFile::exists answers false for such a link, so
        // that check alone would give 3 away as free.
        QVERIFY(QFile::link(fixture.path(QStringLiteral("gone.tif")), fixture.path(QStringLiteral("faxout/zrf3.tif"))));
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeAdd), 4);
    }

    // A reopened fax gets fresh copies of its own pages that still exist, numbered from 1 each
    // time; a page that is gone and a file outside faxout are passed over.
    void reopenCopiesOwnPages()
    {
        ProgramFolderFixture fixture(4);
        // With zrf0 written below, the numbers 5 and 7 are the first two free ones.
        makePages(fixture, { 1, 2, 3, 4, 6 });
        // The two source pages get contents of their own, so the copies show which page each came
        // from.
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "first page");
        fixture.writeFile(QStringLiteral("faxout/zrf2.tif"), "second page");
        fixture.writeFile(QStringLiteral("letter.tif"), "not a page of the row");
        // The missing page and the foreign file stand between the two good pages, so the copying
        // has to go on past both.
        const QString attachments = FaxPageFiles::attachmentsText(
            { fixture.path(QStringLiteral("faxout/zrf0.tif")), fixture.path(QStringLiteral("faxout/zrf9.tif")),
                fixture.path(QStringLiteral("letter.tif")), fixture.path(QStringLiteral("faxout/zrf2.tif")) });

        const FaxPageFiles::ReopenedPages reopened = FaxPageFiles::copyPagesOfRow(attachments);
        QVERIFY(!reopened.outOfNumbers);
        // zrf0 becomes zrf5 and zrf2 becomes zrf7, in the row's order; the two entries passed over
        // use up no number.
        QCOMPARE(reopened.paths,
            QStringList(
                { fixture.path(QStringLiteral("faxout/zrf5.tif")), fixture.path(QStringLiteral("faxout/zrf7.tif")) }));
        QCOMPARE(fixture.readFile(QStringLiteral("faxout/zrf5.tif")), QByteArray("first page"));
        QCOMPARE(fixture.readFile(QStringLiteral("faxout/zrf7.tif")), QByteArray("second page"));
        QVERIFY(FaxPageFiles::copyPagesOfRow(QStringLiteral(" ")).paths.isEmpty());
    }

    // A station without faxout (a workstation) gets one at its first search.
    void faxOutIsMade()
    {
        ProgramFolderFixture fixture(1);
        QVERIFY(!QFileInfo::exists(fixture.path(QStringLiteral("faxout"))));
        // The search itself makes the folder. In an empty one an added file starts at 0.
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeAdd), 0);
        QVERIFY(QFileInfo(fixture.path(QStringLiteral("faxout"))).isDir());
        // The folder is still empty, so 0 is free, yet a reopen starts at 1.
        QCOMPARE(FaxPageFiles::nextFreePageNumber(Creator::ComposeReopen), 1);
    }

    // Every value lands in the column of its name and reads back as written, blanks included.
    void rowInsertedAndRead()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        const FaxQueueRow written = namedRow(100, QStringLiteral("zrf1.tif+ "));
        QString error;
        QVERIFY(FaxQueue::insertRow(db, written, &error));
        // A second row in another mailbox gives the mailbox filter below something to leave out.
        QVERIFY(FaxQueue::insertRow(db, namedRow(205, QStringLiteral(" ")), &error));

        QSqlQuery query = Db::select(db, QStringLiteral("SELECT * FROM faxes ORDER BY faxid"));
        QVERIFY(query.next());
        const QSqlRecord record = query.record();
        const Schema::Table *faxes = Schema::findTable(QStringLiteral("faxes"));
        // QCOMPARE wants both sides of one type, hence the casts. Equal counts come first because
        // the loop uses the record's index in the schema's column list.
        QCOMPARE(qsizetype(record.count()), qsizetype(faxes->columns.size()));
        // These columns hold numbers or a text of their own, so the comparison with the column
        // name leaves them out.
        const QStringList unnamed { "faxid", "use_callingcard", "attachments", "total_tries", "last_try",
            "faxmailbox" };
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
            QCOMPARE(name, QString::fromLatin1(faxes->columns[std::size_t(i)].name));
            if (!unnamed.contains(name))
                QCOMPARE(Conv::trimBlanks(record.value(i).toString()), name);
        }
        QCOMPARE(record.value(QStringLiteral("attachments")).toString(), QStringLiteral("zrf1.tif+ "));
        QCOMPARE(record.value(QStringLiteral("faxmailbox")).toInt(), 100);
        QCOMPARE(record.value(QStringLiteral("total_tries")).toInt(), 3);
        const qint32 faxid = record.value(QStringLiteral("faxid")).toInt();
        // Only the first of two rows was fetched, so the select is still active; assigning an
        // empty query releases it before the next reads.
        query = QSqlQuery();

        const std::optional<FaxQueueRow> read = FaxQueue::rowById(db, faxid);
        QVERIFY(read);
        QCOMPARE(read->faxid, faxid);
        QCOMPARE(read->tofax, written.tofax);
        QCOMPARE(read->coverpage, written.coverpage);
        QCOMPARE(read->a_send_year, written.a_send_year);
        QCOMPARE(read->use_callingcard, 1);
        QCOMPARE(read->last_try, 2);
        QCOMPARE(read->faxmailbox, 100);
        // An id that no row has gives no value, not a row of defaults.
        QVERIFY(!FaxQueue::rowById(db, faxid + 10));

        QCOMPARE(FaxQueue::allRows(db).size(), 2);
        const QList<FaxQueueRow> mailbox = FaxQueue::rowsOfMailbox(db, 205);
        QCOMPARE(mailbox.size(), 1);
        QCOMPARE(mailbox.first().attachments, QStringLiteral(" "));
        QVERIFY(FaxQueue::rowsOfMailbox(db, 101).isEmpty());
        QVERIFY(FaxQueue::allRows(db, FaxQueue::Table::TempFaxes).isEmpty());
    }

    // A refused insert says why, in the database's words, and leaves no row.
    void refusedInsertSaysWhy()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        // The database exists and can be read; only writing through this connection is refused.
        const QSqlDatabase db = Db::openReadOnly(kConnection, Db::faxPath());
        QString error;
        QVERIFY(!FaxQueue::insertRow(db, namedRow(100, QStringLiteral(" ")), &error));
        QVERIFY2(error.contains(QStringLiteral("readonly"), Qt::CaseInsensitive), qPrintable(error));
        // An empty list alone could also come from a failed read, so the flag has to confirm that
        // the table was read.
        bool ok = false;
        QVERIFY(FaxQueue::allRows(db, FaxQueue::Table::Faxes, &ok).isEmpty());
        QVERIFY(ok);
    }

    // The row's own page files go with it; a file it names outside faxout stays.
    void deleteTakesOwnPagesOnly()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        makePages(fixture, { 1, 2, 3 });
        fixture.writeFile(QStringLiteral("letter.tif"), "II*");
        const QString page1 = fixture.path(QStringLiteral("faxout/zrf1.tif"));
        const QString page2 = fixture.path(QStringLiteral("faxout/zrf2.tif"));
        const QString outside = fixture.path(QStringLiteral("letter.tif"));
        // The foreign file stands between the two pages, so removing page2 shows that the deletion
        // goes on past it.
        QVERIFY(FaxQueue::insertRow(db, namedRow(100, FaxPageFiles::attachmentsText({ page1, outside, page2 }))));
        QVERIFY(FaxQueue::insertRow(db, namedRow(100, QStringLiteral(" "))));
        const qint32 faxid = FaxQueue::allRows(db).first().faxid;

        QVERIFY(FaxQueue::deleteRow(db, faxid));
        QVERIFY(!QFile::exists(page1));
        QVERIFY(!QFile::exists(page2));
        QVERIFY(QFile::exists(outside));
        // No row names zrf3.tif. It stays because the deletion goes by the row's attachments, not
        // by what lies in faxout.
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("faxout/zrf3.tif"))));
        QVERIFY(!FaxQueue::rowById(db, faxid));
        QCOMPARE(FaxQueue::allRows(db).size(), 1);
    }
};

// The generated main runs the private slots. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFaxQueue)
#include "tst_fax_queue.moc"
