// The readers of prompt files: never a crash; what they read lies inside the file, and a
// copy with silence in front claims no more samples than it holds.

#include "harness.h"
#include "wave_check.h"

#include "telephony/avi_wave.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytesOf(data, size);
    const QString prompt = Fuzz::writeFile(QStringLiteral("prompt.wav"), input);
    IsUsablePrompt(prompt);
    FUZZ_CHECK(WaveSeconds(prompt) >= 0);

    WaveContents contents;
    if (readWaveContents(prompt, &contents)) {
        FUZZ_CHECK(contents.format.size() == 16);
        FUZZ_CHECK(contents.samples.size() <= input.size() - 44);
    }

    const QString copy = Fuzz::programFolder() + QStringLiteral("silenced.wav");
    QFile::remove(copy);
    QString error;
    if (PrependSilence(prompt, copy, &error))
        Fuzz::checkWrittenWave(copy, false);
    else
        FUZZ_CHECK(!QFile::exists(copy) && !error.isEmpty());
    return 0;
}
