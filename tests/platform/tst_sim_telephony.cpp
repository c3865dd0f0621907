/*
 * Drives simulated telephone lines through whole calls and checks what two interfaces report about
 * them: the object one with its events, and the older one with handles and callbacks. openLine
 * builds a program folder, a simulator running at a hundred times real speed, a telephony object
 * and a log of its events; a test then rings, dials, plays or records and compares the log as a
 * list of short texts. Events are posted, so a test must let the event loop run before it looks
 * for them, while a watcher hears of things as they happen. The simulator is shared static state,
 * so cleanup takes everything down in a fixed order after each test.
 */
#include "core/timer.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/line_device.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_provider.h"
#include "platform/telephony/telephony.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace Tel;

namespace {

// Of the low 25 bits only 0x8000 is clear, which leaves digit events out. Tests that want them set
// the filter again as kLineFilter | TE_DIGITEVENT.
constexpr quint32 kLineFilter = 0x1FF7FFF;

// What one telephony object received, with the simulated time of each event.
struct Received {
    quint32 code;
    Event event;
    // Read when the log's handler runs, so it is the time of delivery. On a busy machine that can
    // be later than the moment the thing happened, which is why intervals between rings are
    // measured with watchedTimesOf instead.
    qint64 atMs;
};

// Keeps a copy of each event until the list is cleared. Tests clear it between phases so that the
// next comparison starts from an empty list, and the test of held calls clears it before it counts
// what is still kept.
class EventLog : public QObject {
public:
    explicit EventLog(TapiObject *object)
    {
        // The log itself is the context object, so Qt drops the connection when the log is
        // destroyed and the handler cannot append to a list that is gone.
        connect(object, &TapiObject::event, this, [this](quint32 code, const Event &event) {
            events.append({ code, event, SimDriver::nowMs() });
        });
    }
    int count(quint32 code) const
    {
        return int(std::count_if(events.begin(), events.end(), [code](const Received &r) { return r.code == code; }));
    }
    // The events as short texts: "notify", "state 4", "ring", "hub 0", "file 1", "digit 53" ...
    QStringList summary() const
    {
        // Built afresh from the whole list at each call, so the waiting macros can call it again
        // and again and see events that came in between.
        QStringList texts;
        for (const Received &r : events)
            texts.append(describe(r));
        return texts;
    }
    static QString describe(const Received &r)
    {
        // The numbers in the texts are the raw enum values. For calls, 1 is in progress, 2
        // connected, 3 disconnected, 4 offering and 5 on hold; for file terminals 1 is active and
        // 0 idle. A digit is its character code, so the key 5 gives "digit 53" and # gives "digit
        // 35".
        switch (r.code) {
        case TE_CALLNOTIFICATION:
            return QStringLiteral("notify");
        case TE_CALLSTATE:
            return QStringLiteral("state %1").arg(r.event.callState);
        case TE_ADDRESS:
            return QStringLiteral("ring");
        case TE_CALLHUB:
            return QStringLiteral("hub %1").arg(r.event.hubEvent);
        case TE_FILETERMINAL:
            return QStringLiteral("file %1").arg(r.event.terminalState);
        case TE_DIGITEVENT:
            return QStringLiteral("digit %1").arg(r.event.digit);
        case TE_GENERATEEVENT:
            return QStringLiteral("generated");
        case TE_TONEEVENT:
            return QStringLiteral("tone %1").arg(r.event.appSpecific);
        case TE_CALLINFOCHANGE:
            return QStringLiteral("info");
        default:
            // An event without a text of its own still shows up, as its decimal code, so an
            // unexpected one makes a list comparison fail instead of going unnoticed.
            return QString::number(r.code);
        }
    }
    // Searches from the newest event back and gives null when there is none, so callers first make
    // sure that one has arrived. The result points into the list: use it before the event loop
    // runs again or the list is cleared.
    const Received *last(quint32 code) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->code == code)
                return &*it;
        }
        return nullptr;
    }
    QList<Received> events;
};

// One message of the older line interface, cut down to what the tests compare. For messages about
// a call, device holds the handle of the call and not the number of the line.
struct LineCall {
    quint32 device, message, param1;
};

// Fills the buffer with a pattern that repeats every 50 bytes: seed 7 gives 7, 8 ... 56, then 7
// again. With the seeds used here no byte is zero, so the pattern can be told from silence, which
// is all zero bytes.
QByteArray samplesOf(int bytes, char seed)
{
    QByteArray samples(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        samples[i] = char(seed + i % 50);
    return samples;
}

// Returns once the simulated clock has passed the given time from now and every step of the
// simulator due by then has run, with the events it posted.
bool passSimulatedMs(qint64 simulatedMs)
{
    // At the speed-up of 100 that openLine sets, 7000 simulated milliseconds take about 70 real
    // ones.
    return waitPastTimers(SimDriver::toRealMs(simulatedMs));
}

// Writes a mono wave. With the default format a second is 8000 samples of 2 bytes, so 16000 bytes,
// or 16 bytes per millisecond; the size and offset checks in the recording tests rest on that
// figure. A failed open marks the test as failed but returns only from this helper, not from its
// caller.
void writeWave(const QString &path, const QByteArray &samples, quint32 rate = 8000, quint16 bits = 16)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(waveHeader(pcmFormat(1, rate, bits), quint32(samples.size())) + samples);
}

} // namespace

class TestSimTelephony : public QObject {
    Q_OBJECT
private:
    // The folder is declared first so that, without cleanup too, the members are destroyed in the
    // order log, telephony object, folder, with the files going last.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<TapiObject> m_tapi;
    std::unique_ptr<EventLog> m_events;

    // What the watchers (the line console's watch) are told about address 1.
    QStringList m_watched;
    // The same, timed on the simulated clock at the moment each happened.
    QList<SimDriver::LineEvent> m_watchedEvents;
    // Set by watchLineOne. Cleanup passes it to unwatch after every test, those that watched
    // nothing included.
    int m_watcher = 0;
    void watchLineOne()
    {
        // The handler writes to this fixture's lists while the simulator is still inside the step
        // that caused the event. That makes m_watched complete by the time the posted events of
        // the same step are delivered, so tests can wait for the events and then compare m_watched
        // directly.
        m_watcher = SimDriver::watch([this](const SimDriver::LineEvent &event) {
            if (event.address != 1)
                return;
            // The detail follows after a space only when there is one: "disconnect" with "busy"
            // becomes "disconnect busy", while an answer without detail stays "answer" with no
            // trailing space.
            m_watched.append(event.detail.isEmpty() ? event.kind : event.kind + u' ' + event.detail);
            m_watchedEvents.append(event);
        });
    }
    // Gives the times in the order the events happened, so neighbouring entries can be subtracted
    // to get an interval. The list is empty unless watchLineOne was called before the events.
    QList<qint64> watchedTimesOf(const QString &kind) const
    {
        QList<qint64> times;
        for (const SimDriver::LineEvent &event : m_watchedEvents) {
            if (event.kind == kind)
                times.append(event.atMs);
        }
        return times;
    }

    // An initialised object registered as owner and monitor on address 1, as a line does.
    // An address file of the test's own in place of the edition's default one, when given.
    void openLine(int edition = 2, bool registered = true, const QByteArray &addressFile = {})
    {
        // The folder has to be in place, with its address file, before the object is initialised,
        // because the lines are read from telephony.ini then and a default file is made when there
        // is none.
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        if (!addressFile.isEmpty())
            m_folder->writeFile(QStringLiteral("telephony.ini"), addressFile);
        // The reset comes before the settings, since it puts the clock back to normal speed; after
        // them it would undo the speed-up. Cleanup resets again, so no test inherits another's
        // speed.
        SimDriver::reset();
        SimDriver::setSpeedUp(100);
        SimDriver::setRingIntervalMs(3000);
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        // The filter and the log are set up before the registration. Registering while a call is
        // already ringing posts events about that call, and they have to pass the filter and find
        // the log connected.
        m_tapi->setEventFilter(kLineFilter);
        m_events = std::make_unique<EventLog>(m_tapi.get());
        // The two flags are monitor and owner, in that order, and the last argument comes back in
        // each notification as its callback instance.
        if (registered)
            QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
    }

    CallPtr ringAndAnswer()
    {
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Alice"));
        if (!QTest::qWaitFor([this] { return m_events->summary().contains(QStringLiteral("state 4")); }, 5000))
            return nullptr;
        call->answer();
        const bool connected
            = QTest::qWaitFor([this] { return m_events->summary().contains(QStringLiteral("state 2")); }, 5000);
        return connected ? call : nullptr;
    }

