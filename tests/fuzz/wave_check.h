#pragma once
// The property every wave file this system writes keeps: its "data" chunk (found as the
// join finds it) claims no more bytes than follow it. A header of the system's own (not one
// copied from the source) gives the RIFF size as data size + 44.

#include "harness.h"

#include "telephony/avi_wave.h"

#include <QtEndian>

namespace Fuzz {

inline void checkWrittenWave(const QString &path, bool ownHeader)
{
    const QByteArray bytes = readFile(path);
    FUZZ_CHECK(bytes.size() >= 44);
    const qsizetype marker = bytes.indexOf("data", 36);
    FUZZ_CHECK(marker >= 0 && marker + 8 <= bytes.size());
    const quint32 dataSize = qFromLittleEndian<quint32>(bytes.constData() + marker + 4);
    FUZZ_CHECK(qint64(dataSize) <= bytes.size() - (marker + 8));
    if (ownHeader)
        FUZZ_CHECK(marker == 36 && qFromLittleEndian<quint32>(bytes.constData() + 4) == dataSize + 44);
    WaveContents contents;
    FUZZ_CHECK(readWaveContents(path, &contents));
    FUZZ_CHECK(contents.samples.size() == qsizetype(dataSize));
}

} // namespace Fuzz
