/*
 * Builds a wave file in memory from blocks of engine samples. The constructor leaves room for the
 * header, add resamples each block onto the end, and finish drains the resampler and fills in the
 * header once the length is known. A resampling failure is kept in m_failure, which makes later
 * blocks do nothing and finish fail.
 */
#include "platform/speech/line_format_writer.h"

#include "core/wave_header.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace Speech {

LineFormatWriter::LineFormatWriter(int engineRate, WaveFormat format, double expectedEngineSamples)
    : m_sampleRate(format == WaveFormat::Pcm11kHz8BitMono ? 11025 : 8000)
    , m_bitsPerSample(format == WaveFormat::Pcm11kHz8BitMono ? 8 : 16)
    , m_resampler(1, engineRate, m_sampleRate, Audio::ResampleQuality::Telephone)
{
    // 22050 samples at 22050 Hz for 8000 Hz 16-bit give 16000 bytes, plus 4096 to spare.
    const double expectedBytes = expectedEngineSamples * m_sampleRate / engineRate * (m_bitsPerSample / 8) + 4096;
    m_wave.reserve(qsizetype(qMin(expectedBytes, double(std::numeric_limits<quint32>::max()))));
    m_wave.resize(qsizetype(Wave::kHeaderBytes));
}

void LineFormatWriter::add(const short *samples, int count)
{
    // An empty block must not get through: a count of 0 is how finish asks the resampler for its
    // remainder.
    if (count > 0)
        resample(samples, std::size_t(count));
}

// Success moves the bytes out, so a writer serves for one speech.
bool LineFormatWriter::finish(QByteArray *Wave, QString *Error)
{
    for (bool more = true; more;)
        more = resample(nullptr, 0);
    if (!m_failure.isEmpty()) {
        *Error = m_failure;
        return false;
    }
    const qsizetype dataBytes = m_wave.size() - qsizetype(Wave::kHeaderBytes);
    // The header holds sizes in 32 bits, so data and header together must fit.
    if (quint64(dataBytes) > std::numeric_limits<quint32>::max() - Wave::kHeaderBytes) {
        *Error = QStringLiteral("the speech is too long for a wave file");
        return false;
    }
    const std::string head
        = Wave::header(Wave::pcmFormat(1, quint32(m_sampleRate), quint16(m_bitsPerSample)), quint32(dataBytes));
    std::memcpy(m_wave.data(), head.data(), head.size());
    *Wave = std::move(m_wave);
    return true;
}

// Straight into the wave's bytes when they take 16-bit samples (the header's 44 bytes keep
// them aligned), through a block of its own otherwise. True when the room given was filled,
// so more may follow at the end.
bool LineFormatWriter::resample(const short *samples, std::size_t count)
{
    if (!m_failure.isEmpty())
        return false;
    const std::size_t room = m_resampler.roomFor(count);
    const qsizetype start = m_wave.size();
    if (m_bitsPerSample == 16)
        m_wave.resize(start + qsizetype(room * 2));
    // Checked after the resize, which may have moved the bytes.
    const bool direct = m_bitsPerSample == 16 && quintptr(m_wave.constData() + start) % alignof(short) == 0;
    if (!direct)
        m_block.resize(room);
    short *out = direct ? reinterpret_cast<short *>(m_wave.data() + start) : m_block.data();
    const qsizetype made = m_resampler.process(samples, count, out, room);
    // Shrinking ends the bytes with a terminating zero: only behind the samples kept.
    m_wave.resize(direct ? start + qMax(made, qsizetype(0)) * 2 : start);
    if (made < 0) {
        m_failure = m_resampler.error();
        return false;
    }
    // Converts in place, which changes nothing on a little-endian machine.
    if (direct)
        qToLittleEndian<qint16>(out, made, out);
    else
        append(out, made);
    return std::size_t(made) == room;
}

// 8-bit wave samples are unsigned with 128 as silence.
void LineFormatWriter::append(const short *samples, qsizetype count)
{
    const qsizetype start = m_wave.size();
    // Reached for 16-bit samples only when the wave's bytes were not aligned for short.
    if (m_bitsPerSample == 16) {
        m_wave.resize(start + count * 2);
        qToLittleEndian<qint16>(samples, count, m_wave.data() + start);
        return;
    }
    m_wave.resize(start + count);
    char *at = m_wave.data() + start;
    // 0 becomes 128 and -32768 becomes 0; 32767 rounds to 256 and is held at 255.
    for (qsizetype i = 0; i < count; ++i)
        at[i] = char(quint8(qBound(0L, std::lround(samples[i] / 256.0) + 128, 255L)));
}

} // namespace Speech
