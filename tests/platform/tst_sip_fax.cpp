// Faxes between two SIP lines of one program, carried through the agent's facade: on the
// calls' G.711, and moved to T.38 by the receiver's re-INVITE once its fax starts.

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/sip/sip_agent.h"
#include "support/fax_fixture.h"
#include "support/sip_line_section.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Tel;
using Fax::Endpoint;

namespace {

constexpr int kWaitMs = 10000;
// Three pages in real time, with T.30's setup and a retrain or two.
constexpr int kFaxMs = 180000;

SipLineConfig lineConfig(int address, quint16 port, bool t38)
{
    SipLineConfig line;
    line.address = address;
    line.name = QStringLiteral("Fax %1").arg(address);
    line.port = port;
    line.peers = SipPeers::parse(QStringLiteral("127.0.0.1"));
    line.t38 = t38;
    line.rtpFirst = SipLineSection::freeRtpPorts(16);
    line.rtpLast = quint16(line.rtpFirst + 15);
    return line;
}

// What the agent told the program, on the program's thread.
class Events {
public:
    Events()
    {
        SipAgent::instance().setEventHandler([this](const SipEvent &event) { heard.append(event); });
    }
    ~Events() { SipAgent::instance().setEventHandler(nullptr); }

    const SipEvent *find(SipEvent::Kind kind, int address) const
    {
        for (const SipEvent &event : heard) {
            if (event.kind == kind && event.address == address)
                return &event;
        }
        return nullptr;
    }
    // The FaxTransport events of the line, as "T.38 0", "G.711 488".
    QStringList transports(int address) const
    {
        QStringList found;
        for (const SipEvent &event : heard) {
            if (event.kind == SipEvent::Kind::FaxTransport && event.address == address)
                found.append(QStringLiteral("%1 %2").arg(event.text).arg(event.cause));
        }
        return found;
    }

    QList<SipEvent> heard;
};

} // namespace

class TestSipFax : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString threePages() const { return m_dir.filePath(QStringLiteral("three.tif")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        FaxFixture::Pages pages;
        pages.count = 3;
        QVERIFY(FaxFixture::writeFaxTiff(threePages(), pages));
    }

    void cleanup()
    {
        SipAgent::instance().stop();
        QCOMPARE(Endpoint::aliveCount(), 0);
    }

    void faxArrivesRowForRow_data()
    {
        QTest::addColumn<bool>("t38");
        QTest::addColumn<bool>("ecm");
        QTest::addColumn<QString>("transport");
        QTest::newRow("G.711, the receiving line without T.38") << false << true << QStringLiteral("G.711 0");
        QTest::newRow("T.38 with error correction") << true << true << QStringLiteral("T.38 0");
        QTest::newRow("T.38 without error correction") << true << false << QStringLiteral("T.38 0");
    }

    void faxArrivesRowForRow()
    {
        QFETCH(bool, t38);
        QFETCH(bool, ecm);
        QFETCH(QString, transport);
        const quint16 callerPort = SipLineSection::freePort();
        const quint16 answererPort = SipLineSection::freePort();
        Events events;
        SipAgent &agent = SipAgent::instance();
        agent.start({ lineConfig(1, callerPort, true), lineConfig(2, answererPort, t38) });

        const int call = agent.newCall();
        agent.dial(call, 1, QStringLiteral("sip:fax@127.0.0.1:%1").arg(answererPort), SipAgent::newAudio(call, 1));
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Offered, 2), kWaitMs);
        const int offered = events.find(SipEvent::Kind::Offered, 2)->call;
        agent.answer(offered);
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Answered, 1), kWaitMs);

        const QString received = m_dir.filePath(QStringLiteral("received-%1.tif").arg(QTest::currentDataTag()));
        Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("5550188"), ecm, threePages(), {} });
        Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("5550199"), ecm, {}, received });
        agent.carryFax(call, &sender);
        agent.carryFax(offered, &receiver);
        agent.requestT38(offered);
        QTRY_VERIFY_WITH_TIMEOUT(!events.transports(2).isEmpty(), kWaitMs);
        QCOMPARE(events.transports(2), QStringList { transport });
        QCOMPARE(events.transports(1), t38 ? QStringList { transport } : QStringList());

        QTRY_VERIFY_WITH_TIMEOUT(sender.isFinished() && receiver.isFinished(), kFaxMs);
        agent.carryFax(call, nullptr);
        agent.carryFax(offered, nullptr);
        QCOMPARE(sender.completionCode(), 0);
        QCOMPARE(receiver.pagesDone(), 3);
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(threePages(), received, &difference), qPrintable(difference));
        agent.hangUp(call);
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Ended, 2), kWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestSipFax)
#include "tst_sip_fax.moc"
