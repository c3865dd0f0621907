// Three letter pages between two SIP lines of one program on 127.0.0.1: a fax endpoint on
// each end of the call, carried by the SIP agent on G.711, or on T.38 once the answering line
// asked for it. Timed against two bare spandsp endpoints exchanging the same pages paced in
// real time as a call carries them, a 20 ms tick at a time: audio through G.711's coding for
// the G.711 case, T.38 terminals handing their IFPs across for the T.38 case. The two take
// turns in the same run. Prints each fax's seconds, their ratio (the benchmark fails above
// 1.15) and the process's processor time per second of fax, for the lines and the bare pair.

#include "bare_fax_loop.h"
#include "run_benchmarks.h"

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_call.h"
#include "platform/telephony/telephony.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sip_line_section.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <spandsp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr double kMostRatio = 1.15;
constexpr int kPages = 3;
constexpr int kMostFaxMs = 10 * 60 * 1000;
constexpr int kMostBlocks = kMostFaxMs / 20;
constexpr auto kTick = std::chrono::milliseconds(20);
const QString kSenderIdent = QStringLiteral("5550101");
const QString kReceiverIdent = QStringLiteral("5550102");

// One fax: its seconds and the process's processor seconds meanwhile; why it failed, if it did.
struct FaxRun {
    double seconds = 0;
    double processorSeconds = 0;
    std::string failure;
};

double processorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Measures from its making to finish().
class FaxClock {
public:
    FaxClock()
        : m_processor(processorSeconds())
    {
        m_wall.start();
    }
    FaxRun finish(std::string failure = {}) const
    {
        return { double(m_wall.nsecsElapsed()) / 1e9, processorSeconds() - m_processor, std::move(failure) };
    }

private:
    QElapsedTimer m_wall;
    double m_processor;
};

// Three pages of a letter's length, sparse as typed text is.
bool writeLetter(const QString &path)
{
    FaxFixture::Pages pages;
    pages.count = kPages;
    pages.rows = 2200;
    return FaxFixture::writeFaxTiff(path, pages);
}

// --- The bare pair --------------------------------------------------------------------------

std::string bareFailure(const BareFax::BareEnd &sender, const BareFax::BareEnd &receiver)
{
    if (!sender.done || !receiver.done)
        return "the bare fax did not end in time";
    return sender.code == 0 && receiver.code == 0 ? std::string() : "the bare fax failed";
}

// Runs `tick` every 20 ms of real time, on absolute deadlines as a call's clock runs, until
// `done` holds or the fax has had its longest time.
template <typename Tick, typename Done> void pacedInRealTime(Tick tick, Done done)
{
    auto next = std::chrono::steady_clock::now();
    for (int block = 0; block < kMostBlocks && !done(); ++block) {
        tick();
        next += kTick;
        std::this_thread::sleep_until(next);
    }
}

// A block as G.711 carries it: each sample coded to mu-law and back.
void throughG711(int16_t *block)
{
    for (int i = 0; i < Fax::kBlockSamples; ++i)
        block[i] = ulaw_to_linear(linear_to_ulaw(block[i]));
}

// The yardstick's endpoint, its blocks as G.711 carries them.
void transmitThroughG711(BareFax::BareEnd &end, int16_t *block)
{
    std::fill(block + fax_tx(end.fax, block, Fax::kBlockSamples), block + Fax::kBlockSamples, int16_t(0));
    throughG711(block);
}

FaxRun bareAudioFax(const QString &letter, const QString &received)
{
    BareFax::BareEnd sender;
    BareFax::BareEnd receiver;
    BareFax::openBareEnd(sender, true, letter, {});
    BareFax::openBareEnd(receiver, false, {}, received);
    const FaxClock clock;
    pacedInRealTime(
        [&] {
            int16_t fromSender[Fax::kBlockSamples];
            int16_t fromReceiver[Fax::kBlockSamples];
            transmitThroughG711(sender, fromSender);
            transmitThroughG711(receiver, fromReceiver);
            fax_rx(receiver.fax, fromSender, Fax::kBlockSamples);
            fax_rx(sender.fax, fromReceiver, Fax::kBlockSamples);
        },
        [&] { return sender.done && receiver.done; });
    const FaxRun run = clock.finish(bareFailure(sender, receiver));
    fax_free(sender.fax);
    fax_free(receiver.fax);
    return run;
}

// A T.38 terminal set up as the system's endpoint sets one up for a call's fax stream
// (version 0, transferred TCF, 14,400 bit/s, 400-octet datagrams) under the yardstick's T.30;
// the IFPs it sends wait for the tick's end.
struct BareT38End {
    t38_terminal_state_t *terminal = nullptr;
    BareFax::BareEnd outcome; // its T.30's end
    std::vector<std::vector<uint8_t>> sent;
    uint16_t nextSequence = 0;

