// The sound of a SIP call between two RTP sockets on 127.0.0.1. In each pass of libre's loop
// both ends of a call exchange one 20 ms frame: the frame out (G.711 encode, RTP pack and send)
// and, read from the socket in the pass after, the frame in (RTP unpack, jitter buffer,
// decode). The calls' own media is timed against the same exchange written on bare libre and
// spandsp, in turn in the same run; both report the median of one frame out and in, half a
// pass. The benchmark fails when that median is over 20 us or over twice the bare one, or when
// the process grows by more than 64 KiB over 10,000 more frames; and when 10 minutes of a call
// recorded by a SIP call's file recording terminal grow it by 1 MiB or more, or the recording
// holds other than every frame sent, the last ones still in the jitter buffer at the hang-up
// included.

#include "bench_stats.h"
#include "resident_memory.h"
#include "run_benchmarks.h"

#include "platform/telephony/sim_media.h"
#include "platform/telephony/sip/sip_call.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_terminal.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>

#include <re.h>
#include <spandsp.h>

namespace {

using Tel::kSipFrameSamples;
constexpr int kFrameBytes = kSipFrameSamples * int(sizeof(qint16));

// In a pass each end sends one frame and hears one: two frames out and in.
constexpr int kPasses = 5000;
constexpr int kFramesPerPass = 2;
constexpr int kTurns = 3;
constexpr double kMostFrameUs = 20;
constexpr double kMostBareRatio = 2;
constexpr double kMostFramesGrowthKib = 64;
constexpr int kRecordedMinutes = 10;
constexpr int kRecordedFrames = kRecordedMinutes * 60 * 1000 / Tel::kSipFrameMs;
constexpr double kMostRecordingGrowthKib = 1024;
// After the frames timed, the far end records this many to show that the tone arrives.
constexpr int kHeardFrames = 100;
constexpr int kPayloadPcmu = 0;
constexpr int kPayloadKeys = 101;
constexpr quint16 kFirstRtpPort = 40000;
constexpr quint16 kLastRtpPort = 49998;

// One second of a 440 Hz tone, 16-bit mono at 8000 Hz.
QByteArray tone()
{
    QByteArray samples(Tel::kSipSampleRate * int(sizeof(qint16)), '\0');
    auto *sample = reinterpret_cast<qint16 *>(samples.data());
    for (int i = 0; i < Tel::kSipSampleRate; ++i)
        sample[i] = qint16(8000 * std::sin(2 * std::numbers::pi * 440 * i / Tel::kSipSampleRate));
    return samples;
}

bool carriesSound(const qint16 *frame)
{
    return std::any_of(frame, frame + kSipFrameSamples, [](qint16 sample) { return std::abs(sample) > 1000; });
}

int framesWithSound(const QByteArray &samples)
{
    int frames = 0;
    for (qsizetype at = 0; at + kFrameBytes <= samples.size(); at += kFrameBytes)
        frames += carriesSound(reinterpret_cast<const qint16 *>(samples.constData() + at)) ? 1 : 0;
    return frames;
}

// Runs libre's loop for a number of passes and calls the frame step once in each; the times
// of the passes are added to *seconds, in its room when it has enough. Each pass reads what
// the one before sent.
class PassLoop {
public:
    PassLoop() { mqueue_alloc(&m_queue, onPass, this); }
    ~PassLoop() { mem_deref(m_queue); }
    PassLoop(const PassLoop &) = delete;
    PassLoop &operator=(const PassLoop &) = delete;

    void run(int passes, std::function<void()> step, std::vector<double> *seconds)
    {
        m_step = std::move(step);
        m_left = passes;
        m_seconds = seconds;
        m_timing = false;
        if (m_queue && mqueue_push(m_queue, 0, nullptr) == 0)
            re_main(nullptr);
    }

private:
    static void onPass(int, void *, void *arg) { static_cast<PassLoop *>(arg)->pass(); }

