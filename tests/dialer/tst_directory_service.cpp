// The directory service against a local site: what each reply means, what a request carries,
// the dialer's timer that registers a changed address, and its setup command.

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "dialer/directory_service.h"
#include "dialer/frm_ip_dialer_setup.h"
#include "dialer/station_address.h"
#include "support/directory_stub.h"
#include "support/fixture.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The update gives this text for a reply without a verdict it knows, for silence and for a closed
// port alike, so a caller cannot tell these apart from the result.
const QString kConnection = QStringLiteral("Could not connect to internet, please check connection");
// Results are compared whole, so the wording and the CR LF between the sentences are part of what
// the service must keep.
const QString kRefusal = QStringLiteral("If you used this id before, then you have entered an invalid password.\r\n"
                                        "If this is a new ID then this ID is already in use.");
const QString kQueryConnection
    = QStringLiteral("Could not connect to internet to retrieve IP address from phonebook, please check connection");

// The callers make the fixture folder first, so that the values land in the test's own settings.
void writeIpSettings(const QList<std::pair<const char *, QString>> &settings)
{
    for (const auto &[key, value] : settings)
        Settings::write(QStringLiteral("ipdialer"), QLatin1String(key), value);
}

// A missing key reads as a null string, which QCOMPARE takes as equal to an empty one; a row that
// expects "" therefore passes for an unset value as well as an empty one.
QString ipSetting(const char *key)
{
    return Settings::read(QStringLiteral("ipdialer"), QLatin1String(key), QString());
}

// Every file below the folder whose bytes hold the text.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    // Without the Hidden flag the iterator would pass over dot files, and a password written to
    // one would go unnoticed.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // The bytes are compared as they stand, case and all, so an encoded form of a secret needs
        // a search of its own.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

// Each test calls openFolder itself, because edition and settings differ from test to test. It
// then sets the stub's behaviour, makes the service or a DialerForm, and compares the results with
// the targets the stub recorded. What outlives a test, such as hooks, drivers and the wait limit,
// is put back in cleanup.
class TestDirectoryService : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DirectoryStub> m_site;

    // Edition 7 is the IP phone and 6 the video phone. The folder must stand before the setting is
    // written, and the stub before its address can be asked for.
    void openFolder(int edition = 7)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        m_site = std::make_unique<DirectoryStub>();
        writeIpSettings({ { "directorysite", m_site->site() } });
    }