    BareT38End(bool calling, const QString &send, const QString &receive)
        : terminal(t38_terminal_init(nullptr, calling, &BareT38End::queue, this))
    {
        t38_core_state_t *core = t38_terminal_get_t38_core_state(terminal);
        t38_set_t38_version(core, 0);
        t38_set_data_rate_management_method(core, T38_DATA_RATE_MANAGEMENT_TRANSFERRED_TCF);
        t38_set_max_datagram_size(core, 400);
        t38_set_fastest_image_data_rate(core, 14400);
        t38_terminal_set_config(terminal, 0);
        BareFax::setUpBareT30(t38_terminal_get_t30_state(terminal), send, receive, &outcome);
    }
    ~BareT38End() { t38_terminal_free(terminal); }
    BareT38End(const BareT38End &) = delete;
    BareT38End &operator=(const BareT38End &) = delete;

    static int queue(t38_core_state_t *, void *user, const uint8_t *ifp, int length, int)
    {
        static_cast<BareT38End *>(user)->sent.emplace_back(ifp, ifp + length);
        return 0;
    }

    // What this end sent during the tick reaches the other, numbered in order.
    void handOver(BareT38End &other)
    {
        for (const std::vector<uint8_t> &ifp : std::exchange(sent, {}))
            t38_core_rx_ifp_packet(
                t38_terminal_get_t38_core_state(other.terminal), ifp.data(), int(ifp.size()), nextSequence++);
    }
};

FaxRun bareT38Fax(const QString &letter, const QString &received)
{
    BareT38End sender(true, letter, {});
    BareT38End receiver(false, {}, received);
    const FaxClock clock;
    pacedInRealTime(
        [&] {
            t38_terminal_send_timeout(sender.terminal, Fax::kBlockSamples);
            t38_terminal_send_timeout(receiver.terminal, Fax::kBlockSamples);
            sender.handOver(receiver);
            receiver.handOver(sender);
        },
        [&] { return sender.outcome.done && receiver.outcome.done; });
    return clock.finish(bareFailure(sender.outcome, receiver.outcome));
}

// --- The SIP lines --------------------------------------------------------------------------

// Line 1 calls line 2; once both ends are up, each end's call carries its fax endpoint, and
// for T.38 the answering line asks for the fax stream. From both carried to both finished.
class SipFax : public QObject {
public:
    SipFax(ProgramFolderFixture &folder, const QString &letter, const QString &received, bool t38)
        : m_sender({ Fax::Endpoint::Role::Calling, kSenderIdent, true, letter, {} })
        , m_receiver({ Fax::Endpoint::Role::Answering, kReceiverIdent, true, {}, received })
        , m_t38(t38)
    {
        const quint16 callerPort = SipLineSection::freePort();
        m_calleePort = SipLineSection::freePort();
        folder.writeFile(QStringLiteral("telephony.ini"),
            SipLineSection::section(QStringLiteral("Sender"), callerPort)
                + SipLineSection::section(QStringLiteral("Receiver"), m_calleePort));
        for (Fax::Endpoint *endpoint : { &m_sender, &m_receiver })
            connect(endpoint, &Fax::Endpoint::finished, this, [this] {
                if (m_sender.isFinished() && m_receiver.isFinished())
                    m_loop.quit();
            });
    }

