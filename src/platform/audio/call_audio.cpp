/*
 * Carries call sound between a device and the network's thread in fixed 20 ms frames, with a
 * volume applied on the way. The base class's capture() and render() do the scaling and leave the
 * frames themselves to the endpoint chosen in openCallEndpoint(). The null endpoint reads from and
 * appends to byte arrays under a lock. The desktop one puts a QIODevice buffer on each side: the
 * device's sound passes through a StreamConverter and a bounded ByteQueue, so neither thread waits
 * for the other's pace. Missing microphone sound becomes zeros, and late sound is dropped oldest
 * first.
 */
#include "platform/audio/call_audio.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/wave_header.h"
#include "core/whole_file.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/audio/sound_conversion.h"
#include "platform/audio/sound_devices.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace Audio {

namespace {

// 8000 / 50 = 160 samples of 2 bytes: 320 bytes a frame.
constexpr qsizetype kFrameBytes = kCallFrameSamples * qsizetype(sizeof(qint16));
// What waits between a device and the network: more is dropped, so the delay stays short.
constexpr int kMostQueuedMs = 200;

void traceTapi(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("tapi"), text);
}

// Scales in place. At volume 32768 a sample of 10000 becomes 5000. The volume must lie in 0 to
// kMaxCallVolume, which the setters see to; then no result is larger than its sample and the cast
// to qint16 cannot overflow.
void applyVolume(qint16 *frame, int volume)
{
    if (volume == kMaxCallVolume)
        return;
    for (int i = 0; i < kCallFrameSamples; ++i)
        frame[i] = qint16(std::lround(double(frame[i]) * volume / kMaxCallVolume));
}

QAudioFormat callFormat()
{
    return pcmAudioFormat(kCallSampleRate, 1, 16);
}

class NullCallEndpoint final : public CallEndpoint {
public:
    NullCallEndpoint()
    {
        QString reason;
        if (!NullDevice::inputSamples(callFormat(), &m_microphone, &reason))
            traceTapi(QStringLiteral("null microphone: %1; it stays silent").arg(reason));
    }

    void close() override
    {
        QByteArray played;
        {
            const std::lock_guard lock(m_mutex);
            // The sound is taken out under the lock, but logged and written to a file after it is
            // released, so a thread in capture() or render() does not wait for the disk.
            played = std::exchange(m_played, {});
        }
        NullDevice::addPlayedCall(played);
        const QString path = qEnvironmentVariable("PARLOMAX_NULL_SOUND_PLAYED");
        if (!path.isEmpty() && !played.isEmpty())
            writeWave(path, played);
    }

protected:
    void readMicrophone(qint16 *frame) override
    {
        const std::lock_guard lock(m_mutex);
        // With 500 bytes of input the first frame takes 320, the second takes 180 and is filled up
        // with 140 zero bytes, and later frames are all zeros. m_said advances only by what was
        // taken, so it never passes the end of the input.
        const qsizetype taken = std::clamp<qsizetype>(m_microphone.size() - m_said, 0, kFrameBytes);
        std::memcpy(frame, m_microphone.constData() + m_said, size_t(taken));
        std::memset(reinterpret_cast<char *>(frame) + taken, 0, size_t(kFrameBytes - taken));
        m_said += taken;
    }

    void playSpeaker(const qint16 *frame) override
    {
        const std::lock_guard lock(m_mutex);
        m_played.append(reinterpret_cast<const char *>(frame), kFrameBytes);
    }

private:
    // QSaveFile writes to a temporary file, so an earlier file at the path stays as it was unless
    // the commit succeeds. A failure is only traced, as the call is already over.
    static void writeWave(const QString &path, const QByteArray &samples)
    {
        QSaveFile file(path);
        const std::string header = Wave::header(Wave::pcmFormat(1, kCallSampleRate, 16), quint32(samples.size()));
        if (!file.open(QIODevice::WriteOnly) || file.write(header.data(), qint64(header.size())) < 0
            || file.write(samples) < 0 || !commitWholeFile(file))
            traceTapi(QStringLiteral("null speaker: %1 cannot be written").arg(path));
    }

