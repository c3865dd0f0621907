/*
 * Plays one sound at a time through a Playback and numbers the playbacks, so that an end which
 * arrives late is recognised as belonging to a sound already replaced. Each play() and each stop()
 * that cuts a sound raises the number; the queued end carries the number it was made with.
 * deviceEnded() then either starts the looping sound again or reports the end.
 */
#include "platform/audio/audio_output.h"

#include "platform/audio/playback.h"

#include <QTimer>

namespace Audio {

namespace {

// Playback::start asks for this at each sound, so a change leaves a sound already playing as it
// is.
bool gNullDevice = false;

bool validFormat(const Sound &sound)
{
    return sound.sampleRate > 0 && sound.channels > 0 && (sound.bitsPerSample == 8 || sound.bitsPerSample == 16);
}

} // namespace

qint64 Sound::frameCount() const
{
    const qint64 frameBytes = qint64(channels) * (bitsPerSample / 8);
    return frameBytes > 0 ? samples.size() / frameBytes : 0;
}

qint64 Sound::durationMs() const
{
    // One frame at 8000 Hz gives (1000 + 7999) / 8000 = 1 ms, where plain division would give 0.
    return sampleRate > 0 ? (frameCount() * 1000 + sampleRate - 1) / sampleRate : 0;
}

Output::Output(QObject *parent)
    : QObject(parent)
{
}

Output::~Output() = default;

bool Output::play(const Sound &sound, QString *error)
{
    m_device.reset();
    const quint64 playback = ++m_playback;
    if (!validFormat(sound)) {
        if (error)
            *error = QStringLiteral("the sound is not 8-bit or 16-bit PCM");
        return false;
    }
    std::unique_ptr<Playback> device = Playback::start(sound, {}, error);
    if (!device)
        return false;
    // Posted, so the end is handled outside the device's own signal.
    const auto ended = [this, playback] { deviceEnded(playback); };
    connect(device.get(), &Playback::drained, this, ended, Qt::QueuedConnection);
    connect(device.get(), &Playback::failed, this, ended, Qt::QueuedConnection);
    m_device = std::move(device);
    // The copy is kept only if looping is already on; otherwise deviceEnded() finds no samples and
    // reports the end.
    m_sound = m_looping ? sound : Sound();
    return true;
}

void Output::stop()
{
    if (!m_device)
        return;
    m_device.reset();
    const quint64 playback = ++m_playback;
    // A play() made before the event loop gets here raises m_playback, and this finished() is then
    // left out.
    QTimer::singleShot(0, this, [this, playback] {
        if (playback == m_playback)
            emit finished();
    });
}

void Output::deviceEnded(quint64 playback)
{
    // A sound cut off by a newer one or by stop() reports nothing here.
    if (playback != m_playback || !m_device)
        return;
    m_device.reset();
    if (m_looping && !m_sound.samples.isEmpty()) {
        // play() takes a reference and overwrites m_sound, so it is given a copy. If the restart
        // fails, the end is reported below.
        const Sound again = m_sound;
        if (play(again))
            return;
    }
    emit finished();
}

void setNullDevice(bool on)
{
    gNullDevice = on;
}

bool usesNullDevice()
{
    return gNullDevice;
}

} // namespace Audio
