// Video between two SIP lines of one program: each station's test camera is sent as VP8 over
// RTP and shown in the other's render window; the quality control paces the camera; lost and
// damaged packets are got over with a key frame.

#include "core/timer.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sip/sip_video.h"
#include "platform/telephony/telephony.h"
#include "platform/video/video.h"
#include "support/fixture.h"
#include "support/sip_line_section.h"
#include "support/stray_rtp.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <mutex>

using namespace Tel;

namespace {

constexpr quint32 kAllEvents = 0x1FF7FFF;
constexpr int kWaitMs = 15000;
// A lost packet's picture is asked for again at once, a packet lost from the key frame too a
// second after the first ask: the picture moves again within the second and a bit.
constexpr int kRecoveryMs = 1500;

QByteArray sipSection(const QString &name, quint16 port, bool video, const QString &more = {})
{
    return SipLineSection::section(name, port, QStringLiteral("video=%1\n").arg(video ? 1 : 0) + more);
}

// A video window terminal of the line, and the test-pattern frame numbers its picture showed,
// each as it first came, on the program's clock.
class WatchedWindow {
public:
    struct Shown {
        qint64 ms;
        int frameNumber;
    };

    explicit WatchedWindow(TerminalPtr window)
        : terminal(std::move(window))
    {
        QVideoSink *sink = terminal->videoWindow()->videoSink();
        m_watch = QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [this](const QVideoFrame &frame) {
            const int number = Video::testPatternFrameNumber(frame.toImage());
            if (number >= 0 && (shown.isEmpty() || shown.constLast().frameNumber != number))
                shown.append({ Timer::programMs(), number });
        });
    }
    ~WatchedWindow() { QObject::disconnect(m_watch); }
    WatchedWindow(const WatchedWindow &) = delete;
    WatchedWindow &operator=(const WatchedWindow &) = delete;

    // The frame number shown last; -1 before any.
    int lastFrameNumber() const { return shown.isEmpty() ? -1 : shown.constLast().frameNumber; }
    // When the frame or a later one was first shown.
    qint64 firstShownFrom(int frameNumber) const
    {
        for (const Shown &entry : shown) {
            if (entry.frameNumber >= frameNumber)
                return entry.ms;
        }
        return -1;
    }
    // The frame number shown at a moment of the clock; -1 before any.
    int frameNumberAt(qint64 ms) const
    {
        int number = -1;
        for (const Shown &entry : shown) {
            if (entry.ms <= ms)
                number = entry.frameNumber;
        }
        return number;
    }

    const TerminalPtr terminal;
    QList<Shown> shown;

private:
    QMetaObject::Connection m_watch;
};

StreamPtr streamNamed(const CallPtr &call, const QString &name)
{
    for (const StreamPtr &stream : call->streams()) {
        if (stream->name() == name)
            return stream;
    }
    return nullptr;
}

// The payloads a test drops or damages, with the moments it did, on the program's clock.
class SentVideo {
public:
    ~SentVideo() { setSentVideoFilter({}); }

    void dropEvery(int packets)
    {
        setSentVideoFilter([this, packets](QByteArray &) {
            const std::lock_guard lock(m_mutex);
            if (++m_count % packets != 0)
                return true;
            m_moments.append(Timer::programMs());
            return false;
        });
    }

    // The next payloads, one for each entry of the list, are replaced by it.
    void replaceNext(const QList<QByteArray> &payloads)
    {
        setSentVideoFilter([this, payloads](QByteArray &payload) {
            const std::lock_guard lock(m_mutex);
            if (m_count < payloads.size()) {
                payload = payloads[m_count++];
                m_moments.append(Timer::programMs());
            }
            return true;
        });
    }

    QList<qint64> moments()
    {
        const std::lock_guard lock(m_mutex);
        return m_moments;
    }

private:
    std::mutex m_mutex;
    qsizetype m_count = 0;
    QList<qint64> m_moments;
};

} // namespace

