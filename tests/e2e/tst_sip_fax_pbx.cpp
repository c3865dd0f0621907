// Two installed programs of the Voice & Fax edition fax each other through kamailio as the
// office PBX, each SIP line registered with an account of its own and every INVITE challenged.
// The sender's queue holds a two-page letter to the receiver's number, which its line dials at
// the PBX's domain; the receiving line runs the default fax script, or the message script that
// hears the fax's tone. The fax arrives whole in mailbox 100 (the letter's pages under the
// sender's header band, the caller, ident and pages in its .vif, marked new), the sender's row
// reads "send ok", and both lines' traces name where the fax ran: T.38, or G.711 where the
// receiving line has t38=0. Where tshark may capture, the T.38 fax's stream on the wire is T.38
// that tshark reads without a malformed packet. A fax on a call runs in real time: each row
// takes about a minute.

#include "core/app_state.h"
#include "core/settings.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sip_line_section.h"

#include "console_watch.h"
#include "e2e_support.h"
#include "office_pbx.h"
#include "sip_console.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using OfficePbx::Account;

namespace {

constexpr int kEdition = 3; // fax on its SIP line, and voice scripts that hear a fax's tone
constexpr int kStartMs = 90000;
constexpr int kFaxEndMs = 240000;
// Each line's sound ports; the fax stream, which the firewall passes with them, comes from there.
constexpr int kMediaPorts = 10;
const QString kLine = QStringLiteral("IP Line 1");
const QString kT38 = QStringLiteral("T.38");
const QString kG711 = QStringLiteral("G.711");

enum class Answering { FaxScript, MessageScript };

// Each row's own accounts, so that no registration a row before left is what the PBX relays to.
struct AccountPair {
    Account sender;
    Account receiver;
};
const AccountPair kPairs[] = {
    { { QStringLiteral("211"), QStringLiteral("sender-one") },
        { QStringLiteral("212"), QStringLiteral("receiver-one") } },
    { { QStringLiteral("221"), QStringLiteral("sender-two") },
        { QStringLiteral("222"), QStringLiteral("receiver-two") } },
    { { QStringLiteral("231"), QStringLiteral("sender-three") },
        { QStringLiteral("232"), QStringLiteral("receiver-three") } },
};

QList<Account> everyAccount()
{
    QList<Account> accounts;
    for (const AccountPair &pair : kPairs) {
        accounts.append(pair.sender);
        accounts.append(pair.receiver);
    }
    return accounts;
}

// Two pages of a letter's length, sparse as typed text is.
FaxFixture::Pages letterPages()
{
    FaxFixture::Pages pages;
    pages.count = 2;
    pages.rows = 2200;
    return pages;
}

// One installed program whose SIP line, "IP Line 1", has an office account at the PBX and runs
// the script given from the program's start, its traces on.
class FaxStation {
public:
    FaxStation() = default;
    FaxStation(const FaxStation &) = delete;
    FaxStation &operator=(const FaxStation &) = delete;
    ~FaxStation() { stop(); }

