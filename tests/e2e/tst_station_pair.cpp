// A fax server and a workstation, both installed: the server (edition 9) offscreen with
// mailbox 204 and its PIN, the workstation (edition 1) on a display of its own, driven at the
// keyboard. A document printed before the login waits for it; then "Send a Fax" opens with the
// printed pages, the person types a number and sends: the row and the pages land in the
// server's queue with the server's sender name. Printing again and opening the Log from that
// Send a Fax reads the row back. A wrong PIN brings the message and "Login" again.

#include "../platform/raster_pages.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "fax/queue/fax_queue.h"
#include "support/fixture.h"

#include "e2e_support.h"
#include "fax_print_job.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

constexpr int kWaitMs = 60000;
const QString kDialerTitle = QStringLiteral("Parlomax Workstation");

// A two-page document: a full-width page and a narrower one.
const QList<RasterPage> kPrintedPages { {}, { 1600, 30, 196, 1 } };

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool listening(quint16 port)
{
    return QTest::qWaitFor(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        kWaitMs);
}

} // namespace

class TestStationPair : public QObject {
    Q_OBJECT
    InstalledProgram m_server;
    InstalledProgram m_station;
    QString m_raster;
    quint16 m_port = 0;

    // This process reads and writes the folder and settings of one of the two programs.
    bool useServer()
    {
        const bool ok = E2e::useInstalledProgram(m_server);
        applyEdition(9);
        gProgramDir = m_server.program();
        return ok;
    }
    bool useStation()
    {
        const bool ok = E2e::useInstalledProgram(m_station);
        applyEdition(1);
        gProgramDir = m_station.program();
        return ok;
    }
    static QList<FaxQueueRow> rowsOf(FaxQueue::Table table)
    {
        QList<FaxQueueRow> rows;
        {
            const QSqlDatabase db = Db::openReadOnly(QStringLiteral("pair rows"), Db::faxPath());
            rows = FaxQueue::allRows(db, table);
        }
        Db::close(QStringLiteral("pair rows"));
        return rows;
    }
    static bool logIn(KeyboardSession &session, const QString &pin)
    {
        const qulonglong login = session.waitForWindow(QStringLiteral("Login"));
        return login && session.focus(login) && session.type(QStringLiteral("204"))
            && session.key({ QStringLiteral("Tab") }) && session.type(pin) && session.key({ QStringLiteral("Return") })
            && session.waitUntilGone(login);
    }
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.install(9));
        QVERIFY(m_station.install(1));
        m_raster = m_station.root() + QStringLiteral("/memo.ras");
        writeRaster(m_raster, kPrintedPages);
        m_port = freePort();
        QVERIFY(m_port != 0);
        QVERIFY(useServer());
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("listensock"), QString::number(m_port));
        Settings::write(QStringLiteral("fax"), QStringLiteral("name"), QStringLiteral("North Office"));
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('204', '7391')")));
        QVERIFY(useStation());
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("servername"), QStringLiteral("127.0.0.1"));
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("talksock"), QString::number(m_port));
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QStringLiteral("1"));
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
    }

    void aWorkstationLogsInSendsAndReadsItsLog()
    {
        QProcess server;
        QVERIFY(m_server.start(server));
        QVERIFY(listening(m_port));
        KeyboardSession session(m_station);
        QVERIFY2(session.start(), qPrintable(session.error()));

        // Printed before the login: the pages wait for it, then Send a Fax opens with them.
        QVERIFY2(session.waitForWindow(QStringLiteral("Login")), qPrintable(session.error()));
        const QString printed = m_station.program() + QStringLiteral("faxout/zrf0.tif");
        const ConsoleRun job = E2e::printFaxJob(m_station, m_raster);
        QCOMPARE(job.exitCode, 0);
        QVERIFY2(job.err.contains(QStringLiteral("INFO: the fax is ") + printed), qPrintable(job.err));
        QCOMPARE(session.waitForWindow(QStringLiteral("Send a Fax"), 2000), 0ull);
        QVERIFY2(logIn(session, QStringLiteral("7391")), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(kDialerTitle), qPrintable(session.error()));
        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        // The number has the focus. Fax > Send Fax: Alt+A is also the Add button's, so the
        // menu is reached from File.
        QVERIFY2(compose && session.focus(compose) && session.type(QStringLiteral("5550155"))
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY2(session.waitUntilGone(compose), "Send a Fax stays open");

        QVERIFY(useServer());
        QList<FaxQueueRow> rows;
        QTRY_VERIFY_WITH_TIMEOUT(!(rows = rowsOf(FaxQueue::Table::Faxes)).isEmpty(), kWaitMs);
        QCOMPARE(rows.size(), 1);
        const FaxQueueRow &row = rows.constFirst();
        QCOMPARE(row.faxmailbox, 204);
        QCOMPARE(row.tofax, QStringLiteral("5550155 "));
        QCOMPARE(row.fromname, QStringLiteral("North Office "));
        QCOMPARE(row.total_tries, 1);
        QCOMPARE(row.current_status, QStringLiteral("pending"));
        const QString uploaded = m_server.program() + QStringLiteral("faxout/zrt1_1.tif");
        QCOMPARE(row.attachments, uploaded + QStringLiteral("+ "));
        QCOMPARE(E2e::readFile(uploaded), E2e::readFile(printed));
        verifyFaxPages(uploaded, kPrintedPages, true);
        QVERIFY(useStation());
        QVERIFY(rowsOf(FaxQueue::Table::Faxes).isEmpty());

        // Printed again, now logged in: Send a Fax opens at once; Fax > Log, the last entry
        // of its Fax menu, reached from File.
        const ConsoleRun jobAgain = E2e::printFaxJob(m_station, m_raster);
        QVERIFY2(jobAgain.exitCode == 0, qPrintable(jobAgain.err));
        const qulonglong again = session.waitForWindow(QStringLiteral("Send a Fax"));
        QVERIFY2(again && session.focus(again)
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Up"),
                    QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Send Log")), qPrintable(session.error()));
        const QList<FaxQueueRow> copy = rowsOf(FaxQueue::Table::TempFaxes);
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy[0].faxid, row.faxid);
        QCOMPARE(copy[0].tofax, QStringLiteral("5550155 "));
        session.stop();
        server.terminate();
        QVERIFY(server.waitForFinished(60000));
    }

    void aWrongPinAsksAgain()
    {
        QProcess server;
        QVERIFY(m_server.start(server));
        QVERIFY(listening(m_port));
        KeyboardSession session(m_station);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(logIn(session, QStringLiteral("9999")), qPrintable(session.error()));
        const qulonglong message = session.waitForWindow(QStringLiteral("Parlomax"));
        QVERIFY2(message, qPrintable(session.error()));
        QVERIFY2(KeyboardSteps::keyUntilGone(session, message, QStringLiteral("Return")), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Login")), qPrintable(session.error()));
        session.stop();
        server.terminate();
        QVERIFY(server.waitForFinished(60000));
    }
};

QTEST_MAIN(TestStationPair)
#include "tst_station_pair.moc"
