/*
 * Plays one sound either against the program's clock or through a QAudioSink, and reports its end
 * with a single drained() or failed(). Playback::start picks the kind and returns only a playback
 * that has started. The null kind adds up the time of its running stretches and lets a timer wake
 * it at the end; the other feeds the sink from a QBuffer and derives the end from the sink's
 * states. Both count the position in frames of the sound as given.
 */
#include "platform/audio/playback.h"

#include "core/timer.h"
#include "platform/audio/sound_conversion.h"
#include "platform/audio/sound_devices.h"

#include <QAudioSink>
#include <QBuffer>

#include <algorithm>
#include <limits>

namespace Audio {

namespace {

class NullPlayback final : public Playback {
public:
    explicit NullPlayback(const Sound &sound)
        : m_frames(sound.frameCount())
        , m_rate(sound.sampleRate)
        , m_lengthMs(sound.durationMs())
        , m_end(QStringLiteral("null sound end"), this)
    {
        // The end follows the clock, not the timer: a timer may fire a little early.
        m_end.setPrecise(true);
        connect(&m_end, &Timer::tick, this, [this] {
            // If a 1000 ms sound gets its tick at 998 ms, the timer is set to the remaining 2 ms
            // instead of ending the sound.
            if (const qint64 left = m_lengthMs - playedMs(); left > 0) {
                m_end.setInterval(int(left));
                return;
            }
            m_end.setEnabled(false);
            // The state is settled before drained() goes out, so a receiver that asks for
            // playedFrames() gets the final position and one that calls resume() starts nothing.
            m_running = false;
            m_finished = true;
            m_playedMs = m_lengthMs;
            emit drained();
        });
        resume();
    }

    void suspend() override
    {
        if (!m_running)
            return;
        // Must be read while m_running is still set; afterwards playedMs() leaves out the current
        // stretch.
        m_playedMs = playedMs();
        m_running = false;
        m_end.setEnabled(false);
    }

    void resume() override
    {
        if (m_running || m_finished)
            return;
        m_startedAt = Timer::programMs();
        m_running = true;
        // An interval of 0 never fires: an empty sound ends on the next millisecond.
        const qint64 remaining = std::clamp<qint64>(m_lengthMs - m_playedMs, 1, std::numeric_limits<int>::max());
        m_end.setInterval(int(remaining));
        m_end.setEnabled(true);
    }

    qint64 playedFrames() const override
    {
        // The length in milliseconds is rounded up, so the product can pass the end: 8001 frames
        // at 8000 Hz last 1001 ms, which would give 8008 frames.
        return std::min(m_frames, playedMs() * m_rate / 1000);
    }

private:
    qint64 playedMs() const
    {
        const qint64 now = m_running ? Timer::programMs() - m_startedAt : 0;
        return std::min(m_lengthMs, m_playedMs + now);
    }

    qint64 m_frames;
    qint64 m_rate;
    qint64 m_lengthMs;
    qint64 m_playedMs = 0;
    qint64 m_startedAt = 0;
    bool m_running = false;
    bool m_finished = false;
    Timer m_end;
};

class SinkPlayback final : public Playback {
public:
    bool start(const Sound &sound, const QByteArray &outputId, QString *error)
    {
        const QAudioDevice device = outputDevice(outputId, error);
        if (device.isNull())
            return false;
        // Rate and frame count are those of the sound, not of the converted samples. On a 48000 Hz
        // device, 500000 microseconds of an 8000 Hz sound therefore count as 4000 frames.
        m_rate = sound.sampleRate;
        m_frames = sound.frameCount();
        QAudioFormat format = pcmAudioFormat(sound.sampleRate, sound.channels, sound.bitsPerSample);
        QByteArray samples = sound.samples;
        if (!device.isFormatSupported(format)) {
            const QAudioFormat preferred = device.preferredFormat();
            QString reason;
            if (!convertPcm(sound.samples, format, preferred, &samples, &reason)) {
                if (error)
                    *error = QStringLiteral("the sound output cannot play the sound: %1").arg(reason);
                return false;
            }
            format = preferred;
        }
        m_buffer.setData(samples);
        // The sink pulls from the buffer, so it must be open before the sink starts.
        m_buffer.open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        connect(m_sink.get(), &QAudioSink::stateChanged, this, &SinkPlayback::stateChanged);
        m_sink->start(&m_buffer);
        if (m_sink->error() != QAudio::NoError) {
            if (error)
                *error = QStringLiteral("the sound output %1 cannot be opened").arg(device.description());
            return false;
        }
        return true;
    }

    ~SinkPlayback() override
    {
        if (m_sink) {
            // Stopping changes the sink's state, and without the disconnect stateChanged() would
            // be called on an object being destroyed.
            m_sink->disconnect(this);
            m_sink->stop();
        }
    }

    // Here, in resume() and in playedFrames() m_sink is used unchecked: it is set once start() has
    // returned true, and Playback::start hands out no other object.
    void suspend() override { m_sink->suspend(); }
    void resume() override { m_sink->resume(); }

    qint64 playedFrames() const override
    {
        return std::min(m_frames, m_sink->processedUSecs() * m_rate / 1000000);
    }

private:
    void stateChanged(QAudio::State state)
    {
        // The sink can change state again after the end; m_ended keeps a second drained() or
        // failed() from following.
        if (m_ended)
            return;
        // Idle with data left is an underrun, not the end.
        if (state == QAudio::IdleState && m_buffer.atEnd()) {
            m_ended = true;
            emit drained();
        } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            m_ended = true;
            emit failed(QStringLiteral("the sound output failed while playing"));
        }
    }

    qint64 m_rate = 0;
    qint64 m_frames = 0;
    bool m_ended = false;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink; // after the buffer: stopped before the buffer goes
};

} // namespace

std::unique_ptr<Playback> Playback::start(const Sound &sound, const QByteArray &outputId, QString *error)
{
    // The null kind has no device to open, so it ignores outputId and leaves error untouched.
    if (usesNullDevice())
        return std::make_unique<NullPlayback>(sound);
    auto playback = std::make_unique<SinkPlayback>();
    // On failure the object is destroyed here, perhaps before it has a sink, which is why its
    // destructor checks for one.
    if (!playback->start(sound, outputId, error))
        return nullptr;
    return playback;
}

} // namespace Audio