class TestSipVideo : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<TapiObject> m_tapi;
    QMap<int, CallPtr> m_calls; // by address
    QMap<int, QList<int>> m_states;
    // Each line's windows: the far end's picture and its own camera's preview.
    std::unique_ptr<WatchedWindow> m_render[3];
    std::unique_ptr<WatchedWindow> m_preview[3];

    // Line 1 calls line 2 with video; both edition 6, line 2 taking video as asked. Each line
    // answers, and selects its camera and both windows, as the windows of a video phone do.
    void openLines(bool calleeVideo, const QString &calleeKeys = {})
    {
        m_folder = std::make_unique<ProgramFolderFixture>(6);
        const quint16 ports[2] = { SipLineSection::freePort(), SipLineSection::freePort() };
        m_folder->writeFile(QStringLiteral("telephony.ini"),
            sipSection(QStringLiteral("Caller"), ports[0], true)
                + sipSection(QStringLiteral("Callee"), ports[1], calleeVideo, calleeKeys));
        QVERIFY(startBackend({ m_folder->programDir(), 6, false }));
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        m_tapi->setEventFilter(kAllEvents);
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(2), true, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        connect(m_tapi.get(), &TapiObject::event, this, [this](quint32 code, const Event &event) {
            if (code != TE_CALLSTATE || !event.call || !event.call->address())
                return;
            const int line = event.call->address()->index();
            m_calls[line] = event.call;
            m_states[line].append(event.callState);
            if (event.callState == CS_OFFERING) {
                selectVideoTerminals(line, event.call);
                event.call->answer();
            }
        });
        int error = E_FAIL;
        const CallPtr call = m_tapi->address(1)->createCall(QStringLiteral("127.0.0.1:%1").arg(ports[1]),
            LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO | TAPIMEDIATYPE_VIDEO, &error);
        QVERIFY(call);
        m_calls[1] = call;
        selectVideoTerminals(1, call);
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_states[1].contains(CS_CONNECTED), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_states[2].contains(CS_CONNECTED), kWaitMs);
    }

    void selectVideoTerminals(int line, const CallPtr &call)
    {
        const StreamPtr capture = streamNamed(call, QStringLiteral("Video Capture Stream"));
        const StreamPtr render = streamNamed(call, QStringLiteral("Video Render Stream"));
        if (!capture || !render)
            return;
        const AddressPtr address = m_tapi->address(line);
        const auto window = [&address] {
            return address->createTerminal(QLatin1String(kVideoWindowTerminalClass), TAPIMEDIATYPE_VIDEO, TD_RENDER);
        };
        m_render[line] = std::make_unique<WatchedWindow>(window());
        m_preview[line] = std::make_unique<WatchedWindow>(window());
        const TerminalPtr camera = address->defaultStaticTerminal(TAPIMEDIATYPE_VIDEO, TD_CAPTURE);
        QVERIFY(camera);
        QCOMPARE(capture->selectTerminal(camera), int(S_OK));
        QCOMPARE(capture->selectTerminal(m_preview[line]->terminal), int(S_OK));
        QCOMPARE(render->selectTerminal(m_render[line]->terminal), int(S_OK));
    }

    // The far end's pattern moves in the line's render window: a newer frame than any shown now.
    bool pictureMovesOn(int line, int frames = 3)
    {
        const int before = m_render[line]->lastFrameNumber();
        return QTest::qWaitFor([&] { return m_render[line]->lastFrameNumber() >= before + frames; }, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() { qputenv("PARLOMAX_TEST_CAMERA", "1"); }

    void cleanup()
    {
        setSentVideoFilter({});
        for (const CallPtr &call : std::as_const(m_calls))
            call->disconnect(DC_NORMAL);
        m_calls.clear();
        m_states.clear();
        m_tapi.reset();
        stopBackend();
        startBackend({});
        m_folder.reset();
        for (int line = 0; line < 3; ++line) {
            m_render[line].reset();
            m_preview[line].reset();
        }
    }

    // Each station's pattern reaches the other's render window and its own preview, and moves.
    void eachStationSeesTheOther()
    {
        openLines(true);
        QStringList names;
        for (const StreamPtr &stream : m_calls[2]->streams())
            names.append(stream->name());
        QCOMPARE(names,
            (QStringList { QStringLiteral("Audio Capture Stream"), QStringLiteral("Audio Render Stream"),
                QStringLiteral("Video Render Stream"), QStringLiteral("Video Capture Stream") }));
        QVERIFY(pictureMovesOn(2));
        QVERIFY(pictureMovesOn(1));
        QTRY_VERIFY_WITH_TIMEOUT(m_preview[1]->shown.size() >= 3, kWaitMs);
        QVERIFY(m_preview[2]->shown.size() >= 1);
    }

    // A SIP line offers the camera terminal only while the machine has a camera; the test camera
    // counts as one.
    void theCameraTerminalFollowsTheCamera()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(6);
        m_folder->writeFile(
            QStringLiteral("telephony.ini"), sipSection(QStringLiteral("Line"), SipLineSection::freePort(), true));
        QVERIFY(startBackend({ m_folder->programDir(), 6, false }));
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        const AddressPtr address = m_tapi->address(1);
        QVERIFY(address->defaultStaticTerminal(TAPIMEDIATYPE_VIDEO, TD_CAPTURE));
        qunsetenv("PARLOMAX_TEST_CAMERA");
        const bool machineHasOne = Video::cameraPresent();
        const TerminalPtr camera = address->defaultStaticTerminal(TAPIMEDIATYPE_VIDEO, TD_CAPTURE);
        qputenv("PARLOMAX_TEST_CAMERA", "1");
        QCOMPARE(bool(camera), machineHasOne);
    }

    // A line that does not take video answers the call with sound alone: its call has no video
    // streams and the caller's window stays empty.
    void aLineWithoutVideoDeclinesIt()
    {
        openLines(false);
        QCOMPARE(m_calls[2]->streams().size(), 2);
        // The caller's camera runs, and nothing comes back.
        QTRY_VERIFY_WITH_TIMEOUT(m_preview[1]->shown.size() >= 10, kWaitMs);
        QVERIFY(m_render[1]->shown.isEmpty());
    }

    // The slowest refresh and the lowest quality the stream offers: a frame a second, still
    // readable; values outside the ranges are refused.
    void slowestRefreshSendsAFrameASecond()
    {
        openLines(true);
        QVERIFY(pictureMovesOn(2));
        const StreamPtr capture = streamNamed(m_calls[1], QStringLiteral("Video Capture Stream"));
        PropertyRange interval;
        PropertyRange bitRate;
        QCOMPARE(capture->qualityRange(SQP_MINFRAMEINTERVAL, &interval), int(S_OK));
        QCOMPARE(capture->qualityRange(SQP_MAXBITRATE, &bitRate), int(S_OK));
        QCOMPARE((QList<long> { interval.min, interval.max, interval.step }), (QList<long> { 66, 1000, 1 }));
        QCOMPARE((QList<long> { bitRate.min, bitRate.max, bitRate.step }), (QList<long> { 64000, 1024000, 8000 }));
        QCOMPARE(capture->setQuality(SQP_MINFRAMEINTERVAL, 65, kPropertyFlagManual), int(E_INVALIDARG));
        QCOMPARE(capture->setQuality(SQP_MAXBITRATE, 1032000, kPropertyFlagManual), int(E_INVALIDARG));

        QCOMPARE(capture->setQuality(SQP_MINFRAMEINTERVAL, 1000, kPropertyFlagManual), int(S_OK));
        QCOMPARE(capture->setQuality(SQP_MAXBITRATE, 64000, kPropertyFlagManual), int(S_OK));
        // The pictures taken from now on; each is timed when the caller's camera took it (its
        // preview shows it then), as the way to the far window is slow on a busy machine.
        const int takenBefore = m_preview[1]->lastFrameNumber();
        const auto takenSince = [this, takenBefore] {
            QList<WatchedWindow::Shown> taken;
            for (const WatchedWindow::Shown &entry : std::as_const(m_render[2]->shown)) {
                if (entry.frameNumber > takenBefore)
                    taken.append({ m_preview[1]->firstShownFrom(entry.frameNumber), entry.frameNumber });
            }
            return taken;
        };
        QTRY_VERIFY_WITH_TIMEOUT(takenSince().size() >= 3, kWaitMs);
        const QList<WatchedWindow::Shown> taken = takenSince();
        for (qsizetype index = 1; index < taken.size(); ++index)
            QVERIFY2(taken[index].ms - taken[index - 1].ms >= 900,
                qPrintable(QStringLiteral("frame %1 was taken %2 ms after the one shown before")
                               .arg(taken[index].frameNumber)
                               .arg(taken[index].ms - taken[index - 1].ms)));
    }

    // With every twentieth packet lost, the picture moves on soon after each loss: the far end
    // asks for a key frame at once (and again a second later when a packet of the key frame was
    // lost too), instead of waiting for the next regular one ten seconds on.
    void lostPacketsAreGotOverAtOnce()
    {
        openLines(true);
        QVERIFY(pictureMovesOn(2));
        SentVideo sent;
        sent.dropEvery(20);
        QTRY_VERIFY_WITH_TIMEOUT(sent.moments().size() >= 6, kWaitMs);
        const QList<qint64> losses = sent.moments().mid(0, 5);
        for (const qint64 loss : losses) {
            // The packet belonged to the frame the caller's preview showed then or to the next; the
            // next one or a later one shows the picture moving again.
            const int lostFrame = m_preview[1]->frameNumberAt(loss) + 1;
            QTRY_VERIFY_WITH_TIMEOUT(m_render[2]->lastFrameNumber() >= lostFrame, kWaitMs);
            // Timed when the camera took the picture shown again: the asks for a key frame decide
            // that, while a busy machine may take its time to carry and draw it.
            int shownAgain = -1;
            for (const WatchedWindow::Shown &entry : std::as_const(m_render[2]->shown)) {
                if (entry.frameNumber >= lostFrame) {
                    shownAgain = entry.frameNumber;
                    break;
                }
            }
            const qint64 recoveryMs = m_preview[1]->firstShownFrom(shownAgain) - loss;
            QVERIFY2(recoveryMs <= kRecoveryMs,
                qPrintable(QStringLiteral("frame %1 lost a packet; frame %2, shown again, was taken %3 ms later")
                               .arg(lostFrame)
                               .arg(shownAgain)
                               .arg(recoveryMs)));
        }
    }

    // Someone else sends VP8 packets in order to the callee's ports from before the call: it may
    // be taken for the far end while the caller sends nothing yet, and is given up the moment
    // the caller's described source is heard. The callee shows the caller's picture, sends its
    // own to the caller (which sees it move), and the stranger gets nothing more.
    void theDescribedSourceWinsOverAStrangerWhoSentFirst()
    {
        const quint16 rtpPorts = SipLineSection::freeRtpPorts(4);
        QVERIFY(rtpPorts);
        StrayRtpSender stranger(Video::kVp8PayloadType, QByteArray(100, char(0x5a)), 3000);
        QVERIFY(stranger.bind());
        // The call's sound and picture ports are the two even ones of the range.
        stranger.start({ rtpPorts, quint16(rtpPorts + 2) }, 5);
        openLines(true, QStringLiteral("rtpports=%1-%2\n").arg(rtpPorts).arg(rtpPorts + 3));
        QVERIFY(pictureMovesOn(2));
        QVERIFY(pictureMovesOn(1));
        const int sentThen = stranger.received();
        QVERIFY(pictureMovesOn(1, 10));
        QCOMPARE(stranger.received(), sentThen);
    }

    // Payloads that are not VP8, cut short, empty or oversized, are dropped without harm, and the
    // picture moves on.
    void damagedPayloadsAreDropped()
    {
        openLines(true);
        QVERIFY(pictureMovesOn(2));
        QByteArray noise(Video::kMaxRtpPayload, Qt::Uninitialized);
        for (qsizetype index = 0; index < noise.size(); ++index)
            noise[index] = char((index * 131 + 7) % 251);
        QByteArray keyFrameStart = noise;
        keyFrameStart[0] = char(0x10); // a descriptor starting a partition, then noise
        keyFrameStart[1] = char(0x00);
        SentVideo sent;
        sent.replaceNext(
            { QByteArray(), QByteArray(1, char(0x90)), noise, keyFrameStart, noise.repeated(8), noise.left(3) });
        QTRY_COMPARE_WITH_TIMEOUT(sent.moments().size(), 6, kWaitMs);
        QVERIFY(pictureMovesOn(2));
        QCOMPARE(m_calls[2]->state(), int(CS_CONNECTED));
    }
};

QTEST_MAIN(TestSipVideo)
#include "tst_sip_video.moc"
