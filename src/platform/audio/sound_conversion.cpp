/*
 * Turns sound from one PCM format into another, with 16-bit signed samples as the common form
 * between. convertPcm widens the input, hands it to resample at its own channel count, then remaps
 * channels and writes the target's sample format. Resampler does the rate step for sound that
 * arrives in pieces and keeps libsoxr's state between calls. The wave header helpers judge and
 * translate the 16 format bytes; pcmRefusal has to pass them before pcmAudioFormat gives a
 * meaningful result.
 */
#include "platform/audio/sound_conversion.h"

#include "core/wave_file.h"

#include <QAudioFormat>
#include <QtEndian>

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Audio {

namespace {

// One sample as 16 bits signed, whatever its stored format.
short readSample(const char *at, QAudioFormat::SampleFormat format)
{
    // The samples are copied out with memcpy because a byte buffer promises no alignment for wider
    // types.
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit sound is silent at 128, so 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        return short((int(quint8(*at)) - 128) << 8);
    case QAudioFormat::Int16: {
        qint16 value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    case QAudioFormat::Int32: {
        qint32 value;
        std::memcpy(&value, at, sizeof value);
        // Keeps the upper 16 bits; the lower ones are dropped, not rounded.
        return short(value >> 16);
    }
    case QAudioFormat::Float: {
        float value;
        std::memcpy(&value, at, sizeof value);
        // Clamped first, because a float sample may lie outside -1 to 1 and would not fit a short:
        // 1.5 gives 32767.
        return short(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    default:
        return 0;
    }
}

// The reverse of readSample: at must have room for one sample of the format. An unknown format
// writes nothing.
void writeSample(short value, char *at, QAudioFormat::SampleFormat format)
{
    switch (format) {
    // The clamp matters at the top: 32767 / 256 rounds to 128, and 128 + 128 = 256 would wrap to 0
    // in a byte, turning the loudest sample into the lowest.
    case QAudioFormat::UInt8:
        *at = char(quint8(std::clamp(std::lround(value / 256.0) + 128, 0L, 255L)));
        break;
    case QAudioFormat::Int16: {
        const qint16 sample = value;
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Int32: {
        const qint32 sample = qint32(value) << 16;
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Float: {
        // Dividing by 32768 puts -32768 at exactly -1.0 and 32767 just below 1.0.
        const float sample = float(value) / 32768.0f;
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    default:
        break;
    }
}

soxr_quality_spec_t qualitySpec(ResampleQuality quality)
{
    // 8 kHz telephone sound: libsoxr's medium quality keeps 16 bits of precision, as much as
    // a line's 16-bit samples hold and more than its codec passes, and a pass band up to
    // 91% of the 4 kHz Nyquist limit, past the top of the telephone band (3.4 kHz). Its
    // low quality would end the pass band at 2.7 kHz; the high quality's 20 bits only cost
    // time.
    return soxr_quality_spec(quality == ResampleQuality::Telephone ? SOXR_MQ : SOXR_HQ, 0);
}

// convertPcm divides by the frame size and the input rate, so a format must be valid before it
// gets there. The channel limit matches its remapping, which knows only mono and stereo.
bool supported(const QAudioFormat &format)
{
    return format.isValid() && (format.channelCount() == 1 || format.channelCount() == 2)
        && format.sampleFormat() != QAudioFormat::Unknown;
}

} // namespace

// Input and output must be different vectors: the output is cleared before the input is read. On a
// failure the output is left empty.
bool resample(const std::vector<short> &input, int channels, int inputRate, int outputRate, std::vector<short> *output,
    QString *error)
{
    output->clear();
    // Equal rates need no filter, so the samples are copied unchanged.
    if (input.empty() || inputRate == outputRate) {
        *output = input;
        return true;
    }
    const std::size_t frames = input.size() / std::size_t(channels);
    // Room for the expected length, rounded up, plus 16 spare frames: 8000 frames from 8000 to
    // 44100 Hz get 44116. The vector counts samples, libsoxr counts frames, hence the factor of
    // channels here and the division below.
    output->resize((std::size_t(std::ceil(double(frames) * outputRate / inputRate)) + 16) * std::size_t(channels));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = qualitySpec(ResampleQuality::High);
    std::size_t written = 0;
    const soxr_error_t failure = soxr_oneshot(inputRate, outputRate, unsigned(channels), input.data(), frames, nullptr,
        output->data(), output->size() / std::size_t(channels), &written, &io, &quality, nullptr);
    if (failure) {
        if (error)
            *error = QString::fromUtf8(failure);
        output->clear();
        return false;
    }
    // Cuts off the room that was not filled.
    output->resize(written * std::size_t(channels));
    return true;
}

// Owns the libsoxr handle. Defined here so that the header needs no soxr.h; the Resampler's
// destructor is in this file because it needs the complete type.
struct Resampler::Soxr {
    soxr_t handle = nullptr;
    ~Soxr() { soxr_delete(handle); }
};

// A failure does not throw: it is kept in m_error, and process then returns -1 without touching
// the handle.
Resampler::Resampler(int channels, int inputRate, int outputRate, ResampleQuality quality)
    : m_soxr(std::make_unique<Soxr>())
    , m_ratio(double(outputRate) / double(inputRate))
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t spec = qualitySpec(quality);
    soxr_error_t failure = nullptr;
    m_soxr->handle = soxr_create(inputRate, outputRate, unsigned(channels), &failure, &io, &spec, nullptr);
    if (failure || !m_soxr->handle)
        m_error = QString::fromUtf8(failure ? failure : "the resampler cannot be made");
}

Resampler::~Resampler() = default;

// The expected output rounded up, plus a fixed reserve: 480 frames from 24000 to 8000 Hz give 160
// + 1024 = 1184.
std::size_t Resampler::roomFor(std::size_t frames) const
{
    // What the filters held back from earlier input comes out with it.
    return std::size_t(std::ceil(double(frames) * m_ratio)) + 1024;
}

// A null input tells libsoxr that the sound has ended, which makes it release what its filters
// hold. A failure is lasting: m_error stays set and later calls return -1 at once.
qsizetype Resampler::process(const short *input, std::size_t frames, short *output, std::size_t room)
{
    if (!m_error.isEmpty())
        return -1;
    std::size_t made = 0;
    const soxr_error_t failure = soxr_process(m_soxr->handle, input, frames, nullptr, output, room, &made);
    if (failure) {
        m_error = QString::fromUtf8(failure);
        return -1;
    }
    return qsizetype(made);
}

// Any depth other than 8 comes out as Int16, so callers with an unchecked header ask pcmRefusal
// first.
QAudioFormat pcmAudioFormat(int sampleRate, int channels, int bitsPerSample)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

namespace {

struct WaveFields {
    int tag;
    int channels;
    quint32 rate;
    int bits;
};

// The string must hold at least 16 bytes; the length is not checked here. Fields are read as
// little-endian on any host. Bytes 8 to 13, the byte rate and block alignment, are not used, as
// the frame size follows from channels and bits.
WaveFields waveFields(const std::string &format)
{
    const auto field16 = [&](int at) { return int(qFromLittleEndian<quint16>(format.data() + at)); };
    return { field16(0), field16(2), qFromLittleEndian<quint32>(format.data() + 4), field16(14) };
}

} // namespace

QAudioFormat pcmAudioFormat(const std::string &waveFormat)
{
    const WaveFields fields = waveFields(waveFormat);
    return pcmAudioFormat(int(fields.rate), fields.channels, fields.bits);
}

QString waveErrorText(const Wave::Error &error)
{
    return QString::fromStdString(Wave::errorText(error, qt_error_string(error.systemError).toStdString()));
}

// The first failed check decides the message: a compressed stereo file is refused for its tag,
// whatever its depth.
QString pcmRefusal(const QString &path, const std::string &waveFormat)
{
    const WaveFields fields = waveFields(waveFormat);
    if (fields.tag != 1)
        return QStringLiteral("%1: the samples are compressed (format %2); only PCM plays").arg(path).arg(fields.tag);
    if (fields.bits != 8 && fields.bits != 16)
        return QStringLiteral("%1: the samples are %2-bit; only 8- and 16-bit PCM plays").arg(path).arg(fields.bits);
    if (fields.channels != 1 && fields.channels != 2)
        return QStringLiteral("%1: %2 channels; only mono and stereo play").arg(path).arg(fields.channels);
    // The upper bound is there because pcmAudioFormat casts the rate to int, where a larger value
    // would turn negative.
    if (fields.rate == 0 || fields.rate > quint32(std::numeric_limits<int>::max()))
        return QStringLiteral("%1: the sample rate %2 is not valid").arg(path).arg(fields.rate);
    return {};
}

// On failure the output is left as it was, since it is first resized after resampling has
// succeeded.
bool convertPcm(
    const QByteArray &input, const QAudioFormat &from, const QAudioFormat &to, QByteArray *output, QString *error)
{
    if (!supported(from) || !supported(to)) {
        if (error)
            *error = QStringLiteral("the sound format cannot be converted");
        return false;
    }
    const int inChannels = from.channelCount();
    const int inBytes = from.bytesPerSample();
    // Bytes after the last whole frame are dropped: 10 bytes of 16-bit stereo are 2 frames, with 2
    // bytes ignored.
    const qsizetype frames = input.size() / from.bytesPerFrame();
    std::vector<short> wide(std::size_t(frames * inChannels));
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = readSample(input.constData() + qsizetype(i) * inBytes, from.sampleFormat());

    std::vector<short> resampled;
    if (!resample(wide, inChannels, from.sampleRate(), to.sampleRate(), &resampled, error))
        return false;

    const int outChannels = to.channelCount();
    const std::size_t outFrames = resampled.size() / std::size_t(inChannels);
    const int outBytes = to.bytesPerSample();
    output->resize(qsizetype(outFrames) * to.bytesPerFrame());
    char *at = output->data();
    // The resampled data still has the input's channel count, so it is stepped through in input
    // frames while at advances by one output sample. The average is formed in int, because two
    // samples of 32767 add up to 65534, too much for a short.
    for (std::size_t frame = 0; frame < outFrames; ++frame) {
        const short *in = resampled.data() + frame * std::size_t(inChannels);
        // Stereo to mono averages; mono to stereo repeats.
        const short mono = inChannels == 2 ? short((int(in[0]) + int(in[1])) / 2) : in[0];
        for (int channel = 0; channel < outChannels; ++channel, at += outBytes)
            writeSample(outChannels == inChannels ? in[channel] : mono, at, to.sampleFormat());
    }
    return true;
}

} // namespace Audio
