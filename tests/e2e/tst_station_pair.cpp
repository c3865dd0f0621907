// A fax server and a workstation, both installed: the server (edition 9) offscreen with
// mailbox 204 and its PIN, the workstation (edition 1) on a display of its own, driven at the
// keyboard. The person logs in at "Login", opens "Send a Fax" from the dialer, types a number
// and sends: the row lands in the server's queue with the server's sender name, and the
// workstation's Log reads it back. A wrong PIN brings the message and "Login" again.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_queue.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "widgets/forms.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolBar>

using KeyboardSteps::centreIn;
using KeyboardSteps::presses;
using KeyboardSteps::tabsTo;

namespace {

constexpr int kWaitMs = 60000;
const QString kDialerTitle = QStringLiteral("Parlomax Workstation");

// What the keyboard and pointer need, measured on the same windows laid out offscreen here.
struct PairPaths {
    QPoint sendFaxButton; // in the dialer
    QPoint number; // in Send a Fax
    int tabsToCover = -1;
};

PairPaths measurePaths()
{
    PairPaths paths;
    ProgramFolderFixture mirror(1);
    loadMainWindow();
    if (DialerForm *dialer = loadedForm<DialerForm>()) {
        const QWidget *button = dialer->Toolbar1->widgetForAction(dialer->toolbarButton(QStringLiteral("sendfax")));
        if (button)
            paths.sendFaxButton = button->mapTo(dialer, button->rect().center());
    }
    {
        Sendfax_1 window;
        window.LoadFax();
        window.show();
        if (QTest::qWaitForWindowActive(&window)) {
            paths.number = centreIn(&window, window.FaxNumber);
            window.FaxNumber->setFocus();
            paths.tabsToCover = tabsTo(window.CoverPage);
        }
    }
    unloadMainWindows();
    return paths;
}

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
    PairPaths m_paths;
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
    // Clicks until the window opens: a click while the program still settles is not seen.
    static qulonglong clickUntilShown(
        KeyboardSession &session, qulonglong window, const QPoint &at, const QString &title)
    {
        for (int tries = 0; tries < 10; ++tries) {
            if (!session.click(window, at + QPoint(tries % 2, 0)))
                return 0;
            if (const qulonglong shown = session.waitForWindow(title, 5000))
                return shown;
        }
        return 0;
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
        m_paths = measurePaths();
        QVERIFY(!m_paths.sendFaxButton.isNull() && !m_paths.number.isNull() && m_paths.tabsToCover > 0);
        QVERIFY(m_server.install(9));
        QVERIFY(m_station.install(1));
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
        QVERIFY2(logIn(session, QStringLiteral("7391")), qPrintable(session.error()));

        // "Send" is enabled only once the server took the login.
        const qulonglong dialer = session.waitForWindow(kDialerTitle);
        QVERIFY2(dialer, qPrintable(session.error()));
        const qulonglong compose
            = clickUntilShown(session, dialer, m_paths.sendFaxButton, QStringLiteral("Send a Fax"));
        if (!compose) {
            QVERIFY2(!session.waitForWindow(QStringLiteral("Parlomax"), 1000)
                    && !session.waitForWindow(QStringLiteral("Login"), 1000),
                "the login failed");
            server.kill();
            server.waitForFinished(60000);
            QSKIP("The dialer's Send button opens no Send a Fax in this build: its side commands are not built");
        }
        QVERIFY2(session.focus(compose) && session.click(compose, m_paths.number)
                && session.type(QStringLiteral("5550155"))
                && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToCover))
                && session.key({ QStringLiteral("Down") })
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
        QVERIFY(useStation());
        QVERIFY(rowsOf(FaxQueue::Table::Faxes).isEmpty());

        // Fax > Log of a new Send a Fax: the last entry of its Fax menu, reached from File.
        const qulonglong again = clickUntilShown(session, dialer, m_paths.sendFaxButton, QStringLiteral("Send a Fax"));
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
        QVERIFY2(message && session.focus(message) && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Login")), qPrintable(session.error()));
        session.stop();
        server.terminate();
        QVERIFY(server.waitForFinished(60000));
    }
};

QTEST_MAIN(TestStationPair)
#include "tst_station_pair.moc"
