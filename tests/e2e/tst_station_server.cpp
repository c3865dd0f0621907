// The installed fax-server program offscreen, and a workstation played byte for byte over
// loopback: its login against the hashed PIN, its sender identity, two page files and the
// fax that names them, its log, a file outside faxout refused, and the lock-out after five
// wrong PINs.

#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/settings.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_reader.h"
#include "support/fixture.h"

#include "e2e_support.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Station::Tag;

namespace {

// Upper bound for the connect, for one reply and for the log line. A reply that never comes costs
// this long, then the comparison fails on whatever did arrive.
constexpr int kWaitMs = 30000;

// A port nothing listens on now.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes when the function returns, which frees the
    // port for the program; 0 comes back if listening failed, and initTestCase() checks for it.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The client end of one connection: connectTo() comes first, then requests are sent and replies
// are cut one at a time out of a buffer that outlives each call.
class Workstation {
public:
    bool connectTo(quint16 port)
    {
        // The program opens its listener during its load: try until it does.
        return QTest::qWaitFor(
            [&] {
                if (m_socket.state() == QAbstractSocket::ConnectedState)
                    return true;
                // An attempt may still be under way after the 200 ms below, so a new one starts
                // only from the unconnected state.
                if (m_socket.state() == QAbstractSocket::UnconnectedState)
                    m_socket.connectToHost(QHostAddress::LocalHost, port);
                return m_socket.waitForConnected(200);
            },
            kWaitMs);
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop, so the
        // partial sends of the login can leave separately.
        m_socket.flush();
    }
    // Everything received up to and including the next terminator.
    QByteArray reply()
    {
        (void)QTest::qWaitFor(
            [&] {
                m_received += m_socket.readAll();
                // A closed connection ends the wait too, since no terminator can follow it.
                return m_received.contains(Station::kTerminator) || m_socket.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        // With no terminator, everything received is returned and the buffer is left empty. With
        // two replies in the buffer, the first is returned and the second stays for the next call.
        const qsizetype end = m_received.indexOf(Station::kTerminator);
        const QByteArray whole = end < 0 ? m_received : m_received.first(end + Station::kTerminator.size());
        m_received.remove(0, whole.size());
        return whole;
    }
    QByteArray exchange(Tag tag, const QByteArray &body)
    {
        send(Station::message(tag, body));
        return reply();
    }
    // Neither waits nor removes anything: it shows what has arrived beyond the replies already
    // taken.
    QByteArray pending()
    {
        m_received += m_socket.readAll();
        return m_received;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

QByteArray loginBody(const char *mailbox, const char *pin)
{
    return StationBody::loginBody(QString::fromLatin1(mailbox), QString::fromLatin1(pin)).toLatin1();
}

} // namespace

// Both tests share one installation, its port and its settings, and Qt Test runs them in the order
// declared. That order matters: the second writes an allowed-workstations list that excludes this
// computer and leaves it there, which would shut out the first test's connection.
class TestStationServerInstalled : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    quint16 m_port = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(9));
        // Has to come before the Settings and Db calls below, which are meant for the installed
        // program's data and not this process's own.
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(9); // its settings root
        gProgramDir = m_installed.program();
        m_port = freePort();
        QVERIFY(m_port != 0);
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("listensock"), QString::number(m_port));
        // Comes back in the login reply as <FAX_RETRIES>2.
        Settings::write(QStringLiteral("fax"), QStringLiteral("retries"), QStringLiteral("2"));
        // A PIN kept in clear, as an earlier build left it: the start hashes it.
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('204', '7391')")));
    }

