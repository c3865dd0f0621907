// Faxes between two SIP lines of one program, carried through the agent's facade: on the
// calls' G.711, and moved to T.38 by a re-INVITE of either line, through a relay that loses
// and delays their media; and the lines' T.38 with SIP peers that refuse it, never answer,
// answer too late, or offer it themselves (sipp).

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/sip/sip_agent.h"
#include "support/fax_fixture.h"
#include "support/lossy_relay.h"
#include "support/sip_line_section.h"
#include "support/sipp_runner.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace Tel;
using namespace SippRunner;
using Fax::Endpoint;

namespace {

constexpr int kWaitMs = 10000;
// Three pages in real time, with T.30's setup and a retrain or two.
constexpr int kFaxMs = 180000;
// spandsp's completion code of a fax whose call went before its end.
constexpr int kCallDropped = 49;
constexpr int kFrameEveryMs = 40;
constexpr quint32 kRelaySeed = 1;

SipLineConfig lineConfig(int address, quint16 port, bool t38, bool video = false)
{
    SipLineConfig line;
    line.address = address;
    line.name = QStringLiteral("Fax %1").arg(address);
    line.port = port;
    line.peers = SipPeers::parse(QStringLiteral("127.0.0.1"));
    line.t38 = t38;
    line.video = video;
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
    // The keys the line heard after its last FaxTransport event.
    QString keysAfterTransport(int address) const
    {
        QString keys;
        for (const SipEvent &event : heard) {
            if (event.address != address)
                continue;
            if (event.kind == SipEvent::Kind::FaxTransport)
                keys.clear();
            else if (event.kind == SipEvent::Kind::Key)
                keys += event.text;
        }
        return keys;
    }

    QList<SipEvent> heard;
};

// Two lines of the program: line 1 calls line 2, through the relay when one is given, with
// video when asked; line 2 answers.
struct TwoLines {
    int call = 0;
    int offered = 0;
    std::shared_ptr<SipVideo> callerVideo;

    bool connect(Events &events, bool answererT38, LossyRelay *relay = nullptr, bool video = false)
    {
        const quint16 callerPort = SipLineSection::freePort();
        const quint16 answererPort = SipLineSection::freePort();
        if (relay && !relay->start(answererPort))
            return false;
        SipAgent &agent = SipAgent::instance();
        agent.start({ lineConfig(1, callerPort, true), lineConfig(2, answererPort, answererT38, video) });
        call = agent.newCall();
        if (video)
            callerVideo = SipAgent::newVideo(call, 1);
        agent.dial(call, 1, QStringLiteral("sip:fax@127.0.0.1:%1").arg(relay ? relay->port() : answererPort),
            SipAgent::newAudio(call, 1), {}, callerVideo);
        if (!QTest::qWaitFor([&events] { return events.find(SipEvent::Kind::Offered, 2); }, kWaitMs))
            return false;
        offered = events.find(SipEvent::Kind::Offered, 2)->call;
        agent.answer(offered);
        return QTest::qWaitFor([&events] { return events.find(SipEvent::Kind::Answered, 1); }, kWaitMs);
    }
};

// The video payloads the agent sends, in its thread.
class SentPictures {
public:
    SentPictures()
    {
        setSentVideoFilter([this](QByteArray &) {
            ++m_count;
            return true;
        });
    }
    ~SentPictures() { setSentVideoFilter({}); }
    int count() const { return m_count; }

private:
    std::atomic<int> m_count { 0 };
};

} // namespace