    std::mutex m_mutex;
    QByteArray m_microphone;
    qsizetype m_said = 0;
    QByteArray m_played;
};

// Bytes between a device's thread and the network's; the oldest go when it overflows.
class ByteQueue {
public:
    explicit ByteQueue(qsizetype limit)
        : m_limit(limit)
    {
    }
    void push(const QByteArray &bytes)
    {
        const std::lock_guard lock(m_mutex);
        m_bytes += bytes;
        // With a limit of 3200 bytes and 3100 waiting, a push of 320 makes 3420, and the oldest
        // 220 go. The listener loses a piece of sound, but the delay does not grow.
        if (m_bytes.size() > m_limit)
            m_bytes.remove(0, m_bytes.size() - m_limit);
    }
    // Gives what is there without waiting: it may be less than asked, or 0 when the queue is
    // empty. The caller fills the rest.
    qsizetype pop(char *to, qsizetype most)
    {
        const std::lock_guard lock(m_mutex);
        const qsizetype taken = std::min(most, m_bytes.size());
        std::memcpy(to, m_bytes.constData(), size_t(taken));
        m_bytes.remove(0, taken);
        return taken;
    }

private:
    std::mutex m_mutex;
    QByteArray m_bytes;
    qsizetype m_limit;
};

// Brings sound from one format into another as it comes: the device's sample format and
// channels by convertPcm, the rate by a resampler that keeps its state between pieces.
class StreamConverter {
public:
    StreamConverter(const QAudioFormat &from, const QAudioFormat &to)
        : m_from(from)
        , m_to(to)
        , m_resampler(1, from.sampleRate(), to.sampleRate(), ResampleQuality::Telephone)
    {
    }

    // Works in three steps: to 16-bit mono at the source's rate, to the target's rate, then to the
    // target's sample format and channels. Mono comes first because the resampler is made for one
    // channel. The calls must come in stream order and one at a time, since both m_pending and the
    // resampler carry over to the next piece.
    QByteArray convert(const QByteArray &bytes)
    {
        m_pending += bytes;
        // Only whole frames are converted. With 4-byte frames and 10 bytes waiting, 8 are
        // converted and 2 stay for the next piece; cutting a frame apart would shift all samples
        // after it.
        const qsizetype whole = m_pending.size() - m_pending.size() % m_from.bytesPerFrame();
        if (whole == 0)
            return {};
        QAudioFormat monoFrom = pcmAudioFormat(m_from.sampleRate(), 1, 16);
        QByteArray mono;
        if (!convertPcm(m_pending.left(whole), m_from, monoFrom, &mono, nullptr))
            return {};
        m_pending.remove(0, whole);
        const QByteArray resampled = resample(mono);
        const QAudioFormat monoTo = pcmAudioFormat(m_to.sampleRate(), 1, 16);
        QByteArray out;
        if (monoTo == m_to)
            return resampled;
        return convertPcm(resampled, monoTo, m_to, &out, nullptr) ? out : QByteArray();
    }

private:
    QByteArray resample(const QByteArray &mono)
    {
        if (m_from.sampleRate() == m_to.sampleRate())
            return mono;
        const auto *input = reinterpret_cast<const short *>(mono.constData());
        const std::size_t frames = std::size_t(mono.size() / 2);
        std::vector<short> output(m_resampler.roomFor(frames));
        const qsizetype made = m_resampler.process(input, frames, output.data(), output.size());
        if (made <= 0)
            return {};
        // The resampler counts samples, and each takes 2 bytes.
        return QByteArray(reinterpret_cast<const char *>(output.data()), made * 2);
    }

    QAudioFormat m_from;
    QAudioFormat m_to;
    Resampler m_resampler;
    QByteArray m_pending;
};

