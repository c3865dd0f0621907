// Two fax endpoints on one simulated SIP call: over T.38, over audio that becomes T.38, and
// driven from a thread of its own.
#include "platform/fax/fax_endpoint.h"
#include "platform/fax/fax_engine_control.h"
#include "platform/fax/fax_modem.h"
#include "support/fax_fixture.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <spandsp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using Fax::Endpoint;

namespace {

// The two ends of a call, 20 ms at a time in simulated time: each hears the other's audio
// block, and the IFP packets each sent during the step reach the other once both have stepped,
// numbered as UDPTL numbers them (a lost packet leaves a gap). An endpoint on T.38 sends
// silence and ignores audio; one on audio ignores the T.38 calls.
class Call {
public:
    Call(Endpoint &a, Endpoint &b)
        : m_ends { &a, &b }
    {
        for (size_t from = 0; from < m_ends.size(); ++from) {
            m_ends[from]->setIfpSender([this, from](const uint8_t *ifp, int length, int) {
                m_wire[from].push_back({ QByteArray(reinterpret_cast<const char *>(ifp), length), m_sequence[from]++ });
            });
        }
    }

    // Which packets the network loses: from 0 (the first end) or 1, and the packet.
    std::function<bool(size_t from, const QByteArray &ifp)> loses;

    void step()
    {
        qint16 audio[2][Fax::kBlockSamples];
        for (size_t end = 0; end < m_ends.size(); ++end) {
            m_ends[end]->transmit(audio[end]);
            m_ends[end]->advance(Fax::kBlockSamples);
        }
        for (size_t end = 0; end < m_ends.size(); ++end)
            m_ends[1 - end]->receive(audio[end]);
        for (size_t from = 0; from < m_ends.size(); ++from) {
            const std::vector<Packet> packets = std::exchange(m_wire[from], {});
            for (const Packet &packet : packets) {
                if (!(loses && loses(from, packet.ifp)))
                    m_ends[1 - from]->receiveIfp(reinterpret_cast<const uint8_t *>(packet.ifp.constData()),
                        int(packet.ifp.size()), packet.sequence);
            }
        }
    }

    // Steps until done() holds, or both ends have finished, or 10 minutes of call.
    void run(const std::function<bool()> &done = {})
    {
        for (int block = 0; block < 30000 && !(done && done()) && !bothFinished(); ++block)
            step();
    }

    bool bothFinished() const { return m_ends[0]->isFinished() && m_ends[1]->isFinished(); }

private:
    struct Packet {
        QByteArray ifp;
        uint16_t sequence;
    };
    std::array<Endpoint *, 2> m_ends;
    std::array<std::vector<Packet>, 2> m_wire;
    std::array<uint16_t, 2> m_sequence { 0, 0 };
};

// A data packet of a fast modem (the image, ECM frames): not V.21's control frames, not an
// indicator. IFP's first octet: data field present, a t30-data message, no extension, then
// the data type.
bool isImageData(const QByteArray &ifp)
{
    if (ifp.isEmpty())
        return false;
    const auto first = uint8_t(ifp.at(0));
    const bool data = (first & 0x40) != 0 && (first & 0x20) == 0;
    return data && ((first >> 1) & 0x0F) != T38_DATA_V21;
}

// What an endpoint reports, in order, as this object's thread receives it.
class Reports : public QObject {
public:
    explicit Reports(Endpoint &endpoint)
    {
        connect(&endpoint, &Endpoint::remoteIdentReceived, this,
            [this](const QString &ident) { events << QStringLiteral("ident ") + ident; });
        connect(&endpoint, &Endpoint::pageStarted, this,
            [this](int page) { events << QStringLiteral("start %1").arg(page); });
        connect(&endpoint, &Endpoint::pageEnded, this,
            [this](int pages) { events << QStringLiteral("end %1").arg(pages); });
        connect(&endpoint, &Endpoint::finished, this,
            [this](int code, const QString &) { events << QStringLiteral("finished %1").arg(code); });
        connect(&endpoint, &Endpoint::traceLine, this, [this](const QString &line) { traces << line; });
    }
    QStringList events;
    QStringList traces;
};

// A modem whose call runs on a thread of its own, as a SIP line's media does: once "ATA" has
// connected, the thread drives the attached endpoint against a far fax machine in 20 ms steps,
// on audio for a second and then on T.38. It lets go of the endpoint as Fax::Modem promises.
class ThreadedModem : public Fax::Modem {
public:
    explicit ThreadedModem(Endpoint &farEnd)
        : m_far(farEnd)
    {
    }
    ~ThreadedModem() override { close(); }

