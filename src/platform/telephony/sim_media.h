#pragma once
// The audio the lines carry: wave files read by their chunks, PCM brought into a line's
// format, far-end audio mixed into a recording, and the AVI file a recording terminal
// writes. The simulated provider and the SIP lines use it.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace Tel::Media {

// The 16 format bytes of a PCM format.
QByteArray pcmFormat(quint16 channels, quint32 samplesPerSecond, quint16 bitsPerSample);
quint32 byteRateOf(const QByteArray &format);
// The byte of silence: 128 for 8-bit samples, 0 otherwise.
char silenceByteOf(const QByteArray &format);
// Bytes that hold the given milliseconds of the format, whole sample frames only.
qint64 bytesForMs(const QByteArray &format, qint64 ms);

struct Wave {
    QByteArray format; // at least 16 bytes
    QByteArray samples;
};
// Reads a RIFF WAVE file with a PCM "fmt " and a "data" chunk; false with the reason.
bool readWave(const QString &path, Wave *wave, QString *error = nullptr);
// Brings 8- or 16-bit PCM of any rate and channel count into a mono PCM format.
QByteArray convertPcm(const Wave &wave, const QByteArray &toFormat);
// Adds samples (already in the format) into *target from offset on, clipping each sample;
// samples that would pass the end of *target are dropped.
void mixInto(QByteArray *target, qint64 offset, const QByteArray &samples, const QByteArray &format);

// A recording as the file recording terminal writes it: RIFF AVI with one audio stream,
// the extended (OpenDML) header list, the audio in "00wb" chunks and the legacy index.
QByteArray recordingAvi(const QByteArray &format, const QByteArray &samples);

// The same file written as the audio comes: only the index (16 bytes a half second) is held
// until close().
class AviRecorder {
public:
    AviRecorder(QIODevice *device, const QByteArray &format);
    bool open();
    bool write(const QByteArray &samples);
    bool close();

private:
    bool writeChunk(const QByteArray &piece);

    QIODevice *m_device;
    QByteArray m_format;
    QByteArray m_pending; // less than a chunk
    QByteArray m_index;
    qint64 m_moviSizeAt = 0;
    qint64 m_moviBytes = 0;
};
// A prompt's audio: a wave file, or the audio chunks of an AVI recording; false when it
// cannot be read.
bool readPrompt(const QString &path, Wave *wave);
// The playing time of a prompt (wave, or an AVI recording whose audio runs from its first
// audio chunk to the end of the file) and its bytes; false when it cannot be read.
bool promptDurationMs(const QString &path, qint64 *ms, QByteArray *bytes);

// A line plays a copy of a prompt from its temporary folder; the console names what it plays
// by the prompt's own file. The line notes which prompt each copy holds.
void notePromptCopy(const QString &copyPath, const QString &promptPath);
// The file name of the prompt the file at `path` is a copy of, else the path's own file name.
QString promptNameOf(const QString &path);

} // namespace Tel::Media
