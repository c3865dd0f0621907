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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <list>
#include <memory>

using Station::Tag;

namespace {

constexpr int kWaitMs = 10000;

// A workstation on loopback, byte for byte.
class Peer {
public:
    explicit Peer(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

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
                m_received += m_socket.readAll();
                return m_received.endsWith(Station::kTerminator) || m_socket.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        m_received += m_socket.readAll();
        return std::exchange(m_received, {});
    }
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

QByteArray sendFaxBody(const QString &toName = QStringLiteral("Bo "))
{
    FaxQueueRow row;
    row.faxmailbox = 105;
    row.toname = toName;
    row.total_tries = 1;
    return FaxSubmission::sendFaxText(row).toLatin1();
}

int faxRowCount()
{
    bool ok = false;
    int count = -1;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::faxPath());
        count = int(FaxQueue::allRows(db, FaxQueue::Table::Faxes, &ok).size());
    }
    Db::close(QStringLiteral("test rows"));
    return ok ? count : -1;
}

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
    std::unique_ptr<ProgramFolderFixture> m_fixture;
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<StationServer> m_server;

    quint16 port() const { return m_listener->serverPort(); }
    void startServer(StationLimits limits = {})
    {
        m_server.reset();
        m_listener = std::make_unique<QTcpServer>();
        QVERIFY(m_listener->listen(QHostAddress::LocalHost, 0));
        m_server = std::make_unique<StationServer>(m_listener.get(), 25, nullptr, limits);
    }

private Q_SLOTS:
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
        QCOMPARE(peer.exchange(Tag::ReadFile, "faxout\\zrt1_1.tif"), Station::message(Tag::ReadFileResponse, page));
    }

    void pageWithAnInnerTerminatorIsStoredWhole()
    {
        Peer peer(port());
        QVERIFY(peer.connected());
        QVERIFY(peer.login(QStringLiteral("105"), QStringLiteral("4242")));
        // One strip holding the terminator, the directory after it.
        QByteArray page("II*\0\x23\0\0\0", 8);
        page += "ab[EOFTAVRIK]cd[EOFTAVRIK]" + QByteArray(1, '\0');
        page += QByteArray("\x02\0"
                           "\x11\x01\x04\0\x01\0\0\0\x08\0\0\0"
                           "\x17\x01\x04\0\x01\0\0\0\x1a\0\0\0"
                           "\0\0\0\0",
            30);
        const QByteArray whole = Station::message(Tag::WriteFax, page);
        const qsizetype cut = whole.indexOf("[EOFTAVRIK]") + 11;
        peer.send(whole.first(cut));
        QVERIFY(waitPastTimers(50));
        peer.send(whole.sliced(cut));
        QCOMPARE(peer.reply(), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt1_1.tif")), page);
    }

    void twentySixthConnectionIsClosedAndAFreedSocketStartsEmpty()
    {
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
        QTRY_COMPARE(m_server->connection(3).ReceiveBuffer.size(), 15);
        third->socket().disconnectFromHost();
        QTRY_VERIFY(m_server->TalkSock(3)->state() != QAbstractSocket::ConnectedState);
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
        for (const char *page : { "third", "fifth" })
            QCOMPARE(peers.back().exchange(Tag::WriteFax, page), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt3_3.tif")), QByteArray("third"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt3_5.tif")), QByteArray("fifth"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("faxout/zrt3_1.tif")), QByteArray("one"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), gProgramDir + QStringLiteral("voice.mdb"));
        QCOMPARE(m_server->connection(3).PageFiles[1], StationServer::pageFilePath(3, 5));
    }

    // Each case: a fresh server and peer, what the case does, and what it must leave: the reply
    // (empty: the server closed the connection or said nothing) and the fax rows.
    void refusalsAndLimits()
    {
        struct Case {
            const char *name;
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
                    QFile::link(
                        gProgramDir + QStringLiteral("voice.mdb"), gProgramDir + QStringLiteral("faxout/zrt1_1.tif"));
                    queueRowOf(105, gProgramDir + QStringLiteral("faxout/zrt1_1.tif+ "));
                    return loggedIn(peer) ? peer.exchange(Tag::ReadFile, "faxout\\zrt1_1.tif") : QByteArray();
                },
                notFound, 1 },
            { "a DROP column",
                [&](Peer &peer) {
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
                    Settings::write("networksetup", "allowedworkstations", "10.0.0.7, 192.168.1.0/24");
                    Peer stranger(port());
                    return stranger.closedByServer()
                        ? stranger.exchange(Tag::Login, StationBody::loginBody("105", "4242").toLatin1())
                        : peer.reply();
                },
                {} },
            { "no login in time",
                [&](Peer &peer) {
                    m_server->findChild<Timer *>(QStringLiteral("LoginTimer1"))->fire();
                    return peer.exchange(Tag::Login, StationBody::loginBody("105", "4242").toLatin1());
                },
                {} },
            { "a message left unfinished",
                [&](Peer &peer) {
                    if (!loggedIn(peer))
                        return QByteArray("no login");
                    peer.send("<WRITE FAX>abc");
                    if (!QTest::qWaitFor([&] { return m_server->connection(1).ReceiveBuffer.size() == 14; }, kWaitMs))
                        return QByteArray("not collected");
                    m_server->findChild<Timer *>(QStringLiteral("SilenceTimer1"))->fire();
                    return peer.exchange(Tag::FaxLog, "105,*");
                },
                {} },
        };
        for (const Case &testCase : cases) {
            cleanup();
            init();
            Peer peer(port());
            QVERIFY(peer.connected());
            QTRY_VERIFY(m_server->TalkSock(1));
            const QByteArray reply = testCase.run(peer);
            QVERIFY2(reply == testCase.reply, qPrintable(QStringLiteral("%1: %2").arg(testCase.name, reply)));
            QVERIFY2(faxRowCount() == testCase.faxRows, testCase.name);
            if (testCase.reply.isEmpty())
                QVERIFY2(peer.closedByServer() || QByteArray(testCase.name) == "a stranger's address", testCase.name);
        }
        QVERIFY(QFile::exists(gProgramDir + QStringLiteral("voice.mdb")));
    }
};

QTEST_GUILESS_MAIN(TestStationRequests)
#include "tst_station_requests.moc"