    QString install(quint16 pbxPort, const Account &account, const QByteArray &moreLineKeys, const ScriptModel &script)
    {
        m_account = account;
        m_firstMediaPort = SipLineSection::freeRtpPorts(kMediaPorts);
        const quint16 sipPort = SipLineSection::freePort();
        if (!m_firstMediaPort || !sipPort)
            return QStringLiteral("no free ports");
        if (!m_installed.install(kEdition, QStringLiteral("parlomax-edition-3")) || !use())
            return QStringLiteral("edition 3 does not install");
        const QByteArray line = QStringLiteral("[address]\nname=%1\nprovider=sip.tsp\nport=%2\nrtpports=%3-%4\n"
                                               "registrar=127.0.0.1:%5\nuser=%6\npassword=%7\n")
                                    .arg(kLine)
                                    .arg(sipPort)
                                    .arg(m_firstMediaPort)
                                    .arg(lastMediaPort())
                                    .arg(pbxPort)
                                    .arg(account.user, account.password)
                                    .toUtf8()
            + moreLineKeys;
        if (!E2e::writeFile(m_installed.program() + QStringLiteral("telephony.ini"), line))
            return QStringLiteral("telephony.ini cannot be written");
        QString error;
        if (!E2e::autoActivateOnLineOne(
                script, m_installed.program() + QStringLiteral("scripts/line.cfe"), &error, kLine))
            return error.isEmpty() ? QStringLiteral("the script is not run on the line") : error;
        Settings::write(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("1"));
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), ident());
        return {};
    }

    // This process reads and writes the station's folder, databases and settings.
    bool use() const
    {
        if (!E2e::useInstalledProgram(m_installed))
            return false;
        applyEdition(kEdition); // its settings root
        gProgramDir = m_installed.program();
        return true;
    }

    // The program runs, its line is active and watched, and the PBX holds its registration.
    void start(OfficePbx::Pbx &pbx)
    {
        QVERIFY(SipConsole::startWatchingLineOne(m_installed, m_program, m_watch));
        QVERIFY2(pbx.waitToSee(QStringLiteral("REGISTER %1 registered").arg(m_account.user), kStartMs),
            qPrintable(pbx.log()));
        QVERIFY(use());
        QTRY_COMPARE_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")), 1, kStartMs);
    }

    // The program is asked to stop, so that it takes back its registration.
    void stop()
    {
        m_watch.kill();
        m_watch.waitForFinished(10000);
        if (m_program.state() == QProcess::NotRunning)
            return;
        m_program.terminate();
        if (!m_program.waitForFinished(60000))
            m_program.kill();
    }

    // Whether the line's watch has shown the event; what it showed, for a failure's message.
    bool watchShows(const QString &event, int timeoutMs) { return ::watchShows(m_watch, &m_watched, event, timeoutMs); }
    QString watched() const { return m_watched.join(u'\n'); }

    // The lines of the program's traces (the "tapi" trace and every other debug log of the
    // folder) that speak of a fax and name a transport, in each file's order.
    QStringList faxTransportLines() const
    {
        static const QRegularExpression transport(QStringLiteral("T\\.38|G\\.711"));
        QStringList lines;
        const QDir folder(m_installed.program());
        for (const QString &name : folder.entryList({ QStringLiteral("debug*.txt") }, QDir::Files)) {
            for (const QString &line : QString::fromUtf8(E2e::readFile(folder.filePath(name))).split(u'\n')) {
                if (line.contains(QStringLiteral("fax"), Qt::CaseInsensitive) && transport.match(line).hasMatch())
                    lines.append(line.trimmed());
            }
        }
        return lines;
    }

    // Where the traces say the fax ended up: the transport named last in the last line that
    // names one ("moved from G.711 to T.38", "T.38 refused: stays on G.711"); empty when none.
    QString lastFaxTransport() const
    {
        const QStringList lines = faxTransportLines();
        const QString last = lines.isEmpty() ? QString() : lines.last();
        return last.lastIndexOf(kT38) > last.lastIndexOf(kG711) ? kT38 : last.contains(kG711) ? kG711 : QString();
    }

    QString program() const { return m_installed.program(); }
    QString user() const { return m_account.user; }
    QString ident() const { return QStringLiteral("+1 555 0") + m_account.user; }
    quint16 firstMediaPort() const { return m_firstMediaPort; }
    quint16 lastMediaPort() const { return quint16(m_firstMediaPort + kMediaPorts - 1); }

private:
    InstalledProgram m_installed;
    QProcess m_program;
    QProcess m_watch;
    QStringList m_watched;
    Account m_account;
    quint16 m_firstMediaPort = 0;
};

// The ports the descriptions gave a fax stream ("m=image PORT udptl t38"), as captured.
QList<quint16> faxStreamPorts(const OfficePbx::PbxCapture &capture)
{
    QList<quint16> ports;
    for (const QString &packet :
        capture.packets(QStringLiteral("sdp.media.media == \"image\""), { QStringLiteral("sdp.media") })) {
        for (const QString &media : packet.split(u',')) {
            if (media.startsWith(QStringLiteral("image ")) && !ports.contains(media.section(u' ', 1, 1).toUShort()))
                ports.append(media.section(u' ', 1, 1).toUShort());
        }
    }
    return ports;
}

} // namespace

Q_DECLARE_METATYPE(Answering)

