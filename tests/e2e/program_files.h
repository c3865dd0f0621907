#pragma once
// Files an end-to-end test lays into the installed program folder before it starts.

#include "telephony/avi_wave.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// A wave of 8000 Hz 8-bit samples whose pattern the step tells apart.
inline QByteArray waveFile(int seconds, int step)
{
    QByteArray samples(8000 * seconds, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(128 + ((i * step) % 64) - 32);
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

// Writes a file, creating its folders.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
