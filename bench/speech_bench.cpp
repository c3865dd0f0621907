// A 181-character sentence rendered into the 8000 Hz 16-bit mono wave file of a modem
// line: the engine's rendering, the resampling and the file written and renamed into place.
// The engine's one-time start is made before the timing.

#include "platform/speech/speech.h"
#include "run_benchmarks.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kSentence = QStringLiteral(
    "Thank you for calling us. Please listen carefully, as our menu options have changed. For sales, press one. "
    "For support, press two. To leave a message for our staff, press three now.");

void BM_SpeakSentenceTo8kHz16Bit(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("tempTTSIndex 1.wav"));
    const Speech::VoiceSettings voice;
    QString error;
    if (kSentence.size() != 181 || !Speech::speakToFile(kSentence, voice, target, &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("no speech: %1").arg(error)));
        return;
    }
    for (auto _ : state) {
        if (!Speech::speakToFile(kSentence, voice, target, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["wave bytes"] = double(QFile(target).size());
}
BENCHMARK(BM_SpeakSentenceTo8kHz16Bit)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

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
