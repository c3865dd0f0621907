// call_soak_bench [N] [SPEED] [--random-hangups SEED] [--lines L]: whole calls through
// simulated board lines, the simulator and the line timers SPEED times faster than real time
// (default 1000).
//
// Without options: N calls (ring, answer, greeting, keys, a message left, hang-up) through
// one line. Every 100 calls it prints
//   calls=N rss_kib=K calls_per_s=R
// (resident memory; calls per real second over those 100 calls).
//
// With --random-hangups or --lines: L lines (default 1) in the one program, each running the
// call tour (tests/support/call_tour.h) for N calls, each caller hanging up in a waiting
// state drawn at random (seeded; seed 1 unless given), while a line-console client watches
// line 1 with the events' bytes and never reads. A call that has not ended (the line waiting
// again) within the tour's longest simulated wait is a stall: it is counted, its caller hangs
// up, and the line goes on when it recovers. At the end it prints for each line and in total
//   line=I calls=N calls_per_s=R rss_kib_100=K rss_kib_end=K stalls=S hangup_states=S:n,...
//   total calls=N calls_per_s=R rss_kib_100=K rss_kib_end=K stalls=S hangup_states=S:n,...
// (the resident memory of the program once the line had its first 100 calls, in total once
// every line had them; the call state at each hang-up and how often).
//
// At the end it checks what a long run must not leave behind: resident memory growing by
// 2 MB or more after the first 100 calls, files in temp/, rows in off_hook, booting or
// tapidevicestack, a stall, or a message that is missing or damaged (every hang-up while
// listening back leaves its message whole; one as the recording starts mostly leaves less
// than the second cut at a hang-up, so no message). It exits 1 when a check fails.

#include "support/board_line.h"
#include "support/call_tour.h"
#include "support/deaf_watcher.h"

#include "core/app_state.h"
#include "core/large_buffers.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "core/timer.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line/line_state.h"
#include "line_window/line_window.h"
#include "platform/telephony/line_console_server.h"
#include "platform/telephony/sim_driver.h"
#include "telephony/port_table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int kReportEvery = 100;
constexpr qint64 kAllowedGrowthKib = 2048;
const QByteArray kCallerDetails = "Caller ID: 5550199\r\nCaller Name: Bo Berg\r\n";
// The longest wait of the tour, its Delay of 60 s: every call ends (the line waits again)
// within it.
constexpr qint64 kLongestWaitMs = 60000;
// A call counts as stalled only once it has also run this long in real time: a busy machine
// can hold the program back while the simulated clock runs on.
constexpr qint64 kStallRealMs = 2000;
// A line that does not wait again this long after its stalled caller hung up is given up.
constexpr qint64 kGiveUpRealMs = 20000;

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Runs the events until the condition holds; false after the real milliseconds given. It
// sleeps only until the next event, where a test's wait polls every few milliseconds.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QTimer deadline; // an event that ends the last wait
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!condition()) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool lineWaits(ScriptFrm &window)
{
    return window.GetStatus() == StateWaitingForCall && !window.state().CurrentCall;
}

bool oneCall(BoardLine::Line &line)
{
    BoardLine::Caller caller;
    if (!caller.ring(QStringLiteral("5550199"), QStringLiteral("Bo Berg")))
        return false;
    if (!waitUntil([&caller] { return caller.hasSpoken(); }, 20000))
        return false;
    caller.hangUp();
    return waitUntil([&line] { return lineWaits(line.window()); }, 20000);
}

QString hangupStatesText(const QMap<qint32, int> &states)
{
    QStringList items;
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        items.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
    return QStringLiteral("hangup_states=") + items.join(u',');
}

// The second that gDisconnectRemove "1" cuts from a message the caller's hang-up ended, at
// 8000 samples of 16 bits a second.
constexpr qint64 kCutBytes = 16000;