    void workstationSendsAFaxAndIsLockedOutAfterWrongPins()
    {
        QProcess program;
        QVERIFY(m_installed.start(program));
        Workstation station;
        QVERIFY(station.connectTo(m_port));

        // LOGIN in three arrivals: one reply.
        const QByteArray login = Station::message(Tag::Login, loginBody("0204", "7391"));
        // The cuts fall at bytes 5 and 25 (5 + 20), with a pause after each. The mailbox goes out
        // as 0204 while the table has 204; the later checks all expect 204.
        station.send(login.first(5));
        QVERIFY(waitPastTimers(50));
        station.send(login.mid(5, 20));
        QVERIFY(waitPastTimers(50));
        station.send(login.sliced(25));
        const QByteArray authorized = station.reply();
        QVERIFY2(authorized.startsWith("<LOGIN RESPONSE>AUTHORIZED<FAX_NAME>"), authorized.constData());
        QVERIFY2(authorized.endsWith("</FAX_PHONE><FAX_RETRIES>2<FAX_RETRIES>[EOFTAVRIK]"), authorized.constData());
        QString storedPin;
        {
            // The inner block destroys the database handle before its named connection is closed.
            const QSqlDatabase db = Db::openReadOnly(QStringLiteral("e2e pin"), Db::voicePath());
            storedPin
                = Db::scalar(db, QStringLiteral("SELECT pasword FROM UserInfo WHERE mailboxnr = '204'")).toString();
        }
        Db::close(QStringLiteral("e2e pin"));
        QVERIFY2(PinHash::isHashed(storedPin), qPrintable(storedPin));

        QCOMPARE(station.exchange(Tag::StoreSettings,
                     StationBody::identityBlock({ "Ann Lee", "Lee Ltd", "5550100", "5550101" }).toLatin1()),
            QByteArray("<STORE SETTINGS RESPONSE>OK[EOFTAVRIK]"));
        QCOMPARE(
            Settings::read(QStringLiteral("fax"), QStringLiteral("name204"), QString()), QStringLiteral("Ann Lee"));
        // The fourth value of the identity block, 5550101, is the one expected here, not the
        // third, 5550100.
        QCOMPARE(
            Settings::read(QStringLiteral("fax"), QStringLiteral("phone204"), QString()), QStringLiteral("5550101"));

        // The length 12 is needed (two control bytes and ten characters): without it the array
        // would end at the leading zero byte and be empty. The zero and 0xff bytes show that pages
        // are stored as raw bytes, not as text.
        const QByteArray pages[] = { QByteArray("\0\1first page", 12), QByteArray("second page\xff\x01") };
        for (const QByteArray &page : pages)
            QCOMPARE(station.exchange(Tag::WriteFax, page), QByteArray("<WRITE FAX RESPONSE>OK[EOFTAVRIK]"));
        const QString faxout = m_installed.program() + QStringLiteral("faxout/");
        QCOMPARE(E2e::readFile(faxout + QStringLiteral("zrt1_1.tif")), pages[0]);
        QCOMPARE(E2e::readFile(faxout + QStringLiteral("zrt1_2.tif")), pages[1]);

        FaxQueueRow row;
        row.faxmailbox = 105; // another mailbox: the server keeps the login's
        row.tofax = QStringLiteral("5550196 ");
        // The apostrophe would end a quoted SQL string early; the name has to come back whole from
        // both the queue and the log.
        row.toname = QStringLiteral("O'Brien ");
        row.total_tries = 3;
        QCOMPARE(station.exchange(Tag::SendFax, FaxSubmission::sendFaxText(row).toLatin1()),
            QByteArray("<SEND FAX RESPONSE>OK[EOFTAVRIK]"));
        QList<FaxQueueRow> rows;
        {
            const QSqlDatabase db = Db::openReadOnly(QStringLiteral("e2e station rows"), Db::faxPath());
            rows = FaxQueue::allRows(db);
        }
        Db::close(QStringLiteral("e2e station rows"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].faxmailbox, 204);
        QCOMPARE(rows[0].toname, QStringLiteral("O'Brien "));
        // The row sent set no attachments, yet the stored one names both uploaded pages in order,
        // each followed by a plus sign, with a space at the end.
        QCOMPARE(rows[0].attachments, faxout + QStringLiteral("zrt1_1.tif+") + faxout + QStringLiteral("zrt1_2.tif+ "));

        const QByteArray log = station.exchange(Tag::FaxLog, "204,*");
        QVERIFY(log.startsWith("<FAX LOG RESPONSE>"));
        // 18 is the length of <FAX LOG RESPONSE>, checked just above; the terminator is cut off
        // the other end.
        const QList<QStringList> logRows
            = StationBody::readLogRows(QString::fromLatin1(log.sliced(18).chopped(Station::kTerminator.size())));
        QCOMPARE(logRows.size(), 1);
        QCOMPARE(logRows[0].size(), 30);
        QCOMPARE(logRows[0][29], QStringLiteral("204"));
        QCOMPARE(logRows[0][2], QStringLiteral("O'Brien "));

        QCOMPARE(station.exchange(Tag::ReadFile, "faxout\\..\\voice.mdb"),
            QByteArray("<READ FILE RESPONSE>FILE NOT FOUND[EOFTAVRIK]"));
        // The same style of path, this time staying inside faxout, returns the first page with its
        // zero byte intact.
        QCOMPARE(
            station.exchange(Tag::ReadFile, "faxout\\zrt1_1.tif"), Station::message(Tag::ReadFileResponse, pages[0]));

        for (int i = 0; i < 5; ++i)
            QCOMPARE(station.exchange(Tag::Login, loginBody("204", "1111")),
                QByteArray("<LOGIN RESPONSE>FAILED[EOFTAVRIK]"));
        // This PIN opened the session earlier, so FAILED here comes from the five wrong tries and
        // not from the PIN.
        QCOMPARE(
            station.exchange(Tag::Login, loginBody("204", "7391")), QByteArray("<LOGIN RESPONSE>FAILED[EOFTAVRIK]"));
        // An extra reply to any earlier request that had arrived by now would still be in the
        // buffer.
        QCOMPARE(station.pending(), QByteArray());

        program.terminate();
        // The next test starts the same program on the same port, so this one must have ended.
        QVERIFY(program.waitForFinished(60000));
    }

