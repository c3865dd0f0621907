// Call set-up between two SIP lines of one program on 127.0.0.1: from connect() to the caller's
// CS_CONNECTED, the callee answering in its event handler. Timed against a bare libre
// INVITE/200/ACK between two SIP stacks of one thread, in the same run. Both report the median;
// the benchmark fails when the lines' median is over 5 ms or over 4 times the bare one, or when
// the process grows by more than 2 MiB over 1,000 further calls.

#include "bench_stats.h"
#include "resident_memory.h"
#include "run_benchmarks.h"

#include "platform/telephony/backend.h"
#include "platform/telephony/telephony.h"
#include "support/fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <thread>

#include <re.h>

namespace {

constexpr int kCalls = 200;
constexpr int kSoakCalls = 1000;
constexpr double kMostGrowthKib = 2048;

quint16 freePort()
{
    QUdpSocket udp;
    return udp.bind(QHostAddress::LocalHost, 0) ? udp.localPort() : 0;
}

// The lines' set-up times in seconds; empty when a call failed.
std::vector<double> lineSetUps(int calls)
{
    using namespace Tel;
    ProgramFolderFixture folder(7);
    const quint16 caller = freePort();
    const quint16 callee = freePort();
    folder.writeFile(QStringLiteral("telephony.ini"),
        QStringLiteral("[address]\nname=A\nprovider=sip.tsp\nport=%1\npeers=127.0.0.1\n"
                       "[address]\nname=B\nprovider=sip.tsp\nport=%2\npeers=127.0.0.1\n")
            .arg(caller)
            .arg(callee)
            .toUtf8());
    startBackend({ folder.programDir(), 7, false });
    const auto tapi = createTapiObject();
    if (tapi->initialize() != S_OK)
        return {};
    tapi->setEventFilter(TE_CALLSTATE | TE_CALLNOTIFICATION);
    tapi->registerCallNotifications(tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2);
    QEventLoop loop;
    QEventLoop settle;
    CallPtr current;
    QObject::connect(tapi.get(), &TapiObject::event, tapi.get(), [&](quint32 code, const Event &event) {
        if (code != TE_CALLSTATE)
            return;
        if (event.callState == CS_OFFERING)
            event.call->answer();
        else if (event.call == current && (event.callState == CS_CONNECTED || event.callState == CS_DISCONNECTED))
            loop.quit();
        else if (event.call != current && event.callState == CS_DISCONNECTED)
            settle.quit();
    });
    // A call that hangs ends its wait after 5 s.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.setInterval(5000);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&giveUp, &QTimer::timeout, &settle, &QEventLoop::quit);
    std::vector<double> seconds;
    const QString destination = QStringLiteral("127.0.0.1:%1").arg(callee);
    for (int i = 0; i < calls; ++i) {
        current = tapi->address(1)->createCall(destination, LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        QElapsedTimer timer;
        timer.start();
        if (!current || current->connect(false) != S_OK)
            return {};
        giveUp.start();
        loop.exec();
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        if (current->state() != CS_CONNECTED)
            return {};
        seconds.push_back(elapsed);
        // The callee hears the BYE before the next call starts.
        giveUp.start();
        current->disconnect(DC_NORMAL);
        settle.exec();
        giveUp.stop();
    }
    startBackend({});
    return seconds;
}

// A bare INVITE/200/ACK between two libre SIP stacks in one thread.
struct Bare {
    struct sip *sip = nullptr;
    struct sipsess_sock *sock = nullptr;
    struct sipsess *session = nullptr;
};

struct BareRun {
    Bare caller;
    Bare callee;
    std::chrono::steady_clock::time_point started;
    std::vector<double> seconds;
    int left = 0;
    QByteArray uri;
};

void bareCall(BareRun &run);

// No session description either way: the offer and answer handlers accept that.
int noOffer(struct mbuf **, const struct sip_msg *, void *)
{
    return 0;
}

int noAnswer(const struct sip_msg *, void *)
{
    return 0;
}

void onBareIncoming(const struct sip_msg *msg, void *arg)
{
    auto *run = static_cast<BareRun *>(arg);
    sipsess_accept(&run->callee.session, run->callee.sock, msg, 200, "OK", "bench", "application/sdp", nullptr, nullptr,
        nullptr, false, noOffer, noAnswer, nullptr, nullptr, nullptr, nullptr, nullptr, "");
}

void onBareEstablished(const struct sip_msg *, void *arg)
{
    auto *run = static_cast<BareRun *>(arg);
    run->seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - run->started).count());
    run->caller.session = static_cast<struct sipsess *>(mem_deref(run->caller.session));
    run->callee.session = static_cast<struct sipsess *>(mem_deref(run->callee.session));
    if (--run->left > 0)
        bareCall(*run);
    else
        re_cancel();
}