// A message as the call left it: its caller details, its new marker, a wave file that ends
// where its data chunk says, holding at least the spoken length less the cut, speech in it.
// A message of the tour (spoken false: the caller said nothing, and hung up while recording
// or listening back) needs its comment file, its marker and a whole wave file.
QString damageOf(const QString &folder, const QString &stem, bool spoken)
{
    QFile text(folder + stem + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly) || (spoken && text.readAll() != kCallerDetails))
        return QStringLiteral("caller details");
    if (!QFile::exists(folder + stem + QStringLiteral(".new")))
        return QStringLiteral("new marker");
    QFile wave(folder + stem + QStringLiteral(".wav"));
    if (!wave.open(QIODevice::ReadOnly))
        return QStringLiteral("wave file missing");
    const QByteArray bytes = wave.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(36, 4) != "data")
        return QStringLiteral("wave header");
    const qint64 declared = qFromLittleEndian<quint32>(bytes.constData() + 40);
    const qint64 data = bytes.size() - 44;
    if (!spoken)
        return declared <= data ? QString() : QStringLiteral("wave length %1 of %2").arg(declared).arg(data);
    if (declared != data || data < BoardLine::kSpeechMs * 16 - kCutBytes)
        return QStringLiteral("wave length %1 of %2").arg(declared).arg(data);
    if (bytes.mid(44).count(QByteArray(2, '\0')) * 2 == data)
        return QStringLiteral("only silence");
    return QString();
}

int rowsIn(const QString &table)
{
    return int(BoardLine::columnOf(table, QStringLiteral("formindex")).size());
}

// How many messages a line must have left: from fewest to most; fewest -1 when unknown.
struct MessageCount {
    int fewest;
    int most;
};

// The messages line window `line` left in a mailbox ("v" + the window's number + ...):
// missing or damaged ones are added to the failures.
int checkMessages(const QString &mailbox, int line, MessageCount expected, bool spoken, QStringList *failures)
{
    const QString box = gProgramDir + QStringLiteral("messages/box") + mailbox + u'/';
    const QStringList waves = QDir(box).entryList({ QStringLiteral("v%1*.wav").arg(line) }, QDir::Files);
    const int found = int(waves.size());
    if (expected.fewest >= 0 && (found < expected.fewest || found > expected.most)) {
        const QString wanted = expected.fewest == expected.most
            ? QString::number(expected.fewest)
            : QStringLiteral("%1 to %2").arg(expected.fewest).arg(expected.most);
        failures->append(QStringLiteral("box %1: %2 messages for %3").arg(mailbox).arg(found).arg(wanted));
    }
    int damaged = 0;
    for (const QString &wave : waves) {
        const QString stem = wave.chopped(4);
        const QString damage = damageOf(box, stem, spoken);
        if (!damage.isEmpty() && ++damaged <= 5)
            failures->append(QStringLiteral("box %1, %2: %3").arg(mailbox, stem, damage));
    }
    return int(waves.size());
}

// The growth of resident memory after the first block of calls, and a call still off hook
// once all have ended: either is a failure. Returns the growth.
qint64 checkGrowthAndCalls(qint64 rssAfterFirstBlock, qint64 rssHighest, QStringList *failures)
{
    const qint64 growth = rssAfterFirstBlock > 0 && rssHighest > 0 ? rssHighest - rssAfterFirstBlock : 0;
    if (growth >= kAllowedGrowthKib)
        failures->append(
            QStringLiteral("resident memory grew by %1 KiB after the first %2 calls").arg(growth).arg(kReportEvery));
    if (rowsIn(QStringLiteral("off_hook")) != 0)
        failures->append(QStringLiteral("off_hook rows after the calls"));
    return growth;
}

