#pragma once
// Audio files by path: call recordings (AVI) to wave files, prompt checks, lengths, a
// lead-in of silence, and the joining of a prompt list. Every function opens, reads or
// writes and closes its files within the call; outputs are written to a temporary file
// and renamed into place, so a failure never leaves a half-written or destroyed output.

#include <QByteArray>
#include <QString>

// Converts a recording into a wave file; false when the source is missing, shorter than
// 500 bytes or lacks the stream header, stream format or extended header markers (then no
// destination exists; the reason in *Error, as when the destination cannot be written).
// Trim cuts seconds off the end of the samples; a gain below 100 scales the 16-bit samples
// down (never in edition 2).
bool AviToWave(const QString &Source, const QString &Destination, qint16 Trim, qint16 Gain, QString *Error = nullptr);
// True for any ".avi" path and for an existing mono PCM wave at 8000 or 11025 Hz whose
// chunks lead to its samples.
bool IsUsablePrompt(const QString &Path);
// Whole seconds: the RIFF size over the byte rate; 0 for a missing or unreadable file.
qint32 WaveSeconds(const QString &Path);
// Copies a wave file with 250 ms of silence in front. False (with the reason in *Error)
// when the source cannot be read or its header is truncated or lies about its length.
bool PrependSilence(const QString &Source, const QString &Destination, QString *Error = nullptr);

// The same on bytes already read, for callers that keep a prompt: a whole wave file passes
// IsUsablePrompt's test (Name names it); its first 32 bytes give WaveSeconds.
bool isUsablePromptWave(const QByteArray &Wave, const QString &Name);
qint32 waveHeaderSeconds(const QByteArray &Head);
// The length of a recording's file that ends before the end its RIFF header gives, or whose
// recorder never wrote that end (its writing failed partway, as on a full disk); -1 for a
// recording written whole or a file that cannot be read.
qint64 cutRecordingLength(const QString &path);
// WaveSeconds of the wave file AviToWave would write of the recording, without Trim or Gain.
qint32 aviAudioSeconds(const QByteArray &Avi);
// The whole file as PrependSilence writes it; false with the reason (Name is the file's
// name in it) for a truncated or lying wave.
bool silencedCopy(const QByteArray &Prompt, const QString &Name, QByteArray *Copy, QString *Error = nullptr);
// Joins a prompt list ("file," and "<ms>," items) into one wave file; true when the
// destination exists afterwards. False with the destination untouched when nothing was
// gathered or a file cannot be read (the reason in *Error). The join itself is
// Wave::combine (core/wave_file.h), which tools without Qt call directly.
bool CombineWaveFiles(const QString &PromptList, const QString &Destination, QString *Error = nullptr);

// The 44-byte header this system writes: RIFF size = data size + 36 (the file less its
// first 8 bytes); Format is the 16 bytes of offsets 20 to 35.
QByteArray waveHeader(const QByteArray &Format, quint32 DataSize);
// The 16 format bytes of a PCM format.
QByteArray pcmFormat(quint16 Channels, quint32 SamplesPerSecond, quint16 BitsPerSample);

// The samples and format of a wave file, found by its chunks as the join finds them
// (Wave::locateSamples); false with a reason for a truncated or lying file.
struct WaveContents {
    QByteArray format;
    QByteArray samples;
};
bool readWaveContents(const QString &Path, WaveContents *Contents, QString *Error = nullptr);
// The same, appending the samples to *Samples (left as it was on failure).
bool appendWaveSamples(const QString &Path, QByteArray *Format, QByteArray *Samples, QString *Error = nullptr);