    void command(const QString &line) override
    {
        const bool answers = line == QLatin1String("ATA");
        if (answers)
            m_thread = std::thread([this] { drive(); });
        QMetaObject::invokeMethod(
            this, [this, answers] { emit resultLine(answers ? "CONNECT" : "OK"); }, Qt::QueuedConnection);
    }
    void attachEndpoint(Endpoint *endpoint) override
    {
        std::lock_guard lock(m_mutex);
        m_endpoint = endpoint;
    }
    void close() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_endpoint)
                m_endpoint->terminate();
            m_endpoint = nullptr;
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Endpoint &m_far;
    std::mutex m_mutex;
    Endpoint *m_endpoint = nullptr;
    std::thread m_thread;

    void drive()
    {
        std::unique_lock lock(m_mutex);
        Call call(*m_endpoint, m_far);
        for (int block = 0; m_endpoint && block < 30000; ++block) {
            if (block == 50) {
                m_endpoint->switchToT38({});
                m_far.switchToT38({});
            }
            call.step();
            lock.unlock();
            lock.lock();
        }
    }
};

const QStringList kThreePagesReceived
    = { "ident 5550188", "start 1", "end 1", "start 2", "end 2", "start 3", "end 3", "finished 0" };

} // namespace

class TestFaxT38Endpoint : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString threePages() const { return path(QStringLiteral("three.tif")); }
    Endpoint::Options sending(bool ecm) const
    {
        return { Endpoint::Role::Calling, QStringLiteral("5550188"), ecm, threePages(), {} };
    }
    Endpoint::Options receiving(bool ecm, const QString &file) const
    {
        return { Endpoint::Role::Answering, QStringLiteral("5550199"), ecm, {}, file };
    }
    void verifyReceivedWhole(const QString &received)
    {
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(threePages(), received, &difference), qPrintable(difference));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        FaxFixture::Pages pages;
        pages.count = 3;
        QVERIFY(FaxFixture::writeFaxTiff(threePages(), pages));
    }

    void cleanup() { QCOMPARE(Endpoint::aliveCount(), 0); }

    void sendsThreePagesRowForRow_data()
    {
        QTest::addColumn<bool>("ecm");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("maxBitRate");
        QTest::addColumn<bool>("localTcf");
        QTest::newRow("error correction") << true << 0 << 14400 << false;
        QTest::newRow("no error correction") << false << 0 << 14400 << false;
        QTest::newRow("version 3, 9600, local TCF") << false << 3 << 9600 << true;
    }
    void sendsThreePagesRowForRow()
    {
        QFETCH(bool, ecm);
        QFETCH(int, version);
        QFETCH(int, maxBitRate);
        QFETCH(bool, localTcf);
        Endpoint::T38Options t38;
        t38.version = version;
        t38.maxBitRate = maxBitRate;
        t38.rateManagement = localTcf ? Endpoint::T38Options::RateManagement::LocalTcf
                                      : Endpoint::T38Options::RateManagement::TransferredTcf;
        const QString received = path(QStringLiteral("t38-%1.tif").arg(QTest::currentDataTag()));
        {
            Endpoint sender(sending(ecm), t38);
            Endpoint receiver(receiving(ecm, received), t38);
            const Reports reports(receiver);
            Call call(sender, receiver);
            call.run();

            QCOMPARE(sender.transport(), Endpoint::Transport::T38);
            QCOMPARE(sender.completionCode(), int(T30_ERR_OK));
            QCOMPARE(sender.pagesDone(), 3);
            QCOMPARE(sender.remoteIdent(), QStringLiteral("5550199"));
            QCOMPARE(receiver.pagesDone(), 3);
            QCOMPARE(reports.events, kThreePagesReceived);
        }
        verifyReceivedWhole(received);
    }

    // The network loses image packets once the pages are under way (not the training check
    // before them): the frames they were in arrive broken, the receiver asks for them again,
    // and every page arrives whole.
    void lostImagePacketsAreSentAgainWithErrorCorrection()
    {
        const QString received = path(QStringLiteral("t38-lossy.tif"));
        {
            Endpoint sender(sending(true), Endpoint::T38Options());
            Endpoint receiver(receiving(true, received), Endpoint::T38Options());
            const Reports sent(sender);
            bool pagesUnderWay = false;
            QObject::connect(&receiver, &Endpoint::pageStarted, [&] { pagesUnderWay = true; });
            Call call(sender, receiver);
            int imagePackets = 0;
            int lost = 0;
            call.loses = [&](size_t from, const QByteArray &ifp) {
                if (from != 0 || !pagesUnderWay || !isImageData(ifp))
                    return false;
                const bool loses = ++imagePackets % 20 == 7 && lost < 6;
                lost += loses;
                return loses;
            };
            call.run();
            QCOMPARE(lost, 6);
            QVERIFY2(sent.traces.contains(QStringLiteral("Rx: PPR")), qPrintable(sent.traces.join(u',')));
            QCOMPARE(sender.completionCode(), int(T30_ERR_OK));
            QCOMPARE(sender.pagesDone(), 3);
            QCOMPARE(receiver.pagesDone(), 3);
        }
        verifyReceivedWhole(received);
    }

    void switchesFromAudioToT38_data()
    {
        QTest::addColumn<bool>("afterIdent");
        QTest::newRow("after the first second") << false;
        QTest::newRow("after the idents were told") << true;
    }
    // The call starts on G.711 and its media becomes T.38 (a re-INVITE) on both sides: T.30
    // starts afresh there, and what was told on audio is not told again.
    void switchesFromAudioToT38()
    {
        QFETCH(bool, afterIdent);
        const QString received = path(QStringLiteral("switched-%1.tif").arg(afterIdent));
        {
            Endpoint sender(sending(true));
            Endpoint receiver(receiving(true, received));
            const Reports reports(receiver);
            Call call(sender, receiver);
            int blocks = 0;
            call.run([&] {
                return afterIdent ? !reports.events.isEmpty() && !sender.remoteIdent().isEmpty() : ++blocks > 50;
            });
            QCOMPARE(receiver.transport(), Endpoint::Transport::Audio);
            QVERIFY(!receiver.isFinished());
            QCOMPARE(reports.events.isEmpty(), !afterIdent);

            QVERIFY(sender.switchToT38({}));
            QVERIFY(receiver.switchToT38({}));
            QVERIFY(!receiver.switchToT38({}));
            QCOMPARE(receiver.transport(), Endpoint::Transport::T38);
            call.run();

            QCOMPARE(sender.completionCode(), int(T30_ERR_OK));
            QCOMPARE(sender.pagesDone(), 3);
            QCOMPARE(receiver.pagesDone(), 3);
            QCOMPARE(reports.events, kThreePagesReceived);
        }
        verifyReceivedWhole(received);
    }

    void terminateMidPageKeepsThePagesBefore_data()
    {
        QTest::addColumn<bool>("t38");
        QTest::newRow("audio") << false;
        QTest::newRow("T.38") << true;
    }
    // The call goes while the second page arrives: the fax ends at once as a dropped call and
    // the image holds the first page whole.
    void terminateMidPageKeepsThePagesBefore()
    {
        QFETCH(bool, t38);
        const QString received = path(QStringLiteral("dropped-%1.tif").arg(t38));
        {
            auto make = [t38](const Endpoint::Options &options) {
                return t38 ? std::make_unique<Endpoint>(options, Endpoint::T38Options())
                           : std::make_unique<Endpoint>(options);
            };
            const auto sender = make(sending(false));
            const auto receiver = make(receiving(false, received));
            QList<int> finished;
            QObject::connect(receiver.get(), &Endpoint::finished, [&](int code) { finished << code; });
            bool secondPage = false;
            QObject::connect(receiver.get(), &Endpoint::pageStarted, [&](int page) { secondPage = page == 2; });
            Call call(*sender, *receiver);
            int blocksIntoIt = 0;
            call.run([&] { return secondPage && ++blocksIntoIt > 50; });
            QCOMPARE(receiver->pagesDone(), 1);
            QVERIFY(!receiver->isFinished());
            receiver->terminate();
            QCOMPARE(finished, QList<int>({ int(T30_ERR_CALLDROPPED) }));
            receiver->terminate();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(receiver->pagesDone(), 1);
        }
        QCOMPARE(FaxFixture::faxPageRows(received), FaxFixture::faxPageRows(threePages()).mid(0, 1));
    }

    // A SIP line drives the endpoints on its agent's thread while the program's thread reads
    // their state; the signals reach the program's thread queued, in order.
    void drivenFromAnotherThread()
    {
        const QString received = path(QStringLiteral("threaded.tif"));
        {
            Endpoint sender(sending(true));
            Endpoint receiver(receiving(true, received));
            const Reports reports(receiver);
            QThread *const programThread = QThread::currentThread();
            std::atomic<int> signalsElsewhere = 0;
            QObject::connect(&receiver, &Endpoint::pageEnded, &reports,
                [&] { signalsElsewhere += QThread::currentThread() != programThread; });
            std::atomic<bool> driving = true;
            std::thread agent([&] {
                Call call(sender, receiver);
                int blocks = 0;
                call.run([&] { return ++blocks > 50; });
                sender.switchToT38({});
                receiver.switchToT38({});
                call.run();
                driving = false;
            });
            // What the program's thread reads while the agent drives: never going back.
            int pagesSeen = 0;
            bool wentBack = false;
            const bool ended = QTest::qWaitFor(
                [&] {
                    const int pages = receiver.pagesDone();
                    wentBack = wentBack || pages < pagesSeen;
                    pagesSeen = pages;
                    return !driving && !receiver.remoteIdent().isEmpty();
                },
                60000);
            agent.join();
            QVERIFY(ended);
            QVERIFY(!wentBack);
            QCOMPARE(receiver.transport(), Endpoint::Transport::T38);
            QCOMPARE(receiver.completionCode(), int(T30_ERR_OK));
            QCOMPARE(sender.pagesDone(), 3);
            QTRY_COMPARE(reports.events, kThreePagesReceived);
            QCOMPARE(signalsElsewhere.load(), 0);
        }
        verifyReceivedWhole(received);
    }

    // The fax engine control on such a modem: the endpoint's signals reach it queued, and the
    // endpoint goes only once the modem has let go of it.
    void engineControlOnAModemOfItsOwnThread()
    {
        Endpoint farEnd(sending(true));
        ThreadedModem modem(farEnd);
        Fax::EngineControl control(1, { m_dir.path(), [&modem](quint32) -> Fax::Modem * { return &modem; } });
        control.setProperty(Fax::EngineControl::FaxFolder, path(QStringLiteral("in")));
        control.setProperty(Fax::EngineControl::PortHandle, 1);
        QStringList remotes;
        QObject::connect(&control, &Fax::EngineControl::remoteIdentifier,
            [&](qint16, const Fax::FaxStatus &fax) { remotes << fax.remoteIdentifier; });
        std::optional<Fax::FaxStatus> completion;
        QObject::connect(
            &control, &Fax::EngineControl::completion, [&](qint16, const Fax::FaxStatus &fax) { completion = fax; });
        QVERIFY(control.receive(0));
        QTRY_VERIFY_WITH_TIMEOUT(completion.has_value(), 60000);
        QCOMPARE(completion->completionCode, int(Fax::EngineControl::Completed));
        QCOMPARE(completion->pagesDone, 3);
        QCOMPARE(remotes, QStringList({ "5550188" }));
        verifyReceivedWhole(completion->receivedFile);
    }
};

QTEST_GUILESS_MAIN(TestFaxT38Endpoint)
#include "tst_fax_t38_endpoint.moc"
