// The sound of an IP call with echo cancellation on, in a made-up room whose microphone hears
// the speaker again 50 ms later at half its level: one 20 ms frame each way through the call's
// sound (the microphone at its volume, speexdsp's canceller with a 200 ms tail, the speaker at
// its volume), and how far the echo is down after ten seconds of the far end talking. Fails
// when the median frame takes more than 150 us, or the echo is less than 20 dB down.

#include "bench_stats.h"
#include "run_benchmarks.h"

#include "support/echo_room.h"

#include <chrono>

namespace {

constexpr double kMostFrameUs = 150;
constexpr double kLeastReductionDb = 20;
constexpr int kRoomSeconds = 10;
constexpr int kFramesTimed = 5000;
// Off unity, so the endpoint's volume does its work on every frame.
constexpr int kMicrophoneVolume = 40000;
constexpr int kSpeakerVolume = 50000;

std::shared_ptr<Tel::SipAudio> cancellingAudio(const std::shared_ptr<EchoRoom::Room> &room)
{
    auto audio = std::make_shared<Tel::SipAudio>([](Tel::SipAudio::Note, char) {});
    room->setMicrophoneVolume(kMicrophoneVolume);
    room->setSpeakerVolume(kSpeakerVolume);
    audio->setEndpoint(room, true, true);
    audio->setEchoCancellation(true);
    return audio;
}

void BM_EchoCancelledFrame(benchmark::State &state)
{
    std::vector<double> frameUs;
    double reductionDb = 0;
    for (auto _ : state) {
        const auto room = std::make_shared<EchoRoom::Room>();
        const auto audio = cancellingAudio(room);
        EchoRoom::FarVoice far;
        double seconds = 0;
        for (int frame = 0; frame < kFramesTimed; ++frame) {
            const EchoRoom::Frame heard = far.next();
            EchoRoom::Frame out;
            const auto start = std::chrono::steady_clock::now();
            audio->nextFrame(out.data());
            audio->hear(heard.data());
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            frameUs.push_back(took.count() * 1e6);
            seconds += took.count();
            benchmark::DoNotOptimize(out);
        }
        state.SetIterationTime(seconds);

        const auto quietRoom = std::make_shared<EchoRoom::Room>();
        reductionDb = EchoRoom::echoReductionDb(*cancellingAudio(quietRoom), *quietRoom, kRoomSeconds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesTimed);
    const double medianUs = percentile(frameUs, 0.5);
    state.counters["frame_median_us"] = medianUs;
    state.counters["echo_reduction_db"] = reductionDb;
    if (medianUs > kMostFrameUs)
        state.SkipWithError("a frame takes more than 150 us");
    else if (reductionDb < kLeastReductionDb)
        state.SkipWithError("the echo is less than 20 dB down after ten seconds");
}

} // namespace

BENCHMARK(BM_EchoCancelledFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
