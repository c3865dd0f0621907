// A workstation's main window against a fax server in this process: the dialer's start logs in
// through "Login", the dialer shows the connection and offers fax sending, Fax Setup stores
// the identity on the server, and a server that goes away leaves the dialer unconnected.

#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "fax/client/frm_login.h"
#include "fax/setup/fax_setup_form.h"
#include "fax/station/station_server.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// Starts a StationServer on a loopback port and runs the main window against it as its client.
// init() builds the folder, the databases and the server, then writes the settings that lead the
// client there. The one test goes through login, identity change and loss of the server, each
// stage relying on the state the previous one left. The connection changes arrive as events, so
// the test waits for the dialer's status text, at most this many milliseconds, before it checks
// the rest.
constexpr int kWaitMs = 15000;

} // namespace

class TestMainFormStation : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_fixture;
    // StationServer gets this as a raw pointer, so the listener has to outlive it. It is declared
    // first because members are destroyed in reverse order, and cleanup() resets the two in that
    // order as well.
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<StationServer> m_server;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>(1);
        QVERIFY(createMissingDatabases());
        {
            // The inner block ends this handle before Db::close(): Qt complains when a connection
            // is removed while a QSqlDatabase still refers to it.
            QSqlDatabase db = Db::open(QStringLiteral("users"), Db::voicePath());
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('204', ?)"),
                { PinHash::hashPin(QStringLiteral("7391")) }));
        }
        Db::close(QStringLiteral("users"));
        // The key is "name" plus the mailbox number, so logging in as 204 has to bring this text
        // into gFaxName.
        Settings::write(QStringLiteral("fax"), QStringLiteral("name204"), QStringLiteral("North Office"));
        m_listener = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port. The real number is known only after listen(),
        // which is why the talksock setting is written later.
        QVERIFY(m_listener->listen(QHostAddress::LocalHost, 0));
        m_server = std::make_unique<StationServer>(m_listener.get(), 25);
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("servername"), QStringLiteral("127.0.0.1"));
        Settings::write(
            QStringLiteral("networksetup"), QStringLiteral("talksock"), QString::number(m_listener->serverPort()));
    }
    void cleanup()
    {
        frmLogin::setTestDriver(nullptr);
        unloadMainWindows();
        m_server.reset();
        m_listener.reset();
        m_fixture.reset();
    }

    void theDialersStartLogsInAndShowsTheConnection()
    {
        // Installed before the main window loads, because the login takes place during the
        // dialer's start.
        frmLogin::setTestDriver([](frmLogin &login) {
            login.MailboxBox->setText(QStringLiteral("204"));
            login.PasswordBox->setText(QStringLiteral("7391"));
            login.CmdOk->click();
        });
        MainForm *main = loadMainWindow();
        DialerForm *dialer = loadedForm<DialerForm>();
        QVERIFY(dialer);
        QAction *sendFax = dialer->toolbarButton(QStringLiteral("sendfax"));
        // Loading returns before the connection is reported. Checking the button now proves that
        // the connection enables it, and not the dialer's initial state.
        QVERIFY(!sendFax->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dialer->DialStatus->text(), QStringLiteral("Connected to Server"), kWaitMs);
        QVERIFY(sendFax->isEnabled());
        QCOMPARE(main->stationState(), 7);
        QCOMPARE(gFaxName, QStringLiteral("North Office"));
        QCOMPARE(gUserMailbox, QStringLiteral("204"));

        // Fax Setup's changed identity is stored on the server, whose answer closes it.
        {
            FaxSetupForm setup(main);
            setup.ServerName->setText(QStringLiteral("127.0.0.1"));
            setup.FaxName->setText(QStringLiteral("Ann Lee"));
            setup.show();
            QTest::mouseClick(setup.OkButton, Qt::LeftButton);
            // There is no timed wait here, so the form must already be hidden when the click
            // returns.
            QVERIFY(setup.isHidden());
        }
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("name204"), {}), QStringLiteral("Ann Lee"));
        QCOMPARE(gFaxName, QStringLiteral("Ann Lee"));

        // The server goes away: no message, fax sending off.
        m_server.reset();
        // Only the StationServer is gone; the listener object still exists until cleanup().
        QTRY_COMPARE_WITH_TIMEOUT(dialer->DialStatus->text(), QStringLiteral("Not connected to Server"), kWaitMs);
        QVERIFY(!sendFax->isEnabled());
        QCOMPARE(main->stationState(), 0);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }
};

QTEST_MAIN(TestMainFormStation)
#include "tst_main_form_station.moc"