// The microphone's side: the source writes here, the network takes call frames.
class MicrophoneBuffer final : public QIODevice {
public:
    // The queue holds sound already converted to the call's format, so its limit is counted in
    // that: 200 * 8000 / 1000 * 2 = 3200 bytes, ten call frames.
    MicrophoneBuffer(const QAudioFormat &deviceFormat)
        : m_queue(kMostQueuedMs * kCallSampleRate / 1000 * 2)
        , m_converter(deviceFormat, callFormat())
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ByteQueue m_queue;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        // The full length is reported even if the queue drops older sound, so the source never
        // sees a short write. The converter has no lock and is used only here, on the writing
        // side; just the queue is shared with the reader.
        m_queue.push(m_converter.convert(QByteArray(data, length)));
        return length;
    }

private:
    StreamConverter m_converter;
};

// The speaker's side: the network gives call frames, the sink reads them in its format; it
// hears silence while none wait.
class SpeakerBuffer final : public QIODevice {
public:
    // Here the queue holds the device's format, so its limit comes from that: at 48000 Hz 16-bit
    // stereo 200 ms are 38400 bytes, and the 20 ms of m_frameBytes are 3840.
    SpeakerBuffer(const QAudioFormat &deviceFormat)
        : m_queue(deviceFormat.bytesForDuration(kMostQueuedMs * 1000))
        , m_converter(callFormat(), deviceFormat)
        , m_frameBytes(deviceFormat.bytesForDuration(20000))
        , m_silence(deviceFormat.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0))
    {
        // Without Unbuffered, QIODevice would read ahead into a buffer of its own, and sound would
        // wait there beyond the queue's limit.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void add(const qint16 *frame)
    {
        m_queue.push(m_converter.convert(QByteArray(reinterpret_cast<const char *>(frame), kFrameBytes)));
    }

protected:
    qint64 writeData(const char *, qint64) override { return -1; }
    qint64 readData(char *data, qint64 most) override
    {
        // Whatever waits is handed over, even if it is less than asked; silence is made only when
        // the queue is empty.
        const qsizetype taken = m_queue.pop(data, most);
        if (taken > 0)
            return taken;
        // Returning 0 would leave the sink without data, so it gets silence instead, but at most
        // 20 ms of it: a frame that arrives meanwhile then waits behind little silence.
        const qint64 silence = std::min<qint64>(most, m_frameBytes);
        std::memset(data, m_silence, size_t(silence));
        return silence;
    }

private:
    ByteQueue m_queue;
    StreamConverter m_converter;
    qint64 m_frameBytes;
    char m_silence;
};

// The format a device is opened in: the call's own, or the device's preferred one, which the
// buffers convert.
QAudioFormat deviceFormat(const QAudioDevice &device)
{
    return device.isFormatSupported(callFormat()) ? callFormat() : device.preferredFormat();
}

class DesktopCallEndpoint final : public CallEndpoint {
public:
    DesktopCallEndpoint()
    {
        openMicrophone();
        openSpeaker();
    }
    ~DesktopCallEndpoint() override { close(); }

    // May be called twice, as the destructor does after an explicit close(): the second time both
    // pointers are null. The buffers stay until destruction, so a thread still in capture() or
    // render() finds valid objects; it gets what is left in the queue, then zeros.
    void close() override
    {
        if (m_source)
            m_source->stop();
        if (m_sink)
            m_sink->stop();
        m_source.reset();
        m_sink.reset();
    }

protected:
    void readMicrophone(qint16 *frame) override
    {
        const std::lock_guard lock(m_mutex);
        const qsizetype taken
            = m_microphone ? m_microphone->m_queue.pop(reinterpret_cast<char *>(frame), kFrameBytes) : 0;
        // Covers a missing microphone, an empty queue and a piece shorter than a frame alike: the
        // caller gets a full frame each time.
        std::memset(reinterpret_cast<char *>(frame) + taken, 0, size_t(kFrameBytes - taken));
    }