class TestSipFaxPbx : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<OfficePbx::Pbx> m_pbx;

    // The capture of the lines' SIP and media while the T.38 fax runs, or null with the reason
    // when tshark is missing or may not capture here.
    std::unique_ptr<OfficePbx::PbxCapture> captureWire(const FaxStation &sender, const FaxStation &receiver)
    {
        auto capture = std::make_unique<OfficePbx::PbxCapture>();
        const QString filter = QStringLiteral("udp port %1 or udp portrange %2-%3 or udp portrange %4-%5")
                                   .arg(m_pbx->port())
                                   .arg(sender.firstMediaPort())
                                   .arg(sender.lastMediaPort())
                                   .arg(receiver.firstMediaPort())
                                   .arg(receiver.lastMediaPort());
        if (capture->start(m_pbx->port(), filter))
            return capture;
        qInfo("The wire is not read: %s", qPrintable(capture->error()));
        return nullptr;
    }

    // The fax stream of the call carried T.38 both ways, which tshark reads whole.
    void checkTheWireCarriedT38(OfficePbx::PbxCapture &capture, const FaxStation &sender, const FaxStation &receiver)
    {
        QVERIFY(capture.waitFor(QStringLiteral("sip.Method == \"BYE\"")));
        capture.stop();
        const QList<quint16> ports = faxStreamPorts(capture);
        QVERIFY2(!ports.isEmpty(), "no description of the call gave a fax stream");
        for (const quint16 port : ports) {
            const bool amongMediaPorts = (port >= sender.firstMediaPort() && port <= sender.lastMediaPort())
                || (port >= receiver.firstMediaPort() && port <= receiver.lastMediaPort());
            QVERIFY2(amongMediaPorts,
                qPrintable(QStringLiteral("the fax stream's port %1 is not a line's rtpports").arg(port)));
            capture.decodeAs(port, QStringLiteral("t38"));
        }
        const QStringList data = capture.packets(
            QStringLiteral("t38.type_of_msg == 1"), { QStringLiteral("udp.srcport"), QStringLiteral("udp.dstport") });
        QStringList sources;
        for (const QString &packet : data)
            sources.append(packet.section(u'|', 0, 0));
        sources.removeDuplicates();
        QVERIFY2(sources.size() == 2, qPrintable(QStringLiteral("T.38 data from %1").arg(sources.join(u' '))));
        QVERIFY2(data.size() >= 20, qPrintable(data.join(u'\n')));
        // A packet tshark cannot read through (an exception, or octets left after the UDPTL
        // packet) is malformed; its T.38 reassembly's notes on a burst's end are not about the
        // packet, and are shown for the record.
        const QStringList fields { QStringLiteral("frame.number"), QStringLiteral("udp.srcport"),
            QStringLiteral("_ws.col.Info"), QStringLiteral("udp.payload") };
        const QStringList malformed = capture.packets(
            QStringLiteral("t38 && (_ws.malformed.expert || _ws.expert.message contains \"MALFORMED PACKET\")"),
            fields);
        QVERIFY2(malformed.isEmpty(), qPrintable(QStringLiteral("malformed T.38:\n") + malformed.join(u'\n')));
        for (const QString &noted : capture.packets(QStringLiteral("t38 && t38.malformed"), fields))
            qInfo("T.38 reassembly noted: %s", qPrintable(noted.section(u'|', 0, 2)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!OfficePbx::Pbx::installed())
            QSKIP("kamailio is not installed");
        m_pbx = std::make_unique<OfficePbx::Pbx>();
        QVERIFY2(m_pbx->start(SipConsole::freeUdpPort(), everyAccount(), OfficePbx::Invites::Challenged),
            qPrintable(m_pbx->error()));
    }

    void cleanupTestCase() { m_pbx.reset(); }

    void aQueuedFaxCrossesThePbx_data()
    {
        QTest::addColumn<int>("pair");
        QTest::addColumn<QByteArray>("receiverKeys");
        QTest::addColumn<Answering>("answering");
        QTest::addColumn<QString>("transport"); // where the traces say the fax ran; empty: not asked
        QTest::newRow("by T.38") << 0 << QByteArray() << Answering::FaxScript << kT38;
        QTest::newRow("by G.711, the receiving line with t38=0")
            << 1 << QByteArray("t38=0\n") << Answering::FaxScript << kG711;
        QTest::newRow("into the message script on its fax tone")
            << 2 << QByteArray() << Answering::MessageScript << QString();
    }

    void aQueuedFaxCrossesThePbx()
    {
        QFETCH(int, pair);
        QFETCH(QByteArray, receiverKeys);
        QFETCH(Answering, answering);
        QFETCH(QString, transport);
        const AccountPair &accounts = kPairs[pair];

        FaxStation receiver;
        ScriptModel receiving;
        if (answering == Answering::FaxScript)
            DefaultScripts::fillFaxScript(receiving, QStringLiteral("1"));
        else
            DefaultScripts::fillAnswerPhoneFlow(receiving);
        QString error = receiver.install(m_pbx->port(), accounts.receiver, receiverKeys, receiving);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // The sender's line runs the fax script too, and sends the queue as the fax device.
        FaxStation sender;
        ScriptModel sending;
        DefaultScripts::fillFaxScript(sending, QStringLiteral("1"));
        error = sender.install(m_pbx->port(), accounts.sender, {}, sending);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), kLine);
        const QString letter = sender.program() + QStringLiteral("faxout/zrf1.tif");
        QVERIFY(QDir().mkpath(sender.program() + QStringLiteral("faxout")));
        QVERIFY(FaxFixture::writeFaxTiff(letter, letterPages()));
        QVERIFY(E2e::queueFax(receiver.user(), letter + u'+'));

        std::unique_ptr<OfficePbx::PbxCapture> capture;
        if (transport == kT38)
            capture = captureWire(sender, receiver);
        const auto stopBoth = qScopeGuard([&] {
            sender.stop();
            receiver.stop();
        });
        receiver.start(*m_pbx);
        if (QTest::currentTestFailed())
            return;
        sender.start(*m_pbx);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(sender.use());
        QTRY_COMPARE_WITH_TIMEOUT(E2e::faxOutcomes().value(0).status, QStringLiteral("send ok"), kFaxEndMs);
        const E2e::FaxOutcome sent = E2e::faxOutcomes().value(0);
        QCOMPARE(std::make_pair(sent.lastTry, sent.pages), std::make_pair(1, 2));
        QVERIFY2(m_pbx->seen().contains(QStringLiteral("INVITE %1 to %2 relayed").arg(sender.user(), receiver.user())),
            qPrintable(m_pbx->log()));

        // Mailbox 100 holds the letter, new, its pages under the sender's header band.
        const QString box = receiver.program() + QStringLiteral("messages/box100/");
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(box + QStringLiteral("f0001.vif")),
            (sender.user() + QStringLiteral("\r\n") + sender.ident() + QStringLiteral("\r\n 2 \r\n")).toUtf8(), 30000);
        for (const char *companion : { "f0001.txt", "f0001.new" })
            QVERIFY2(QFile::exists(box + QLatin1String(companion)), companion);
        const auto received = FaxFixture::faxPageRows(box + QStringLiteral("f0001.tif"));
        const auto original = FaxFixture::faxPageRows(letter);
        QCOMPARE(received.size(), 2);
        const qsizetype band = received.at(0).size() - original.at(0).size();
        QVERIFY2(band >= 0, qPrintable(QStringLiteral("%1 rows received").arg(received.at(0).size())));
        for (int page = 0; page < 2; ++page)
            QVERIFY2(
                received.at(page).mid(band) == original.at(page), qPrintable(QStringLiteral("page %1").arg(page + 1)));

        if (answering == Answering::MessageScript)
            QVERIFY2(receiver.watchShows(QStringLiteral("fax-tone"), 10000), qPrintable(receiver.watched()));
        if (!transport.isEmpty()) {
            for (const FaxStation *station : { &sender, &receiver })
                QTRY_VERIFY2_WITH_TIMEOUT(station->lastFaxTransport() == transport,
                    qPrintable(station->user() + u'\n' + station->faxTransportLines().join(u'\n')), 30000);
        }
        if (capture)
            checkTheWireCarriedT38(*capture, sender, receiver);
    }
};

QTEST_GUILESS_MAIN(TestSipFaxPbx)
#include "tst_sip_fax_pbx.moc"
