#include "platform/audio/audio_output.h"

#include <QTimer>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace Audio {

namespace {

bool gNullDevice = false;

// Frames handed to ALSA per write: 50 ms at 8000 Hz, short enough for a prompt stop.
constexpr snd_pcm_uframes_t kFramesPerWrite = 400;
// The latency asked of ALSA, in microseconds.
constexpr unsigned kLatencyUs = 100000;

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
    return sampleRate > 0 ? (frameCount() * 1000 + sampleRate - 1) / sampleRate : 0;
}

// One playback; calls onEnd in the owner's thread once the sound has played out.
class Device {
public:
    virtual ~Device() = default;
    virtual bool start(const Sound &sound, QString *error) = 0;
};

namespace {

class NullDevice final : public Device {
public:
    NullDevice(QObject *owner, std::function<void()> onEnd)
    {
        m_timer.setSingleShot(true);
        // Posted, so the end is handled outside the timer's own signal.
        QObject::connect(&m_timer, &QTimer::timeout, owner,
            [owner, onEnd = std::move(onEnd)] { QMetaObject::invokeMethod(owner, onEnd, Qt::QueuedConnection); });
    }

    bool start(const Sound &sound, QString *) override
    {
        m_timer.start(int(std::min<qint64>(sound.durationMs(), std::numeric_limits<int>::max())));
        return true;
    }

private:
    QTimer m_timer;
};

// Writes the sound to ALSA's default device from a thread of its own.
class AlsaDevice final : public Device {
public:
    AlsaDevice(QObject *owner, std::function<void()> onEnd)
        : m_owner(owner)
        , m_onEnd(std::move(onEnd))
    {
    }

    ~AlsaDevice() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pcm)
            snd_pcm_close(m_pcm);
    }

    bool start(const Sound &sound, QString *error) override
    {
        int result = snd_pcm_open(&m_pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (result >= 0) {
            const snd_pcm_format_t format = sound.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
            result = snd_pcm_set_params(m_pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(sound.channels),
                unsigned(sound.sampleRate), 1, kLatencyUs);
        }
        if (result < 0) {
            if (error)
                *error = QStringLiteral("the sound output cannot be opened: %1")
                             .arg(QString::fromUtf8(snd_strerror(result)));
            return false;
        }
        m_sound = sound;
        m_thread = std::thread([this] { run(); });
        return true;
    }

private:
    void run()
    {
        const qint64 frameBytes = qint64(m_sound.channels) * (m_sound.bitsPerSample / 8);
        const char *data = m_sound.samples.constData();
        snd_pcm_uframes_t left = snd_pcm_uframes_t(m_sound.frameCount());
        while (left > 0 && !m_stop) {
            snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, std::min(left, kFramesPerWrite));
            if (written < 0)
                written = snd_pcm_recover(m_pcm, int(written), 1);
            if (written < 0)
                break;
            data += written * frameBytes;
            left -= snd_pcm_uframes_t(written);
        }
        if (m_stop)
            snd_pcm_drop(m_pcm);
        else
            snd_pcm_drain(m_pcm);
        if (!m_stop)
            QMetaObject::invokeMethod(m_owner, m_onEnd, Qt::QueuedConnection);
    }

    QObject *m_owner;
    std::function<void()> m_onEnd;
    snd_pcm_t *m_pcm = nullptr;
    Sound m_sound;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

} // namespace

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
    auto onEnd = [this, playback] { deviceEnded(playback); };
    std::unique_ptr<Device> device;
    if (gNullDevice)
        device = std::make_unique<NullDevice>(this, onEnd);
    else
        device = std::make_unique<AlsaDevice>(this, onEnd);
    if (!device->start(sound, error))
        return false;
    m_device = std::move(device);
    return true;
}

void Output::stop()
{
    if (!m_device)
        return;
    m_device.reset();
    const quint64 playback = ++m_playback;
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