    // The README's allowed-workstations line, as a newcomer copies it into the settings: this
    // computer is not on it, so its connection is closed and the error log names it.
    void readmeAllowedWorkstationsShutOutOthers()
    {
        QString error;
        const QString section
            = E2e::readmeSection(QStringLiteral("## Fax server and workstations"), QStringLiteral("## "), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(section.contains(QStringLiteral("port 6310")));
        QVERIFY(section.contains(QStringLiteral("unencrypted TCP")));
        const QStringList lines = section.split(u'\n').filter(QStringLiteral("    allowedworkstations="));
        QCOMPARE(lines.size(), 1);
        // Takes everything after the first equals sign, and is written before the start so that
        // the program loads with it.
        Settings::write(
            QStringLiteral("networksetup"), QStringLiteral("allowedworkstations"), lines[0].trimmed().section(u'=', 1));

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTcpSocket stranger;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Each round begins with a fresh socket. A refusal while the program is still
                // loading just means another round; success needs a connection that the other side
                // then closes within two seconds.
                stranger.abort();
                stranger.connectToHost(QHostAddress::LocalHost, m_port);
                return stranger.waitForConnected(200) && stranger.waitForDisconnected(2000);
            },
            kWaitMs));
        const QString log = m_installed.program() + QStringLiteral("debugerrstation.txt");
        // Polled, because the line may reach the file after the connection has closed.
        QTRY_VERIFY_WITH_TIMEOUT(
            E2e::readFile(log).contains("not an allowed workstation connected: 127.0.0.1"), kWaitMs);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }
};

// No display is needed, but the sockets and timed waits need the application object this creates.
QTEST_GUILESS_MAIN(TestStationServerInstalled)
#include "tst_station_server.moc"