void onBareClosed(int, const struct sip_msg *, void *)
{
    re_cancel();
}

void bareCall(BareRun &run)
{
    run.started = std::chrono::steady_clock::now();
    sipsess_connect(&run.caller.session, run.caller.sock, run.uri.constData(), nullptr, "sip:bench@127.0.0.1", "bench",
        nullptr, 0, "application/sdp", nullptr, nullptr, nullptr, false, noOffer, noAnswer, nullptr, onBareEstablished,
        nullptr, nullptr, onBareClosed, &run, "");
}

bool openBare(Bare &side, quint16 port, BareRun *run)
{
    struct sa address;
    sa_set_str(&address, "127.0.0.1", port);
    return sip_alloc(&side.sip, nullptr, 32, 32, 32, "bench", nullptr, nullptr) == 0
        && sip_transp_add(side.sip, SIP_TRANSP_UDP, &address) == 0
        && sipsess_listen(&side.sock, side.sip, 32, onBareIncoming, run) == 0;
}

std::vector<double> bareSetUps(int calls)
{
    BareRun run;
    run.left = calls;
    const quint16 callerPort = freePort();
    const quint16 calleePort = freePort();
    run.uri = QStringLiteral("sip:bench@127.0.0.1:%1").arg(calleePort).toUtf8();
    std::thread thread([&run, callerPort, calleePort] {
        libre_init();
        re_thread_init();
        if (openBare(run.caller, callerPort, &run) && openBare(run.callee, calleePort, &run)) {
            bareCall(run);
            re_main(nullptr);
        }
        for (Bare *side : { &run.caller, &run.callee }) {
            mem_deref(side->session);
            mem_deref(side->sock);
            sip_close(side->sip, true);
            mem_deref(side->sip);
        }
        re_thread_close();
    });
    thread.join();
    return int(run.seconds.size()) == calls ? run.seconds : std::vector<double>();
}

void BM_SipCallSetUp(benchmark::State &state)
{
    std::vector<double> lines;
    std::vector<double> bare;
    for (auto _ : state) {
        lines = lineSetUps(kCalls);
        bare = bareSetUps(kCalls);
        state.SetIterationTime(percentile(lines, 0.5));
    }
    if (lines.empty() || bare.empty()) {
        state.SkipWithError("a call failed");
        return;
    }
    // Memory stays flat over many calls: a second run of as many calls as a warm-up plus a
    // soak grows the process by no more than a little.
    lineSetUps(kSoakCalls);
    const double before = residentKib();
    const bool soaked = !lineSetUps(kSoakCalls).empty();
    const double growthKib = residentKib() - before;
    state.counters["rss_growth_kib_per_1000_calls"] = growthKib;
    if (!soaked || growthKib > kMostGrowthKib) {
        state.SkipWithError("memory grows with the calls");
        return;
    }
    const double linesMs = percentile(lines, 0.5) * 1000;
    const double bareMs = percentile(bare, 0.5) * 1000;
    state.counters["lines_median_ms"] = linesMs;
    state.counters["bare_median_ms"] = bareMs;
    state.counters["ratio"] = linesMs / bareMs;
    if (linesMs > 5 || linesMs > 4 * bareMs)
        state.SkipWithError("set-up over 5 ms or over 4 times the bare exchange");
}

} // namespace

BENCHMARK(BM_SipCallSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