// The failures a line leaves behind once deactivated, besides its messages.
void checkLeftovers(QStringList *failures)
{
    const QStringList leftInTemp
        = QDir(gProgramDir + QStringLiteral("temp")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    if (!leftInTemp.isEmpty())
        failures->append(QStringLiteral("left in temp/: ") + leftInTemp.join(QStringLiteral(", ")));
    for (const char *table : { "off_hook", "booting", "tapidevicestack" }) {
        if (rowsIn(QLatin1String(table)) != 0)
            failures->append(QStringLiteral("rows in %1 after deactivation").arg(QLatin1String(table)));
    }
}

// --- one line, one message per call ----------------------------------------------------------

int runMessageCalls(int calls, double speed)
{
    BoardLine::Line line(speed);
    // A long run keeps no log of what the line did.
    Tel::SimDriver::setLogging(false);
    BoardLine::execVoice(
        QStringLiteral("INSERT INTO phone_book (fname, sname, phone) VALUES ('Bo', 'Berg', '5550199')"));
    gDisconnectRemove = QStringLiteral("1");
    if (!line.activate()) {
        std::fprintf(stderr, "the line did not become active\n");
        return 1;
    }
    QStringList failures;
    qint64 rssAfterFirstBlock = -1;
    qint64 rssHighest = 0;
    QElapsedTimer block;
    block.start();
    for (int call = 1; call <= calls; ++call) {
        if (!oneCall(line)) {
            failures.append(QStringLiteral("call %1 did not complete (%2)").arg(call).arg(line.status()));
            break;
        }
        if (call % kReportEvery != 0 && call != calls)
            continue;
        const qint64 rss = residentKib();
        const int inBlock = call % kReportEvery == 0 ? kReportEvery : call % kReportEvery;
        const double perSecond = inBlock * 1000.0 / qMax<qint64>(1, block.elapsed());
        std::printf("calls=%d rss_kib=%lld calls_per_s=%.1f\n", call, rss, perSecond);
        std::fflush(stdout);
        if (call == kReportEvery)
            rssAfterFirstBlock = rss;
        else if (call > kReportEvery)
            rssHighest = qMax(rssHighest, rss);
        block.restart();
    }
    const int done = failures.isEmpty() ? calls : 0;
    const qint64 growth = checkGrowthAndCalls(rssAfterFirstBlock, rssHighest, &failures);
    line.window().Connect_Disconnect();
    if (!waitUntil([&line] { return !line.window().lineControl().isActive(); }, 10000))
        failures.append(QStringLiteral("the line did not deactivate"));
    checkLeftovers(&failures);
    const int messages = checkMessages(QStringLiteral("205"), 1, { done, done }, true, &failures);
    for (const QString &failure : std::as_const(failures))
        std::fprintf(stderr, "FAILED: %s\n", qPrintable(failure));
    if (failures.isEmpty())
        std::printf("ok: %d calls, %d messages intact, rss growth after the first %d calls %lld KiB\n", done, messages,
            kReportEvery, growth);
    return failures.isEmpty() ? 0 : 1;
}

// --- lines on the call tour ------------------------------------------------------------------

// The program folder with `count` board lines, each line window running the tour into a
// mailbox of its own (205, 206, ...), answering at the second ring.
class TourLines {
public:
    TourLines(int count, double speed)
        : m_folder(2)
    {
        createMissingDatabases();
        QByteArray addresses;
        for (int line = 1; line <= count; ++line)
            addresses += BoardLine::boardAddress("Board " + QByteArray(1, char('A' + line - 1)), 2 + line);
        m_folder.writeFile(QStringLiteral("telephony.ini"), addresses);
        QDir().mkpath(m_folder.path(QStringLiteral("temp")));
        m_folder.writeFile(QStringLiteral("sysvox/beep.wav"), BoardLine::waveFile(QByteArray(4000, '\0'), 8000, 16));
        Tel::SimDriver::reset();
        BuildPortTable();
        setSimulationSpeed(speed);
        Tel::SimDriver::setRingIntervalMs(3000);
        for (int line = 1; line <= count; ++line) {
            BoardLine::execVoice(
                QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, "
                               "retrievemessage_enabled, msgwaiting) VALUES (?, '1234', 1, 1, '7001')"),
                { mailboxOf(line) });
            auto window = std::make_unique<ScriptFrm>();
            window->setTag(QStringLiteral("Index %1").arg(line));
            window->setCaption(QStringLiteral("Script %1").arg(line));
            window->InitScript();
            // Row 1 of the device table is "no device"; line I is row I + 1.
            window->script().LineDevice = BoundDevice::fromPortRecord(gPortTable[line + 1]);
            window->script().Actions[1].Param[1] = QStringLiteral("2");
            CallTour::build(*window, m_folder, mailboxOf(line));
            m_windows.push_back(std::move(window));
        }
    }
    ~TourLines()
    {
        m_windows.clear();
        setSimulationSpeed(1);
    }

    static QString mailboxOf(int line) { return QString::number(204 + line); }
    int count() const { return int(m_windows.size()); }
    ScriptFrm &window(int line) { return *m_windows[std::size_t(line - 1)]; }

private:
    ProgramFolderFixture m_folder;
    std::vector<std::unique_ptr<ScriptFrm>> m_windows;
};

