/*
 * Runs a real StationServer on a loopback port and talks to it through plain sockets, comparing
 * reply bytes, fax queue rows, the files in faxout and the error log. Before each test, init()
 * builds a fresh program folder with databases, two mailboxes and a server, and cleanup() takes
 * them down in reverse. Server and workstations share the test's thread, so neither side moves on
 * until a wait runs the event loop; that is why the server's state is polled rather than read at
 * once. Connections are numbered from 1, and page files carry that number in their names.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_server.h"
#include "support/fixture.h"
#include "tiff_page_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <list>
#include <memory>

using Station::Tag;

namespace {

constexpr int kWaitMs = 10000;

// A workstation on loopback, byte for byte; from another loopback address when given.
class Peer {
public:
    explicit Peer(quint16 port, const QString &from = {})
    {
        if (!from.isEmpty())
            m_socket.bind(QHostAddress(from));
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // Tells only that this side is connected. The server may not have taken the connection yet, so
    // a test that looks into the server has to wait for the server's own state as well.
    bool connected()
    {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    // The next whole reply, or empty when the connection closed (or nothing came in time).
    QByteArray reply()
    {
        (void)QTest::qWaitFor(
            [this] {
                // Arrivals are gathered until they end with the terminator or the connection is
                // gone. Two replies that come in together are returned as one string, and a reply
                // that stops short is returned as far as it came, to fail in the caller's
                // comparison.
                m_received += m_socket.readAll();
                return m_received.endsWith(Station::kTerminator) || m_socket.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        m_received += m_socket.readAll();
        return std::exchange(m_received, {});
    }
    // One request, one reply. For a request that gets no answer, the call ends when the server
    // closes the connection, or after kWaitMs if it stays open.
    QByteArray exchange(Tag tag, const QByteArray &body)
    {
        send(Station::message(tag, body));
        return reply();
    }
    bool closedByServer()
    {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    }
    bool login(const QString &mailbox, const QString &pin)
    {
        return exchange(Tag::Login, StationBody::loginBody(mailbox, pin).toLatin1())
            .startsWith("<LOGIN RESPONSE>AUTHORIZED");
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A pool whose one thread is held until release(): what is started on it waits meanwhile.
struct HeldPool {
    QThreadPool pool;
    QSemaphore gate;
    HeldPool()
    {
        pool.setMaxThreadCount(1);
        pool.start([this] { gate.acquire(); });
    }
    // The gate must open before waitForDone(), which would otherwise wait forever for the held
    // task. The pool in turn must be done before the members are destroyed, because that task uses
    // the gate.
    ~HeldPool()
    {
        release();
        pool.waitForDone();
    }
    void release()
    {
        // Once the held task has taken its permit, available() is 0 again. The flag is therefore
        // what keeps a second call, such as the destructor's after the test's own, from adding
        // another permit.
        if (gate.available() == 0 && !released) {
            released = true;
            gate.release();
        }
    }
    bool released = false;
};

QByteArray sendFaxBody(const QString &toName = QStringLiteral("Bo "))
{
    FaxQueueRow row;
    row.faxmailbox = 105;
    row.toname = toName;
    row.total_tries = 1;
    return FaxSubmission::sendFaxText(row).toLatin1();
}

// Counts the rows over a connection of its own and gives -1 when the table can't be read. The case
// that deletes the fax database expects just that -1.
int faxRowCount()
{
    bool ok = false;
    int count = -1;
    {
        // The inner block ends the handle's life before Db::close(): Qt wants a connection's
        // handles gone before the connection is removed.
        const QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::faxPath());
        count = int(FaxQueue::allRows(db, FaxQueue::Table::Faxes, &ok).size());
    }
    Db::close(QStringLiteral("test rows"));
    return ok ? count : -1;
}

QStringList faxOutEntries()
{
    return QDir(gProgramDir + QStringLiteral("faxout")).entryList(QDir::Files);
}

// A page whose one directory names `strips` strips, all held but the last, which ends with
// the body; `loop`: the directory names itself as the next.
QByteArray pageOfStrips(quint32 strips, bool loop)
{
    using TiffPageBytes::entry;
    using TiffPageBytes::little;
    // Layout: header (8 bytes), directory (30), offsets, counts, last strip (16). `offsets` is 8 +
    // 2 + 24 + 4 = 38; with 262144 strips the counts start at 1048614 and the page is 2097206
    // bytes long.
    const quint32 offsets = 8 + 2 + 2 * 12 + 4;
    const quint32 counts = offsets + 4 * strips;
    const quint32 size = counts + 4 * strips + 16;
    QByteArray page = QByteArray("II*\0", 4) + little(8, 4) + little(2, 2);
    page += entry(273, 4, strips, offsets) + entry(279, 4, strips, counts) + little(loop ? 8 : 0, 4);
    QByteArray offsetArray;
    QByteArray countArray;
    for (quint32 i = 0; i + 1 < strips; ++i) {
        offsetArray += little(0, 4);
        countArray += little(8, 4);
    }
    // Only the last strip reaches the page's end; the others all name the 8 header bytes. The page
    // is therefore incomplete until its final byte has arrived.
    offsetArray += little(size - 16, 4);
    countArray += little(16, 4);
    // The strip data holds the terminator, so arrivals can end there before the page does.
    return page + offsetArray + countArray + QByteArray("[EOFTAVRIK]\x55\x55\x55\x55\x55", 16);
}

// Puts a row into the queue without going through the server, to tie a mailbox to a file it did
// not upload. `attachments` has to be the path followed by "+ ", the form the server itself
// stores.
bool queueRowOf(qint32 mailbox, const QString &attachments)
{
    FaxQueueRow row;
    row.faxmailbox = mailbox;
    row.attachments = attachments;
    bool done = false;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("test insert"), Db::faxPath());
        done = FaxQueue::insertRow(db, row);
    }
    Db::close(QStringLiteral("test insert"));
    return done;
}

} // namespace

class TestStationRequests : public QObject {
    Q_OBJECT
private:
    // The order matters: members are destroyed from the last to the first, so the server goes
    // before the listener it was given, and the folder goes last.
    std::unique_ptr<ProgramFolderFixture> m_fixture;
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<StationServer> m_server;

    quint16 port() const { return m_listener->serverPort(); }
    // Serves as a restart too: the program folder stays, so the new server finds what the old one
    // kept on disk. Each call listens on a newly picked port, so peers for the new server have to
    // ask port() again.
    void startServer(StationLimits limits = {})
    {
        m_server.reset();
        m_listener = std::make_unique<QTcpServer>();
        QVERIFY(m_listener->listen(QHostAddress::LocalHost, 0));
        m_server = std::make_unique<StationServer>(m_listener.get(), 25, nullptr, limits);
    }

    // Mailboxes whose PINs begin with 0 (300 hashed, 302 kept in clear) and 301 with 123.
    static bool addZeroPins()
    {
        bool done = false;
        {
            const QSqlDatabase db = Db::open(QStringLiteral("test zero pins"), Db::voicePath());
            done = Db::exec(db,
                QStringLiteral(
                    "INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('300', ?), ('301', ?), ('302', '0042')"),
                { PinHash::hashPin(QStringLiteral("0123")), PinHash::hashPin(QStringLiteral("123")) });
        }
        Db::close(QStringLiteral("test zero pins"));
        return done;
    }

private Q_SLOTS:
    // Runs before each test and each data row. Some tests call cleanup() and init() themselves as
    // well, to give each of their cases an empty folder and no earlier failed logins.
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>(9);
        QVERIFY(createMissingDatabases());
        QDir().mkpath(gProgramDir + QStringLiteral("faxout"));
        QSqlDatabase db = Db::open(QStringLiteral("test users"), Db::voicePath());
        QVERIFY(
            Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('105', ?), ('204', '7391')"),
                { PinHash::hashPin(QStringLiteral("4242")) }));
        db = QSqlDatabase();
        Db::close(QStringLiteral("test users"));
        gFaxName = QStringLiteral("Server Own");
        startServer();
    }
    void cleanup()
    {
        // The server first, as it uses both the listener and the folder. Resetting an empty
        // pointer does nothing, so a test may call this itself before the framework does.
        m_server.reset();
        m_listener.reset();
        m_fixture.reset();
    }

    void loggedInWorkstationUploadsAFax()
    {
        Peer peer(port());
        QVERIFY(peer.connected());
        // Not logged in: no answer, so the next reply is the LOGIN's alone.
        peer.send(Station::message(Tag::StoreSettings, "<FAX_NAME>x</FAX_NAME>"));
        // The bytes are gone from this side, and the wait below gives the server time to handle
        // them. The empty ReceiveBuffer then shows that the message was dropped, not kept until
        // after the login.
        QTRY_COMPARE(peer.socket().bytesToWrite(), 0);
        QVERIFY(waitPastTimers(100));
        QVERIFY(m_server->connection(1).ReceiveBuffer.isEmpty());
        QVERIFY(peer.login(QStringLiteral("0105"), QStringLiteral("4242")));
        QCOMPARE(peer.exchange(Tag::StoreSettings,
                     StationBody::identityBlock({ " Ann ", "Lee", "5550100", "5550101" }).toLatin1()),
            QByteArray("<STORE SETTINGS RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(Settings::read("fax", "name105", {}), QStringLiteral("Ann"));
        // Another mailbox still gets the server's own identity.
        Peer other(port());
        QVERIFY(other.connected());
        QVERIFY(other.exchange(Tag::Login, StationBody::loginBody("204", "7391").toLatin1())
                    .contains("<FAX_NAME>Server Own</FAX_NAME>"));

        // A page in TIFF form with nothing in it: an 8-byte header that points at 8, a directory
        // of no entries and a zero for the next one, 8 + 2 + 4 = 14 bytes.
        const QByteArray page("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
        QCOMPARE(peer.exchange(Tag::WriteFax, page), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(peer.exchange(Tag::SendFax, sendFaxBody(QStringLiteral("O'Brien "))),
            QByteArray("<SEND FAX RESPONSE>OK[EOFTAVRIK]"));
        const QString pagePath = StationServer::pageFilePath(1, 1);
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt1_1.tif")), page);
        QCOMPARE(peer.exchange(Tag::SendFax, sendFaxBody()), QByteArray("<SEND FAX RESPONSE>OK[EOFTAVRIK]"));
        QSqlDatabase db = Db::open(QStringLiteral("check"), Db::faxPath());
        const QList<FaxQueueRow> rows = FaxQueue::allRows(db);
        db = QSqlDatabase();
        Db::close(QStringLiteral("check"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].faxmailbox, 105);
        QCOMPARE(rows[0].toname, QStringLiteral("O'Brien "));
        QCOMPARE(rows[0].attachments, pagePath + QStringLiteral("+ "));
        QCOMPARE(rows[0].current_status, QStringLiteral("pending"));
        QCOMPARE(rows[1].attachments, QStringLiteral(" ")); // the first took every page

        const QByteArray log = peer.exchange(Tag::FaxLog, "105,*");
        QVERIFY(log.startsWith("<FAX LOG RESPONSE>"));
        QCOMPARE(StationBody::readLogRows(QString::fromLatin1(log.mid(18).chopped(11))).size(), 2);
        QCOMPARE(peer.exchange(Tag::FaxLog, "204,*"), QByteArray("<FAX LOG RESPONSE>EOF[EOFTAVRIK]"));
        // The page can be read back because a row of this mailbox now names it. Without such a row
        // the same request gets FILE NOT FOUND, as refusalsAndLimits() shows.
        QCOMPARE(peer.exchange(Tag::ReadFile, "faxout\\zrt1_1.tif"), Station::message(Tag::ReadFileResponse, page));
    }

    void pageWithAnInnerTerminatorIsStoredWhole()
    {
        Peer peer(port());
        QVERIFY(peer.connected());
        QVERIFY(peer.login(QStringLiteral("105"), QStringLiteral("4242")));
        // One strip holding the terminator, the directory after it.
        QByteArray page("II*\0\x23\0\0\0", 8);
        // The strip is 2 + 11 + 2 + 11 = 26 bytes from offset 8 and ends at 34. One zero byte more
        // puts the directory at 35, the 0x23 in the header.
        page += "ab[EOFTAVRIK]cd[EOFTAVRIK]" + QByteArray(1, '\0');
        // Two entries: 0x0111 (strip offset) is 8 and 0x0117 (strip byte count) is 0x1a, or 26.
        // With entry count and next-directory field that makes 2 + 12 + 12 + 4 = 30 bytes.
        page += QByteArray("\x02\0"
                           "\x11\x01\x04\0\x01\0\0\0\x08\0\0\0"
                           "\x17\x01\x04\0\x01\0\0\0\x1a\0\0\0"
                           "\0\0\0\0",
            30);
        const QByteArray whole = Station::message(Tag::WriteFax, page);
        const qsizetype cut = whole.indexOf("[EOFTAVRIK]") + 11;
        peer.send(whole.first(cut));
        // Lets the server see the first part alone. If both parts arrived together, the buffer
        // would never end at the inner terminator and the test would prove nothing.
        QVERIFY(waitPastTimers(50));
        peer.send(whole.sliced(cut));
        QCOMPARE(peer.reply(), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt1_1.tif")), page);
    }

    void twentySixthConnectionIsClosedAndAFreedSocketStartsEmpty()
    {
        // A list, because a socket can be neither copied nor moved: emplace_back() builds each
        // Peer in place, and references to it stay valid while more are added.
        std::list<Peer> peers;
        for (int i = 1; i <= 25; ++i) {
            Peer &peer = peers.emplace_back(port());
            QVERIFY(peer.connected());
        }
        QTRY_VERIFY(m_server->TalkSock(25) && m_server->TalkSock(25)->state() == QAbstractSocket::ConnectedState);
        Peer extra(port());
        QVERIFY(extra.closedByServer());

        auto third = std::next(peers.begin(), 2);
        QVERIFY(third->login(QStringLiteral("105"), QStringLiteral("4242")));
        third->send("<WRITE FAX>half");
        // "<WRITE FAX>half" is 11 + 4 = 15 bytes. Waiting until all are collected makes sure that
        // the dropped connection leaves something behind to be cleared.
        QTRY_COMPARE(m_server->connection(3).ReceiveBuffer.size(), 15);
        third->socket().disconnectFromHost();
        QTRY_VERIFY(m_server->TalkSock(3)->state() != QAbstractSocket::ConnectedState);
        // Slot 3 is the only free one, so the new peer must get it, and find neither the login nor
        // the bytes of the connection before.
        Peer next(port());
        QVERIFY(next.connected());
        QTRY_VERIFY(m_server->TalkSock(3)->state() == QAbstractSocket::ConnectedState);
        QVERIFY(m_server->connection(3).LoginMailbox.isEmpty());
        QVERIFY(m_server->connection(3).ReceiveBuffer.isEmpty());
    }

    void pageFileTakesTheFirstFreeNumber()
    {
        m_fixture->writeFile(QStringLiteral("faxout/zrt3_1.tif"), "one");
        m_fixture->writeFile(QStringLiteral("faxout/zrt3_2.tif"), "two");
        // A link where a page would go is passed over, neither followed nor replaced.
        const QString link = gProgramDir + QStringLiteral("faxout/zrt3_4.tif");
        QVERIFY(QFile::link(gProgramDir + QStringLiteral("voice.mdb"), link));
        std::list<Peer> peers;
        for (int i = 1; i <= 3; ++i)
            QVERIFY(peers.emplace_back(port()).connected());
        QVERIFY(peers.back().login(QStringLiteral("105"), QStringLiteral("4242")));
        // Numbers 1 and 2 are files and 4 is the link, so the first upload gets 3 and the second
        // 5. Neither content is in TIFF form, so the terminator alone ends these pages.
        for (const char *page : { "third", "fifth" })
            QCOMPARE(peers.back().exchange(Tag::WriteFax, page), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt3_3.tif")), QByteArray("third"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt3_5.tif")), QByteArray("fifth"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt3_1.tif")), QByteArray("one"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), gProgramDir + QStringLiteral("voice.mdb"));
        QCOMPARE(m_server->connection(3).PageFiles[1], StationServer::pageFilePath(3, 5));
    }

    // Failed logins count per computer and per mailbox; a good login clears only its own
    // mailbox's count; a restart of the server forgets neither. Each step: the loopback
    // address it comes from (none: the server restarts), mailbox, PIN, and whether it must log in.
    void lockOutHoldsPerComputerAndPerMailbox()
    {
        struct Step {
            const char *from;
            const char *mailbox;
            const char *pin;
            bool in;
        };
        // And the failed logins and lock-outs the error log must hold.
        struct Case {
            const char *name;
            QList<Step> steps;
            // Attempts turned away by a lock-out are logged as failed logins too: in the first
            // case five wrong PINs and two refused right ones make 7.
            int failedLogins;
            // Computer and mailbox lock separately, so one wrong PIN that is the fifth for both
            // gives 2.
            int lockOuts;
        };
        const Step wrong300 { "127.0.0.1", "300", "1", false };
        const Step own105 { "127.0.0.1", "105", "4242", true };
        const QList<Case> cases = {
            { "good logins between guesses",
                { wrong300, wrong300, wrong300, wrong300, own105, wrong300, { "127.0.0.1", "105", "4242", false },
                    { "127.0.0.2", "105", "4242", true }, { "127.0.0.2", "300", "0123", false } },
                7, 2 },
            { "one mailbox guessed from several computers",
                { { "127.0.0.1", "300", "1", false }, { "127.0.0.1", "300", "2", false },
                    { "127.0.0.2", "300", "3", false }, { "127.0.0.2", "300", "4", false },
                    { "127.0.0.3", "300", "5", false }, { "127.0.0.4", "300", "0123", false },
                    { "127.0.0.4", "105", "4242", true } },
                6, 1 },
            { "a good login clears its own mailbox only",
                { { "127.0.0.1", "300", "1", false }, { "127.0.0.1", "300", "2", false },
                    { "127.0.0.2", "300", "3", false }, { "127.0.0.2", "300", "4", false },
                    { "127.0.0.3", "300", "0123", true }, { "127.0.0.4", "300", "5", false },
                    { "127.0.0.4", "300", "0123", true } },
                5, 0 },
            { "a restart between guesses and after the lock-out",
                { wrong300, wrong300, { nullptr, "", "", false }, wrong300, wrong300,
                    { "127.0.0.2", "105", "4242", true }, wrong300, { nullptr, "", "", false },
                    { "127.0.0.1", "105", "4242", false }, { "127.0.0.2", "300", "0123", false } },
                7, 2 },
        };
        for (const Case &testCase : cases) {
            // A new folder for each case, since failures are kept on disk and would otherwise
            // count in the next case.
            cleanup();
            init();
            QVERIFY(addZeroPins());
            for (qsizetype i = 0; i < testCase.steps.size(); ++i) {
                const Step &step = testCase.steps[i];
                if (!step.from) {
                    // Only the server is renewed here; unlike with init(), the folder and the
                    // failures kept in it stay.
                    startServer();
                    continue;
                }
                Peer peer(port(), QString::fromLatin1(step.from));
                QVERIFY2(peer.connected(), testCase.name);
                const bool in = peer.login(QString::fromLatin1(step.mailbox), QString::fromLatin1(step.pin));
                QVERIFY2(in == step.in, qPrintable(QStringLiteral("%1, step %2").arg(testCase.name).arg(i + 1)));
            }
            // Each failure and each lock-out is on record with its time.
            const QString log = QString::fromUtf8(m_fixture->readFile(QStringLiteral("debugerrstation.txt")));
            const QRegularExpression failed(QStringLiteral("Failed login for mailbox \\d+ from 127\\.0\\.0\\.\\d at "
                                                           "\\d+/\\d+/\\d{4} \\d+:\\d\\d:\\d\\d [AP]M: "));
            const QRegularExpression lockOut(
                QStringLiteral("5 failed logins (from 127\\.0\\.0\\.\\d|for mailbox \\d+) at "
                               "\\d+/\\d+/\\d{4} \\d+:\\d\\d:\\d\\d [AP]M: its logins fail "
                               "for 10 minutes"));
            QVERIFY2(log.count(failed) == testCase.failedLogins, testCase.name);
            QVERIFY2(log.count(lockOut) == testCase.lockOuts, testCase.name);
        }
    }

    // A PIN takes tens of milliseconds to check: while one is checked, other workstations are
    // served, and the requests sent behind the LOGIN wait for its answer, in order.
    void aLoginBeingCheckedHoldsNoOtherWorkstation()
    {
        Peer other(port());
        QVERIFY(other.connected());
        QVERIFY(other.login(QStringLiteral("204"), QStringLiteral("7391")));
        HeldPool held;
        m_server->runPinChecksOn(&held.pool);
        Peer peer(port());
        QVERIFY(peer.connected());
        peer.send(Station::message(Tag::Login, StationBody::loginBody("105", "4242").toLatin1()));
        // The server stops reading connection 2 while its LOGIN is being checked. Waiting for that
        // makes sure the next request arrives during the check and not ahead of it.
        QTRY_VERIFY(m_server->readingPaused(2));
        const QByteArray settings = Station::message(Tag::StoreSettings, "<FAX_NAME>x</FAX_NAME>");
        const QByteArray stored("<STORE SETTINGS RESPONSE>OK[EOFTAVRIK]");
        peer.send(settings);
        other.send(settings);
        QCOMPARE(other.reply(), stored);
        QCOMPARE(peer.socket().bytesAvailable(), 0);
        held.release();
        // The settings reply that follows shows that the request was kept until the login had
        // succeeded: handled any earlier, it would have been dropped without an answer, as
        // messages before a login are.
        QVERIFY(peer.reply().startsWith("<LOGIN RESPONSE>AUTHORIZED"));
        QCOMPARE(peer.reply(), stored);
    }

    // Guesses checked at once get no further than guesses one after another: of seven wrong
    // PINs sent together from one computer, five are checked and the rest meet the lock-out.
    void guessesAtOnceMeetTheLockOut()
    {
        QVERIFY(addZeroPins());
        HeldPool held;
        m_server->runPinChecksOn(&held.pool);
        std::list<Peer> peers;
        for (int i = 0; i < 7; ++i) {
            peers.emplace_back(port());
            QVERIFY(peers.back().connected());
            peers.back().send(
                Station::message(Tag::Login, StationBody::loginBody("300", QString::number(1000 + i)).toLatin1()));
        }
        held.release();
        // A wrong PIN and a lock-out get the same reply, so only the log can show that five
        // guesses were checked and two were not.
        for (Peer &peer : peers)
            QCOMPARE(peer.reply(), QByteArray("<LOGIN RESPONSE>FAILED[EOFTAVRIK]"));
        const QString log = QString::fromUtf8(m_fixture->readFile(QStringLiteral("debugerrstation.txt")));
        QCOMPARE(log.count(QStringLiteral(": wrong mailbox or PIN")), 5);
        QCOMPARE(log.count(QStringLiteral(": the computer is locked out")), 2);
    }

    // What the kept failed logins hold when the server starts: a lock-out still running, one
    // that ended while the server was stopped, and a file that is not what the server wrote.
    void keptLockOutsAtStart_data()
    {
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<bool>("in");
        QTest::addColumn<QString>("logged");
        const auto lockedUntil = [](qint64 end) {
            return QStringLiteral(R"({"computers":{},"mailboxes":{"105":{"failures":[],"lockedUntil":%1}}})")
                .arg(end)
                .toLatin1();
        };
        // An end far ahead (a clock set back since) is cut to one lock-out's length.
        QTest::newRow("still locked") << lockedUntil(qint64(4102444800000)) << false << "the mailbox is locked out";
        QTest::newRow("ended while stopped") << lockedUntil(1000) << true << "";
        // JSON that breaks off: the server notes this in its log and starts without lock-outs, so
        // the login still works.
        QTest::newRow("not the server's") << QByteArray("{\"computers\": [1,") << true << "cannot be read";
    }
    void keptLockOutsAtStart()
    {
        QFETCH(QByteArray, kept);
        QFETCH(bool, in);
        QFETCH(QString, logged);
        m_fixture->writeFile(QStringLiteral("stationlogins.json"), kept);
        startServer();
        Peer peer(port());
        QVERIFY(peer.connected());
        QCOMPARE(peer.login(QStringLiteral("105"), QStringLiteral("4242")), in);
        const QString log = QString::fromUtf8(m_fixture->readFile(QStringLiteral("debugerrstation.txt")));
        // The empty case needs a check of its own, because contains() with an empty string is true
        // for whatever the log holds.
        QVERIFY2(logged.isEmpty() ? log.isEmpty() : log.contains(logged), qPrintable(log));
    }

    // Every PIN a mailbox holds logs in, with or without its leading zeros as the wire form
    // reads them; another number does not.
    void pinsWithLeadingZeros_data()
    {
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("in");
        QTest::newRow("stored 0123, typed so") << "300"
                                               << "0123" << true;
        // Missing zeros are not made up for: 123 does not open a mailbox whose PIN was stored as
        // 0123.
        QTest::newRow("stored 0123, typed 123") << "300"
                                                << "123" << false;
        // The other way round works: in its wire form 0123 reads as the number 123, which is the
        // PIN stored here.
        QTest::newRow("stored 123, typed 0123") << "301"
                                                << "0123" << true;
        QTest::newRow("stored 123, typed so") << "301"
                                              << "123" << true;
        QTest::newRow("kept in clear as 0042") << "302"
                                               << "0042" << true;
        QTest::newRow("kept in clear as 0042, typed 42") << "302"
                                                         << "42" << false;
    }
    void pinsWithLeadingZeros()
    {
        QFETCH(QString, mailbox);
        QFETCH(QString, pin);
        QFETCH(bool, in);
        QVERIFY(addZeroPins());
        Peer peer(port());
        QVERIFY(peer.connected());
        QCOMPARE(peer.login(mailbox, pin), in);
    }

    // A page whose directory names itself, or names a quarter of a million strips, arrives
    // while another workstation logs in: both are answered, and the page is stored whole.
    void hostilePageDoesNotHoldOtherWorkstations_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::newRow("directory loop") << true;
        QTest::newRow("many strips") << false;
    }
    void hostilePageDoesNotHoldOtherWorkstations()
    {
        QFETCH(bool, loop);
        Peer uploader(port());
        QVERIFY(uploader.connected());
        QVERIFY(uploader.login(QStringLiteral("105"), QStringLiteral("4242")));
        const QByteArray page = pageOfStrips(262144, loop);
        const QByteArray whole = Station::message(Tag::WriteFax, page);
        // Cut where the strip's terminator ends, then in small arrivals that each end in one.
        const qsizetype cut = whole.indexOf("[EOFTAVRIK]") + 11;
        // Sends all but the last 16 bytes, which are five bytes of the strip and the real
        // terminator. The buffer then ends just like a finished message, and the server has to
        // walk the large directory to learn that the page is not complete.
        uploader.send(whole.first(cut));
        Peer other(port());
        QVERIFY(other.connected());
        other.send(Station::message(Tag::Login, StationBody::loginBody("204", "7391").toLatin1()));
        uploader.send(whole.sliced(cut));
        QVERIFY(other.reply().startsWith("<LOGIN RESPONSE>AUTHORIZED"));
        QCOMPARE(uploader.reply(), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt1_1.tif")), page);
    }

    // A workstation that asks for a page again and again without reading the replies: the
    // server's unsent bytes stay near the bound, and nothing is lost once it reads.
    void unreadRepliesStayBounded()
    {
        constexpr qsizetype kBound = 1024 * 1024;
        StationLimits limits;
        limits.mostUnsentBytes = kBound;
        startServer(limits);
        const QByteArray file(2 * 1024 * 1024, 'f');
        m_fixture->writeFile(QStringLiteral("faxout/zrt9_1.tif"), file);
        QVERIFY(queueRowOf(105, gProgramDir + QStringLiteral("faxout/zrt9_1.tif+ ")));
        Peer peer(port());
        QVERIFY(peer.connected());
        QVERIFY(peer.login(QStringLiteral("105"), QStringLiteral("4242")));
        // With a one-byte read buffer the client all but stops taking data. The system's buffers
        // fill up, and further replies stay unsent at the server, which is what the test measures.
        peer.socket().setReadBufferSize(1);
        QTcpSocket *served = m_server->TalkSock(1);
        qint64 written = 0;
        // Bounds the life of the connection made below: once this object is gone the lambda is no
        // longer called. That matters because the lambda refers to the local `written`, while the
        // server's socket lives on after the test.
        QObject counting;
        connect(served, &QTcpSocket::bytesWritten, &counting, [&written](qint64 bytes) { written += bytes; });
        qint64 mostUnsent = 0;
        bool paused = false;
        const QByteArray request = Station::message(Tag::ReadFile, "faxout\\zrt9_1.tif");
        for (int i = 0; i < 16; ++i) {
            // Bytes written plus bytes still waiting are all that was handed to the socket since
            // counting began. The sum grows when a reply is queued, not when one is sent.
            const qint64 handed = written + served->bytesToWrite();
            peer.send(request);
            // Handled (more bytes handed to the socket), or waiting unread.
            QTRY_VERIFY(written + served->bytesToWrite() > handed || m_server->readingPaused(1));
            paused = paused || m_server->readingPaused(1);
            mostUnsent = std::max(mostUnsent, served->bytesToWrite());
        }
        QVERIFY(paused);
        // A request is still answered while the unsent bytes are just under the bound, so one full
        // reply may come on top: the file plus 20 bytes of tag and 11 of terminator, which the 64
        // covers.
        QVERIFY2(mostUnsent <= kBound + file.size() + 64, qPrintable(QString::number(mostUnsent)));
        peer.socket().setReadBufferSize(0);
        QByteArray received;
        int files = 0;
        // The lambda is called anew on each try. It is done when the server has nothing unsent or
        // unread left and the bytes received so far end a message.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                mostUnsent = std::max(mostUnsent, served->bytesToWrite());
                received += peer.socket().readAll();
                return !m_server->readingPaused(1) && served->bytesToWrite() == 0 && received.endsWith("[EOFTAVRIK]")
                    && served->bytesAvailable() == 0;
            }(),
            kWaitMs);
        QVERIFY(mostUnsent <= kBound + file.size() + 64);
        // Requests that waited unread are read together, as one message that names no file.
        const QByteArray reply = Station::message(Tag::ReadFileResponse, file);
        const QByteArray notFound = Station::message(Tag::ReadFileResponse, "FILE NOT FOUND");
        int replies = 0;
        // Takes the bytes apart reply by reply. Anything at the front but a whole file or FILE NOT
        // FOUND would mean lost or mixed bytes.
        for (; !received.isEmpty(); ++replies) {
            const bool whole = received.startsWith(reply);
            QVERIFY(whole || received.startsWith(notFound));
            files += whole ? 1 : 0;
            received.remove(0, whole ? reply.size() : notFound.size());
        }
        QVERIFY(files >= 1 && replies <= 16);
    }

    // Pages uploaded without a SEND FAX go with their connection, or with the server when
    // it stops; pages a queued fax took stay.
    void pagesWithoutAFaxDoNotStay()
    {
        {
            Peer peer(port());
            QVERIFY(peer.connected());
            QVERIFY(peer.login(QStringLiteral("105"), QStringLiteral("4242")));
            QCOMPARE(peer.exchange(Tag::WriteFax, "kept"), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
            QCOMPARE(peer.exchange(Tag::SendFax, sendFaxBody()), QByteArray("<SEND FAX RESPONSE>OK[EOFTAVRIK]"));
            for (const char *page : { "loose one", "loose two" })
                QCOMPARE(peer.exchange(Tag::WriteFax, page), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
            QCOMPARE(faxOutEntries().size(), 3);
        }
        // The server learns of the closed connection through the event loop, so this has to be
        // waited for.
        QTRY_COMPARE(faxOutEntries(), QStringList { QStringLiteral("zrt1_1.tif") });

        Peer peer(port());
        QVERIFY(peer.connected());
        QVERIFY(peer.login(QStringLiteral("105"), QStringLiteral("4242")));
        QCOMPARE(peer.exchange(Tag::WriteFax, "cut by the stop"), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(faxOutEntries().size(), 2);
        m_server.reset();
        // Compared without waiting: the loose page must be gone by the time the server's
        // destructor has returned.
        QCOMPARE(faxOutEntries(), QStringList { QStringLiteral("zrt1_1.tif") });
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt1_1.tif")), QByteArray("kept"));
    }

    // Each case: a fresh server and peer, what the case does, and what it must leave: the reply
    // (empty: the server closed the connection or said nothing) and the fax rows.
    void refusalsAndLimits()
    {
        struct Case {
            const char *name;
            // Gets a fresh connection and returns the reply to compare. Where an empty reply is
            // expected, a failed login returns "no login" or similar text, so that it can't pass
            // for the refusal under test.
            std::function<QByteArray(Peer &)> run;
            QByteArray reply;
            int faxRows = 0;
        };
        const QByteArray notFound("<READ FILE RESPONSE>FILE NOT FOUND[EOFTAVRIK]");
        const QByteArray failed("<LOGIN RESPONSE>FAILED[EOFTAVRIK]");
        const auto loggedIn = [](Peer &peer) { return peer.login(QStringLiteral("105"), QStringLiteral("4242")); };
        const QList<Case> cases = {
            { "lock-out after five wrong PINs",
                [&](Peer &peer) {
                    for (int i = 0; i < 5; ++i)
                        peer.exchange(Tag::Login, StationBody::loginBody("105", "1111").toLatin1());
                    return peer.exchange(Tag::Login, StationBody::loginBody("105", "4242").toLatin1());
                },
                failed },
            { "another mailbox's file",
                [&](Peer &peer) {
                    m_fixture->writeFile(QStringLiteral("faxout/zrt9_1.tif"), "theirs");
                    // The row belongs to 204 while the peer logs in as 105. The reply is the same
                    // as for a file that no row names.
                    queueRowOf(204, gProgramDir + QStringLiteral("faxout/zrt9_1.tif+ "));
                    return loggedIn(peer) ? peer.exchange(Tag::ReadFile, "faxout\\zrt9_1.tif") : QByteArray();
                },
                notFound, 1 },
            { "a file no row names",
                [&](Peer &peer) {
                    m_fixture->writeFile(QStringLiteral("faxout/zrt9_1.tif"), "loose");
                    return loggedIn(peer) ? peer.exchange(Tag::ReadFile, "faxout\\zrt9_1.tif") : QByteArray();
                },
                notFound },
            { "climbing out of faxout",
                [&](Peer &peer) {
                    return loggedIn(peer) ? peer.exchange(Tag::ReadFile, "faxout\\..\\voice.mdb") : QByteArray();
                },
                notFound },
            { "dot dot",
                [&](Peer &peer) { return loggedIn(peer) ? peer.exchange(Tag::ReadFile, "faxout\\..") : QByteArray(); },
                notFound },
            { "a link in faxout",
                [&](Peer &peer) {
                    // All else is in order: the row is 105's and names this very path. The link
                    // alone must make the request fail, or the contents of voice.mdb would be
                    // sent.
                    QFile::link(
                        gProgramDir + QStringLiteral("voice.mdb"), gProgramDir + QStringLiteral("faxout/zrt1_1.tif"));
                    queueRowOf(105, gProgramDir + QStringLiteral("faxout/zrt1_1.tif+ "));
                    return loggedIn(peer) ? peer.exchange(Tag::ReadFile, "faxout\\zrt1_1.tif") : QByteArray();
                },
                notFound, 1 },
            { "a DROP column",
                [&](Peer &peer) {
                    // The text lands in the column list, where it is no known column. The refusal
                    // must leave the queue without a row and close the connection without a reply.
                    return loggedIn(peer)
                        ? peer.exchange(Tag::SendFax, sendFaxBody().replace("TONAME", "DROP TABLE faxes;--"))
                        : QByteArray("no login");
                },
                {} },
            { "text after the apostrophe of attachments",
                [&](Peer &peer) {
                    return loggedIn(peer) ? peer.exchange(Tag::SendFax, sendFaxBody() + "/etc/passwd+")
                                          : QByteArray("no login");
                },
                {} },
            { "a 16th page file",
                [&](Peer &peer) {
                    if (!loggedIn(peer))
                        return QByteArray("no login");
                    for (int i = 0; i < 15; ++i)
                        peer.exchange(Tag::WriteFax, "p");
                    return peer.exchange(Tag::WriteFax, "p");
                },
                {} },
            { "a queue that cannot be written",
                [&](Peer &peer) {
                    if (!loggedIn(peer) || !QFile::remove(Db::faxPath()))
                        return QByteArray("no login");
                    return peer.exchange(Tag::SendFax, sendFaxBody());
                },
                {}, -1 },
            { "4 KiB before login", [&](Peer &peer) { return peer.exchange(Tag::Login, QByteArray(4096, '0')); }, {} },
            { "a stranger's address",
                [&](Peer &peer) {
                    // The list is written when `peer` is already connected, so it decides about
                    // the second connection, which comes from loopback and matches neither entry.
                    // That is why the check at the end of the loop does not ask for `peer` itself
                    // to be closed.
                    Settings::write("networksetup", "allowedworkstations", "10.0.0.7, 192.168.1.0/24");
                    Peer stranger(port());
                    return stranger.closedByServer()
                        ? stranger.exchange(Tag::Login, StationBody::loginBody("105", "4242").toLatin1())
                        : peer.reply();
                },
                {} },
            { "no login in time",
                [&](Peer &peer) {
                    // Fires the timer by hand instead of waiting out its interval. It is found as
                    // a child of the server by its name, which ends in the connection's number.
                    m_server->findChild<Timer *>(QStringLiteral("LoginTimer1"))->fire();
                    return peer.exchange(Tag::Login, StationBody::loginBody("105", "4242").toLatin1());
                },
                {} },
            { "a message left unfinished",
                [&](Peer &peer) {
                    if (!loggedIn(peer))
                        return QByteArray("no login");
                    peer.send("<WRITE FAX>abc");
                    // "<WRITE FAX>abc" is 11 + 3 = 14 bytes. The silence timer is fired only once
                    // they are collected, so that it meets an unfinished message.
                    if (!QTest::qWaitFor([&] { return m_server->connection(1).ReceiveBuffer.size() == 14; }, kWaitMs))
                        return QByteArray("not collected");
                    m_server->findChild<Timer *>(QStringLiteral("SilenceTimer1"))->fire();
                    return peer.exchange(Tag::FaxLog, "105,*");
                },
                {} },
        };
        for (const Case &testCase : cases) {
            // A new folder and server for each case: the peer gets connection 1, whose timers and
            // files the cases name, and no failed logins carry over.
            cleanup();
            init();
            Peer peer(port());
            QVERIFY(peer.connected());
            QTRY_VERIFY(m_server->TalkSock(1));
            const QByteArray reply = testCase.run(peer);
            QVERIFY2(reply == testCase.reply, qPrintable(QStringLiteral("%1: %2").arg(testCase.name, reply)));
            QVERIFY2(faxRowCount() == testCase.faxRows, testCase.name);
            // An empty reply could also mean that the server merely stayed silent, so the closed
            // connection is checked as well.
            if (testCase.reply.isEmpty())
                QVERIFY2(peer.closedByServer() || QByteArray(testCase.name) == "a stranger's address", testCase.name);
        }
        QVERIFY(QFile::exists(gProgramDir + QStringLiteral("voice.mdb")));
    }
};

// Sockets and timers need an event loop, which the core application brings without any window
// system.
QTEST_GUILESS_MAIN(TestStationRequests)
#include "tst_station_requests.moc"