    // An application of the older line interface whose callback collects its messages.
    static qint32 initializeLines(quint32 *app, QList<LineCall> *messages, quint32 *devices)
    {
        // The callback keeps only the pointer to the list, so the list has to live until
        // lineShutdown. Of the six values passed it stores the device, the message and the first
        // parameter, and drops the rest.
        return lineInitialize(
            app,
            [messages](quint32 device, quint32 message, quint32, quint32 p1, quint32, quint32) {
                messages->append({ device, message, p1 });
            },
            QStringLiteral("test"), devices);
    }

    // The file name is set and the terminal selected on the call before it is started. Null means
    // that one of these steps was refused. A path that cannot be written is not noticed here:
    // start still succeeds and the error comes with the idle event.
    TerminalPtr startRecording(const CallPtr &call, const QString &path)
    {
        const TerminalPtr recorder
            = call->requestTerminal(QLatin1String(kFileRecordingTerminalClass), TAPIMEDIATYPE_MULTITRACK, TD_RENDER);
        if (!recorder || recorder->setFileName(path) != S_OK || call->selectTerminal(recorder) != S_OK)
            return nullptr;
        // The recorder starts somewhere between this reading and the one after start. Tests take
        // the later reading for the least a recording must hold and the earlier one for the most,
        // so a slow machine does not upset either bound.
        m_recordingStartedMs = SimDriver::nowMs();
        const bool started = recorder->start() == S_OK;
        m_recordingRunningMs = SimDriver::nowMs();
        return started ? recorder : nullptr;
    }
    // The simulated clock just before and just after the recorder started.
    qint64 m_recordingStartedMs = 0;
    qint64 m_recordingRunningMs = 0;

private Q_SLOTS:
    // Qt Test runs this after every test and every data row, failed ones included. The watcher
    // goes first because it writes to the lists cleared next, the log goes before the object it
    // listens to, and the folder is removed only when the simulator has been reset.
    void cleanup()
    {
        SimDriver::unwatch(m_watcher);
        m_watched.clear();
        m_watchedEvents.clear();
        m_events.reset();
        m_tapi.reset();
        SimDriver::reset();
        m_folder.reset();
    }

    void wholeIncomingCallInDocumentedOrder()
    {
        openLine();
        watchLineOne();
        const QString prompt = m_folder->path(QStringLiteral("hello.wav"));
        writeWave(prompt, samplesOf(16000, 3)); // one second at 16000 bytes per second

        const CallPtr call
            = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Alice"), QStringLiteral("200"));
        QVERIFY(call);
        QVERIFY2(m_events->events.isEmpty(), "events are posted, never delivered inside the causing call");
        // Rings go on until the call is answered; a busy machine may see more than two first.
        QTRY_VERIFY_WITH_TIMEOUT(m_events->count(TE_ADDRESS) >= 2, 5000);
        // The first event is the notification, and it has to carry the very call that ring
        // returned, not just an equal one.
        QCOMPARE(m_events->events.first().event.call, call);
        QCOMPARE(call->callerIdNumber(), QStringLiteral("5551234"));
        QCOMPARE(call->callerIdName(), QStringLiteral("Alice"));
        QCOMPARE(call->calledIdNumber(), QStringLiteral("200"));
        QCOMPARE(call->privilege(), int(CP_OWNER));
        // Timed where the rings happened: a posted event may wait its turn on a busy machine.
        const QList<qint64> rings = watchedTimesOf(QStringLiteral("ring"));
        QVERIFY(rings.size() >= 2);
        QVERIFY2(rings[1] - rings[0] >= 3000, qPrintable(QString::number(rings[1] - rings[0])));

        QCOMPARE(call->answer(), int(S_OK));
        // Safe to follow the pointer here: the ring events counted above come after the offering
        // state, so the log already holds a call state. "State 2" arrives later, through the event
        // loop.
        QTRY_VERIFY_WITH_TIMEOUT(m_events->last(TE_CALLSTATE)->event.callState == CS_CONNECTED, 5000);

        // Directions are seen from the terminal: a player is a source of sound and so a capture
        // terminal, while the recorder in startRecording takes sound in and is a render terminal.
        const TerminalPtr player
            = call->requestTerminal(QLatin1String(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(player);
        QCOMPARE(player->setPlayList({ prompt }), int(S_OK));
        QCOMPARE(call->selectTerminal(player), int(S_OK));
        QCOMPARE(player->start(), int(S_OK));
        // Two file events make up one playback: active at the start and idle at the end. The
        // prompt holds 16000 bytes, so at least 1000 simulated milliseconds must lie between them.
        QTRY_COMPARE_WITH_TIMEOUT(m_events->count(TE_FILETERMINAL), 2, 5000);
        // From the moment the prompt started to the end's event, which never comes sooner.
        const qint64 played = m_events->last(TE_FILETERMINAL)->atMs - watchedTimesOf(QStringLiteral("play")).last();
        QVERIFY2(played >= 1000, qPrintable(QString::number(played)));
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.terminal, player);
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.terminal->terminalClass(),
            QLatin1String(kFilePlaybackTerminalClass));
        QCOMPARE(call->unselectTerminal(player), int(S_OK));

        // This key comes before detection is switched on and has to leave no trace, not even
        // later: the final order contains only the digits 5 and #.
        SimDriver::pressKeys(call, QStringLiteral("1"), 100);
        QVERIFY(passSimulatedMs(100));
        QCOMPARE(m_events->count(TE_DIGITEVENT), 0); // neither filtered in nor detected yet
        m_tapi->setEventFilter(kLineFilter | TE_DIGITEVENT);
        QCOMPARE(call->detectDigits(LINEDIGITMODE_DTMFEND), int(S_OK));
        SimDriver::pressKeys(call, QStringLiteral("5#"), 200);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->count(TE_DIGITEVENT), 2, 5000);

        QCOMPARE(call->generateDigits(QStringLiteral("47"), LINEDIGITMODE_DTMF), int(S_OK));
        // Generating digits is reported once for the whole string, so "47" gives one event and not
        // two.
        QTRY_COMPARE_WITH_TIMEOUT(m_events->count(TE_GENERATEEVENT), 1, 5000);

        SimDriver::hangUp(call);
        // A board line notices a hang-up only some time after it, so the state is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(m_events->last(TE_CALLSTATE)->event.callState, int(CS_DISCONNECTED), 5000);
        QCOMPARE(m_events->last(TE_CALLSTATE)->event.cause, int(CEC_DISCONNECT_NORMAL));