// One line's run: its calls one after another, each caller taken to a waiting state drawn at
// random and hanging up there; advanced from the event loop.
class TourRun {
public:
    TourRun(ScriptFrm &window, int line, int calls, uint seed)
        : m_window(window)
        , m_line(line)
        , m_calls(calls)
        , m_random(seed + uint(line) - 1)
    {
        m_clock.start();
    }

    bool done() const { return m_phase == Phase::Done; }
    int line() const { return m_line; }
    int calls() const { return m_done; }
    int stalls() const { return m_stalls; }
    qint64 elapsedMs() const { return m_finishedMs >= 0 ? m_finishedMs : m_clock.elapsed(); }
    qint64 rssAfterFirstBlock() const { return m_rssAfterFirstBlock; }
    qint64 rssAtEnd() const { return m_rssAtEnd; }
    const QMap<qint32, int> &hangupStates() const { return m_hangupStates; }
    const QStringList &failures() const { return m_failures; }
    // Called when a block of calls is done, to sample the program's memory.
    std::function<void()> blockDone;

    void advance()
    {
        switch (m_phase) {
        case Phase::Idle:
            return startCall();
        case Phase::Calling:
            if (!lookForTheWaitingState() && overdue())
                stall();
            return;
        case Phase::Ending:
            return awaitTheEnd();
        case Phase::Done:
            return;
        }
    }

private:
    enum class Phase { Idle, Calling, Ending, Done };

    void startCall()
    {
        if (m_done == m_calls || !lineWaits(m_window))
            return finishIfDone();
        std::uniform_int_distribution<int> pick(0, int(std::size(CallTour::kAllWaiting)) - 1);
        m_waiting = CallTour::kAllWaiting[pick(m_random)];
        m_caller = std::make_unique<CallTour::Caller>(m_waiting);
        if (!m_caller->ring(m_line, QStringLiteral("5550199"))) {
            fail(QStringLiteral("call %1 was not offered").arg(m_done + 1));
            return;
        }
        m_ringAtMs = Tel::SimDriver::nowMs();
        m_callClock.start();
        m_stalled = false;
        m_phase = Phase::Calling;
    }

public:
    // Hangs the caller up once the call waits in the drawn state; true when it did. Called
    // whenever a timer or the line changes, as a state may last for a single event.
    bool lookForTheWaitingState()
    {
        if (m_phase != Phase::Calling || !CallTour::reached(m_window, m_waiting))
            return false;
        ++m_hangupStates[m_window.GetStatus()];
        hangUp();
        return true;
    }

private:
    void awaitTheEnd()
    {
        if (lineWaits(m_window)) {
            endCall();
            return;
        }
        if (!m_stalled && overdue())
            stall();
        else if (m_stalled && m_callClock.elapsed() > kGiveUpRealMs)
            fail(QStringLiteral("call %1 stuck in \"%2\"").arg(m_done + 1).arg(m_stallState));
    }

    bool overdue() const
    {
        return Tel::SimDriver::nowMs() - m_ringAtMs > kLongestWaitMs && m_callClock.elapsed() > kStallRealMs;
    }

    void stall()
    {
        ++m_stalls;
        m_stalled = true;
        m_stallState = m_window.GetStatus();
        std::fprintf(stderr, "line %d: call %d stalled in state %d\n", m_line, m_done + 1, m_stallState);
        m_callClock.restart();
        hangUp();
    }

    // The phase changes first: the hang-up tells the watchers, which look again.
    void hangUp()
    {
        const bool calling = m_phase == Phase::Calling;
        m_phase = Phase::Ending;
        if (calling)
            Tel::SimDriver::hangUp(m_caller->call());
    }

    void endCall()
    {
        m_caller.reset();
        ++m_done;
        m_phase = Phase::Idle;
        if (m_done == kReportEvery) {
            m_rssAfterFirstBlock = residentKib();
            if (blockDone)
                blockDone();
        } else if (m_done % kReportEvery == 0 && blockDone) {
            blockDone();
        }
        finishIfDone();
    }