    FaxRun run(ProgramFolderFixture &folder)
    {
        using namespace Tel;
        if (!startBackend({ folder.programDir(), 3, false }))
            return { 0, 0, "the SIP lines do not start" };
        const std::unique_ptr<TapiObject> tapi = createTapiObject();
        if (tapi->initialize() != S_OK)
            return { 0, 0, "the telephony object does not start" };
        tapi->setEventFilter(TE_CALLSTATE | TE_CALLNOTIFICATION);
        tapi->registerCallNotifications(tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2);
        connect(tapi.get(), &TapiObject::event, this,
            [this](quint32 code, const Event &event) { callStateChanged(code, event); });
        m_dialled = tapi->address(1)->createCall(
            QStringLiteral("127.0.0.1:%1").arg(m_calleePort), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        if (!m_dialled || m_dialled->connect(false) != S_OK)
            return { 0, 0, "line 1 does not call" };
        QTimer::singleShot(kMostFaxMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        const FaxRun run = m_clock ? m_clock->finish(failure()) : FaxRun { 0, 0, "the call did not come up" };
        for (const int call : m_carried)
            SipAgent::instance().carryFax(call, nullptr);
        m_dialled->disconnect(DC_NORMAL);
        m_dialled.reset();
        m_answered.reset();
        stopBackend();
        startBackend({});
        return run;
    }

private:
    Fax::Endpoint m_sender;
    Fax::Endpoint m_receiver;
    bool m_t38;
    quint16 m_calleePort = 0;
    QEventLoop m_loop;
    Tel::CallPtr m_dialled;
    Tel::CallPtr m_answered;
    std::vector<int> m_carried; // the agent's numbers of the calls carrying a fax
    int m_answering = 0; // the agent's number of the answering line's call
    std::optional<FaxClock> m_clock;

    void callStateChanged(quint32 code, const Tel::Event &event)
    {
        using namespace Tel;
        if (code != TE_CALLSTATE)
            return;
        if (event.callState == CS_OFFERING) {
            m_answered = event.call;
            event.call->answer();
        } else if (event.callState == CS_CONNECTED) {
            carry(event.call, event.call == m_dialled ? m_sender : m_receiver);
        } else if (event.callState == CS_DISCONNECTED && !m_clock) {
            m_loop.quit();
        }
    }

    void carry(const Tel::CallPtr &call, Fax::Endpoint &endpoint)
    {
        const std::shared_ptr<Tel::SipCall> sip = Tel::sipCallByHandle(call->handle());
        if (!sip || std::find(m_carried.begin(), m_carried.end(), sip->m_id) != m_carried.end())
            return;
        Tel::SipAgent::instance().carryFax(sip->m_id, &endpoint);
        m_carried.push_back(sip->m_id);
        if (&endpoint == &m_receiver)
            m_answering = sip->m_id;
        if (m_carried.size() < 2)
            return;
        m_clock.emplace();
        if (m_t38)
            Tel::SipAgent::instance().requestT38(m_answering);
    }

    std::string failure() const
    {
        if (!m_sender.isFinished() || !m_receiver.isFinished())
            return "the fax over SIP did not end in time";
        if (m_sender.completionCode() != 0 || m_receiver.completionCode() != 0)
            return "the fax over SIP failed: " + m_receiver.completionText().toStdString();
        if (m_receiver.pagesDone() != kPages)
            return "the fax over SIP did not bring every page";
        const auto wanted = m_t38 ? Fax::Endpoint::Transport::T38 : Fax::Endpoint::Transport::Audio;
        if (m_sender.transport() != wanted || m_receiver.transport() != wanted)
            return m_t38 ? "the fax did not move to T.38" : "the fax left G.711";
        return {};
    }
};

FaxRun sipFax(ProgramFolderFixture &folder, const QString &letter, const QString &received, bool t38)
{
    SipFax fax(folder, letter, received, t38);
    return fax.run(folder);
}

void BM_SipFax(benchmark::State &state, bool t38)
{
    ProgramFolderFixture folder(3);
    const QString letter = folder.path(QStringLiteral("letter.tif"));
    if (!writeLetter(letter)) {
        state.SkipWithError("cannot write the pages");
        return;
    }
    FaxRun bareTotal;
    FaxRun sipTotal;
    for (auto _ : state) {
        const FaxRun bare = t38 ? bareT38Fax(letter, folder.path(QStringLiteral("bare.tif")))
                                : bareAudioFax(letter, folder.path(QStringLiteral("bare.tif")));
        const FaxRun sip = sipFax(folder, letter, folder.path(QStringLiteral("sip.tif")), t38);
        // The bare pair's time goes with the lines' failure, the yardstick a later run is held to.
        const std::string failure = !bare.failure.empty() ? bare.failure
            : !sip.failure.empty() ? sip.failure + " (the bare pair: " + std::to_string(bare.seconds) + " s)"
                                   : std::string();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(sip.seconds);
        bareTotal.seconds += bare.seconds;
        bareTotal.processorSeconds += bare.processorSeconds;
        sipTotal.seconds += sip.seconds;
        sipTotal.processorSeconds += sip.processorSeconds;
    }
    const double iterations = double(state.iterations());
    const double ratio = sipTotal.seconds / std::max(bareTotal.seconds, 1e-9);
    state.counters["bare_fax_s"] = bareTotal.seconds / iterations;
    state.counters["sip_fax_s"] = sipTotal.seconds / iterations;
    state.counters["ratio"] = ratio;
    state.counters["bare_cpu_ms_per_fax_s"] = 1000 * bareTotal.processorSeconds / std::max(bareTotal.seconds, 1e-9);
    state.counters["sip_cpu_ms_per_fax_s"] = 1000 * sipTotal.processorSeconds / std::max(sipTotal.seconds, 1e-9);
    if (ratio > kMostRatio)
        state.SkipWithError("the fax between the SIP lines takes more than 1.15 times the bare pair");
}

} // namespace

BENCHMARK_CAPTURE(BM_SipFax, g711, false)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SipFax, t38, true)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