class TestSipFax : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString threePages() const { return m_dir.filePath(QStringLiteral("three.tif")); }
    QString receivedFile() const
    {
        return m_dir.filePath(QStringLiteral("received-%1.tif").arg(QTest::currentDataTag()));
    }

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

    // Every row's media passes the relay. The G.711 fax keeps to the sound as the receiving
    // line carries none by T.38; the T.38 ones move there when the receiving line asks at once,
    // or when the calling line asks once T.30 is under way on the sound, which starts it again.
    void faxArrivesRowForRow_data()
    {
        QTest::addColumn<bool>("t38");
        QTest::addColumn<bool>("ecm");
        QTest::addColumn<double>("lostShare");
        QTest::addColumn<int>("jitterMs");
        QTest::addColumn<bool>("movedMidFax");
        QTest::addColumn<QString>("transport");
        // A modem's signal on G.711 loses its training, or an image block its carrier, at each
        // frame lost: from 0.5 % lost on, a fax on G.711 fails; T.38 is the way through a
        // network that loses more.
        QTest::newRow("G.711 with error correction, 0.2 % lost and 40 ms of jitter")
            << false << true << 0.002 << 40 << false << QStringLiteral("G.711 0");
        QTest::newRow("T.38 with error correction, 5 % lost")
            << true << true << 0.05 << 0 << false << QStringLiteral("T.38 0");
        QTest::newRow("T.38 without error correction, moved there mid-fax by the caller")
            << true << false << 0.0 << 0 << true << QStringLiteral("T.38 0");
    }

    void faxArrivesRowForRow()
    {
        QFETCH(bool, t38);
        QFETCH(bool, ecm);
        QFETCH(double, lostShare);
        QFETCH(int, jitterMs);
        QFETCH(bool, movedMidFax);
        QFETCH(QString, transport);
        Events events;
        LossyRelay relay({ lostShare, jitterMs, kRelaySeed });
        TwoLines lines;
        QVERIFY(lines.connect(events, t38, &relay));
        SipAgent &agent = SipAgent::instance();

        Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("5550188"), ecm, threePages(), {} });
        Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("5550199"), ecm, {}, receivedFile() });
        agent.carryFax(lines.call, &sender);
        agent.carryFax(lines.offered, &receiver);
        if (movedMidFax) {
            QTRY_VERIFY_WITH_TIMEOUT(!receiver.remoteIdent().isEmpty(), kWaitMs);
            agent.requestT38(lines.call);
        } else {
            agent.requestT38(lines.offered);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!events.transports(movedMidFax ? 1 : 2).isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(events.transports(2), QStringList { transport }, kWaitMs);
        QCOMPARE(events.transports(1), t38 ? QStringList { transport } : QStringList());

        QTRY_VERIFY_WITH_TIMEOUT(sender.isFinished() && receiver.isFinished(), kFaxMs);
        agent.carryFax(lines.call, nullptr);
        agent.carryFax(lines.offered, nullptr);
        QCOMPARE(sender.completionCode(), 0);
        QCOMPARE(receiver.pagesDone(), 3);
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(threePages(), receivedFile(), &difference), qPrintable(difference));
        QCOMPARE(relay.lostMedia() > 0, lostShare > 0);
        agent.hangUp(lines.call);
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Ended, 2), kWaitMs);
    }

    // A call with video that moves to T.38 sends no more pictures while the fax runs there,
    // though the camera goes on giving them.
    void aCallOnT38SendsNoPictures()
    {
        Events events;
        TwoLines lines;
        QVERIFY(lines.connect(events, true, nullptr, true));
        QVERIFY(lines.callerVideo);
        SentPictures sent;
        QTimer camera;
        quint32 frame = 0;
        connect(&camera, &QTimer::timeout, &camera,
            [&lines, &frame] { lines.callerVideo->send(Video::testPatternFrame(frame++)); });
        camera.start(kFrameEveryMs);
        QTRY_VERIFY_WITH_TIMEOUT(sent.count() > 0, kWaitMs);

        SipAgent &agent = SipAgent::instance();
        agent.requestT38(lines.offered);
        QTRY_COMPARE_WITH_TIMEOUT(events.transports(1), QStringList { QStringLiteral("T.38 0") }, kWaitMs);
        const int beforeT38 = sent.count();
        // T.30's first commands over T.38 take seconds of the camera's frames.
        Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("5550188"), true, threePages(), {} });
        Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("5550199"), true, {}, receivedFile() });
        agent.carryFax(lines.call, &sender);
        agent.carryFax(lines.offered, &receiver);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.remoteIdent().isEmpty(), kWaitMs);
        QCOMPARE(sent.count(), beforeT38);
        agent.carryFax(lines.call, nullptr);
        agent.carryFax(lines.offered, nullptr);
        agent.hangUp(lines.call);
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Ended, 2), kWaitMs);
    }

    // A SIP fax peer calls the line. Each scenario checks what the line sends it; here the fax
    // transports the line tells of, and its sound going on afterwards (the peer's key heard).
    // A fax that began on T.38 ends as a dropped call when the peer goes back to the sound.
    void aSipPeerAndTheFaxTransport_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("t38");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QStringList>("transports");
        QTest::newRow("T.38 refused with 488") << "t38-refused.xml" << true << true << QStringList { "G.711 488" };
        QTest::newRow("T.38 never answered") << "t38-unanswered.xml" << true << true << QStringList { "G.711 408" };
        QTest::newRow("T.38 accepted after the line gave up")
            << "t38-accepted-late.xml" << true << true << QStringList { "G.711 408" };
        QTest::newRow("offered T.38 alone, then the sound again")
            << "image-offer-then-sound.xml" << true << false << QStringList { "T.38 0" };
        QTest::newRow("offered T.38 alone, to a line without T.38")
            << "image-offer-refused.xml" << false << false << QStringList();
        QTest::newRow("offered the sound and T.38, to a line without T.38")
            << "sound-and-image-offer.xml" << false << false << QStringList();
    }

    void aSipPeerAndTheFaxTransport()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, t38);
        QFETCH(bool, asks);
        QFETCH(QStringList, transports);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        Events events;
        const quint16 port = SipLineSection::freePort();
        SipAgent &agent = SipAgent::instance();
        agent.start({ lineConfig(1, port, t38) });
        const auto sipp = startSipp(scenario, SipLineSection::freePort(), 1, QStringLiteral("127.0.0.1"),
            QStringLiteral("127.0.0.1:%1").arg(port));
        QVERIFY(sipp);
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Offered, 1), kWaitMs);
        const int call = events.find(SipEvent::Kind::Offered, 1)->call;
        agent.answer(call);
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Answered, 1), kWaitMs);
        Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("5550199"), true, {}, receivedFile() });
        agent.carryFax(call, &receiver);
        if (asks)
            agent.requestT38(call);

        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_VERIFY_WITH_TIMEOUT(events.find(SipEvent::Kind::Ended, 1), kWaitMs);
        agent.carryFax(call, nullptr);
        QCOMPARE(events.transports(1), transports);
        QCOMPARE(events.keysAfterTransport(1), QStringLiteral("5"));
        const bool movedToT38 = transports.contains(QStringLiteral("T.38 0"));
        QCOMPARE(receiver.transport(), movedToT38 ? Endpoint::Transport::T38 : Endpoint::Transport::Audio);
        if (movedToT38)
            QCOMPARE(receiver.completionCode(), kCallDropped);
    }
};

QTEST_GUILESS_MAIN(TestSipFax)
#include "tst_sip_fax.moc"