    void finishIfDone()
    {
        if (m_done < m_calls)
            return;
        m_rssAtEnd = residentKib();
        m_finishedMs = m_clock.elapsed();
        m_phase = Phase::Done;
    }

    void fail(const QString &failure)
    {
        m_failures.append(QStringLiteral("line %1: ").arg(m_line) + failure);
        m_caller.reset();
        m_rssAtEnd = residentKib();
        m_finishedMs = m_clock.elapsed();
        m_phase = Phase::Done;
    }

    ScriptFrm &m_window;
    const int m_line;
    const int m_calls;
    std::mt19937 m_random;
    Phase m_phase = Phase::Idle;
    std::unique_ptr<CallTour::Caller> m_caller;
    CallTour::Waiting m_waiting = CallTour::Waiting::Greeting;
    qint64 m_ringAtMs = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_callClock;
    bool m_stalled = false;
    qint32 m_stallState = 0;
    int m_done = 0;
    int m_stalls = 0;
    qint64 m_finishedMs = -1;
    qint64 m_rssAfterFirstBlock = -1;
    qint64 m_rssAtEnd = -1;
    QMap<qint32, int> m_hangupStates;
    QStringList m_failures;
};

QString runLine(const QString &name, int calls, qint64 elapsedMs, qint64 rss100, qint64 rssEnd, int stalls,
    const QMap<qint32, int> &states)
{
    return QStringLiteral("%1 calls=%2 calls_per_s=%3 rss_kib_100=%4 rss_kib_end=%5 stalls=%6 %7")
        .arg(name)
        .arg(calls)
        .arg(calls * 1000.0 / qMax<qint64>(1, elapsedMs), 0, 'f', 1)
        .arg(rss100)
        .arg(rssEnd)
        .arg(stalls)
        .arg(hangupStatesText(states));
}

