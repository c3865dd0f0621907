/*
 * Records PCM sound into a caller's QIODevice through one of two captures behind a common
 * interface: one writes prepared samples on a timer, the other lets a QAudioSource write into the
 * sink. Input::start chooses between them and sets m_capture only once recording has begun, so a
 * failed start leaves the object not recording. Suspend and resume are passed on to the capture
 * and do nothing without one; stop finishes the capture before dropping it. The sink is held by a
 * bare pointer, so it must stay alive and open until then.
 */
#include "platform/audio/audio_input.h"

#include "core/timer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/audio/sound_conversion.h"
#include "platform/audio/sound_devices.h"

#include <QAudioFormat>
#include <QAudioSource>

#include <algorithm>

namespace Audio {

class Input::Capture {
public:
    virtual ~Capture() = default;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void finish() = 0;
};

namespace {

// The null input: every 100 ms of the program's clock it writes the frames due since the
// start, so a recording grows while it runs.
class NullCapture final : public Input::Capture {
public:
    NullCapture(const QAudioFormat &format, QByteArray samples, QIODevice *sink)
        : m_format(format)
        , m_samples(std::move(samples))
        , m_sink(sink)
        , m_tick(QStringLiteral("null recording"), nullptr, 100)
    {
        // The connection belongs to m_tick, a member, so the lambda cannot run after this object
        // is gone.
        QObject::connect(&m_tick, &Timer::tick, [this] { writeDue(); });
        resume();
    }

    void suspend() override
    {
        // The order matters: writeDue() and elapsedMs() both count the running stretch only while
        // m_running is set. Clearing it first would lose the time since the last tick. A second
        // suspend() changes nothing.
        writeDue();
        m_recordedMs = elapsedMs();
        m_running = false;
        m_tick.setEnabled(false);
    }

    void resume() override
    {
        // Without this check a second resume() would move m_startedAt forward and drop the time
        // already run.
        if (m_running)
            return;
        m_startedAt = Timer::programMs();
        m_running = true;
        m_tick.setEnabled(true);
    }

    void finish() override { suspend(); }

private:
    qint64 elapsedMs() const { return m_recordedMs + (m_running ? Timer::programMs() - m_startedAt : 0); }

    void writeDue()
    {
        if (!m_running)
            return;
        const qint64 frameBytes = m_format.bytesPerFrame();
        // Dividing before multiplying by the frame size keeps the count in whole frames: at 11025
        // Hz 16-bit mono, 100 ms give 1102 frames, 2204 bytes. The total is worked out anew from
        // the whole elapsed time, so the lost half frame comes back at 200 ms: 2205 frames.
        const qint64 dueBytes = elapsedMs() * m_format.sampleRate() / 1000 * frameBytes;
        while (m_written < dueBytes) {
            // Once silence has been written past the end of the samples the difference is
            // negative, and the clamp turns it into 0. The upper bound is positive because the
            // loop runs only while bytes are due.
            const qint64 fromInput = std::clamp<qint64>(m_samples.size() - m_written, 0, dueBytes - m_written);
            qint64 wrote;
            if (fromInput > 0) {
                wrote = m_sink->write(m_samples.constData() + m_written, fromInput);
            } else {
                // Silence goes out in pieces of at most 64 KiB, so a long gap needs no large
                // buffer. Unsigned 8-bit samples rest at 0x80, signed ones at 0.
                const QByteArray silence(qsizetype(std::min<qint64>(dueBytes - m_written, 64 * 1024)),
                    m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0));
                wrote = m_sink->write(silence);
            }
            // m_written stays where it was, so the next tick tries the same bytes again.
            if (wrote <= 0)
                return;
            m_written += wrote;
        }
    }

    QAudioFormat m_format;
    QByteArray m_samples;
    QIODevice *m_sink;
    qint64 m_written = 0;
    qint64 m_recordedMs = 0;
    qint64 m_startedAt = 0;
    bool m_running = false;
    Timer m_tick;
};

class SourceCapture final : public Input::Capture {
public:
    explicit SourceCapture(std::unique_ptr<QAudioSource> source)
        : m_source(std::move(source))
    {
    }
    ~SourceCapture() override { m_source->stop(); }

    void suspend() override { m_source->suspend(); }
    void resume() override { m_source->resume(); }
    void finish() override { m_source->stop(); }

private:
    std::unique_ptr<QAudioSource> m_source;
};

} // namespace

Input::Input(QObject *parent, const QByteArray &deviceId)
    : QObject(parent)
    , m_deviceId(deviceId)
{
}

Input::~Input() = default;

bool Input::start(int sampleRate, int channels, int bitsPerSample, QIODevice *sink, QString *error)
{
    // An earlier recording is dropped before anything can fail, so isRecording() is false after
    // each failed start.
    m_capture.reset();
    const QAudioFormat format = pcmAudioFormat(sampleRate, channels, bitsPerSample);
    if (usesNullDevice()) {
        QByteArray samples;
        if (!NullDevice::inputSamples(format, &samples, error))
            return false;
        m_capture = std::make_unique<NullCapture>(format, std::move(samples), sink);
        return true;
    }
    const QAudioDevice device = inputDevice(m_deviceId, error);
    if (device.isNull())
        return false;
    if (!device.isFormatSupported(format)) {
        if (error)
            *error = QStringLiteral("the sound input %1 cannot record %2 Hz %3-bit %4")
                         .arg(device.description())
                         .arg(sampleRate)
                         .arg(bitsPerSample)
                         .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
        return false;
    }
    auto source = std::make_unique<QAudioSource>(device, format);
    // The lambda takes the bare pointer because the unique_ptr is moved into the capture below;
    // the connection ends with the source. The queued call lets the source's own signal return
    // first, so a receiver of failed() may call stop(), which destroys the source.
    connect(source.get(), &QAudioSource::stateChanged, this, [this, source = source.get()](QAudio::State state) {
        if (state == QAudio::StoppedState && source->error() != QAudio::NoError)
            QMetaObject::invokeMethod(
                this, [this] { emit failed(QStringLiteral("the sound input failed while recording")); },
                Qt::QueuedConnection);
    });
    source->start(sink);
    // The source is still local here, so returning false destroys it and m_capture stays null.
    if (source->error() != QAudio::NoError) {
        if (error)
            *error = QStringLiteral("the sound input %1 cannot be opened").arg(device.description());
        return false;
    }
    m_capture = std::make_unique<SourceCapture>(std::move(source));
    return true;
}

void Input::suspend()
{
    if (m_capture)
        m_capture->suspend();
}

void Input::resume()
{
    if (m_capture)
        m_capture->resume();
}

void Input::stop()
{
    if (!m_capture)
        return;
    // finish() has to come before the reset, since the null capture's destructor writes nothing.
    // Stopped at 250 ms, it has written 200 ms on its ticks and adds the last 50 ms here.
    m_capture->finish();
    m_capture.reset();
}

} // namespace Audio