    void pass()
    {
        const auto now = std::chrono::steady_clock::now();
        if (std::exchange(m_timing, true))
            m_seconds->push_back(std::chrono::duration<double>(now - m_last).count());
        m_last = now;
        if (m_left-- == 0) {
            re_cancel();
            return;
        }
        m_step();
        mqueue_push(m_queue, 0, nullptr);
    }

    struct mqueue *m_queue = nullptr;
    std::function<void()> m_step;
    int m_left = 0;
    bool m_timing = false;
    std::chrono::steady_clock::time_point m_last;
    std::vector<double> *m_seconds = nullptr;
};

struct sa loopback(quint16 port)
{
    struct sa address;
    sa_set_str(&address, "127.0.0.1", port);
    return address;
}

// Two ends of a call's sound as the SIP agent sets them up: the speaker sends the tone over
// and over, the listener's audio tells what it hears to `heard`.
struct CallMedia {
    QByteArray sound = tone();
    std::shared_ptr<Tel::SipAudio> speakerAudio;
    std::shared_ptr<Tel::SipAudio> listenerAudio;
    std::unique_ptr<Tel::SipRtp> speaker;
    std::unique_ptr<Tel::SipRtp> listener;
    std::function<void()> heard;

    bool open()
    {
        speakerAudio = std::make_shared<Tel::SipAudio>([this](Tel::SipAudio::Note note, char) {
            if (note == Tel::SipAudio::Note::PlayedOut)
                speakerAudio->play(sound);
        });
        listenerAudio = std::make_shared<Tel::SipAudio>([this](Tel::SipAudio::Note note, char) {
            if (note == Tel::SipAudio::Note::Heard && heard)
                heard();
        });
        speaker = Tel::SipRtp::open(kFirstRtpPort, kLastRtpPort, speakerAudio);
        listener = Tel::SipRtp::open(kFirstRtpPort, kLastRtpPort, listenerAudio);
        if (!speaker || !listener)
            return false;
        speaker->start(loopback(listener->port()), loopback(listener->port() + 1), kPayloadPcmu, kPayloadKeys);
        listener->start(loopback(speaker->port()), loopback(speaker->port() + 1), kPayloadPcmu, kPayloadKeys);
        speakerAudio->play(sound);
        return true;
    }

    void exchangeFrame()
    {
        speaker->exchangeFrame();
        listener->exchangeFrame();
    }
};

// The same exchange on bare libre and spandsp: encode, send, and take a frame from the jitter
// buffer to decode.
struct BareEnd {
    const QByteArray *sound = nullptr;
    qsizetype soundAt = 0;
    struct rtp_sock *rtp = nullptr;
    struct jbuf *jitter = nullptr;
    g711_state_t *encoder = g711_init(nullptr, G711_ULAW);
    g711_state_t *decoder = g711_init(nullptr, G711_ULAW);
    struct sa peer;
    uint32_t timestamp = 0;
    int frames = 0; // heard
    int framesWithSound = 0;

    BareEnd() = default;
    BareEnd(const BareEnd &) = delete;
    BareEnd &operator=(const BareEnd &) = delete;
    ~BareEnd()
    {
        mem_deref(rtp);
        mem_deref(jitter);
        g711_free(encoder);
        g711_free(decoder);
    }

    bool open()
    {
        struct sa any;
        sa_init(&any, AF_INET);
        return rtp_listen(&rtp, IPPROTO_UDP, &any, kFirstRtpPort, kLastRtpPort, true, onRtp, nullptr, this) == 0
            && jbuf_alloc(&jitter, 2, 10) == 0;
    }

    static void onRtp(const struct sa *source, const struct rtp_header *header, struct mbuf *packet, void *arg)
    {
        auto *end = static_cast<BareEnd *>(arg);
        if (header->pt == kPayloadPcmu && sa_cmp(source, &end->peer, SA_ALL))
            jbuf_put(end->jitter, header, packet);
    }