        // How many rings came before the answer is the machine's timing, not the order.
        QStringList order = m_events->summary();
        // Drops the surplus from the back: four rings lose the last two, and the first two stay in
        // place between the offering and the connected state.
        while (order.count(QStringLiteral("ring")) > 2)
            order.removeAt(order.lastIndexOf(QStringLiteral("ring")));
        QCOMPARE(order,
            QStringList({ "notify", "state 4", "ring", "ring", "state 2", "file 1", "file 0", "digit 53", "digit 35",
                "generated", "state 3" }));
        const SimDriver::Log &log = SimDriver::log();
        QCOMPARE(log.played.size(), 1);
        QCOMPARE(log.played[0].path, prompt);
        QCOMPARE(log.played[0].bytes, m_folder->readFile(QStringLiteral("hello.wav")));
        QCOMPARE(log.digits.size(), 1);
        QCOMPARE(log.digits[0].digits, QStringLiteral("47"));
        QCOMPARE(log.digits[0].mode, int(LINEDIGITMODE_DTMF));
        // Selecting and unselecting the player are logged as separate entries, in that order.
        QCOMPARE(log.terminals.size(), 2);
        QVERIFY(log.terminals[0].selected && !log.terminals[1].selected);
        QVERIFY(log.disconnects.isEmpty()); // the far end hung up
    }

    // The SIP lines hand what their thread reported to the lines at once: everything posted until
    // then arrives in posting order, and what a handler posts meanwhile still waits for the
    // event loop's next turn, so no handler runs inside another.
    void postedEventsAreHandedOverAtOnceInPostingOrder()
    {
        openLine();
        QStringList inHandler;
        // Qt calls handlers in the order they were connected, so the log has already stored the
        // offering event when this one takes its summary. Answering in here posts the connected
        // state while a delivery is under way, which is the case under test.
        connect(m_tapi.get(), &TapiObject::event, m_events.get(), [&](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING) {
                QCOMPARE(event.call->answer(), int(S_OK));
                inHandler = m_events->summary();
            }
        });
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Alice"));
        QVERIFY(call);
        QVERIFY(m_events->events.isEmpty());

        // Hands over what is queued without running the event loop. The queue then holds the
        // notification, the offering state and the first ring; the state posted by the answer
        // joins too late for this round.
        Provider::instance().deliverPosted();
        // The ring is missing from the list taken inside the handler although it was queued by
        // then: it had to wait until the handler returned.
        QCOMPARE(inHandler, QStringList({ "notify", "state 4" }));
        // The first ring was posted with the call; the answer's connected state was posted later.
        QCOMPARE(m_events->summary(), QStringList({ "notify", "state 4", "ring" }));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->last(TE_CALLSTATE)->event.callState, int(CS_CONNECTED), 5000);
    }

    // A stalled playback stays active past its length; only the stop ends it.
    void stalledPlaybackEndsOnlyWhenStopped()
    {
        openLine();
        const QString prompt = m_folder->path(QStringLiteral("hello.wav"));
        writeWave(prompt, samplesOf(16000, 3));
        SimDriver::setPlaybackStalls(1, true);
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        const TerminalPtr player
            = call->requestTerminal(QLatin1String(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(player && player->setPlayList({ prompt }) == S_OK && call->selectTerminal(player) == S_OK);
        QCOMPARE(player->start(), int(S_OK));
        // The prompt is 16000 bytes, so it would normally end 1000 ms after this moment. The test
        // waits 2000 ms beyond that before it concludes that no end was reported.
        const qint64 endOfPrompt = SimDriver::nowMs() + 1000;
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() > endOfPrompt + 2000, 5000);
        // Delivers anything still queued, so that the count of one below means no idle event was
        // posted and not merely that it had not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(m_events->count(TE_FILETERMINAL), 1);
        QCOMPARE(player->state(), int(TMS_ACTIVE));
        QCOMPARE(player->stop(), int(S_OK));
        QTRY_COMPARE(m_events->count(TE_FILETERMINAL), 2);
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.terminalState, int(TMS_IDLE));
    }

    // Each row gives the fate set for the far end, the call states the program is told of, the
    // cause in the last of them and what the watcher hears. The answered row expects no cause
    // because its last state is connected and not an end.
    void outgoingCallFates_data()
    {
        QTest::addColumn<int>("fate");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QStringList>("watched");
        QTest::newRow("answered") << int(SimDriver::Fate::Answer) << QStringList({ "state 1", "state 2" })
                                  << int(CEC_NONE) << QStringList({ "dial 5550100", "answer" });
        QTest::newRow("busy") << int(SimDriver::Fate::Busy) << QStringList({ "state 1", "state 3" })
                              << int(CEC_DISCONNECT_BUSY) << QStringList({ "dial 5550100", "disconnect busy" });
        QTest::newRow("no answer") << int(SimDriver::Fate::NoAnswer) << QStringList({ "state 1", "state 3" })
                                   << int(CEC_DISCONNECT_NOANSWER)
                                   << QStringList({ "dial 5550100", "disconnect no answer" });
        QTest::newRow("rejected") << int(SimDriver::Fate::Rejected) << QStringList({ "state 1", "state 3" })
                                  << int(CEC_DISCONNECT_REJECTED)
                                  << QStringList({ "dial 5550100", "disconnect rejected" });
    }
    void outgoingCallFates()
    {
        QFETCH(int, fate);
        QFETCH(QStringList, states);
        QFETCH(int, cause);
        QFETCH(QStringList, watched);
        openLine();
        watchLineOne();
        SimDriver::setOutgoingFate(1, SimDriver::Fate(fate));
        const CallPtr call = m_tapi->address(1)->createCall(
            QStringLiteral("5550100"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO);
        QVERIFY(call);
        // Creating a call dials nothing; it stays idle until connect. The argument false asks
        // connect not to wait for the outcome, so a success here only means that dialling began,
        // and the fate follows as events.
        QCOMPARE(call->state(), int(CS_IDLE));
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), states, 5000);
        QCOMPARE(m_events->last(TE_CALLSTATE)->event.cause, cause);
        QCOMPARE(SimDriver::log().dialled.size(), 1);
        QCOMPARE(SimDriver::log().dialled[0].destination, QStringLiteral("5550100"));
        QCOMPARE(m_watched, watched);
        // Only the answered row gets here with a live call. It ends the call from this side, which
        // is logged as a disconnect with its code; a hang-up by the far end leaves that log empty.
        if (call->state() == CS_CONNECTED) {
            QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
            QTRY_COMPARE_WITH_TIMEOUT(m_events->last(TE_CALLSTATE)->event.callState, int(CS_DISCONNECTED), 5000);
            QCOMPARE(SimDriver::log().disconnects.size(), 1);
            QCOMPARE(SimDriver::log().disconnects[0].code, int(DC_NORMAL));
            QCOMPARE(m_watched.constLast(), QStringLiteral("disconnect normal"));
        }
    }

    // A voice modem tells no busy tone from the far end's hang-up: a busy far end first
    // connects and then ends the call busy, and a hang-up ends a connected call busy. Data
    // calls keep their causes.
    void modemVoiceCallsHearBusyAfterConnected_data()
    {
        QTest::addColumn<int>("mediaTypes");
        QTest::addColumn<int>("fate");
        QTest::addColumn<bool>("farEndHangsUp");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("cause");
        QTest::newRow("voice, busy") << int(TAPIMEDIATYPE_AUDIO) << int(SimDriver::Fate::Busy) << false
                                     << QStringList({ "state 1", "state 2", "state 3" }) << int(CEC_DISCONNECT_BUSY);
        QTest::newRow("voice, far end hangs up")
            << int(TAPIMEDIATYPE_AUDIO) << int(SimDriver::Fate::Answer) << true
            << QStringList({ "state 1", "state 2", "state 3" }) << int(CEC_DISCONNECT_BUSY);
        QTest::newRow("data, busy") << int(TAPIMEDIATYPE_DATAMODEM) << int(SimDriver::Fate::Busy) << false
                                    << QStringList({ "state 1", "state 3" }) << int(CEC_DISCONNECT_BUSY);
        QTest::newRow("data, far end hangs up")
            << int(TAPIMEDIATYPE_DATAMODEM) << int(SimDriver::Fate::Answer) << true
            << QStringList({ "state 1", "state 2", "state 3" }) << int(CEC_DISCONNECT_NORMAL);
    }
    void modemVoiceCallsHearBusyAfterConnected()
    {
        QFETCH(int, mediaTypes);
        QFETCH(int, fate);
        QFETCH(bool, farEndHangsUp);
        QFETCH(QStringList, states);
        QFETCH(int, cause);
        openLine(4, true, "[address]\nname=Modem\nprovider=unimdm.tsp\nwaveout=0\naddresstypes=1\n");
        SimDriver::setOutgoingFate(1, SimDriver::Fate(fate));
        const CallPtr call
            = m_tapi->address(1)->createCall(QStringLiteral("5550100"), LINEADDRESSTYPE_PHONENUMBER, mediaTypes);
        QVERIFY(call);
        QCOMPARE(call->connect(false), int(S_OK));
        if (farEndHangsUp) {
            // The far end can hang up only a call that it has answered, so the connected state is
            // awaited first. The busy rows skip this because the far end never answers there.
            QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_CONNECTED), 5000);
            SimDriver::hangUp(call);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), states, 5000);
        QCOMPARE(m_events->last(TE_CALLSTATE)->event.cause, cause);
    }

    // The far end of the system's call answers when it is set to, or when told to at once.
    void farEndOfThePlacedCallAnswersAfterItsTimeOrWhenTold()
    {
        openLine();
        watchLineOne();
        // The third argument is how long the far end lets it ring, in simulated milliseconds. The
        // clock is read before connect, so the time measured below cannot come out shorter than
        // the 5000 set here.
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Answer, 5000);
        CallPtr call
            = m_tapi->address(1)->createCall(QStringLiteral("1,2"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO);
        const qint64 dialledAt = SimDriver::nowMs();
        bool settled = false;
        bool answered = false;
        QCOMPARE(call->connect(false), int(S_OK));
        // The callback reports through locals held by reference, so the test waits for it to run
        // before going on. It gets true for an answer and false when the call ended without one.
        SimDriver::whenAnsweredOrEnded(call, [&](bool wasAnswered) {
            settled = true;
            answered = wasAnswered;
        });
        QCOMPARE(SimDriver::farEndCall(1), call);
        QTRY_VERIFY_WITH_TIMEOUT(settled, 5000);
        QVERIFY(answered);
        QVERIFY(SimDriver::nowMs() - dialledAt >= 5000);
        QCOMPARE(m_watched, QStringList({ "dial 1,2", "answer" }));
        QVERIFY(!SimDriver::answerOutgoing(call)); // answered already
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));

        SimDriver::setOutgoingFate(1, SimDriver::Fate::NoAnswer);
        call = m_tapi->address(1)->createCall(QStringLiteral("2"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO);
        QCOMPARE(call->connect(false), int(S_OK));
        // With this fate the call would run out unanswered. Told to answer, the far end connects
        // it inside this very call, so the state can be checked with no wait.
        QVERIFY(SimDriver::answerOutgoing(call));
        QCOMPARE(call->state(), int(CS_CONNECTED));
        // Skips the three entries of the first call: its dialling, its answer and its disconnect.
        QCOMPARE(m_watched.mid(3), QStringList({ "dial 2", "answer" }));
    }

    // A line that opens while a call rings is told of the call and owns it; later rings reach it.
    void aLineThatOpensWhileACallRingsLearnsOfIt_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("board line") << 2 << QStringList({ "notify", "state 4", "ring" });
        QTest::newRow("ISDN line") << 10 << QStringList({ "notify", "hub 0", "state 4" });
    }
    void aLineThatOpensWhileACallRingsLearnsOfIt()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, first);
        // The object has its filter and its log but is not registered yet, so the call starts
        // ringing with nobody to own it.
        openLine(edition, false);
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QVERIFY(call);
        QCOMPARE(call->privilege(), int(CP_MONITOR)); // nobody owns it yet
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        QVERIFY2(m_events->events.isEmpty(), "events are posted, never delivered inside the registration");
        // Compares only the beginning of the log, since a board line goes on ringing and adds
        // further events while the test waits.
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary().mid(0, first.size()), first, 10000);
        QCOMPARE(m_events->events.first().event.notification, int(CNE_OWNER));
        QCOMPARE(m_events->events.first().event.call, call);
        QCOMPARE(call->answer(), int(S_OK));

        // A monitor that opens later sees the call without owning it.
        SimDriver::hangUp(call);
        std::unique_ptr<TapiObject> monitor = createTapiObject();
        QCOMPARE(monitor->initialize(), int(S_OK));
        monitor->setEventFilter(kLineFilter);
        // Declared after the object it listens to, so it is destroyed before it. This second
        // object has a log of its own because m_events hears only m_tapi.
        EventLog monitored(monitor.get());
        const CallPtr second = SimDriver::ring(2, QStringLiteral("5551234"));
        // Registers as monitor and not as owner. The object is told of the call, but the attempt
        // to answer it below has to fail.
        QVERIFY(monitor->registerCallNotifications(monitor->address(2), true, false, TAPIMEDIATYPE_AUDIO, 1) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!monitored.events.isEmpty(), 5000);
        QCOMPARE(monitored.events.first().event.notification, int(CNE_MONITOR));
        QVERIFY(second->answer() != S_OK);
    }

    // A refused call differs from a busy or rejected one: connect itself returns the error, so
    // there must be no state event afterwards that would report the same failure twice. The second
    // half asks a board line for a call to an IP address, which fails even earlier: no call is
    // created and the error comes back through the pointer.
    void refusedConnectFailsAtOnceWithoutEvents()
    {
        openLine();
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Refused);
        const CallPtr call
            = m_tapi->address(1)->createCall(QStringLiteral("1"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO);
        QVERIFY(call->connect(false) != S_OK);
        QVERIFY(passSimulatedMs(3000));
        QVERIFY(m_events->events.isEmpty());
        int error = 0;
        QVERIFY(!m_tapi->address(1)->createCall(QStringLiteral("1"), LINEADDRESSTYPE_IPADDRESS, 8, &error));
        QVERIFY(error != S_OK);
    }

    // The rows split the lines by whether a second caller can be offered while a call is up. Board
    // and modem lines turn the caller away as busy; ISDN and IP lines offer the call and leave the
    // decision to the program.
    void secondCallIsBusyOnLinesThatRingAndOfferedOnIsdnAndIp_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("offered");
        QTest::newRow("board line") << 2 << false;
        QTest::newRow("voice modem") << 4 << false;
        QTest::newRow("ISDN line") << 10 << true;
        QTest::newRow("IP line") << 7 << true;
    }
    void secondCallIsBusyOnLinesThatRingAndOfferedOnIsdnAndIp()
    {
        QFETCH(int, edition);
        QFETCH(bool, offered);
        openLine(edition);
        const CallPtr first = ringAndAnswer();
        QVERIFY(first);
        m_events->events.clear();
        // Starts as a value that neither branch expects, so the check proves that ring has written
        // the result.
        SimDriver::RingResult result = SimDriver::RingResult::NoSuchLine;
        const CallPtr second = SimDriver::ring(1, QStringLiteral("777"), QString(), QString(), -1, &result);
        if (!offered) {
            QVERIFY(!second);
            QCOMPARE(result, SimDriver::RingResult::Busy);
            // Longer than two ring intervals of 3000 ms, so a ring wrongly started for the
            // turned-away caller would show up in the log.
            QVERIFY(passSimulatedMs(7000));
            QVERIFY(m_events->events.isEmpty());
            QCOMPARE(SimDriver::calls(1).size(), 1);
            return;
        }
        // The line rejects the call it cannot take; the rejected call reports its own events.
        QCOMPARE(result, SimDriver::RingResult::Offered);
        QTRY_VERIFY_WITH_TIMEOUT(m_events->count(TE_CALLNOTIFICATION) == 1, 5000);
        QCOMPARE(m_events->events.first().event.call, second);
        QCOMPARE(second->disconnect(DC_REJECTED), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_events->summary().contains(QStringLiteral("state 3")), 5000);
        QVERIFY(passSimulatedMs(7000));
        // The log was cleared after the first call connected, so these are the events of the
        // second call alone, from its offer to its rejection, and none of them is a ring. The
        // first call must come through untouched.
        QCOMPARE(m_events->summary(), QStringList({ "notify", "hub 0", "state 4", "state 3" }));
        QCOMPARE(m_events->last(TE_CALLSTATE)->event.cause, int(CEC_DISCONNECT_REJECTED));
        QCOMPARE(first->state(), int(CS_CONNECTED));
        QCOMPARE(SimDriver::log().disconnects.last().code, int(DC_REJECTED));
    }

    // The second ring follows the disconnect without a turn of the event loop, so the line has to
    // be free at once and not only when the disconnected event is delivered. The result starts as
    // busy, so that it must be overwritten to pass.
    void aLineIsFreeAgainOnceItsCallEnds()
    {
        openLine();
        const CallPtr first = ringAndAnswer();
        QVERIFY(first);
        QCOMPARE(first->disconnect(DC_NORMAL), int(S_OK));
        SimDriver::RingResult result = SimDriver::RingResult::Busy;
        QVERIFY(SimDriver::ring(1, QStringLiteral("777"), QString(), QString(), -1, &result));
        QCOMPARE(result, SimDriver::RingResult::Offered);
    }

    void recordingHoldsTheElapsedTimeWithTheFarEndAudioWhereItWasHeard()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        m_events->events.clear();
        const QString speech = m_folder->path(QStringLiteral("speech.wav"));
        const QByteArray spoken = samplesOf(20000, 7); // 1.25 s
        writeWave(speech, spoken);
        const QString avi = m_folder->path(QStringLiteral("rec.avi"));
        const TerminalPtr recorder = startRecording(call, avi);
        QVERIFY(recorder);
        // Counts from the later of the two readings around the start, so the recording holds at
        // least 500 ms, or 8000 bytes, of silence before the words.
        QTRY_VERIFY(SimDriver::nowMs() >= m_recordingRunningMs + 500);
        qint64 speaks = 0;
        QVERIFY(SimDriver::sendFarEndAudio(call, speech, &speaks));
        // Read after the audio was sent, which makes it the latest moment at which the words can
        // have begun; the upper bound of the offset is worked out from it.
        const qint64 spokenBy = SimDriver::nowMs();
        // 20000 bytes at 16 bytes per millisecond are 1250 ms.
        QCOMPARE(speaks, 1250);
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() >= spokenBy + speaks + 1000, 10000);
        SimDriver::hangUp(call);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->events.size(), 3, 5000);
        QCOMPARE(m_events->summary(), QStringList({ "file 1", "state 3", "file 0" }));
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.cause, int(FTEC_NORMAL));
        QCOMPARE(recorder->stop(), int(S_OK)); // already idle: no second idle event
        QVERIFY(waitForPostedEvents());
        QCOMPARE(m_events->events.size(), 3);

        QCOMPARE(SimDriver::log().recordings.size(), 1);
        const QByteArray recorded = SimDriver::log().recordings[0].samples;
        // The 1250 ms of speech and the 1000 ms waited after it make 2250 ms, or 36000 bytes. The
        // silence before the words and the late end of the call come on top.
        QVERIFY2(recorded.size() >= 2250 * 16, qPrintable(QString::number(recorded.size())));
        // Silence is all zeros and the pattern starts with 7, so the first match is exactly where
        // the words begin. Everything before it and after it must then be zero.
        const qsizetype offset = recorded.indexOf(spoken);
        QVERIFY(offset >= 500 * 16 && offset <= (spokenBy - m_recordingStartedMs) * 16);
        QCOMPARE(recorded.left(offset), QByteArray(offset, '\0'));
        const qsizetype tail = recorded.size() - offset - spoken.size();
        QCOMPARE(recorded.mid(offset + spoken.size()), QByteArray(tail, '\0'));
        // The board line noticed the hang-up late: the silence after the words and that tail
        // are what a one-second trim at a hang-up cuts, and the caller's words stay whole.
        QVERIFY2(tail >= (1000 + SimDriver::kHangUpNoticedMs) * 16, qPrintable(QString::number(tail)));
        const QString wave = m_folder->path(QStringLiteral("rec.wav"));
        // The third argument is the number of seconds cut from the end. With 0 the wave must hold
        // the recorded samples byte for byte behind the header.
        QVERIFY(AviToWave(avi, wave, 0, 100));
        QCOMPARE(m_folder->readFile(QStringLiteral("rec.wav")),
            waveHeader(pcmFormat(1, 8000, 16), quint32(recorded.size())) + recorded);
        QVERIFY(AviToWave(avi, wave, 1, 100));
        const QByteArray trimmed = m_folder->readFile(QStringLiteral("rec.wav"));
        // The length of the samples stands at byte 40 of the 44-byte header. After a cut of one
        // second it must still reach past the last word.
        QVERIFY(qFromLittleEndian<quint32>(trimmed.constData() + 40) >= quint32(offset + spoken.size()));
    }

    // A caller who speaks before the recording starts (over the beep) is heard from its start on.
    void recordingStartedWhileTheCallerSpeaksHearsTheRest()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        const QString speech = m_folder->path(QStringLiteral("speech.wav"));
        // 960000 bytes, far more than the second or so that is recorded, so the recording ends
        // before the speech does and any zero byte in it would be a gap.
        const QByteArray spoken = samplesOf(16 * 60000, 7); // a minute, never silent
        writeWave(speech, spoken);
        const qint64 spokeAt = SimDriver::nowMs();
        QVERIFY(SimDriver::sendFarEndAudio(call, speech));
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() >= spokeAt + 500, 5000);
        const TerminalPtr recorder = startRecording(call, m_folder->path(QStringLiteral("rec.avi")));
        QVERIFY(recorder);
        const qint64 startedAt = m_recordingStartedMs;
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() >= startedAt + 1000, 5000);
        QCOMPARE(recorder->stop(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().recordings.size(), 1, 5000);
        const QByteArray recorded = SimDriver::log().recordings[0].samples;
        QVERIFY(recorded.size() >= 1000 * 16);
        // The rest of the speech from where the recording came in: the samples in their order.
        const qsizetype phase = spoken.indexOf(recorded.left(64));
        QVERIFY(phase >= 0);
        QCOMPARE(recorded, spoken.mid(phase, recorded.size()));
    }

    void farEndHangUpIsNoticedLateOnAnalogLinesAndAtOnceOnIsdn_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("late");
        QTest::newRow("board line") << 2 << true;
        QTest::newRow("ISDN line") << 10 << false;
    }
    void farEndHangUpIsNoticedLateOnAnalogLinesAndAtOnceOnIsdn()
    {
        QFETCH(int, edition);
        QFETCH(bool, late);
        openLine(edition);
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        QCOMPARE(call->detectDigits(LINEDIGITMODE_DTMF), int(S_OK));
        m_tapi->setEventFilter(kLineFilter | TE_DIGITEVENT);
        const qint64 hungUpAt = SimDriver::nowMs();
        SimDriver::hangUp(call);
        // Checked straight after the hang-up with no turn of the event loop: the board line still
        // takes the call for connected, while the ISDN line has already ended it.
        QCOMPARE(call->state(), late ? int(CS_CONNECTED) : int(CS_DISCONNECTED));
        // On the board line the call still counts as connected at this point, with digits detected
        // and let through the filter, so only the absence of the caller keeps this key from being
        // reported.
        SimDriver::pressKeys(call, QStringLiteral("5"), 10); // nobody is there to press it
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_DISCONNECTED), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->last(TE_CALLSTATE)->event.callState, int(CS_DISCONNECTED), 5000);
        if (late)
            QVERIFY(m_events->last(TE_CALLSTATE)->atMs - hungUpAt >= SimDriver::kHangUpNoticedMs);
        QCOMPARE(m_events->count(TE_DIGITEVENT), 0);
    }

    void silentCallerLeavesSilenceOfTheElapsedTime()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        const QString avi = m_folder->path(QStringLiteral("rec.avi"));
        const TerminalPtr recorder = startRecording(call, avi);
        QVERIFY(recorder);
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() >= m_recordingRunningMs + 3000, 10000);
        QCOMPARE(recorder->stop(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->count(TE_FILETERMINAL), 2, 5000);
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.terminalState, int(TMS_IDLE));
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.cause, int(FTEC_NORMAL));
        const QString wave = m_folder->path(QStringLiteral("rec.wav"));
        QVERIFY(AviToWave(avi, wave, 0, 100));
        QVERIFY(WaveSeconds(wave) >= 3);
        // Skips the 44-byte header, so that only the samples are compared with silence.
        const QByteArray samples = m_folder->readFile(QStringLiteral("rec.wav")).mid(44);
        QVERIFY(samples.size() >= 3 * 16000);
        QCOMPARE(samples, QByteArray(samples.size(), '\0'));
        // The trim at a hang-up cuts the end of the silence, not the whole recording.
        QVERIFY(AviToWave(avi, wave, 2, 100));
        const QByteArray trimmed = m_folder->readFile(QStringLiteral("rec.wav"));
        // Exactly two seconds, or 32000 bytes, are gone. The recording has at least 48000, so a
        // second or more is left.
        QCOMPARE(qFromLittleEndian<quint32>(trimmed.constData() + 40), quint32(samples.size() - 2 * 16000));
    }

    // Start and stop both succeed although the folder does not exist. The failure is reported only
    // as the cause of the idle event, so code that looks at the return values alone would miss it.
    void failedRecordingWriteEndsWithTheWriteError()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        const TerminalPtr recorder = startRecording(call, m_folder->path(QStringLiteral("missing/folder/rec.avi")));
        QVERIFY(recorder);
        QCOMPARE(recorder->stop(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->count(TE_FILETERMINAL), 2, 5000);
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.terminalState, int(TMS_IDLE));
        QCOMPARE(m_events->last(TE_FILETERMINAL)->event.cause, int(FTEC_WRITE_ERROR));
    }

    void farEndAudioMustBeAWave()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        m_folder->writeFile(QStringLiteral("notes.wav"), "just some text, not a wave");
        QString error;
        QVERIFY(!SimDriver::sendFarEndAudio(call, m_folder->path(QStringLiteral("notes.wav")), nullptr, &error));
        QVERIFY2(error.contains(QStringLiteral("not a wave")), qPrintable(error));
        // An 8-bit 11025 Hz wave is heard in the line's own format.
        writeWave(m_folder->path(QStringLiteral("board.wav")), QByteArray(11025, char(128)), 11025, 8);
        qint64 speaks = 0;
        QVERIFY(SimDriver::sendFarEndAudio(call, m_folder->path(QStringLiteral("board.wav")), &speaks));
        QCOMPARE(speaks, 1000);
    }

    void silenceIsReportedAfterItsDuration()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        m_events->events.clear();
        // The first number is the caller's own and comes back in the event, hence "tone 1"; the
        // second is how long the silence must last in milliseconds.
        QCOMPARE(call->detectTones({ { 1, 5000, 0 } }), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "tone 1" }), 5000);
        QVERIFY(m_events->events[0].atMs >= 4700);
        QCOMPARE(call->detectTones({ { 1, 5000, 0 } }), int(S_OK));
        // An empty list ends the detection. The wait below is longer than the 5000 ms asked for,
        // so a detection still running would raise the count to 2.
        QCOMPARE(call->detectTones({}), int(S_OK)); // cancelled
        QVERIFY(passSimulatedMs(7000));
        QCOMPARE(m_events->count(TE_TONEEVENT), 1);
    }

    void callHubPrecedesRingsOutsideEditionTwoAndShowsForeignCalls()
    {
        openLine(3);
        // The fifth argument limits the call to a single ring, so the log holds exactly one ring
        // event and the call ends by itself when nobody answers.
        const CallPtr call = SimDriver::ring(1, QStringLiteral("1"), QString(), QString(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_events->count(TE_ADDRESS) == 1, 5000);
        QCOMPARE(m_events->summary(), QStringList({ "notify", "hub 0", "state 4", "ring" }));
        QCOMPARE(m_events->events[1].event.hubCalls.first()->privilege(), int(CP_OWNER));
        // Unanswered after its one ring, the caller gives up.
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_DISCONNECTED), 5000);

        m_events->events.clear();
        // A call that another application has on the same line. The object is told of it as a
        // monitor and may look at it but not answer it.
        const CallPtr foreign = SimDriver::holdForeignCall(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "notify", "hub 2", "state 2" }), 5000);
        QCOMPARE(m_events->events[1].event.hubCalls.first()->privilege(), int(CP_MONITOR));
        QCOMPARE(m_events->events[0].event.notification, int(CNE_MONITOR));
        QVERIFY(foreign->answer() != S_OK);
        m_events->events.clear();
        SimDriver::releaseForeignCall(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "state 3", "hub 3" }), 5000);
        // The last hub event comes after the call has ended, so its list of calls is empty. A
        // handler must not take the first entry without checking.
        QVERIFY(m_events->events[1].event.hubCalls.isEmpty());
    }

    void isdnAndIpLinesOfferOnceWithoutRings()
    {
        openLine(10);
        QCOMPARE(m_tapi->address(1)->serviceProviderName(), QStringLiteral("avmtapi.tsp"));
        SimDriver::ring(1, QStringLiteral("1"));
        // At a ring interval of 3000 ms a board line would have rung more than once in this time,
        // so the missing ring events mean something.
        QVERIFY(passSimulatedMs(7000));
        QCOMPARE(m_events->summary(), QStringList({ "notify", "hub 0", "state 4" }));
    }

    // Incoming information is announced by an event that names only the kind of change; the
    // content is read from the call and stays there until it is released. Outgoing information is
    // set on the call and ends up in the simulator's log.
    void userUserInformationBothWays()
    {
        openLine();
        const CallPtr call = ringAndAnswer();
        m_events->events.clear();
        SimDriver::sendUserUserInfo(call, "<CHAT>hi</CHAT>");
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "info" }), 5000);
        QCOMPARE(m_events->events[0].event.infoChange, int(CIC_USERUSERINFO));
        QCOMPARE(call->userUserInfo(), QByteArray("<CHAT>hi</CHAT>"));
        call->releaseUserUserInfo();
        QVERIFY(call->userUserInfo().isEmpty());
        call->setUserUserInfo("<ID>me</ID>");
        QCOMPARE(SimDriver::log().userUserInfoSent, QList<QByteArray>({ "<ID>me</ID>" }));
    }

    void deviceIdentifiersAreFourBytesForTheClassesALineHas()
    {
        openLine();
        // openLine has set the folder up with the default lines. The file is replaced by one with
        // a board line and a modem line, and a new object created after the reset reads it, so
        // this test uses its own object and not m_tapi.
        QFile::remove(m_folder->path(QStringLiteral("telephony.ini")));
        m_folder->writeFile(QStringLiteral("telephony.ini"),
            "[address]\nname=A\nprovider=d41mt.tsp\nwaveout=258\n"
            "[address]\nname=B\nprovider=unimdm.tsp\nwaveout=0\n");
        SimDriver::reset();
        const auto tapi = createTapiObject();
        QCOMPARE(tapi->initialize(), int(S_OK));
        QCOMPARE(tapi->addressCount(), 2);
        tapi->setEventFilter(kLineFilter);
        QVERIFY(tapi->registerCallNotifications(tapi->address(1), true, true, 8, 1));
        QVERIFY(tapi->registerCallNotifications(tapi->address(2), true, true, 8, 1));
        const CallPtr board = SimDriver::ring(1, QString());
        const CallPtr modem = SimDriver::ring(2, QString());
        // 258 is 0x0102, stored lowest byte first as 02 01 00 00. The length is passed along
        // because the literal contains zero bytes, at which a plain string would end.
        QCOMPARE(board->deviceId(QStringLiteral("wave/out")), QByteArray("\x02\x01\x00\x00", 4));
        // A capability the address file leaves out cannot be read.
        qint32 flags = 0;
        QVERIFY(!tapi->address(1)->capability(AC_ADDRESSCAPFLAGS, &flags));
        // Every line has a wave-out device, number 0 included; only a modem has a data modem.
        int error = -1;
        // Device 0 is four zero bytes, which is a valid answer. An empty array together with an
        // error means that the line has no such device, so the two must not be mixed up.
        QCOMPARE(modem->deviceId(QStringLiteral("wave/out"), &error), QByteArray(4, '\0'));
        QCOMPARE(error, int(S_OK));
        QCOMPARE(modem->deviceId(QStringLiteral("comm/datamodem")), QByteArray("\x02\x02\x00\x00", 4));
        QVERIFY(board->deviceId(QStringLiteral("comm/datamodem"), &error).isEmpty());
        QVERIFY(error != S_OK);
        QVERIFY(board->deviceId(QStringLiteral("comm/fax"), &error).isEmpty());

        // The value: the first four bytes, lowest first; fewer is no value.
        bool ok = false;
        // 0x10 is 16 and 0x02 in the second place is 512, which makes 528. The next case has a
        // fifth byte, which is ignored, and the last has only three bytes and gives 0 with ok set
        // to false.
        QCOMPARE(deviceIdentifierValue(QByteArray("\x10\x02\x00\x00", 4), &ok), 528u);
        QVERIFY(ok);
        QCOMPARE(deviceIdentifierValue(QByteArray("\xff\xff\xff\xff\x01", 5), &ok), 0xFFFFFFFFu);
        QCOMPARE(deviceIdentifierValue(QByteArray("\x10\x02\x00", 3), &ok), 0u);
        QVERIFY(!ok);
    }

    void defaultAddressFileFollowsTheEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("provider");
        QTest::newRow("board edition") << 2 << "d41mt.tsp";
        QTest::newRow("modem edition") << 4 << "unimdm.tsp";
        QTest::newRow("ISDN edition") << 10 << "avmtapi.tsp";
    }
    // The IP phone editions get one SIP line that takes no direct calls until peers are listed.
    void ipPhoneEditionsGetOneSipLine()
    {
        // Uses a local folder instead of openLine because nothing is rung here; only the default
        // address file and the line made from it are examined.
        ProgramFolderFixture folder(7);
        SimDriver::reset();
        const auto tapi = createTapiObject();
        QCOMPARE(tapi->initialize(), int(S_OK));
        QCOMPARE(tapi->addressCount(), 1);
        QCOMPARE(tapi->address(1)->name(), QStringLiteral("IP Line 1"));
        QCOMPARE(tapi->address(1)->serviceProviderName(), QStringLiteral("sip.tsp"));
        const QByteArray file = folder.readFile(QStringLiteral("telephony.ini"));
        QVERIFY(file.contains("port=5060\r\npeers=\r\n"));
        qint32 value = 0;
        QVERIFY(tapi->address(1)->capability(AC_MAXACTIVECALLS, &value) && value != 0);
    }
    void defaultAddressFileFollowsTheEdition()
    {
        QFETCH(int, edition);
        QFETCH(QString, provider);
        ProgramFolderFixture folder(edition);
        SimDriver::reset();
        const auto tapi = createTapiObject();
        QCOMPARE(tapi->initialize(), int(S_OK));
        QCOMPARE(tapi->addressCount(), 4);
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(tapi->address(i)->serviceProviderName(), provider);
            // Every capability the capability trace reads can be read.
            for (int code = AC_ADDRESSTYPES; code <= AC_GATHERDIGITSMAXTIMEOUT; ++code) {
                qint32 value = 0;
                QVERIFY2(tapi->address(i)->capability(code, &value), qPrintable(QString::number(code)));
                if (code == AC_ADDRESSTYPES || code == AC_MAXACTIVECALLS || code == AC_MONITORDIGITSUPPORT)
                    QVERIFY(value != 0);
            }
            QVERIFY(tapi->address(i)->hasTerminalSupport());
        }
        // A second object finds the address file that the first one left behind and must come to
        // the same line names.
        const auto second = createTapiObject();
        QCOMPARE(second->initialize(), int(S_OK));
        QCOMPARE(second->address(3)->name(), tapi->address(3)->name());
        QVERIFY(QFile::exists(folder.path(QStringLiteral("modems.ini"))));
    }

    // The object interface and the older one look at the same simulated calls here: the call is
    // answered through the first and must show in the messages of the second, and what the second
    // does to it must show in the events of the first.
    void olderLineInterfaceFollowsTheSameCalls()
    {
        openLine();
        QList<LineCall> messages;
        quint32 app = 0, devices = 0, line = 0;
        QCOMPARE(initializeLines(&app, &messages, &devices), 0);
        QCOMPARE(devices, 4u);
        QCOMPARE(lineOpen(app, 0, &line, 0x10004, 0, 0, 6, LINEMEDIAMODE_AUTOMATEDVOICE, QByteArray(2224, '\0')), 0);
        QVERIFY(lineOpen(app, 9, &line, 0x10004, 0, 0, 6, 8, {}) != 0);

        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(messages.size() >= 2, 5000);
        QCOMPARE(messages[0].device, call->handle());
        QCOMPARE(messages[0].param1, quint32(LINECALLSTATE_OFFERING));
        QCOMPARE(messages[1].param1, quint32(LINECALLSTATE_CONNECTED));

        // Fax tone on a watched call.
        messages.clear();
        // The tone is reported only for calls that are watched for it, so the request comes before
        // the tone is sent.
        QCOMPARE(lineMonitorMedia(call->handle(), LINEMEDIAMODE_G3FAX), 0);
        SimDriver::sendFaxTone(call);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);
        QCOMPARE(messages[0].message, quint32(LINE_MONITORMEDIA));
        QCOMPARE(messages[0].param1, quint32(LINEMEDIAMODE_G3FAX));

        // Supervised transfer: hold, consultation answered, dropped, caller back.
        messages.clear();
        m_events->events.clear();
        // Only the owner of a call may transfer it, so the application takes ownership before it
        // sets the transfer up.
        QCOMPARE(lineSetCallPrivilege(call->handle(), LINECALLPRIVILEGE_OWNER), 0);
        quint32 consult = 0;
        // A result above zero is the number of a request that is finished later by a reply
        // message; a negative one would be an error. The first call goes on hold, which the object
        // interface reports as "state 5", and consult receives the handle of the second call.
        QVERIFY(lineSetupTransfer(call->handle(), &consult, QByteArray(2224, '\0')) > 0);
        QVERIFY(consult != 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "state 5" }), 5000);
        QVERIFY(lineDial(consult, QStringLiteral("!,22"), 0) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(messages.begin(), messages.end(),
                [consult](const LineCall &m) { return m.device == consult && m.param1 == LINECALLSTATE_CONNECTED; }),
            5000);
        QCOMPARE(SimDriver::log().dialled.last().destination, QStringLiteral("!,22"));
        QVERIFY(SimDriver::log().dialled.last().consultation);
        // Dropping the consultation brings the held caller back by itself; no request to take the
        // call off hold is made.
        QVERIFY(lineDrop(consult, {}) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "state 5", "state 2" }), 5000);

        // A busy consultation.
        SimDriver::setConsultationFate(1, SimDriver::Fate::Busy);
        messages.clear();
        // Gives consult the handle of a new call. The search below copies the variable after this,
        // so it matches messages of the new consultation and not of the dropped one.
        QVERIFY(lineSetupTransfer(call->handle(), &consult, {}) > 0);
        lineDial(consult, QStringLiteral("!,23"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(messages.begin(), messages.end(),
                [consult](const LineCall &m) { return m.device == consult && m.param1 == LINECALLSTATE_BUSY; }),
            5000);
        QVERIFY(
            std::any_of(messages.begin(), messages.end(), [](const LineCall &m) { return m.message == LINE_REPLY; }));

        // Active calls, another application's included.
        LineDevStatus status;
        QCOMPARE(lineGetLineDevStatus(line, &status), 0);
        QCOMPARE(status.dwNumActiveCalls, 1u);
        SimDriver::holdForeignCall(1);
        lineGetLineDevStatus(line, &status);
        QCOMPARE(status.dwNumActiveCalls, 2u);

        // The line is closed and the application shut down while the call is still up. The hang-up
        // that follows would otherwise send messages to the callback, so the empty list shows that
        // it is no longer called.
        QCOMPARE(lineClose(line), 0);
        QCOMPARE(lineShutdown(app), 0);
        messages.clear();
        SimDriver::hangUp(call);
        QVERIFY(passSimulatedMs(SimDriver::kHangUpNoticedMs + 1000)); // past the time a board line takes to notice
        QVERIFY(messages.isEmpty());
    }

    // The same fates as for ordinary calls, as the older interface reports them for the call to a
    // transfer's target. A rejected call shows as disconnected there, and one that keeps ringing
    // gives no state.
    void consultationCallOutcomes_data()
    {
        QTest::addColumn<int>("fate");
        QTest::addColumn<quint32>("state"); // 0: none while the far end lets it ring
        QTest::newRow("answered") << int(SimDriver::Fate::Answer) << quint32(LINECALLSTATE_CONNECTED);
        QTest::newRow("busy") << int(SimDriver::Fate::Busy) << quint32(LINECALLSTATE_BUSY);
        QTest::newRow("rejected") << int(SimDriver::Fate::Rejected) << quint32(LINECALLSTATE_DISCONNECTED);
        QTest::newRow("not answered") << int(SimDriver::Fate::NoAnswer) << quint32(0);
    }
    void consultationCallOutcomes()
    {
        QFETCH(int, fate);
        QFETCH(quint32, state);
        openLine();
        QList<LineCall> messages;
        quint32 app = 0, devices = 0, line = 0;
        QCOMPARE(initializeLines(&app, &messages, &devices), 0);
        QCOMPARE(lineOpen(app, 0, &line, 0x10004, 0, 0, 6, LINEMEDIAMODE_AUTOMATEDVOICE, {}), 0);
        const CallPtr call = ringAndAnswer();
        QVERIFY(call);
        SimDriver::setConsultationFate(1, SimDriver::Fate(fate));
        quint32 consult = 0;
        QVERIFY(lineSetupTransfer(call->handle(), &consult, {}) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_HOLD), 5000);
        // Cleared once the caller is on hold, so what is left to look at begins with the dialling.
        messages.clear();
        QVERIFY(lineDial(consult, QStringLiteral("!,22"), 0) > 0);
        // Copies the handle, so it has to be created after lineSetupTransfer has filled it in. The
        // dial tone is left out because it belongs to the setup and says nothing about the far
        // end.
        auto consultStates = [&messages, consult] {
            QList<quint32> states;
            for (const LineCall &m : std::as_const(messages)) {
                if (m.device == consult && m.message == LINE_CALLSTATE && m.param1 != LINECALLSTATE_DIALTONE)
                    states.append(m.param1);
            }
            return states;
        };
        if (state) {
            QTRY_COMPARE_WITH_TIMEOUT(consultStates(), QList<quint32>({ state }), 5000);
        } else {
            QVERIFY(passSimulatedMs(5000)); // well past the dialling time
            QVERIFY(consultStates().isEmpty());
        }
        // Dropping the consultation brings the caller back, whatever became of it.
        QVERIFY(lineDrop(consult, {}) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_CONNECTED), 5000);
        QCOMPARE(lineShutdown(app), 0);
    }

    void passThroughDataCallConnectsWithoutAnInventedReply()
    {
        openLine(4);
        QList<LineCall> messages;
        quint32 app = 0, devices = 0, line = 0;
        QCOMPARE(initializeLines(&app, &messages, &devices), 0);
        QCOMPARE(lineOpen(app, 0, &line, 0x10004, 0, 0, 6, LINEMEDIAMODE_G3FAX, {}), 0);
        // The busy fate stays unused: in pass-through mode the call carries no voice dialling that
        // could meet it, and the empty number below connects all the same.
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Busy); // a voice call would meet busy
        const CallPtr call
            = m_tapi->address(1)->createCall(QString(), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_DATAMODEM);
        QVERIFY(call);
        // Set before connect, because the mode decides how the call is placed.
        QCOMPARE(call->setBearerMode(LINEBEARERMODE_PASSTHROUGH), int(S_OK));
        QCOMPARE(call->bearerMode(), int(LINEBEARERMODE_PASSTHROUGH));
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "state 1", "state 2" }), 5000);
        QCOMPARE(call->deviceId(QStringLiteral("comm/datamodem")).size(), 4);
        // The same switch on an answered voice call (the fax-tone hand-over) is silent too.
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        const CallPtr incoming = ringAndAnswer();
        QVERIFY(incoming);
        QCOMPARE(incoming->setBearerMode(LINEBEARERMODE_PASSTHROUGH), int(S_OK));
        QVERIFY(passSimulatedMs(3000));
        // Replies belong to requests made through the older interface, and this test makes none
        // there. A reply in the list would therefore have been made up by the simulator.
        QVERIFY(
            std::none_of(messages.begin(), messages.end(), [](const LineCall &m) { return m.message == LINE_REPLY; }));
        QCOMPARE(lineShutdown(app), 0);
    }

    void monitorsHearOfCallsAnotherObjectMakesOnTheirAddress()
    {
        // The line monitors the address the dialer calls from.
        openLine(7, true, "[address]\nname=Simulated IP Line 1\nprovider=h323.tsp\naddresstypes=16\n");
        const auto dialer = createTapiObject();
        QCOMPARE(dialer->initialize(), int(S_OK));
        dialer->setEventFilter(kLineFilter);
        EventLog dialerEvents(dialer.get());
        // Registers as owner but not as monitor and with instance 2, while the line registered
        // with instance 1. The notification checked below must carry the line's number and not
        // this one.
        QVERIFY(dialer->registerCallNotifications(dialer->address(1), false, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        const CallPtr call = dialer->address(1)->createCall(
            QStringLiteral("10.0.0.7"), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        QVERIFY(call);
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_events->summary(), QStringList({ "notify", "state 1", "state 2" }), 5000);
        QCOMPARE(m_events->events[0].event.notification, int(CNE_MONITOR));
        QCOMPARE(m_events->events[0].event.call, call);
        QCOMPARE(m_events->events[0].event.callbackInstance, 1);
        QCOMPARE(dialerEvents.summary(), QStringList({ "state 1", "state 2" })); // its own call: no notice
        QCOMPARE(call->privilege(), int(CP_OWNER));
        // An object registered as owner only is not told of the line's calls.
        m_events->events.clear();
        const CallPtr lineCall = m_tapi->address(1)->createCall(
            QStringLiteral("10.0.0.8"), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        QVERIFY(lineCall);
        QVERIFY(passSimulatedMs(5000));
        QCOMPARE(dialerEvents.count(TE_CALLNOTIFICATION), 0);
    }

    void heldCallsAndPromptBytesDoNotGrowWithTheCalls()
    {
        openLine();
        // At this speed the prompt of ten seconds takes about 5 real milliseconds, which makes two
        // hundred calls bearable.
        SimDriver::setSpeedUp(2000);
        // Keeps at most 16 entries of a kind. The first 50 calls already fill that, so the 150
        // after them must leave the number of bytes held as it was.
        SimDriver::setLogging(true, 16);
        const QString prompt = m_folder->path(QStringLiteral("long.wav"));
        writeWave(prompt, samplesOf(160000, 1)); // 10 s
        // The call and the player are declared inside the loop, so the test lets go of them at the
        // end of each round. The event list is cleared there too, or its copies of the events
        // would keep references to calls that are over. A failed check leaves only this helper.
        auto takeCalls = [&](int count) {
            for (int i = 0; i < count; ++i) {
                CallPtr call = SimDriver::ring(1, QString::number(i));
                QVERIFY(call);
                QCOMPARE(call->answer(), int(S_OK));
                TerminalPtr player
                    = call->requestTerminal(QLatin1String(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
                player->setPlayList({ prompt });
                QCOMPARE(call->selectTerminal(player), int(S_OK));
                QCOMPARE(player->start(), int(S_OK));
                QVERIFY(QTest::qWaitFor([&player] { return player->state() == TMS_IDLE; }, 5000));
                QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
                QCoreApplication::processEvents();
                m_events->events.clear();
            }
        };
        takeCalls(50);
        QCoreApplication::processEvents();
        m_events->events.clear();
        // Measured once everything queued has been delivered and the log emptied, so the figure
        // shows what the simulator itself holds and not what the test still refers to.
        const int callsAfter50 = SimDriver::heldCalls();
        const qint64 bytesAfter50 = SimDriver::heldLogBytes();
        takeCalls(150);
        QCoreApplication::processEvents();
        m_events->events.clear();
        QCOMPARE(SimDriver::heldCalls(), callsAfter50);
        QCOMPARE(SimDriver::heldCalls(), 0);
        QCOMPARE(SimDriver::heldLogBytes(), bytesAfter50);
        QCOMPARE(SimDriver::log().played.size(), 16);
        QVERIFY(SimDriver::calls(1).isEmpty());
        // Without logging, as the program runs, nothing is kept at all.
        SimDriver::setLogging(false);
        takeCalls(5);
        QCOMPARE(SimDriver::heldLogBytes(), 0);
        QVERIFY(SimDriver::log().played.isEmpty());
    }

    void lineTimersRunOnTheSimulatedClock()
    {
        openLine();
        SimDriver::setSpeedUp(100);
        QCOMPARE(Timer::timeScale(), 100.0);
        // 60000 ms on a clock a hundred times faster are 600 real milliseconds. Interval goes on
        // giving the unscaled 60000, so the scaling stays hidden from the code that uses the
        // timer.
        Timer timer(QStringLiteral("DelayTimer"), nullptr, 60000, true);
        QCOMPARE(timer.Interval(), 60000);
        int ticks = 0;
        QObject::connect(&timer, &Timer::tick, [&ticks] { ++ticks; });
        const qint64 startedMs = SimDriver::nowMs();
        // A minute on the simulated clock, well within the wait.
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 10000);
        // Allows the tick to come up to a tenth early on the simulated clock, where a small real
        // deviation is magnified a hundredfold.
        QVERIFY2(SimDriver::nowMs() - startedMs >= 54000, qPrintable(QString::number(SimDriver::nowMs() - startedMs)));
        // The scale is shared by all timers of the program, so the reset has to restore it, or
        // timers outside the simulator would go on running fast.
        SimDriver::reset();
        QCOMPARE(Timer::timeScale(), 1.0);
    }

    void phoneRequestsAreEachAnsweredByOneReply()
    {
        openLine();
        QList<quint32> replies;
        quint32 app = 0, devices = 0, phone = 0;
        QCOMPARE(
            phoneInitialize(
                &app,
                [&replies](quint32, quint32 message, quint32, quint32, quint32, quint32) { replies.append(message); },
                QStringLiteral("test"), &devices),
            0);
        QCOMPARE(phoneOpen(app, 0, &phone, 0x10004, 0, 0, 2), 0);
        // As with the line requests, a result above zero means that the request was accepted and
        // its reply will follow. None may arrive inside the request itself, which the empty list
        // below checks.
        QVERIFY(phoneSetHookSwitch(phone, 2, 8) > 0);
        QVERIFY(phoneSetGain(phone, 2, 13107) > 0);
        QVERIFY(replies.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, 5000);
        QCOMPARE(replies[0], quint32(PHONE_REPLY));
        QCOMPARE(SimDriver::log().phoneRequests.size(), 2);
        QCOMPARE(SimDriver::log().phoneRequests[1].value, 13107u);
        QCOMPARE(phoneClose(phone), 0);
        // The handle is no longer valid once the phone is closed, so the request fails at once
        // with a negative result and no reply.
        QVERIFY(phoneSetVolume(phone, 2, 1) < 0);
        QCOMPARE(phoneShutdown(app), 0);
    }
};

// Supplies the main function, which creates the application object that the event loop needs and
// runs the private slots as tests. The class is defined in a source file, so its moc output has to
// be included after it.
QTEST_MAIN(TestSimTelephony)
#include "tst_sim_telephony.moc"
