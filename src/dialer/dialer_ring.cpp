/*
 * Plays a wave file as a looping ring. Starting a ring reads the file's format block and samples
 * into a sound and hands it to the output, which loops from construction on; stopping and asking
 * whether it rings go straight to that output, so no separate ringing flag can drift from it.
 */
#include "dialer/dialer_ring.h"

#include "platform/audio/audio_output.h"
#include "telephony/avi_wave.h"

#include <QtEndian>

namespace {

// The sound of a PCM wave file; false for a file that is missing, damaged or not PCM.
bool readWaveSound(const QString &path, Audio::Sound *sound)
{
    WaveContents wave;
    const quint16 kPcm = 1;
    // The reads below reach the two bytes at offset 14, so a format block under 16 bytes is
    // refused first.
    if (!readWaveContents(path, &wave) || wave.format.size() < 16
        || qFromLittleEndian<quint16>(wave.format.constData()) != kPcm)
        return false;
    sound->channels = qFromLittleEndian<quint16>(wave.format.constData() + 2);
    sound->sampleRate = int(qFromLittleEndian<quint32>(wave.format.constData() + 4));
    sound->bitsPerSample = qFromLittleEndian<quint16>(wave.format.constData() + 14);
    sound->samples = wave.samples;
    return true;
}

} // namespace

DialerRing::DialerRing(QObject *parent)
    : QObject(parent)
    , m_output(new Audio::Output(this))
{
    m_output->setLooping(true);
}

DialerRing::~DialerRing() = default;

bool DialerRing::start(const QString &waveFile)
{
    Audio::Sound sound;
    if (!readWaveSound(waveFile, &sound)) {
        // Without this an earlier ring would go on looping after a failed start.
        stop();
        return false;
    }
    m_file = waveFile;
    return m_output->play(sound);
}

void DialerRing::stop()
{
    m_output->stop();
}

bool DialerRing::isRinging() const
{
    return m_output->isPlaying();
}
