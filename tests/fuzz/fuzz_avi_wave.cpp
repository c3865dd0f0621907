// The conversion of call recordings: never a crash, and the wave file it writes never
// claims more samples than it holds. The first four bytes of an input are the trim and the
// gain (16-bit each), the rest is the recording; the edition scales samples by the gain.

#include "harness.h"
#include "wave_check.h"

#include "telephony/avi_wave.h"

#include <QFile>
#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::programFolder(4);
    if (size < 4)
        return 0;
    const qint16 trim = qFromLittleEndian<qint16>(data);
    const qint16 gain = qFromLittleEndian<qint16>(data + 2);
    const QString recording = Fuzz::writeFile(QStringLiteral("call.avi"), Fuzz::bytesOf(data + 4, size - 4));
    const QString wave = Fuzz::programFolder() + QStringLiteral("call.wav");
    if (AviToWave(recording, wave, trim, gain))
        Fuzz::checkWrittenWave(wave, true);
    else
        FUZZ_CHECK(!QFile::exists(wave));
    return 0;
}