    void exchangeFrame()
    {
        struct mbuf *packet = mbuf_alloc(RTP_HEADER_SIZE + kSipFrameSamples);
        packet->pos = RTP_HEADER_SIZE;
        packet->end = RTP_HEADER_SIZE + kSipFrameSamples;
        const auto *samples = reinterpret_cast<const int16_t *>(sound->constData() + soundAt);
        g711_encode(encoder, packet->buf + RTP_HEADER_SIZE, samples, kSipFrameSamples);
        soundAt = (soundAt + kFrameBytes) % sound->size();
        rtp_send(rtp, &peer, false, timestamp == 0, kPayloadPcmu, timestamp, packet);
        mem_deref(packet);
        timestamp += kSipFrameSamples;

        int16_t heard[kSipFrameSamples] = {};
        struct rtp_header header;
        void *frame = nullptr;
        const int err = jbuf_get(jitter, &header, &frame);
        if ((err == 0 || err == EAGAIN) && frame) {
            auto *buffer = static_cast<struct mbuf *>(frame);
            g711_decode(
                decoder, heard, mbuf_buf(buffer), int(std::min<size_t>(mbuf_get_left(buffer), kSipFrameSamples)));
            mem_deref(frame);
        }
        ++frames;
        framesWithSound += carriesSound(heard) ? 1 : 0;
    }
};

struct BareMedia {
    QByteArray sound = tone();
    QByteArray silence = QByteArray(kFrameBytes, '\0');
    BareEnd speaker;
    BareEnd listener;

    bool open()
    {
        speaker.sound = &sound;
        listener.sound = &silence;
        if (!speaker.open() || !listener.open())
            return false;
        speaker.peer = loopback(sa_port(rtp_local(listener.rtp)));
        listener.peer = loopback(sa_port(rtp_local(speaker.rtp)));
        return true;
    }

    void exchangeFrame()
    {
        speaker.exchangeFrame();
        listener.exchangeFrame();
    }
};

// A recorded call: the caller on bare libre and spandsp sends the tone, one frame a pass and
// nothing else, so that what the line records can be counted against it; the line is a SIP
// call's sound.
struct RecordedMedia {
    QByteArray sound = tone();
    BareEnd caller;
    std::shared_ptr<Tel::SipAudio> audio;
    std::unique_ptr<Tel::SipRtp> line;
    std::function<void()> heard;

    bool open()
    {
        audio = std::make_shared<Tel::SipAudio>([this](Tel::SipAudio::Note note, char) {
            if (note == Tel::SipAudio::Note::Heard && heard)
                heard();
        });
        line = Tel::SipRtp::open(kFirstRtpPort, kLastRtpPort, audio);
        caller.sound = &sound;
        if (!line || !caller.open())
            return false;
        caller.peer = loopback(line->port());
        const quint16 callerPort = sa_port(rtp_local(caller.rtp));
        line->start(loopback(callerPort), loopback(callerPort + 1), kPayloadPcmu, kPayloadKeys);
        return true;
    }

