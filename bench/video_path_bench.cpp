// One 352 x 288 picture of a video call from the camera's picture to the far end's video frame:
// the test pattern as the camera gives it, brought to I420, VP8-coded and packed into RTP
// payloads, unpacked and decoded, and made a QVideoFrame for the window's sink. Timed against
// bare libvpx coding and decoding the same I420 pictures with the same settings, in turn in the
// same run. The benchmark fails when the median picture takes over 5 ms or over 1.5 times the
// bare pair, when a picture does not come through, or when the process grows by more than
// 512 KiB over 3,000 more pictures.

#include "bench_stats.h"
#include "resident_memory.h"
#include "run_benchmarks.h"

#include "platform/video/video.h"

#include <QGuiApplication>

#include <chrono>
#include <vector>

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

namespace {

constexpr int kFramesPerTurn = 1500;
constexpr int kTurns = 3;
constexpr int kWarmUpFrames = 400;
constexpr int kFrameMs = 33;
constexpr int kBitRate = 256000;
constexpr int kKeyFrameEvery = 10000 / kFrameMs;
constexpr double kMostFrameMs = 5;
constexpr double kMostBareRatio = 1.5;
constexpr double kMostGrowthKib = 512;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The call's path, picture by picture.
class CallPath {
public:
    // Answers whether the picture came out at the far end.
    bool step(const QImage &cameraPicture, int frameNumber)
    {
        Video::I420Frame frame = Video::toI420(cameraPicture);
        frame.timeMs = qint64(frameNumber) * kFrameMs;
        const auto timestamp = quint32(frame.timeMs * Video::kRtpClockRate / 1000);
        bool shown = false;
        for (const Video::RtpVideoPacket &packet : m_encoder.encode(frame)) {
            if (m_decoder.receive(m_sequence++, timestamp, packet.marker, packet.payload, &m_picture)
                == Video::Vp8Decoder::Outcome::Picture) {
                m_videoFrame = Video::toVideoFrame(m_picture);
                shown = m_videoFrame.isValid();
            }
        }
        return shown;
    }

private:
    Video::Vp8Encoder m_encoder { kBitRate };
    Video::Vp8Decoder m_decoder;
    Video::I420Frame m_picture;
    QVideoFrame m_videoFrame;
    quint16 m_sequence = 0;
};

// libvpx alone on the same pictures and settings.
class BarePair {
public:
    BarePair()
    {
        vpx_codec_enc_cfg_t config;
        vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
        config.g_w = Video::kFrameWidth;
        config.g_h = Video::kFrameHeight;
        config.g_timebase = { 1, 1000 };
        config.g_threads = 1;
        config.g_lag_in_frames = 0;
        config.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
        config.rc_end_usage = VPX_CBR;
        config.rc_target_bitrate = kBitRate / 1000;
        config.rc_dropframe_thresh = 0;
        config.kf_mode = VPX_KF_DISABLED;
        m_open = vpx_codec_enc_init(&m_encoder, vpx_codec_vp8_cx(), &config, 0) == VPX_CODEC_OK
            && vpx_codec_dec_init(&m_decoder, vpx_codec_vp8_dx(), nullptr, 0) == VPX_CODEC_OK;
        vpx_codec_control(&m_encoder, VP8E_SET_CPUUSED, -8);
        vpx_codec_control(&m_encoder, VP8E_SET_TOKEN_PARTITIONS, int(VP8_ONE_TOKENPARTITION));
        vpx_codec_control(&m_encoder, VP8E_SET_MAX_INTRA_BITRATE_PCT, 300U);
    }
    ~BarePair()
    {
        vpx_codec_destroy(&m_encoder);
        vpx_codec_destroy(&m_decoder);
    }
    bool isOpen() const { return m_open; }
    bool step(const Video::I420Frame &frame, int frameNumber)
    {
        vpx_image_t image;
        auto *planes = reinterpret_cast<unsigned char *>(const_cast<char *>(frame.data.constData()));
        vpx_img_wrap(&image, VPX_IMG_FMT_I420, unsigned(frame.width), unsigned(frame.height), 1, planes);
        const vpx_enc_frame_flags_t flags = frameNumber % kKeyFrameEvery == 0 ? VPX_EFLAG_FORCE_KF : 0;
        if (vpx_codec_encode(&m_encoder, &image, frameNumber * kFrameMs, kFrameMs, flags, VPX_DL_REALTIME)
            != VPX_CODEC_OK)
            return false;
        bool shown = false;
        vpx_codec_iter_t out = nullptr;
        while (const vpx_codec_cx_pkt_t *packet = vpx_codec_get_cx_data(&m_encoder, &out)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT)
                continue;
            if (vpx_codec_decode(&m_decoder, static_cast<const uint8_t *>(packet->data.frame.buf),
                    unsigned(packet->data.frame.sz), nullptr, 0)
                != VPX_CODEC_OK)
                return false;
            vpx_codec_iter_t in = nullptr;
            shown = vpx_codec_get_frame(&m_decoder, &in) != nullptr;
        }
        return shown;
    }

private:
    vpx_codec_ctx_t m_encoder {};
    vpx_codec_ctx_t m_decoder {};
    bool m_open = false;
};