private Q_SLOTS:
    void init()
    {
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
        // Zero puts the normal limit back: the abort test runs with it and measures against
        // kWaitLimitMs.
        DirectoryService::setWaitLimitForTesting(0);
    }

    void cleanup()
    {
        // The driver captures locals of the test by reference, so it must be gone before another
        // test can open a setup. Qt Test calls cleanup after a failed test too.
        ModalHook<frmIPDialerSetup>::setDriver(nullptr);
        StationAddress::setAdaptersForTesting(nullptr);
        DirectoryService::setWaitLimitForTesting(0);
        Msg::Hook::setEnabled(false);
        m_site.reset();
        m_folder.reset();
    }

    void repliesGiveTheirResults_data()
    {
        QTest::addColumn<bool>("query");
        QTest::addColumn<QString>("site"); // "stub", "silent" or "closed"
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        // An empty result means the update was accepted. The verdict is found inside other text,
        // so a page wrapped around it does no harm.
        QTest::newRow("accepted, text around")
            << false << "stub" << QByteArray("<html>\r\n<RESPONSE>OK</RESPONSE> thanks</html>") << QString();
        // The marks are matched by case: a lower case OK counts as no verdict, not as an
        // acceptance.
        QTest::newRow("lower case marks") << false << "stub" << QByteArray("<response>ok</response>") << kConnection;
        QTest::newRow("refused") << false << "stub" << QByteArray("x<RESPONSE>ERROR</RESPONSE>") << kRefusal;
        QTest::newRow("a reply without a verdict")
            << false << "stub" << QByteArray("<RESPONSE>BUSY</RESPONSE>") << kConnection;
        QTest::newRow("no reply within the limit") << false << "silent" << QByteArray() << kConnection;
        QTest::newRow("no server") << false << "closed" << QByteArray() << kConnection;
        // Only the first answer counts. The result runs from behind "IP=" to the first closing
        // mark, so both addresses come back with their blank and the later IP=9 is ignored.
        QTest::newRow("address") << true << "stub"
                                 << QByteArray(
                                        "<x><RESPONSE>IP=10.0.0.5 fe80::1</RESPONSE></x><RESPONSE>IP=9</RESPONSE>")
                                 << "10.0.0.5 fe80::1";
        // With no closing mark the rest of the reply is the address. Nothing is trimmed: the
        // leading blank and the CR LF come back as well.
        QTest::newRow("address without its closing mark")
            << true << "stub" << QByteArray("<RESPONSE>IP= 10.0.0.7\r\n") << " 10.0.0.7\r\n";
        QTest::newRow("unknown ID") << true << "stub" << QByteArray("<RESPONSE>UNKNOWN</RESPONSE>")
                                    << "Unknown Parlomax ID";
        QTest::newRow("query, lower case")
            << true << "stub" << QByteArray("<response>ip=10.0.0.5</response>") << kQueryConnection;
        QTest::newRow("query, no server") << true << "closed" << QByteArray() << kQueryConnection;
        QTest::newRow("query, no reply") << true << "silent" << QByteArray() << kQueryConnection;
    }
    void repliesGiveTheirResults()
    {
        QFETCH(bool, query);
        QFETCH(QString, site);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        openFolder();
        m_site->setReply(reply);
        m_site->setSilent(site == u"silent");
        // The address is taken while the stub lives; destroying the stub then leaves a port where
        // nobody listens.
        if (site == u"closed") {
            const QString closedSite = m_site->site();
            m_site.reset();
            writeIpSettings({ { "directorysite", closedSite } });
        }
        // A short limit keeps the silent rows from waiting out the normal one. It is set before
        // the call, which returns only when the request has ended.
        DirectoryService::setWaitLimitForTesting(500);
        DirectoryService service;
        const QString result = query ? service.QueryDirectory(QStringLiteral("eve0033"))
                                     : service.UpdateDirectory(QStringLiteral("eve0033"), QStringLiteral("tulip987"),
                                         QStringLiteral("198.51.100.9"));
        QCOMPARE(result, expected);
        // However the request ended, the service must be free for the next one when the call
        // returns.
        QVERIFY(!service.isBusy());
        // The closed rows have no stub left to ask. In the others, the silent ones included,
        // exactly one request arrives: a failure is not tried again.
        if (m_site)
            QCOMPARE(m_site->targets().size(), 1);
    }

    void valuesArriveEncodedAndThePasswordIsNeverLogged()
    {
        openFolder();
        // Logging is switched on so that the search further down has a log to look through.
        gDebugOn = 1;
        DirectoryService service;
        QCOMPARE(service.UpdateDirectory(
                     QStringLiteral("eve0033"), QStringLiteral("p&ss w0rd"), QStringLiteral("10.0.0.5 fe80::1")),
            QString());
        // No reply was set and the update above succeeds, so the stub answers OK by itself. OK is
        // neither an address nor UNKNOWN, hence the connection text for a query.
        QCOMPARE(service.QueryDirectory(QStringLiteral("bob.smith-2_x")), kQueryConnection);
        gDebugOn = 0;
        // An unencoded & would end the password at "p" and turn the rest into another parameter.
        // The blank becomes %20 and the colons %3A, while dot, hyphen and underscore stay as they
        // are.
        QCOMPARE(m_site->targets(),
            QStringList({ "/asp/directory_update.asp?ID=eve0033&P=p%26ss%20w0rd&IP=10.0.0.5%20fe80%3A%3A1",
                "/asp/directory_query.asp?ID=bob.smith-2_x" }));
        // If no log had been written, the search for the password would pass without proving
        // anything.
        QVERIFY(QFile::exists(DebugLogFile(QStringLiteral("dialer"))));
        for (const QString &folder : { m_folder->programDir(), m_folder->configHome() }) {
            // The three pieces cover the password in clear, its encoded form, and its tail, which
            // encoding leaves alone.
            for (const QByteArray &secret : { QByteArray("p&ss"), QByteArray("p%26ss"), QByteArray("w0rd") })
                QVERIFY2(filesHolding(folder, secret).isEmpty(), secret.constData());
        }
    }

    // A status change of the line ends the dialer's request at once.
    void aStatusChangeAbortsTheRunningRequest()
    {
        openFolder();
        // A silent site keeps QueryDirectory waiting, so only the status change can end it before
        // the limit.
        m_site->setSilent(true);
        DialerForm dialer;
        // Still running when the answer comes: the request did not wait out its limit.
        QTimer limit;
        // A single shot timer stops being active once it has fired, so isActive afterwards tells
        // whether the full limit went by. It starts before the query and so cannot flatter the
        // result.
        limit.setSingleShot(true);
        limit.start(DirectoryService::kWaitLimitMs);
        // The status changes once the site holds the request, however long it took to arrive.
        m_site->setOnRequest([&dialer] {
            // This runs while QueryDirectory is still waiting further up the stack, so
            // ChangeStatus re-enters the same form. The busy check proves there is a request to
            // abort.
            QVERIFY(dialer.Inet1->isBusy());
            dialer.ChangeStatus(QStringLiteral("Connected"), QString(), 1, QString(), QString(), QString());
        });
        // An aborted query reads like a failed connection; the caller gets no text of its own for
        // it.
        QCOMPARE(dialer.QueryDirectory(QStringLiteral("eve0033")), kQueryConnection);
        QVERIFY(limit.isActive());
        QCOMPARE(m_site->targets().size(), 1);
    }

    // Each row gives the stored settings, the site's reply, the requests after one tick, the
    // address remembered then, and the total number of requests after a second tick.
    void timerRegistersAChangedAddressOnce_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("lastlocalip");
        QTest::addColumn<int>("afterNextTick"); // requests after a second tick
        const QString update = QStringLiteral("/asp/directory_update.asp?ID=eve0033&P=tulip987&IP=");
        const QStringList identity { "kelmoraid=eve0033", "kelmorapassword=tulip987" };
        const QStringList fixed { "hasfixedipaddress=1", "fixedipaddress=198.51.100.9" };
        const QByteArray ok("<RESPONSE>OK</RESPONSE>");
        // The accepted address is stored as lastlocalip, so the second tick finds nothing changed
        // and the total stays at 1.
        QTest::newRow("fixed address") << identity + fixed << ok << QStringList { update + "198.51.100.9" }
                                       << "198.51.100.9" << 1;
        // Without an ID or a password there is nobody to register: no request goes out and no
        // address is remembered.
        QTest::newRow("no ID") << QStringList { "kelmorapassword=tulip987" } + fixed << ok << QStringList() << "" << 0;
        QTest::newRow("no password") << QStringList { "kelmoraid=eve0033" } + fixed << ok << QStringList() << "" << 0;
        QTest::newRow("unchanged address") << identity + fixed + QStringList { "lastlocalip=198.51.100.9" } << ok
                                           << QStringList() << "198.51.100.9" << 0;
        // An empty fixed address is not replaced by an adapter's, although ppp0 has one to offer.
        QTest::newRow("fixed but empty") << identity + QStringList { "hasfixedipaddress=1" } << ok << QStringList()
                                         << "" << 0;
        // A refusal leaves lastlocalip at 10.0.0.1. The address still differs on the next tick and
        // is sent again, which makes 2 requests.
        QTest::newRow("refused") << identity + fixed + QStringList { "lastlocalip=10.0.0.1" }
                                 << QByteArray("<RESPONSE>ERROR</RESPONSE>") << QStringList { update + "198.51.100.9" }
                                 << "10.0.0.1" << 2;
        // Two addresses of one adapter are joined by a blank, which travels as %20 but is stored
        // as a plain blank.
        QTest::newRow("adapter with two addresses")
            << identity + QStringList { "connectiontype=Office LAN" } << ok
            << QStringList { update + "10.0.0.5%2010.0.0.6" } << "10.0.0.5 10.0.0.6" << 1;
        // With no connection type stored the dial-up link is taken: ppp0, the adapter whose last
        // field is true.
        QTest::newRow("dial-up link") << identity << ok << QStringList { update + "100.64.0.9" } << "100.64.0.9" << 1;
        // No adapter is called Wireless here, and none of the others stands in for it.
        QTest::newRow("no adapter of the type")
            << identity + QStringList { "connectiontype=Wireless" } << ok << QStringList() << "" << 0;
    }
    void timerRegistersAChangedAddressOnce()
    {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, targets);
        QFETCH(QString, lastlocalip);
        QFETCH(int, afterNextTick);
        openFolder();
        StationAddress::setAdaptersForTesting([] {
            return QList<NetworkAdapter> { { QStringLiteral("Office LAN"), { "10.0.0.5", "10.0.0.6" }, false },
                { QStringLiteral("ppp0"), { "100.64.0.9" }, true } };
        });
        // The split is at the first '=' only, so a value may hold another: "connectiontype=Office
        // LAN" gives the key connectiontype and the value "Office LAN".
        for (const QString &pair : settings)
            Settings::write(QStringLiteral("ipdialer"), pair.section(u'=', 0, 0), pair.section(u'=', 1));
        m_site->setReply(reply);
        DialerForm dialer;
        // Firing by hand runs the tick at once instead of waiting for the interval.
        dialer.DirectoryTimer->fire();
        // The tick must leave the timer running, or a later change of address would never be
        // registered.
        QVERIFY(dialer.DirectoryTimer->Enabled());
        QCOMPARE(m_site->targets(), targets);
        QCOMPARE(ipSetting("lastlocalip"), lastlocalip);
        // The next tick sends again only when the last one was refused.
        dialer.DirectoryTimer->fire();
        QCOMPARE(m_site->targets().size(), afterNextTick);
    }

    // The stored password may be sealed or, as in the rows above, clear. A sealed one has to be
    // opened before it is encoded: "r&d 100%" must arrive as r%26d%20100%25, not as the encoded
    // seal.
    void timerOpensASealedPassword()
    {
        openFolder();
        QString sealed;
        QVERIFY(SecretBox::seal(QStringLiteral("r&d 100%"), sealed));
        writeIpSettings({ { "kelmoraid", QStringLiteral("eve0033") }, { "kelmorapassword", sealed },
            { "hasfixedipaddress", QStringLiteral("1") }, { "fixedipaddress", QStringLiteral("198.51.100.9") } });
        DialerForm dialer;
        dialer.DirectoryTimer->fire();
        QCOMPARE(
            m_site->targets(), QStringList { "/asp/directory_update.asp?ID=eve0033&P=r%26d%20100%25&IP=198.51.100.9" });
    }

    void setupStopsTheTimerAndLaysTheVideoPhoneOut_data()
    {
        // Widths are in twips, 15 to the pixel: 5880 is 392 pixels and 2415 is 161.
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("floating");
        QTest::addColumn<int>("width");
        QTest::newRow("video phone, docked") << 6 << true << false << 5880;
        QTest::newRow("video phone, floating") << 6 << true << true << 2415;
        // The floating box is ticked and then cancelled, so the docked width has to stay.
        QTest::newRow("video phone, cancelled") << 6 << false << true << 5880;
        QTest::newRow("IP phone") << 7 << true << false << 2415;
    }
    void setupStopsTheTimerAndLaysTheVideoPhoneOut()
    {
        QFETCH(int, edition);
        QFETCH(bool, ok);
        QFETCH(bool, floating);
        QFETCH(int, width);
        openFolder(edition);
        DialerForm dialer;
        // The timer is started first, so that finding it stopped during the setup and running
        // afterwards both mean something.
        dialer.DirectoryTimer->setEnabled(true);
        // It starts as true, so a setup that never opens fails the check below instead of passing
        // it.
        bool timerRan = true;
        ModalHook<frmIPDialerSetup>::setDriver([&](frmIPDialerSetup &setup) {
            timerRan = dialer.DirectoryTimer->Enabled();
            setup.FloatingWindows->setChecked(floating);
            ok ? setup.pressOk() : setup.pressCancel();
        });
        // The click returns only when the setup has closed, so the checks below see the final
        // layout.
        dialer.ModemButton->click();
        QVERIFY(!timerRan);
        QVERIFY(dialer.DirectoryTimer->Enabled());
        // A difference under 15 twips is less than one pixel, which allows for the rounding.
        QVERIFY2(qAbs(dialer.width() * 15 - width) < 15, qPrintable(QString::number(dialer.width() * 15)));
        // The button's right edge keeps 80 twips, 5 whole pixels, from the form's edge at either
        // width.
        QCOMPARE(dialer.MaxButton1->x() + dialer.MaxButton1->width(), dialer.width() - qRound(80 / 15.0));
        // No ID or password is stored or typed, so Ok has nothing to register.
        QCOMPARE(m_site->targets().size(), 0);
    }

    void setupMovesAShownChatPanel_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::newRow("docked") << false;
        QTest::newRow("floating") << true;
    }
    void setupMovesAShownChatPanel()
    {
        QFETCH(bool, floating);
        openFolder(6);
        DialerForm dialer;
        // The panel is shown before the setup runs, because it is a visible panel that the new
        // layout has to move.
        dialer.ChatFrame->show();
        ModalHook<frmIPDialerSetup>::setDriver([floating](frmIPDialerSetup &setup) {
            setup.FloatingWindows->setChecked(floating);
            setup.pressOk();
        });
        dialer.ModemButton->click();
        // Docked, the panel starts where the 392 pixel phone ends. Floating, it moves to the left
        // edge of the preview frame.
        const int left = floating ? dialer.PreviewFrame->x() : qRound(5880 / 15.0);
        QCOMPARE(dialer.ChatFrame->x(), left);
        // The form grows to hold the panel and a margin of 200 twips, which is 13 pixels.
        QCOMPARE(dialer.width(), left + dialer.ChatFrame->width() + qRound(200 / 15.0));
    }
};

QTEST_MAIN(TestDirectoryService)
#include "tst_directory_service.moc"