int runTour(int calls, double speed, int lineCount, uint seed)
{
    TourLines lines(lineCount, speed);
    // A long run keeps no log of what the lines did.
    Tel::SimDriver::setLogging(false);
    gDisconnectRemove = QStringLiteral("1");
    for (int line = 1; line <= lineCount; ++line) {
        ScriptFrm &window = lines.window(line);
        window.Connect_Disconnect();
        if (!waitUntil([&window] { return window.lineControl().isActive(); }, 10000)) {
            std::fprintf(stderr, "line %d did not become active\n", line);
            return 1;
        }
    }

    // A watcher that never reads: the program must drop it rather than hold its events.
    QStringList failures;
    Tel::LineConsoleServer console(gProgramDir);
    std::unique_ptr<DeafWatcher> deaf;
    if (console.listen())
        deaf = std::make_unique<DeafWatcher>(console.socketPath(), 1);
    if (!(deaf && deaf->connected()))
        failures.append(QStringLiteral("the line console watcher could not connect"));

    std::vector<std::unique_ptr<TourRun>> runs;
    qint64 rssAfterFirstBlocks = -1;
    qint64 rssHighest = 0;
    int blocksDone = 0;
    const auto sample = [&] {
        const qint64 rss = residentKib();
        if (++blocksDone == lineCount)
            rssAfterFirstBlocks = rss;
        else if (blocksDone > lineCount)
            rssHighest = qMax(rssHighest, rss);
    };
    for (int line = 1; line <= lineCount; ++line) {
        runs.push_back(std::make_unique<TourRun>(lines.window(line), line, calls, seed));
        runs.back()->blockDone = sample;
    }
    // A waiting state may begin and end within one turn of the event loop: the runs look for
    // it whenever a timer is armed or fires and whenever a line tells what it does.
    const auto look = [&runs] {
        for (const auto &run : runs)
            run->lookForTheWaitingState();
    };
    Timer::setObserver([&look](const Timer &, Timer::Happening) { look(); });
    const int watch = Tel::SimDriver::watch([&look](const Tel::SimDriver::LineEvent &) { look(); });
    // The runs look at their lines after every event, and at least every millisecond.
    QTimer poll;
    poll.start(1);
    QElapsedTimer clock;
    clock.start();
    const auto allDone
        = [&runs] { return std::all_of(runs.begin(), runs.end(), [](const auto &run) { return run->done(); }); };
    while (!allDone()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const auto &run : runs)
            run->advance();
    }
    const qint64 elapsedMs = clock.elapsed();
    poll.stop();
    Timer::setObserver({});
    Tel::SimDriver::unwatch(watch);

    int callsDone = 0;
    int stalls = 0;
    QMap<qint32, int> states;
    for (const auto &run : runs) {
        callsDone += run->calls();
        stalls += run->stalls();
        failures += run->failures();
        for (auto it = run->hangupStates().cbegin(); it != run->hangupStates().cend(); ++it)
            states[it.key()] += it.value();
        std::printf("%s\n",
            qPrintable(runLine(QStringLiteral("line=%1").arg(run->line()), run->calls(), run->elapsedMs(),
                run->rssAfterFirstBlock(), run->rssAtEnd(), run->stalls(), run->hangupStates())));
    }
    std::printf("%s\n",
        qPrintable(runLine(
            QStringLiteral("total"), callsDone, elapsedMs, rssAfterFirstBlocks, residentKib(), stalls, states)));
    std::fflush(stdout);

    if (stalls > 0)
        failures.append(QStringLiteral("%1 calls stalled").arg(stalls));
    const qint64 growth = checkGrowthAndCalls(rssAfterFirstBlocks, rssHighest, &failures);
    // The lines hold their device rows while active.
    for (int line = 1; line <= lineCount; ++line) {
        ScriptFrm &window = lines.window(line);
        window.Connect_Disconnect();
        if (!waitUntil([&window] { return !window.lineControl().isActive(); }, 10000))
            failures.append(QStringLiteral("line %1 did not deactivate").arg(line));
    }
    checkLeftovers(&failures);
    const bool completed = failures.isEmpty();
    int messages = 0;
    for (const auto &run : runs) {
        // A hang-up as the recording starts keeps a message only when the line recorded more
        // than the second cut before it noticed.
        const int listening = run->hangupStates().value(StatePlayingMessage);
        const int recording = run->hangupStates().value(StateRecordingMessage);
        const MessageCount kept
            = completed ? MessageCount { listening, listening + recording } : MessageCount { -1, -1 };
        messages += checkMessages(TourLines::mailboxOf(run->line()), run->line(), kept, false, &failures);
    }
    // A short run may not send it enough to pass the limit.
    if (deaf && calls >= kReportEvery && !deaf->droppedByServer())
        failures.append(QStringLiteral("the watcher that never reads was not dropped"));

    for (const QString &failure : std::as_const(failures))
        std::fprintf(stderr, "FAILED: %s\n", qPrintable(failure));
    if (failures.isEmpty())
        std::printf("ok: %d calls on %d lines, %d messages intact, rss growth after the first %d calls %lld KiB\n",
            callsDone, lineCount, messages, kReportEvery, growth);
    return failures.isEmpty() ? 0 : 1;
}

// Removes the option and its value from the arguments; the value, or nullopt without the
// option. *usable turns false when the option has no whole number after it.
std::optional<uint> takeOption(QStringList &arguments, const QString &option, bool *usable)
{
    const qsizetype at = arguments.indexOf(option);
    if (at <= 0)
        return std::nullopt;
    bool number = at + 1 < arguments.size();
    const uint value = number ? arguments.at(at + 1).toUInt(&number) : 0;
    *usable = *usable && number;
    arguments.remove(at, qMin<qsizetype>(2, arguments.size() - at));
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own start: its memory is what the soak watches.
    returnLargeBuffersToTheSystem();
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    bool usable = true;
    const std::optional<uint> seed = takeOption(arguments, QStringLiteral("--random-hangups"), &usable);
    const std::optional<uint> lines = takeOption(arguments, QStringLiteral("--lines"), &usable);
    const int calls = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    const double speed = arguments.size() > 2 ? arguments.at(2).toDouble() : 1000;
    if (!usable || calls < 1 || speed <= 0 || arguments.size() > 3 || (lines && (*lines < 1 || *lines > 26))) {
        std::fprintf(stderr, "usage: call_soak_bench [CALLS] [SPEED] [--random-hangups SEED] [--lines LINES]\n");
        return 2;
    }
    if (!seed && !lines)
        return runMessageCalls(calls, speed);
    return runTour(calls, speed, int(lines.value_or(1)), seed.value_or(1));
}
