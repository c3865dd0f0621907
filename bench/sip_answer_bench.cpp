// A SIP line of the program answering calls: a bare libre caller dials the line, which runs the
// message script (answer at the first ring, then Leave Message for mailbox 100) in its line
// window, opened and activated at start by the auto-run list as the program does, offscreen.
// The same caller dials a bare libre answering agent (180, then 200 at once), the two taking
// turns. Each call is timed from the INVITE to the 200; the caller hangs up at once and the
// next call waits until the line waits for a call again. Then the same after an idle spell
// longer than the database's write-back delay before each call, so the line's journal was
// written back and emptied when the call comes (a commit that starts a new journal syncs it).
// Counters: the medians of both and their ratio (program / bare), `idle_` for the second
// part, and `idle_emptied_calls`, the calls that found the journal emptied; the benchmark
// fails above a ratio of 3 in either part.

#include "bench_stats.h"
#include "offscreen_main.h"
#include "support/autorun_script.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "support/sip_line_section.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "engine/call_engine.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "platform/telephony/backend.h"
#include "script/default_scripts.h"
#include "script/script_model.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <re.h>

namespace {

constexpr int kCalls = 100;
constexpr int kWarmUpCalls = 5;
constexpr int kIdleCalls = 16;
constexpr int kIdleMs = Db::kIdleCheckpointMs + 500;
constexpr double kMostRatio = 3;
const QString kLineName = QStringLiteral("IP Line 1");

// A UDP port bound and never read, where the far end's RTP goes: nothing answers it with an
// error and nothing in the process spends time on it.
class SinkPort {
public:
    SinkPort()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SinkPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SinkPort(const SinkPort &) = delete;
    SinkPort &operator=(const SinkPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A G.711 audio description with telephone events, for an offer or an answer.
struct mbuf *audioDescription(quint16 rtpPort)
{
    struct mbuf *description = mbuf_alloc(256);
    if (!description)
        return nullptr;
    mbuf_printf(description,
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio %u RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
        "a=fmtp:101 0-15\r\na=sendrecv\r\n",
        unsigned(rtpPort));
    mbuf_set_pos(description, 0);
    return description;
}

int takeOffer(struct mbuf **, const struct sip_msg *, void *)
{
    return 0;
}

int takeAnswer(const struct sip_msg *, void *)
{
    return 0;
}

// One SIP stack on its own thread, a caller or an answering agent; commands reach it through
// libre's message queue, results come back queued to the Qt thread.
class LibreAgent {
public:
    enum class Role { Caller, Answerer };

    LibreAgent(Role role, quint16 sipPort, quint16 rtpPort)
        : m_role(role)
        , m_sipPort(sipPort)
        , m_rtpPort(rtpPort)
    {
    }
    ~LibreAgent() { stop(); }
    LibreAgent(const LibreAgent &) = delete;
    LibreAgent &operator=(const LibreAgent &) = delete;

    bool start()
    {
        std::promise<bool> ready;
        std::future<bool> up = ready.get_future();
        m_thread = std::thread([this, &ready] { run(ready); });
        if (up.get())
            return true;
        m_thread.join();
        return false;
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        mqueue_push(m_queue, kStop, nullptr);
        m_thread.join();
    }

    // Dials the URI; `done` gets the INVITE-to-200 time in seconds, or -1 when the call
    // failed. The caller hangs up as soon as the call stands.
    void call(const QByteArray &uri, std::function<void(double)> done)
    {
        // The agent's thread takes the call over with the queue's message.
        auto *dial = new Dial { uri, std::move(done) };
        if (mqueue_push(m_queue, kCall, dial) != 0) {
            dial->done(-1);
            delete dial;
        }
    }

private:
    enum Command { kCall, kStop };
    struct Dial {
        QByteArray uri;
        std::function<void(double)> done;
    };

    void run(std::promise<bool> &ready)
    {
        struct sa address;
        sa_set_str(&address, "127.0.0.1", m_sipPort);
        const bool up = re_thread_init() == 0 && mqueue_alloc(&m_queue, onCommand, this) == 0
            && sip_alloc(&m_sip, nullptr, 32, 32, 32, "bench", nullptr, nullptr) == 0
            && sip_transp_add(m_sip, SIP_TRANSP_UDP, &address) == 0
            && sipsess_listen(&m_sock, m_sip, 32, onIncoming, this) == 0;
        ready.set_value(up);
        if (up)
            re_main(nullptr);
        m_session = static_cast<struct sipsess *>(mem_deref(m_session));
        m_sock = static_cast<struct sipsess_sock *>(mem_deref(m_sock));
        if (m_sip)
            sip_close(m_sip, true);
        m_sip = static_cast<struct sip *>(mem_deref(m_sip));
        m_queue = static_cast<struct mqueue *>(mem_deref(m_queue));
        re_thread_close();
    }

    static void onCommand(int id, void *data, void *arg)
    {
        auto *agent = static_cast<LibreAgent *>(arg);
        if (id == kStop) {
            re_cancel();
            return;
        }
        const std::unique_ptr<Dial> dial(static_cast<Dial *>(data));
        agent->m_uri = dial->uri;
        agent->m_done = std::move(dial->done);
        struct mbuf *offer = audioDescription(agent->m_rtpPort);
        agent->m_started = std::chrono::steady_clock::now();
        const int err = sipsess_connect(&agent->m_session, agent->m_sock, agent->m_uri.constData(), nullptr,
            "sip:bench@127.0.0.1", "bench", nullptr, 0, "application/sdp", offer, nullptr, nullptr, false, takeOffer,
            takeAnswer, nullptr, onEstablished, nullptr, nullptr, onClosed, agent, "");
        mem_deref(offer);
        if (err)
            agent->report(-1);
    }

    void report(double seconds)
    {
        m_session = static_cast<struct sipsess *>(mem_deref(m_session));
        QMetaObject::invokeMethod(
            qApp, [done = m_done, seconds] { done(seconds); }, Qt::QueuedConnection);
    }

    static void onEstablished(const struct sip_msg *, void *arg)
    {
        auto *agent = static_cast<LibreAgent *>(arg);
        if (agent->m_role == Role::Answerer)
            return;
        // Dropping the session sends the BYE.
        agent->report(std::chrono::duration<double>(std::chrono::steady_clock::now() - agent->m_started).count());
    }

    static void onClosed(int, const struct sip_msg *, void *arg)
    {
        auto *agent = static_cast<LibreAgent *>(arg);
        if (agent->m_role == Role::Caller)
            agent->report(-1);
        else
            agent->m_session = static_cast<struct sipsess *>(mem_deref(agent->m_session));
    }

    static void onIncoming(const struct sip_msg *msg, void *arg)
    {
        auto *agent = static_cast<LibreAgent *>(arg);
        if (agent->m_role != Role::Answerer || agent->m_session) {
            sip_treply(nullptr, agent->m_sip, msg, 486, "Busy Here");
            return;
        }
        struct mbuf *answer = audioDescription(agent->m_rtpPort);
        if (sipsess_accept(&agent->m_session, agent->m_sock, msg, 180, "Ringing", "bench", "application/sdp", answer,
                nullptr, nullptr, false, takeOffer, takeAnswer, onEstablished, nullptr, nullptr, onClosed, agent, "")
            == 0) {
            mbuf_set_pos(answer, 0);
            sipsess_answer(agent->m_session, 200, "OK", answer, "");
        }
        mem_deref(answer);
    }

    const Role m_role;
    const quint16 m_sipPort;
    const quint16 m_rtpPort;
    std::thread m_thread;
    struct mqueue *m_queue = nullptr;
    struct sip *m_sip = nullptr;
    struct sipsess_sock *m_sock = nullptr;
    struct sipsess *m_session = nullptr;
    QByteArray m_uri;
    std::function<void(double)> m_done;
    std::chrono::steady_clock::time_point m_started;
};

// Runs the event loop until `done` holds, looking every millisecond; false after 10 s.
bool waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (done())
        return true;
    look.start(1);
    giveUp.start(10000);
    loop.exec();
    return done();
}

// One call from the caller to the URI: its INVITE-to-200 seconds, or -1.
double timedCall(LibreAgent &caller, const QByteArray &uri)
{
    // Shared with the report, which may come after a wait that gave up.
    const auto seconds = std::make_shared<std::optional<double>>();
    caller.call(uri, [seconds](double result) { *seconds = result; });
    return waitFor([&] { return seconds->has_value(); }) ? **seconds : -1;
}

// The README's message script answering at the first ring, saved and auto-activated on the line.
bool autoRunMessageScript(const QString &path)
{
    ScriptModel script;
    DefaultScripts::fillAnswerPhoneFlow(script);
    script.Actions[1].Param[1] = QStringLiteral("1");
    QString error;
    return autoActivateOnDevice(script, path, kLineName, &error);
}

ScriptFrm *lineWindow()
{
    const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

bool lineWaits(ScriptFrm &window)
{
    return !window.state().CurrentCall && window.engine().GetStatus() == StateWaitingForCall;
}

// Runs the event loop for the time, so the program's timers (the journal's write-back) run.
void idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool journalEmptied()
{
    const QFileInfo journal(Db::voicePath() + QStringLiteral("-wal"));
    return !journal.exists() || journal.size() == 0;
}

// The INVITE-to-200 times of the program's line and of the bare agent.
struct Timings {
    std::vector<double> program;
    std::vector<double> plain;
    double programMs() const { return percentile(program, 0.5) * 1000; }
    double bareMs() const { return percentile(plain, 0.5) * 1000; }
    double ratio() const { return programMs() / bareMs(); }
    QString overLimit(const QString &part) const
    {
        if (programMs() <= kMostRatio * bareMs())
            return {};
        return QStringLiteral("%1 ratio %2 (program %3 ms, bare %4 ms): over 3")
            .arg(part)
            .arg(ratio(), 0, 'f', 2)
            .arg(programMs(), 0, 'f', 2)
            .arg(bareMs(), 0, 'f', 2);
    }
};

void BM_SipAnswer(benchmark::State &state)
{
    constexpr int kEdition = 8;
    ProgramFolderFixture folder(kEdition);
    gDebugOn = 0;
    const quint16 linePort = SipLineSection::freePort();
    folder.writeFile(QStringLiteral("telephony.ini"), SipLineSection::section(kLineName, linePort));
    Tel::startBackend({ folder.programDir(), kEdition, false });
    createMissingDatabases();
    QDir().mkpath(folder.path(QStringLiteral("scripts")));
    if (!autoRunMessageScript(folder.path(QStringLiteral("scripts/answer.cfe")))) {
        state.SkipWithError("the script could not be saved for auto-run");
        return;
    }
    loadMainWindow();
    ScriptFrm *window = lineWindow();
    if (!window || !waitFor([&] { return window->lineControl().isActive() && lineWaits(*window); })) {
        state.SkipWithError("the line did not activate");
        unloadMainWindows();
        return;
    }

    SinkPort callerRtp;
    SinkPort bareRtp;
    const quint16 barePort = SipLineSection::freePort();
    LibreAgent bare(LibreAgent::Role::Answerer, barePort, bareRtp.port());
    const bool bareUp = bare.start();
    // The caller's port is chosen once the bare agent holds its own.
    LibreAgent caller(LibreAgent::Role::Caller, SipLineSection::freePort(), callerRtp.port());
    if (!bareUp || !caller.start()) {
        state.SkipWithError("a libre agent did not start");
        unloadMainWindows();
        return;
    }
    const QByteArray lineUri = QStringLiteral("sip:100@127.0.0.1:%1").arg(linePort).toUtf8();
    const QByteArray bareUri = QStringLiteral("sip:100@127.0.0.1:%1").arg(barePort).toUtf8();

    Timings quiet;
    Timings afterIdle;
    int emptiedCalls = 0;
    bool failed = false;
    const auto callLine = [&](std::vector<double> *times) {
        const double seconds = timedCall(caller, lineUri);
        failed = failed || seconds < 0 || !waitFor([&] { return lineWaits(*window); });
        if (times)
            times->push_back(seconds);
    };
    const auto callBare = [&](std::vector<double> *times) {
        const double seconds = timedCall(caller, bareUri);
        failed = failed || seconds < 0;
        if (times)
            times->push_back(seconds);
    };
    const auto callLineAfterIdle = [&] {
        idle(kIdleMs);
        emptiedCalls += journalEmptied() ? 1 : 0;
        callLine(&afterIdle.program);
    };
    const auto callBareAfterIdle = [&] {
        idle(kIdleMs);
        callBare(&afterIdle.plain);
    };
    for (auto _ : state) {
        for (int i = 0; i < kWarmUpCalls + kCalls && !failed; ++i) {
            const bool counted = i >= kWarmUpCalls;
            runInTurn(
                size_t(i), [&] { callLine(counted ? &quiet.program : nullptr); },
                [&] { callBare(counted ? &quiet.plain : nullptr); });
        }
        for (int i = 0; i < kIdleCalls && !failed; ++i)
            runInTurn(size_t(i), callLineAfterIdle, callBareAfterIdle);
        state.SetIterationTime(percentile(quiet.program, 0.5));
    }
    caller.stop();
    bare.stop();
    unloadMainWindows();
    if (failed) {
        state.SkipWithError("a call failed or the line did not wait for the next");
        return;
    }
    state.counters["program_median_ms"] = quiet.programMs();
    state.counters["bare_median_ms"] = quiet.bareMs();
    state.counters["ratio"] = quiet.ratio();
    state.counters["idle_program_median_ms"] = afterIdle.programMs();
    state.counters["idle_bare_median_ms"] = afterIdle.bareMs();
    state.counters["idle_ratio"] = afterIdle.ratio();
    state.counters["idle_emptied_calls"] = emptiedCalls;
    // A run that fails shows no counters: its message carries the figures.
    QStringList over;
    for (const QString &text :
        { quiet.overLimit(QStringLiteral("quiet")), afterIdle.overLimit(QStringLiteral("idle")) })
        if (!text.isEmpty())
            over.append(text);
    if (!over.isEmpty())
        state.SkipWithError(over.join(QStringLiteral("; ")).toUtf8().constData());
}

} // namespace

BENCHMARK(BM_SipAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