void BM_VideoPath(benchmark::State &state)
{
    CallPath call;
    BarePair bare;
    if (!bare.isOpen()) {
        state.SkipWithError("libvpx does not open");
        return;
    }
    int callFrame = 0;
    int bareFrame = 0;
    int lost = 0;
    std::vector<double> callMs;
    std::vector<double> bareMs;
    callMs.reserve(kTurns * kFramesPerTurn + kWarmUpFrames);
    bareMs.reserve(kTurns * kFramesPerTurn + kWarmUpFrames);
    // Each picture is made just before it is timed, as a camera hands over the one it just took;
    // the bare pair codes the I420 pictures the call's path makes of them.
    const auto runCall = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++callFrame) {
            const QImage cameraPicture = Video::toImage(Video::testPatternFrame(quint32(callFrame)));
            const Clock::time_point start = Clock::now();
            lost += call.step(cameraPicture, callFrame) ? 0 : 1;
            callMs.push_back(msSince(start));
        }
    };
    const auto runBare = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++bareFrame) {
            const Video::I420Frame picture = Video::toI420(Video::toImage(Video::testPatternFrame(quint32(bareFrame))));
            const Clock::time_point start = Clock::now();
            lost += bare.step(picture, bareFrame) ? 0 : 1;
            bareMs.push_back(msSince(start));
        }
    };
    // The coders settle and the allocator holds what the pictures need.
    runCall(kWarmUpFrames);
    runBare(kWarmUpFrames);
    callMs.clear();
    bareMs.clear();
    // The growth is taken from the end of the first turn (the benchmark's own first iteration
    // allocates too) over the 3,000 pictures of the two after it.
    double firstTurnKib = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        const size_t first = callMs.size();
        runInTurn(
            turn++, [&] { runCall(kFramesPerTurn); }, [&] { runBare(kFramesPerTurn); });
        double spent = 0;
        for (size_t i = first; i < callMs.size(); ++i)
            spent += callMs[i];
        state.SetIterationTime(spent / 1000);
        if (turn == 1)
            firstTurnKib = residentKib();
    }
    const double growthKib = residentKib() - firstTurnKib;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesPerTurn);
    const double callMedian = percentile(callMs, 0.5);
    const double bareMedian = percentile(bareMs, 0.5);
    state.counters["frame_median_ms"] = callMedian;
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["ratio"] = callMedian / bareMedian;
    state.counters["frames"] = double(callMs.size());
    state.counters["rss_growth_kib"] = growthKib;
    state.counters["rss_kib"] = residentKib();
    if (lost > 0)
        state.SkipWithError("a picture does not come through");
    else if (growthKib > kMostGrowthKib)
        state.SkipWithError("memory grows with the pictures");
    else if (callMedian > kMostFrameMs || callMedian > kMostBareRatio * bareMedian)
        state.SkipWithError("a picture takes over 5 ms or over 1.5 times the bare pair");
}

} // namespace

BENCHMARK(BM_VideoPath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTurns);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