    void playSpeaker(const qint16 *frame) override
    {
        // The lock also keeps two render() calls from running the speaker's converter at the same
        // time.
        const std::lock_guard lock(m_mutex);
        if (m_speaker)
            m_speaker->add(frame);
    }

private:
    void openMicrophone()
    {
        QString reason;
        const QAudioDevice device = inputDevice({}, &reason);
        if (device.isNull()) {
            traceTapi(QStringLiteral("call microphone: %1; it stays silent").arg(reason));
            return;
        }
        const QAudioFormat format = deviceFormat(device);
        // Buffer and source are given the same format; the converter would misread the bytes
        // otherwise.
        m_microphone = std::make_unique<MicrophoneBuffer>(format);
        m_source = std::make_unique<QAudioSource>(device, format);
        // Watched before the start, so that an error while opening is traced too.
        watch(m_source.get(), QStringLiteral("microphone"));
        m_source->start(m_microphone.get());
    }

    void openSpeaker()
    {
        QString reason;
        const QAudioDevice device = outputDevice({}, &reason);
        if (device.isNull()) {
            traceTapi(QStringLiteral("call speaker: %1; it stays silent").arg(reason));
            return;
        }
        const QAudioFormat format = deviceFormat(device);
        m_speaker = std::make_unique<SpeakerBuffer>(format);
        m_sink = std::make_unique<QAudioSink>(device, format);
        // The size has to be set before start() to take effect. It asks for 100 ms, which in the
        // call's own format is 1600 bytes.
        m_sink->setBufferSize(format.bytesForDuration(100000));
        watch(m_sink.get(), QStringLiteral("speaker"));
        m_sink->start(m_speaker.get());
    }

    // A device that stops with an error is traced; its side of the call is silent from then.
    template <typename Device> static void watch(Device *device, const QString &side)
    {
        // The device is also the connection's context object, so the lambda cannot run with a
        // dangling pointer.
        QObject::connect(device, &Device::stateChanged, device, [device, side](QAudio::State state) {
            if (state == QAudio::StoppedState && device->error() != QAudio::NoError)
                traceTapi(QStringLiteral("call %1 failed (error %2); the call goes on with silence")
                              .arg(side)
                              .arg(int(device->error())));
        });
    }

    // Held while a frame is taken or added. The source and the sink are not under it, as only the
    // opening thread touches them.
    std::mutex m_mutex;
    std::unique_ptr<MicrophoneBuffer> m_microphone;
    std::unique_ptr<SpeakerBuffer> m_speaker;
    // After the buffers: stopped before the buffers go.
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

void CallEndpoint::capture(qint16 *frame)
{
    readMicrophone(frame);
    // The volume is read once per frame, so a change made meanwhile takes effect from the next
    // frame and never within one.
    applyVolume(frame, m_microphoneVolume.load());
}

void CallEndpoint::render(const qint16 *frame)
{
    // The caller's frame is const and may be used again, so the volume is applied to a copy.
    qint16 played[kCallFrameSamples];
    std::memcpy(played, frame, sizeof(played));
    applyVolume(played, m_speakerVolume.load());
    playSpeaker(played);
}

void CallEndpoint::setMicrophoneVolume(int volume)
{
    // Keeps the range applyVolume() relies on: a negative volume would invert the samples, and one
    // above the maximum could overflow them.
    m_microphoneVolume = std::clamp(volume, 0, kMaxCallVolume);
}

void CallEndpoint::setSpeakerVolume(int volume)
{
    m_speakerVolume = std::clamp(volume, 0, kMaxCallVolume);
}

// The choice is made once for each endpoint; switching the null devices later does not change one
// already open.
std::shared_ptr<CallEndpoint> openCallEndpoint()
{
    if (usesNullDevice())
        return std::make_shared<NullCallEndpoint>();
    return std::make_shared<DesktopCallEndpoint>();
}

} // namespace Audio
