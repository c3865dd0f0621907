#pragma once
// Conversion of PCM between formats: samples are widened to 16 bits, resampled with libsoxr,
// remapped between mono and stereo and written in the target's sample format. The speech
// layer resamples its voice with the same call; a sound device that refuses a file's own
// format gets the file converted to the format it prefers.

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QAudioFormat;

namespace Wave {
struct Error;
}

namespace Audio {

// Interleaved 16-bit samples of 1 or 2 channels from inputRate to outputRate (libsoxr, high
// quality). False with libsoxr's reason in *error.
bool resample(const std::vector<short> &input, int channels, int inputRate, int outputRate, std::vector<short> *output,
    QString *error);

// How closely resampled sound keeps its source, against the time it takes.
enum class ResampleQuality {
    High, // libsoxr's high quality: the sound devices' conversions (resample above)
    Telephone, // libsoxr's medium quality: sound for an 8 kHz telephone line (see its use)
};

// Resamples interleaved 16-bit sound handed over in pieces, as it is made, into memory the
// caller provides; one resampler per sound. Not for use on two threads at once.
class Resampler {
public:
    Resampler(int channels, int inputRate, int outputRate, ResampleQuality quality);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Empty when the resampler could be made and has not failed since; libsoxr's reason
    // otherwise.
    QString error() const { return m_error; }
    // The room, in frames, that makes room for everything this much input can complete.
    std::size_t roomFor(std::size_t frames) const;
    // Takes the input and writes the frames it completes to output, at most room of them
    // (more come with the next call); -1 on a failure. With no input (the end of the sound)
    // it writes the frames still held back: the end is reached when fewer than room come.
    qsizetype process(const short *input, std::size_t frames, short *output, std::size_t room);

private:
    struct Soxr;
    std::unique_ptr<Soxr> m_soxr;
    double m_ratio;
    QString m_error;
};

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
bool convertPcm(
    const QByteArray &input, const QAudioFormat &from, const QAudioFormat &to, QByteArray *output, QString *error);

} // namespace Audio
