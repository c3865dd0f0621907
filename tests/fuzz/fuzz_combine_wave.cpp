// Joining a prompt list of two wave files with a silence between them: never a crash, and
// the joined file never claims more samples than it holds. An input is the silence's text,
// then "\n==\n" and the first file, then "\n==\n" and the second.

#include "harness.h"
#include "wave_check.h"

#include "core/number_text.h"
#include "telephony/avi_wave.h"

#include <QFile>

namespace {

// A silence long enough to write megabytes but not refused as too long (at the smallest
// rate, 8 bytes a millisecond) would write up to gigabytes; the fuzzer skips those and keeps
// the short ones and the ones refused at every rate.
bool silenceTooSlowToWrite(const QByteArray &text)
{
    const double ms = Conv::valUtf8(std::string_view(text.constData(), std::size_t(text.size())));
    return ms * 22.0 > 2e6 && ms * 8.0 <= 4.3e9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = Fuzz::split(Fuzz::bytesOf(data, size), 3);
    QByteArray silence = parts[0].left(24);
    silence.replace(',', "");
    if (silenceTooSlowToWrite(silence))
        return 0;
    const QString first = Fuzz::writeFile(QStringLiteral("first.wav"), parts[1]);
    const QString second = Fuzz::writeFile(QStringLiteral("second.wav"), parts[2]);
    const QString joined = Fuzz::programFolder() + QStringLiteral("joined.wav");
    QFile::remove(joined);
    const QString list = first + QStringLiteral(",<") + QString::fromLatin1(silence) + u',' + second + u',';
    QString error;
    if (CombineWaveFiles(list, joined, &error))
        Fuzz::checkWrittenWave(joined, true);
    else
        FUZZ_CHECK(!QFile::exists(joined));
    return 0;
}