    void exchangeFrame()
    {
        caller.exchangeFrame();
        line->exchangeFrame();
    }
};

double medianFrameUs(const std::vector<double> &passes)
{
    return percentile(passes, 0.5) / kFramesPerPass * 1e6;
}

// A vector of doubles whose room for the count is already in the process's memory.
std::vector<double> touchedRoom(int count)
{
    std::vector<double> values(size_t(count), 0.0);
    values.clear();
    return values;
}

void BM_SipMediaFrame(benchmark::State &state)
{
    PassLoop loop;
    CallMedia call;
    BareMedia bare;
    if (!call.open() || !bare.open()) {
        state.SkipWithError("no RTP port");
        return;
    }
    // The jitter buffers fill, and the allocator holds what the frames need.
    std::vector<double> callPasses = touchedRoom(kTurns * kPasses);
    std::vector<double> barePasses = touchedRoom(kTurns * kPasses);
    loop.run(
        kPasses, [&] { call.exchangeFrame(); }, &callPasses);
    loop.run(
        kPasses, [&] { bare.exchangeFrame(); }, &barePasses);
    callPasses.clear();
    barePasses.clear();
    double growthKib = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        const double before = residentKib();
        const size_t first = callPasses.size();
        runInTurn(
            turn++,
            [&] {
                loop.run(
                    kPasses, [&] { call.exchangeFrame(); }, &callPasses);
            },
            [&] {
                loop.run(
                    kPasses, [&] { bare.exchangeFrame(); }, &barePasses);
            });
        growthKib = std::max(growthKib, residentKib() - before);
        state.SetIterationTime(std::accumulate(callPasses.begin() + qsizetype(first), callPasses.end(), 0.0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPasses * kFramesPerPass);
    call.listenerAudio->setRecording(Tel::SipAudio::Recording::Heard);
    std::vector<double> heardPasses;
    loop.run(
        kHeardFrames, [&] { call.exchangeFrame(); }, &heardPasses);
    const int heardWithSound = framesWithSound(call.listenerAudio->takeHeard());
    const double callUs = medianFrameUs(callPasses);
    const double bareUs = medianFrameUs(barePasses);
    state.counters["frame_median_us"] = callUs;
    state.counters["bare_median_us"] = bareUs;
    state.counters["ratio"] = callUs / bareUs;
    state.counters["rss_growth_kib_per_10000_frames"] = growthKib;
    if (heardWithSound < kHeardFrames * 9 / 10 || bare.listener.framesWithSound < bare.listener.frames * 9 / 10)
        state.SkipWithError("the tone does not arrive");
    else if (growthKib > kMostFramesGrowthKib)
        state.SkipWithError("memory grows with the frames");
    else if (callUs > kMostFrameUs || callUs > kMostBareRatio * bareUs)
        state.SkipWithError("a frame takes over 20 us or over twice the bare exchange");
}

// Ten minutes of a call recorded by the file recording terminal of a connected SIP call, which
// writes what the line hears into the AVI file as it comes.
void BM_SipRecording(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("recording.avi"));
    PassLoop loop;
    RecordedMedia media;
    if (!media.open()) {
        state.SkipWithError("no RTP port");
        return;
    }
    double growthKib = 0;
    Tel::Media::Wave recorded;
    std::vector<double> passes = touchedRoom(kRecordedFrames);
    for (auto _ : state) {
        passes.clear();
        auto call = std::make_shared<Tel::SipCall>(1, false, 1);
        call->m_audio = media.audio;
        call->setState(Tel::CS_CONNECTED, Tel::CEC_NONE);
        // The agent posts the note to the program's thread, which takes what was heard; here
        // that thread is libre's.
        media.heard = [&call] { call->heard(); };
        const Tel::TerminalPtr recorder = call->requestTerminal(
            QString::fromLatin1(Tel::kFileRecordingTerminalClass), Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_RENDER, nullptr);
        recorder->setFileName(path);
        call->selectTerminal(recorder);
        const double before = residentKib();
        const auto started = std::chrono::steady_clock::now();
        if (recorder->start() != Tel::S_OK) {
            state.SkipWithError("the recording does not start");
            return;
        }
        loop.run(
            kRecordedFrames, [&] { media.exchangeFrame(); }, &passes);
        growthKib = std::max(growthKib, residentKib() - before);
        // The caller hangs up after its last frame: the agent ends the call's sound first.
        media.line->finish();
        call->setState(Tel::CS_DISCONNECTED, Tel::CEC_DISCONNECT_NORMAL);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        media.heard = nullptr;
        if (!Tel::Media::readPrompt(path, &recorded))
            recorded = {};
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordedFrames);
    const int framesRecorded = int(recorded.samples.size() / kFrameBytes);
    state.counters["recorded_frames"] = framesRecorded;
    state.counters["rss_growth_kib"] = growthKib;
    if (framesRecorded != kRecordedFrames || framesWithSound(recorded.samples) < framesRecorded * 9 / 10)
        state.SkipWithError("the recording does not hold the ten minutes of tone");
    else if (growthKib >= kMostRecordingGrowthKib)
        state.SkipWithError("memory grows with the recording");
}

} // namespace

BENCHMARK(BM_SipMediaFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTurns);
BENCHMARK(BM_SipRecording)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // libre runs in this thread, as it runs in the SIP agent's.
    libre_init();
    re_thread_init();
    const int result = runBenchmarks(argc, argv);
    re_thread_close();
    libre_close();
    return result;
}
