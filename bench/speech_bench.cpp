// A 181-character sentence rendered into the 8000 Hz 16-bit mono wave file of a modem
// line: the engine's rendering, the resampling and the file written into place. The
// baseline, in the same run and taking turns with it, is the engine alone: espeak-ng
// synthesising the same sentence in the same voice into memory at its own rate. The
// engine's one-time start is made before the timing.
//
// Counters: espeak_ms, the baseline's median; ratio, the speech's median over it (at most
// 1.2, or the benchmark is marked with an error).

#include "bench_stats.h"
#include "platform/speech/speech.h"
#include "run_benchmarks.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <vector>

namespace {

constexpr double kRatioLimit = 1.2;

const QString kSentence = QStringLiteral(
    "Thank you for calling us. Please listen carefully, as our menu options have changed. For sales, press one. "
    "For support, press two. To leave a message for our staff, press three now.");

// The baseline's samples; kept between runs, so after the first one it only fills memory
// it already has.
std::vector<short> gBareSamples;

int keepBareSamples(short *wave, int count, espeak_EVENT *)
{
    if (wave && count > 0)
        gBareSamples.insert(gBareSamples.end(), wave, wave + count);
    return 0;
}

// espeak-ng's own synthesis of the text in the voice the speech layer last set (the
// engine keeps its voice, rate and volume between calls); false when it fails.
bool bareSynthesis(const QByteArray &utf8)
{
    espeak_SetSynthCallback(keepBareSamples);
    gBareSamples.clear();
    return espeak_Synth(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
               espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr)
        == EE_OK
        && !gBareSamples.empty();
}

void BM_SpeakSentenceTo8kHz16Bit(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("tempTTSIndex 1.wav"));
    const Speech::VoiceSettings voice;
    const QByteArray utf8 = kSentence.toUtf8();
    QString error;
    if (kSentence.size() != 181 || !Speech::speakToFile(kSentence, voice, target, &error) || !bareSynthesis(utf8)) {
        state.SkipWithError(qPrintable(QStringLiteral("no speech: %1").arg(error)));
        return;
    }
    std::vector<double> spoken;
    std::vector<double> bare;
    QElapsedTimer timer;
    const auto timeSpeech = [&] {
        timer.start();
        if (!Speech::speakToFile(kSentence, voice, target, &error))
            state.SkipWithError(qPrintable(error));
        spoken.push_back(double(timer.nsecsElapsed()) / 1e9);
    };
    const auto timeBare = [&] {
        timer.start();
        if (!bareSynthesis(utf8))
            state.SkipWithError("espeak-ng could not synthesise the sentence");
        bare.push_back(double(timer.nsecsElapsed()) / 1e9);
    };
    for (auto _ : state) {
        runInTurn(spoken.size(), timeSpeech, timeBare);
        state.SetIterationTime(spoken.back());
    }
    const double ratio = percentile(spoken, 0.5) / percentile(bare, 0.5);
    state.counters["median_ms"] = percentile(spoken, 0.5) * 1e3;
    state.counters["espeak_ms"] = percentile(bare, 0.5) * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["wave bytes"] = double(QFile(target).size());
    std::fprintf(stderr, "speech median %.2f ms, espeak-ng's own %.2f ms, ratio %.3f\n", percentile(spoken, 0.5) * 1e3,
        percentile(bare, 0.5) * 1e3, ratio);
    if (ratio > kRatioLimit)
        state.SkipWithError("speaking takes more than 1.2 times espeak-ng's own synthesis");
}
BENCHMARK(BM_SpeakSentenceTo8kHz16Bit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    // The engine gets a home of its own, so it never reaches for a sound server.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
    return runBenchmarks(argc, argv);
}
