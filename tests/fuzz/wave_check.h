#pragma once
// The property every wave file this system writes keeps: its chunks lead to a "data" chunk
// that claims no more bytes than follow it, and its RIFF size is its length less 8 bytes. A
// header of the system's own (not one copied from the source) puts the samples at byte 44.

#include "harness.h"

#include "core/wave_file.h"
#include "telephony/avi_wave.h"

#include <QFile>
#include <QtEndian>

namespace Fuzz {

inline void checkWrittenWave(const QString &path, bool ownHeader)
{
    const QByteArray bytes = readFile(path);
    FUZZ_CHECK(bytes.size() >= 44);
    FUZZ_CHECK(qFromLittleEndian<quint32>(bytes.constData() + 4) == quint32(bytes.size() - 8));
    Wave::SampleLayout layout;
    Wave::Error error;
    FUZZ_CHECK(Wave::locateSamples(QFile::encodeName(path).toStdString(), &layout, &error));
    FUZZ_CHECK(qint64(layout.dataOffset + layout.dataSize) <= bytes.size());
    if (ownHeader)
        FUZZ_CHECK(layout.dataOffset == 44);
    WaveContents contents;
    FUZZ_CHECK(readWaveContents(path, &contents));
    FUZZ_CHECK(contents.samples.size() == qsizetype(layout.dataSize));
}

} // namespace Fuzz
