#pragma once
// The engine's samples (mono, 16-bit, at its own rate), handed over block by block as it
// renders them, become the bytes of a wave file in a line's format. Each block is resampled
// as it arrives, while it is still in the cache, into memory reserved for the whole speech
// behind room for the header; 16-bit samples are written there by the resampler itself.

#include "platform/audio/sound_conversion.h"
#include "platform/speech/speech.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace Speech {

class LineFormatWriter {
public:
    // expectedEngineSamples is a guess of the speech's length: memory for that much is
    // reserved, and a guess above the real length only reserves memory that is never touched.
    LineFormatWriter(int engineRate, WaveFormat format, double expectedEngineSamples);

    int sampleRate() const { return m_sampleRate; }
    int bitsPerSample() const { return m_bitsPerSample; }

    // A block as the engine hands it over.
    void add(const short *samples, int count);
    // Adds what the resampler held back and puts the header in front: the wave file's bytes.
    // False with the reason when the resampling failed or the speech is too long for a wave
    // file.
    bool finish(QByteArray *Wave, QString *Error);

private:
    bool resample(const short *samples, std::size_t count);
    void append(const short *samples, qsizetype count);

    const int m_sampleRate;
    const int m_bitsPerSample;
    Audio::Resampler m_resampler;
    std::vector<short> m_block; // a resampled block on its way to the wave, reused
    QByteArray m_wave;
    QString m_failure;
};

} // namespace Speech
