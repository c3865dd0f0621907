/*
 * Drives the workstation side of the fax link, StationClient, over loopback sockets and checks
 * what the user, the program state and the server see. The other end is a scripted FakeServer, a
 * real StationServer, or that server behind a Relay that can break the traffic. A test builds its
 * client with makeClient(), which also sets the server address globals, and then usually calls
 * logIn(), which needs that client. Results are read from globals such as gConnectState, from the
 * texts caught by Msg::Hook, from the recorded host calls and from the requests the fake server
 * received. Servers and client share one thread, so the servers answer only while the client or a
 * QTRY check runs the event loop.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/client/fax_send_log.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/frm_login.h"
#include "fax/client/frm_wrk_progress.h"
#include "fax/client/sendfax_1.h"
#include "fax/client/station_client.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_link.h"
#include "fax/station/station_server.h"
#include "support/fixture.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using Station::Tag;

namespace {

// Upper bound for a wait, not a delay: the polling ends as soon as the state matches, so only a
// failing run takes this long.
constexpr int kWaitMs = 10000;

// What the client showed in the windows above it.
struct HostRecord {
    // In order of arrival; tests compare the whole list or just its last entry.
    QStringList calls;
};

// The client owns its host through a unique_ptr, so the record is kept outside and only referenced
// here. It must outlive the host, which holds in the test class because m_host is declared before
// m_client and so is destroyed after it.
class RecordingHost : public StationClientHost {
public:
    explicit RecordingHost(HostRecord &record)
        : m_record(record)
    {
    }
    void showServerConnected() override { m_record.calls << QStringLiteral("connected"); }
    void showServerLost() override { m_record.calls << QStringLiteral("lost"); }
    // The global is read at the moment of the call, so the entry proves which file was waiting
    // then: "printed.tif" gives "printed printed.tif".
    void handPrintedFaxToDialer() override { m_record.calls << QStringLiteral("printed ") + gPrintedFaxFile; }
    void settingsStored() override { m_record.calls << QStringLiteral("stored"); }

private:
    HostRecord &m_record;
};

// A fax server on loopback that answers as the test tells it: the reply to each request
// (nothing: no answer; "close": the connection is dropped), and what the workstation's
// upload state was when each request came in.
class FakeServer : public QObject {
public:
    using Answer = std::function<QByteArray(const Station::Message &)>;
    // Compared by content with the answer in read(), so these five bytes can't be used as an
    // ordinary reply.
    static inline const QByteArray kClose = "close";

    explicit FakeServer(Answer answer)
        : m_answer(std::move(answer))
    {
        // Port 0 lets the system pick a free port, so tests can't collide; port() then tells which
        // one it was.
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            // m_peer is the latest connection only, and drop() acts on that one. The read handler
            // captures its own socket, so data is always read from the connection that signalled
            // it.
            m_peer = m_listener.nextPendingConnection();
            ++connections;
            connect(m_peer, &QTcpSocket::readyRead, this, [this, peer = m_peer] { read(peer); });
        });
    }
    quint16 port() const { return m_listener.serverPort(); }
    // Cuts the connection from the server's side at a moment the test picks, outside any request.
    // Does nothing before the first connection.
    void drop()
    {
        if (m_peer)
            m_peer->abort();
    }

    QList<Tag> requests;
    QStringList uploadStates;
    int connections = 0;

private:
    // Handles at most one message per call. While a message is still incomplete the reader returns
    // nothing, and the next readyRead goes on from the bytes already gathered.
    void read(QTcpSocket *peer)
    {
        std::optional<Station::Message> message = m_reader.addFrom(*peer);
        if (!message)
            return;
        requests << message->tag;
        // Noted before the answer is made, while the client still waits for it. Each request adds
        // one entry to both lists, so the same index in requests and uploadStates means the same
        // request.
        uploadStates << gNetSendState;
        const QByteArray reply = m_answer(*message);
        // abort() drops the connection at once. An empty reply leaves it open and sends nothing,
        // which is how a test plays a silent server.
        if (reply == kClose)
            peer->abort();
        else if (!reply.isEmpty())
            peer->write(reply);
    }

    Answer m_answer;
    QTcpServer m_listener;
    QTcpSocket *m_peer = nullptr;
    // Parses the stream as the server end, since what arrives here are requests.
    StationReader m_reader { Station::End::Server };
};

// Stands between a workstation and a real fax server and passes every byte, unless told to
// drop both connections at the second page, or to hold back the server's answer to a row
// (it then calls `held`, where the workstation's time limit would run out).
class Relay : public QObject {
public:
    // The value is looked at anew for every chunk of bytes, so a test can change it between two
    // logins without building another relay.
    enum class Trouble { None, DropAtSecondPage, HoldRowAnswer };

    explicit Relay(quint16 serverPort)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        // Every workstation connection gets its own onward connection, page count and hold flag,
        // so a login after a broken upload starts with a count of 0 and nothing held back.
        connect(&m_listener, &QTcpServer::newConnection, this, [this, serverPort] {
            QTcpSocket *client = m_listener.nextPendingConnection();
            // A child of the client socket, so the pair is destroyed together.
            auto *server = new QTcpSocket(client);
            // Returns before the connection stands. What the client sends in the meantime waits in
            // this socket's write buffer.
            server->connectToHost(QHostAddress::LocalHost, serverPort);
            // Shared pointers, because the values must last from one signal to the next, and the
            // hold flag is set by one handler and read by the other.
            auto pages = std::make_shared<qsizetype>(0);
            auto holding = std::make_shared<bool>(false);
            connect(client, &QTcpSocket::readyRead, this, [this, client, server, pages, holding] {
                const QByteArray bytes = client->readAll();
                *pages += bytes.count("<WRITE FAX>");
                // With two page files the first request makes the count 1 and passes. The second
                // makes it 2, and the return below comes before the write, so the server gets the
                // first page but never the second.
                if (trouble == Trouble::DropAtSecondPage && *pages >= 2) {
                    server->abort();
                    client->abort();
                    return;
                }
                *holding = *holding || (trouble == Trouble::HoldRowAnswer && bytes.contains("<SEND FAX>"));
                // The row itself is still passed on, so the server can queue the fax; only what
                // comes back is held. The flag is set before this write, so the answer can't slip
                // through ahead of it.
                server->write(bytes);
            });
            // Once the flag is set, nothing from the server reaches this client any more. `held`
            // is called only after the server's OK has arrived, so at that moment the row is known
            // to be accepted while the workstation still waits.
            connect(server, &QTcpSocket::readyRead, this, [this, client, server, holding] {
                const QByteArray bytes = server->readAll();
                if (!*holding)
                    client->write(bytes);
                else if (bytes.contains("<SEND FAX RESPONSE>OK") && held)
                    held();
            });
            // When either side closes, the other follows. disconnectFromHost() still sends what is
            // waiting to be written, unlike the abort() used for a planned break.
            connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        });
    }
    quint16 port() const { return m_listener.serverPort(); }

    Trouble trouble = Trouble::None;
    // May be left empty. It is called straight from the socket handler, so a function that acts on
    // the client should put its work off to the event loop.
    std::function<void()> held;

private:
    QTcpServer m_listener;
};

// A successful login answer. The name in it is the one that tests expect in gFaxName afterwards.
QByteArray authorized()
{
    return Station::message(
        Tag::LoginResponse, StationBody::authorizedBody({ QStringLiteral("North Office"), {}, {}, {} }, 3).toLatin1());
}

// Answers every request as a server that takes it.
QByteArray acceptEverything(const Station::Message &message)
{
    switch (message.tag) {
    case Tag::Login:
        return authorized();
    case Tag::WriteFax:
        return Station::message(Tag::WriteFaxResponseOk);
    case Tag::SendFax:
        return Station::message(Tag::SendFaxResponseOk);
    case Tag::StoreSettings:
        return Station::message(Tag::StoreSettingsResponse, "OK");
    // An empty result means no answer at all, so a test that needs another request answered must
    // handle that tag itself before it falls back on this function.
    default:
        return {};
    }
}

// Turns the requests into a short list that is easy to compare, such as L, W, W, S for a login,
// two pages and a row. Any other tag becomes "?" and so fails the comparison.
QStringList letters(const QList<Tag> &tags)
{
    QStringList out;
    for (Tag tag : tags)
        out << (tag == Tag::Login ? "L" : tag == Tag::WriteFax ? "W" : tag == Tag::SendFax ? "S" : "?");
    return out;
}

// The list takes ownership of the item.
void addEntry(Sendfax_1 &compose, const QString &text)
{
    compose.AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { text }));
}

// Reads the workstation's copy of the log straight from the database, so the check doesn't depend
// on the log window.
QList<QStringList> tempFaxRows()
{
    QList<QStringList> rows;
    {
        // The handle and the query live in this inner block so that both are gone before the
        // connection is closed by name; Qt complains when a connection still in use is removed.
        QSqlDatabase db = Db::open(QStringLiteral("temp rows"), Db::faxPath());
        QSqlQuery query(
            QStringLiteral("SELECT faxid, toname, total_tries, faxmailbox FROM tempfaxes ORDER BY faxid"), db);
        while (query.next()) {
            QStringList row;
            // NULL is shown as "(none)" to keep it apart from an empty string. The log test needs
            // the difference: an empty name stays "" while an empty number must become NULL.
            for (int i = 0; i < 4; ++i)
                row << (query.value(i).isNull() ? QStringLiteral("(none)") : query.value(i).toString());
            rows << row;
        }
    }
    Db::close(QStringLiteral("temp rows"));
    return rows;
}

// One log row in the reply's form: 30 fields, each after the character 1.
QString logRow(const QStringList &fields)
{
    // The separator stands before each field, also the first, so rows can be joined with nothing
    // between them: two rows give 60 separators. Fields missing at the end of the list come out
    // empty, so the count stays at 30.
    QString row;
    for (int i = 0; i < 30; ++i)
        row += QChar(1) + fields.value(i);
    return row;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so no row sees the settings, databases
// or client of another.
class TestStationClient : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_fixture;
    HostRecord m_host;
    std::unique_ptr<StationClient> m_client;

    // Replaces any earlier client and points the address globals at the given port on this
    // machine. It doesn't connect; that is left to logIn(), so a test can install its hooks in
    // between or skip the login altogether.
    void makeClient(quint16 port, StationClientLimits limits = { 30, 60 * 1000 })
    {
        m_client = std::make_unique<StationClient>(std::make_unique<RecordingHost>(m_host), nullptr, limits);
        gServerName = QStringLiteral("127.0.0.1");
        gServerPort = QString::number(port);
    }
    // Passes mailbox and PIN through the globals. Tests read gConnectState right after this call,
    // so they rely on the login having been settled, one way or the other, by the time it returns.
    void logIn(const QString &mailbox = QStringLiteral("204"), const QString &pin = QStringLiteral("7391"))
    {
        gUserMailbox = mailbox;
        gUserPassword = pin;
        m_client->ConnectToServer(false);
    }

private Q_SLOTS:
    // The fixture comes first, since the databases and the faxout folder are created in the
    // program folder it provides. If the databases can't be made, the QVERIFY fails and Qt Test
    // skips the test function.
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>(1);
        QVERIFY(createMissingDatabases());
        QDir().mkpath(gProgramDir + QStringLiteral("faxout"));
        m_host = {};
    }
    // Runs after a failed check too, so nothing a broken test left behind reaches the next one.
    // The login driver is dropped first because it is static, and the client goes before the
    // folder it works in.
    void cleanup()
    {
        frmLogin::setTestDriver(nullptr);
        m_client.reset();
        unloadForm<frmWrkProgress>();
        m_fixture.reset();
    }

    // The states a connection can end in, with what the user is told.
    void connectionEnds_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("state");
        QTest::newRow("nobody listens") << "none" << QStringList { "Could not connect to server: Server not found" }
                                        << "closed";
        // The full server accepts and closes at once. That is told to the user as too many
        // connections, whereas the two rows below, closed by a server that had received the login,
        // show no message.
        QTest::newRow("every socket busy")
            << "full"
            << QStringList { "The server has closed the connection\nYou are trying to have more users connected to the "
                             "server than is allowed." }
            << "closed";
        QTest::newRow("closed after the login") << "drop later" << QStringList {} << "closed";
        QTest::newRow("login refused without a word") << "drop at login" << QStringList {} << "closed";
    }
    // Brings the client to each ending and then checks the same things for all of them: state,
    // messages, socket, progress window, host call and a refused upload.
    void connectionEnds()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, messages);
        QFETCH(QString, state);
        std::unique_ptr<QTcpSocket> held;
        FakeServer fake([&](const Station::Message &message) {
            if (server == u"drop at login")
                return FakeServer::kClose;
            return acceptEverything(message);
        });
        quint16 port = fake.port();
        std::unique_ptr<QTcpServer> full;
        if (server == u"none") {
            // Finds a port where nobody listens: the probe binds a free one, its number is kept,
            // and the probe closes at the end of this block. The connection attempt is then
            // refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } else if (server == u"full") {
            full = std::make_unique<QTcpServer>();
            QVERIFY(full->listen(QHostAddress::LocalHost, 0));
            // Closes each connection as soon as it is accepted, before any answer.
            connect(full.get(), &QTcpServer::newConnection, this, [&full] { full->nextPendingConnection()->close(); });
            port = full->serverPort();
        }
        makeClient(port, { server == u"full" ? 1000 : 30, 60 * 1000 });
        logIn();
        // The only ending that comes after a good login, so the login is checked first. The client
        // learns of the drop through the event loop, hence the polling; the other endings are
        // settled when logIn() returns.
        if (server == u"drop later") {
            QCOMPARE(gConnectState, QStringLiteral("authorized"));
            QCOMPARE(gFaxName, QStringLiteral("North Office"));
            fake.drop();
            QTRY_COMPARE_WITH_TIMEOUT(gConnectState, state, kWaitMs);
        }
        QCOMPARE(gConnectState, state);
        QCOMPARE(Msg::Hook::shownTexts(), messages);
        QCOMPARE(m_client->StationSock->State(), int(StationLink::Closed));
        QVERIFY(!loadedForm<frmWrkProgress>());
        QVERIFY(m_host.calls.endsWith(QStringLiteral("lost")));
        // Kept for the end because a refused upload shows a message of its own, which would spoil
        // the comparison of texts above.
        QCOMPARE(StationClient::uploadFax(*std::make_unique<Sendfax_1>()), false);
    }

    // A wrong PIN, then the right one typed into "Login": one message and one new connection.
    // Cancel instead leaves the workstation without a connection and fax sending off.
    void wrongPinThenLoginDialog_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("right PIN") << true;
        QTest::newRow("cancel") << false;
    }
    // Uses a real StationServer, so the PIN check is the true one. The first login sends 9999 and
    // is refused; what happens next depends on the button the driver presses.
    void wrongPinThenLoginDialog()
    {
        QFETCH(bool, confirm);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        int connections = 0;
        // Counts beside the server's own handling of the same signal, to show whether the client
        // connected again.
        connect(&listener, &QTcpServer::newConnection, this, [&connections] { ++connections; });
        {
            // The PIN is stored hashed here, while brokenUploadAndTheServersRows() stores plain
            // digits; a login with 7391 has to work with both.
            QSqlDatabase db = Db::open(QStringLiteral("users"), Db::voicePath());
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('204', ?)"),
                { PinHash::hashPin(QStringLiteral("7391")) }));
        }
        Db::close(QStringLiteral("users"));
        // The key is "name" followed by the mailbox number, and its value comes back to the
        // workstation as gFaxName.
        Settings::write(QStringLiteral("fax"), QStringLiteral("name204"), QStringLiteral("North Office"));
        StationServer server(&listener, 25);
        makeClient(listener.serverPort());
        // The dialog opens within logIn(), so the driver must be in place before that call.
        frmLogin::setTestDriver([confirm](frmLogin &login) {
            login.MailboxBox->setText(QStringLiteral("204"));
            login.PasswordBox->setText(QStringLiteral("7391"));
            (confirm ? login.CmdOk : login.cmdCancel)->click();
        });
        // A printed fax that waits for the login. It must reach the dialer once the user is
        // authorized, and must not when the dialog is cancelled.
        gPrintedFaxFile = QStringLiteral("printed.tif");
        logIn(QStringLiteral("204"), QStringLiteral("9999"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "Invalid mailbox number and/or password" });
        if (confirm) {
            QCOMPARE(connections, 2);
            QCOMPARE(gConnectState, QStringLiteral("authorized"));
            QCOMPARE(gFaxName, QStringLiteral("North Office"));
            QCOMPARE(m_host.calls, QStringList({ "connected", "printed printed.tif" }));
            QCOMPARE(m_client->StationSock->State(), int(StationLink::Connected));
        } else {
            // Cancelling makes no second connection and reports nothing to the host. The state
            // stays at "authorizing" instead of "closed", but the socket is closed.
            QCOMPARE(connections, 1);
            QCOMPARE(gConnectState, QStringLiteral("authorizing"));
            QVERIFY(m_host.calls.isEmpty());
            QCOMPARE(m_client->StationSock->State(), int(StationLink::Closed));
        }
        QVERIFY(!loadedForm<frmWrkProgress>());
    }

    // "Login" refuses what is no number and keeps a saved PIN sealed, never in clear.
    void loginDialogChecksAndStorage()
    {
        struct Case {
            const char *mailbox;
            const char *pin;
            const char *message;
        };
        // The mailbox must be a number other than zero, so "0" is refused like text. Each row has
        // one wrong field, so exactly one message is expected.
        const Case cases[] = {
            { "", "7391", "You must enter a mailbox number" },
            { "abc", "7391", "You must enter a mailbox number" },
            { "0", "7391", "You must enter a mailbox number" },
            { "204", "", "You must enter a password" },
            { "204", "x1", "You must enter a password" },
        };
        for (const Case &c : cases) {
            Msg::Hook::clear();
            frmLogin login;
            login.MailboxBox->setText(QString::fromLatin1(c.mailbox));
            login.PasswordBox->setText(QString::fromLatin1(c.pin));
            login.CmdOk_Click();
            QCOMPARE(Msg::Hook::shownTexts(), QStringList { QString::fromLatin1(c.message) });
            // A refused OK counts as cancelled, so a caller that looks at the flag won't go on
            // with bad input.
            QVERIFY(login.cancel);
        }
        Msg::Hook::clear();
        {
            frmLogin login;
            QVERIFY(login.MailboxBox->text().isEmpty());
            // The leading zero must survive: the mailbox is kept as text, and turning it into a
            // number would make it 204.
            login.MailboxBox->setText(QStringLiteral("0204"));
            login.PasswordBox->setText(QStringLiteral("7391"));
            login.SaveStuff->setChecked(true);
            login.CmdOk_Click();
            QVERIFY(!login.cancel);
        }
        QCOMPARE(gUserMailbox, QStringLiteral("0204"));
        QCOMPARE(gUserPassword, QStringLiteral("7391"));
        const QString stored = Settings::read(QStringLiteral("networklogin"), QStringLiteral("password"), {});
        QVERIFY(SecretBox::isSealed(stored));
        QVERIFY(!stored.contains(QStringLiteral("7391")));
        {
            // A new dialog unseals the PIN and fills it in. OK is then pressed with the box
            // unticked, which must stop the next dialog from showing the PIN.
            frmLogin login;
            QCOMPARE(login.PasswordBox->text(), QStringLiteral("7391"));
            QVERIFY(login.SaveStuff->isChecked());
            login.SaveStuff->setChecked(false);
            login.CmdOk_Click();
        }
        {
            frmLogin login;
            QVERIFY(login.PasswordBox->text().isEmpty());
        }
        // Unticking leaves the sealed value in the settings untouched; it is only no longer
        // offered.
        QCOMPARE(Settings::read(QStringLiteral("networklogin"), QStringLiteral("password"), {}), stored);
        // Typed into the settings by hand, or sealed under a key that is not this user's.
        Settings::write(QStringLiteral("networklogin"), QStringLiteral("save"), QStringLiteral("1"));
        // A plain value is accepted as it is, and the next OK with the box ticked writes it back
        // sealed.
        Settings::write(QStringLiteral("networklogin"), QStringLiteral("password"), QStringLiteral("5555"));
        {
            frmLogin login;
            QCOMPARE(login.PasswordBox->text(), QStringLiteral("5555"));
            login.CmdOk_Click();
        }
        QVERIFY(SecretBox::isSealed(Settings::read(QStringLiteral("networklogin"), QStringLiteral("password"), {})));
        // Carries the mark of a sealed value but can't be opened. The PIN box must stay empty
        // instead of showing the raw text, and the mailbox is still filled in.
        Settings::write(QStringLiteral("networklogin"), QStringLiteral("password"), SecretBox::marker() + "AAAA");
        frmLogin damaged;
        QVERIFY(damaged.PasswordBox->text().isEmpty());
        QCOMPARE(damaged.MailboxBox->text(), QStringLiteral("0204"));
    }

    // Each recipient gets the page files anew, then its row; the bar counts the first only.
    void uploadGoesOutPerRecipient_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QStringList>("expected");
        // One login and then three rounds of two pages and a row, ten requests in all. "Cover
        // Page" is no file, so it causes no page request, and the second case goes straight to the
        // rows.
        QTest::newRow("two files, three recipients") << QStringList { "Cover Page", "a.tif",
            "b.tif" } << 3 << QStringList { "L", "W", "W", "S", "W", "W", "S", "W", "W", "S" };
        QTest::newRow("a cover alone, two recipients")
            << QStringList { "Cover Page" } << 2 << QStringList { "L", "S", "S" };
    }
    void uploadGoesOutPerRecipient()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, recipients);
        QFETCH(QStringList, expected);
        FakeServer fake(acceptEverything);
        makeClient(fake.port());
        logIn();
        auto compose = std::make_unique<Sendfax_1>();
        compose->show();
        for (const QString &entry : entries) {
            if (entry.endsWith(u".tif")) {
                m_fixture->writeFile(entry, QByteArray(5000, 'p'));
                addEntry(*compose, m_fixture->path(entry));
                // The total counts each file once, here 10000 bytes, although three recipients
                // mean six page uploads. The check at the end that sent equals total fails if
                // later rounds are counted too.
                compose->NetWorkBytesToSend += 5000;
            } else {
                addEntry(*compose, entry);
            }
        }
        gSendFaxSql.clear();
        // One text per recipient; their number sets the number of rounds. The fake server doesn't
        // parse them, so an unfinished fragment will do.
        for (int i = 1; i <= recipients; ++i)
            gSendFaxSql.append(QStringLiteral("faxes (x) VALUES ('%1").arg(i));
        QVERIFY(StationClient::uploadFax(*compose));
        QCOMPARE(letters(fake.requests), expected);
        QVERIFY(!compose->cancel);
        QVERIFY(compose->isHidden());
        QVERIFY(!loadedForm<frmWrkProgress>());
        // In the first case the first row request is at index 3, so only the pages at 1 and 2 are
        // sent under "send fax" and everything after that under an empty state. With a cover alone
        // the index is 1 and the state is empty throughout. The login at 0 is left out.
        const qsizetype firstRow = expected.indexOf(QStringLiteral("S"));
        for (qsizetype i = 1; i < expected.size(); ++i)
            QCOMPARE(
                fake.uploadStates[i], i < firstRow && expected[i] == u"W" ? QStringLiteral("send fax") : QString());
        QCOMPARE(compose->NetWorkBytesSent, compose->NetWorkBytesToSend);
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // The mends of an upload that cannot finish: no login, a page file gone, a connection lost
    // or a server silent at a page or at a row. The user is told what the server may hold;
    // a fax the server may have queued is not offered again (its window closes).
    void uploadThatCannotFinish_data()
    {
        // The test takes `trouble` apart: "close" or "silent" at the start says how the server
        // fails, "at page" or "at row" at the end says at which request. `handedOver` is what
        // uploadFax() returns, and it also decides whether the compose window closes.
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("handedOver");
        const QString maySend = QStringLiteral(" The fax may still be sent: see the Log before sending it again.");
        QTest::newRow("no login") << "no login" << 1
                                  << "The fax could not be handed to the Fax Server: there is no connection."
                                  << "" << false;
        QTest::newRow("page file gone") << "gone" << 1 << "%1 does not exist"
                                        << "closed" << false;
        QTest::newRow("lost at a page") << "close at page" << 1
                                        << "The connection to the Fax Server was lost. The fax was not sent."
                                        << "closed" << false;
        QTest::newRow("silent at a page")
            << "silent at page" << 1 << "The Fax Server did not answer. The fax was not sent."
            << "closed" << false;
        QTest::newRow("lost at the row") << "close at row" << 1
                                         << "The connection to the Fax Server was lost before it confirmed the fax."
                + maySend << "closed" << true;
        QTest::newRow("silent at the row")
            << "silent at row" << 1 << "The Fax Server did not confirm the fax." + maySend << "closed" << true;
        // The first recipient's pages and row are accepted, then the connection ends at the second
        // one's first page. One row is with the server, so the fax counts as handed over though
        // two recipients are missing.
        QTest::newRow("lost at the second recipient's page")
            << "close at page" << 3
            << "The connection to the Fax Server was lost. The Fax Server took the fax for 1 of 3 recipients and not "
               "for the others: see the Log."
            << "closed" << true;
    }
    void uploadThatCannotFinish()
    {
        QFETCH(QString, trouble);
        QFETCH(int, recipients);
        QFETCH(QString, message);
        QFETCH(QString, state);
        QFETCH(bool, handedOver);
        int rows = 0;
        // A silent server: the workstation's time limit runs out once the request is in.
        const auto silence = [this] {
            QTimer::singleShot(0, m_client.get(), [this] { m_client->ReplyTimer->fire(); });
            return QByteArray();
        };
        FakeServer fake([&](const Station::Message &request) {
            // With more than one recipient the trouble comes at the second.
            const bool now = recipients == 1 || rows == 1;
            const bool troubleNow = now
                && ((request.tag == Tag::SendFax && trouble.endsWith(u"at row"))
                    || (request.tag == Tag::WriteFax && trouble.endsWith(u"at page")));
            if (troubleNow)
                return trouble.startsWith(u"close") ? FakeServer::kClose : silence();
            // Only accepted rows are counted. With three recipients the count is 1 after the
            // first, and the next page request then meets the trouble.
            rows += request.tag == Tag::SendFax ? 1 : 0;
            return acceptEverything(request);
        });
        makeClient(fake.port());
        if (trouble != u"no login")
            logIn();
        auto compose = std::make_unique<Sendfax_1>();
        compose->show();
        m_fixture->writeFile(QStringLiteral("a.tif"), "first");
        m_fixture->writeFile(QStringLiteral("b.tif"), "second");
        addEntry(*compose, m_fixture->path(QStringLiteral("a.tif")));
        addEntry(*compose, m_fixture->path(QStringLiteral("b.tif")));
        if (trouble == u"gone") {
            // Runs once uploadFax() starts to wait in its event loop, so b.tif is there when the
            // upload begins and gone when its turn comes.
            QTimer::singleShot(0, this, [this] { QFile::remove(m_fixture->path(QStringLiteral("b.tif"))); });
            message = message.arg(m_fixture->path(QStringLiteral("b.tif")));
        }
        gSendFaxSql.clear();
        for (int i = 1; i <= recipients; ++i)
            gSendFaxSql.append(QStringLiteral("faxes (x) VALUES ('%1").arg(i));
        QCOMPARE(StationClient::uploadFax(*compose), handedOver);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
        // A fax that was not handed over stays open for another try; one the server may have
        // queued closes, so it isn't sent twice by habit.
        QCOMPARE(compose->cancel, !handedOver);
        QCOMPARE(compose->isVisible(), !handedOver);
        QVERIFY(!loadedForm<frmWrkProgress>());
        // Without a login the client never had a connection, so there is no "lost" call to expect,
        // and last() on an empty list is not allowed.
        if (trouble != u"no login") {
            QCOMPARE(gConnectState, state);
            QCOMPARE(m_host.calls.last(), QStringLiteral("lost"));
            QCOMPARE(gNetSendState, QString());
        }
    }

    // Through a real server: a server lost during the pages queued nothing and keeps no page;
    // a row whose answer never came was queued, and the Log shows it after a new login.
    void brokenUploadAndTheServersRows_data()
    {
        // The Relay's enum travels as an int and is cast back where the relay is set up.
        QTest::addColumn<int>("trouble");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("server lost at a page")
            << int(Relay::Trouble::DropAtSecondPage)
            << "The connection to the Fax Server was lost. The fax was not sent." << false;
        QTest::newRow("server silent at the row")
            << int(Relay::Trouble::HoldRowAnswer)
            << "The Fax Server did not confirm the fax. The fax may still be sent: see the Log before sending it "
               "again."
            << true;
    }
    // Client, relay and real server run in one process and share the program folder, so the test
    // can look at the server's page files and rows directly.
    void brokenUploadAndTheServersRows()
    {
        QFETCH(int, trouble);
        QFETCH(QString, message);
        QFETCH(bool, handedOver);
        {
            QSqlDatabase db = Db::open(QStringLiteral("users"), Db::voicePath());
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('204', '7391')")));
        }
        Db::close(QStringLiteral("users"));
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        StationServer server(&listener, 25);
        Relay relay(listener.serverPort());
        relay.trouble = Relay::Trouble(trouble);
        makeClient(relay.port());
        // The relay calls this from its socket handler after the server's OK. As in the test
        // above, the timeout is put off to the event loop.
        relay.held = [this] { QTimer::singleShot(0, m_client.get(), [this] { m_client->ReplyTimer->fire(); }); };
        logIn();
        QCOMPARE(gConnectState, QStringLiteral("authorized"));

        auto compose = std::make_unique<Sendfax_1>();
        compose->show();
        for (const QString &name : { QStringLiteral("a.tif"), QStringLiteral("b.tif") }) {
            m_fixture->writeFile(name, name.toLatin1());
            addEntry(*compose, m_fixture->path(name));
        }
        // The real server stores this row, so the text comes from FaxSubmission and not from a
        // made-up fragment as in the tests with the fake server.
        FaxQueueRow row;
        row.faxmailbox = 204;
        row.toname = QStringLiteral("Kim ");
        row.total_tries = 1;
        gSendFaxSql.clear();
        gSendFaxSql.append(FaxSubmission::sendFaxText(row));
        QCOMPARE(StationClient::uploadFax(*compose), handedOver);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
        QCOMPARE(compose->isVisible(), !handedOver);
        // Counts the page files that the server keeps in faxout under names starting with zrt.
        const auto pages = [] {
            return QDir(gProgramDir + QStringLiteral("faxout"))
                .entryList({ QStringLiteral("zrt*") }, QDir::Files)
                .size();
        };
        // Polled, because the server notices a lost connection and clears its pages only when the
        // event loop runs. A fax that was queued keeps both of its pages, one for each attached
        // file.
        QTRY_COMPARE(pages(), handedOver ? 2 : 0);

        relay.trouble = Relay::Trouble::None;
        logIn();
        QCOMPARE(gConnectState, QStringLiteral("authorized"));
        Sendfax_1 next;
        // Opening the log fetches the server's rows, which is why a new login comes first. One row
        // proves the fax was queued although its answer never arrived; none proves the broken
        // upload left nothing.
        FaxSendLog log(&next);
        QCOMPARE(log.FaxList->topLevelItemCount(), handedOver ? 1 : 0);
        if (handedOver)
            QCOMPARE(log.FaxList->topLevelItem(0)->text(1), QStringLiteral("Kim"));
    }

    // The log's copy is rewritten from the reply: trailing blanks kept, an empty number as no
    // value, "EOF" for none; a missing file leaves no target.
    void logAndFileReplies()
    {
        // Captured by reference in the fake server, so the test can change the next reply without
        // a new server or login.
        QByteArray logReply;
        QByteArray fileReply;
        FakeServer fake([&](const Station::Message &request) {
            if (request.tag == Tag::FaxLog)
                return logReply;
            if (request.tag == Tag::ReadFile)
                return fileReply;
            return acceptEverything(request);
        });
        makeClient(fake.port());
        logIn();
        QStringList first(30);
        first[0] = QStringLiteral("7");
        first[2] = QStringLiteral("Kim ");
        first[20] = QStringLiteral("2");
        first[29] = QStringLiteral("204");
        QStringList second(30);
        second[0] = QStringLiteral("9");
        logReply = Station::message(Tag::FaxLogResponse, (logRow(first) + logRow(second)).toLatin1());
        StationClient::refreshLogCopy();
        // The name keeps its trailing blank in the database. In the second row the missing name is
        // an empty string, but the missing numbers are NULL.
        QCOMPARE(tempFaxRows(), (QList<QStringList> { { "7", "Kim ", "2", "204" }, { "9", "", "(none)", "(none)" } }));
        {
            // The sent-fax log of a workstation opens on a fresh copy.
            Sendfax_1 compose;
            first[2] = QStringLiteral("Lee ");
            // Set before the window is built, since its constructor does the fetching. The reply
            // has one row where the copy had two, so the count also shows that old rows are
            // cleared.
            logReply = Station::message(Tag::FaxLogResponse, logRow(first).toLatin1());
            FaxSendLog log(&compose);
            QCOMPARE(log.FaxList->topLevelItemCount(), 1);
            QCOMPARE(log.FaxList->topLevelItem(0)->text(1), QStringLiteral("Lee"));
        }
        logReply = Station::message(Tag::FaxLogResponse, "EOF");
        StationClient::refreshLogCopy();
        QVERIFY(tempFaxRows().isEmpty());

        // The length is given because the data starts with a zero byte; without it the array would
        // end there and be empty.
        fileReply = Station::message(Tag::ReadFileResponse, QByteArray("\0\1page", 6));
        const QString shown = StationClient::fetchPageFile(QStringLiteral("/srv/parlomax/faxout/zrt1_1.tif"));
        // The page always lands under the same local name, whatever path was asked for on the
        // server.
        QCOMPARE(shown, gProgramDir + QStringLiteral("temp/tempshow.tif"));
        QCOMPARE(m_fixture->readFile(QStringLiteral("temp/tempshow.tif")), QByteArray("\0\1page", 6));
        fileReply = Station::message(Tag::ReadFileResponse, "FILE NOT FOUND");
        StationClient::fetchPageFile(QStringLiteral("zrt1_2.tif"));
        // The fetch before this one wrote a page, so this also guards against an old page being
        // taken for the missing one.
        QVERIFY(!QFile::exists(gReadFileTarget));
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
        // One login, three log fetches, one of them made by opening the log window, and two file
        // requests. A higher number would mean something is fetched twice.
        QCOMPARE(fake.requests.size(), 6);
    }
};

// Supplies main() with the application object that the forms need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestStationClient)
#include "tst_station_client.moc"
