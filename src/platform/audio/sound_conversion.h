#pragma once
// Conversion of PCM between formats: samples are widened to 16 bits, resampled with libsoxr,
// remapped between mono and stereo and written in the target's sample format. The speech
// layer resamples its voice with the same call; a sound device that refuses a file's own
// format gets the file converted to the format it prefers.

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

class QAudioFormat;

namespace Wave {
struct Error;
}

namespace Audio {

// Interleaved 16-bit samples of 1 or 2 channels from inputRate to outputRate (libsoxr, high
// quality). False with libsoxr's reason in *error.
bool resample(const std::vector<short> &input, int channels, int inputRate, int outputRate,
    std::vector<short> *output, QString *error);

// The QAudioFormat of a wave file's PCM: 8 bits unsigned, 16 bits signed.
QAudioFormat pcmAudioFormat(int sampleRate, int channels, int bitsPerSample);
// The same from the 16 format bytes of a wave header (offsets 20 to 35).
QAudioFormat pcmAudioFormat(const std::string &waveFormat);
// The message of a failed wave file function (core/wave_file.h).
QString waveErrorText(const Wave::Error &error);
// Why the wave file at path, with these 16 format bytes, cannot be played or recorded here
// (compressed, not 8- or 16-bit, not mono or stereo, no rate); empty when it can.
QString pcmRefusal(const QString &path, const std::string &waveFormat);

// Converts whole frames of interleaved PCM from one format to another: 1 or 2 channels, and
// sample formats UInt8, Int16, Int32 and Float. False with the reason.
bool convertPcm(const QByteArray &input, const QAudioFormat &from, const QAudioFormat &to, QByteArray *output,
    QString *error);

} // namespace Audio
