/*
 * Turns prompt files into PCM for a line and PCM into AVI recordings. A format travels as 16
 * little-endian bytes, and small readers pick its fields out by offset without a bounds check. The
 * samples of a wave file are found through its chunk layout, those of an AVI file by searching its
 * bytes for chunk names. An AviRecorder is driven in the order open, write, close, because sizes
 * unknown at the start are patched in at the end. Prompt timings are cached per thread, while the
 * table of prompt copies is shared by all threads under a lock.
 */
#include "platform/telephony/sim_media.h"

#include "core/path_watch.h"
#include "core/wave_file.h"
#include "core/wave_header.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Tel::Media {

namespace {

// Audio bytes in a full "00wb" chunk, half a second at 16000 bytes a second. The last chunk of a
// recording may be shorter.
constexpr quint32 kRecordingChunk = 8000;
// An hour of 16-bit audio at 16 kHz: more than any caller says.
constexpr qint64 kLongestWaveBytes = 3600LL * 32000;

// The bytes are read straight from the buffer, so the caller must know that at + 2 does not pass
// its end.
quint16 le16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 le32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *id, const QByteArray &body)
{
    // The stored size counts the body without the eight bytes of name and size: a 16-byte body
    // makes a 24-byte chunk.
    return QByteArray(id, 4) + le32(quint32(body.size())) + body;
}

QByteArray list(const char *type, const QByteArray &body)
{
    // The list type is part of the body, so it adds 4 to the stored size.
    return chunk("LIST", QByteArray(type, 4) + body);
}

// Reads bytes 14 and 15, so the format must have its full 16 bytes.
int bitsOf(const QByteArray &format)
{
    return le16At(format, 14);
}

// One sample as a signed 16-bit value.
int sampleAt(const char *frame, int bits)
{
    // 8-bit PCM is unsigned around 128, 16-bit PCM signed around 0. Shifting brings both to one
    // scale: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
    if (bits == 8)
        return (int(quint8(*frame)) - 128) << 8;
    return qFromLittleEndian<qint16>(frame);
}

// The reverse of sampleAt(), with clipping first: a sum of 40000 is stored as 32767, or as the
// byte 255 in 8 bits, instead of wrapping round to a negative sample.
void putSample(char *at, int value, int bits)
{
    value = std::clamp(value, -32768, 32767);
    if (bits == 8)
        *at = char(quint8((value >> 8) + 128));
    else
        qToLittleEndian(qint16(value), at);
}

// Returns false in every case, so a caller can set the reason and leave in one statement; a null
// error drops the reason.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// A regular file read whole with one open and one status: played prompts are read at every
// start, so no more than that.
bool readWhole(const QString &path, qint64 longest, QByteArray *bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno)));
    // The status is taken from the open descriptor, so the checks and the read concern the same
    // file even if the path is replaced meanwhile.
    struct stat status;
    bool read = false;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        fail(error, QStringLiteral("%1 is not a file").arg(path));
    } else if (status.st_size > longest) {
        fail(error, QStringLiteral("%1 is too long for a call").arg(path));
    } else {
        bytes->resize(qsizetype(status.st_size));
        qsizetype done = 0;
        // Starts above zero so that the loop is entered; an empty file skips it and counts as
        // read, with no bytes.
        ssize_t got = 1;
        while (done < bytes->size() && got > 0) {
            got = ::read(fd, bytes->data() + done, std::size_t(bytes->size() - done));
            // An interrupted read is no failure: a positive value keeps the loop going, and done
            // stays where it was.
            if (got < 0 && errno == EINTR)
                got = 1;
            else if (got > 0)
                done += got;
        }
        // A file that shrank after the status was taken ends the loop early, and the unread tail
        // of the buffer is cut off.
        bytes->truncate(done);
        read = got >= 0;
        if (!read)
            fail(error, QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(errno)));
    }
    ::close(fd);
    return read;
}

} // namespace

QByteArray pcmFormat(quint16 channels, quint32 samplesPerSecond, quint16 bitsPerSample)
{
    return QByteArray::fromStdString(::Wave::pcmFormat(channels, samplesPerSecond, bitsPerSample));
}

quint32 byteRateOf(const QByteArray &format)
{
    return format.size() >= 16 ? le32At(format, 8) : 0;
}

char silenceByteOf(const QByteArray &format)
{
    return format.size() >= 16 && bitsOf(format) == 8 ? char(128) : char(0);
}

qint64 bytesForMs(const QByteArray &format, qint64 ms)
{
    if (format.size() < 16 || ms <= 0)
        return 0;
    // Dividing and multiplying by the frame size rounds down to whole frames. At 11025 Hz, 16-bit
    // mono, 20 ms is 22050 * 20 / 1000 = 441 bytes, which becomes 440. A frame size of 0 is taken
    // as 1 to keep the division valid.
    const qint64 align = qMax<quint16>(1, le16At(format, 12));
    return qint64(byteRateOf(format)) * ms / 1000 / align * align;
}

namespace {

// Where the format and the samples of a wave file's bytes lie, for 8- or 16-bit PCM only.
struct WaveLayout {
    qsizetype formatAt = 0;
    qsizetype dataAt = 0;
    qsizetype dataSize = 0;
};

bool layoutOf(const QByteArray &bytes, const QString &path, WaveLayout *layout, QString *error)
{
    ::Wave::SampleLayout found;
    ::Wave::Error reason;
    const QByteArray name = QFile::encodeName(path);
    if (!::Wave::findSamples(std::string_view(bytes.constData(), std::size_t(bytes.size())),
            std::string_view(name.constData(), std::size_t(name.size())), &found, &reason))
        return fail(error, QString::fromStdString(::Wave::errorText(reason, {})));
    const QByteArray format = QByteArray::fromStdString(found.format);
    // Format tag 1 is PCM. Zero channels are refused as well, and *layout is left untouched on any
    // failure.
    if (le16At(format, 0) != 1 || (bitsOf(format) != 8 && bitsOf(format) != 16) || le16At(format, 2) == 0)
        return fail(error, QStringLiteral("%1 is not 8- or 16-bit PCM").arg(path));
    *layout = { qsizetype(found.formatOffset), qsizetype(found.dataOffset), qsizetype(found.dataSize) };
    return true;
}

} // namespace

bool readWave(const QString &path, Wave *wave, QString *error)
{
    QByteArray bytes;
    if (!readWhole(path, kLongestWaveBytes, &bytes, error))
        return false;
    WaveLayout layout;
    if (!layoutOf(bytes, path, &layout, error))
        return false;
    // Just the 16 common bytes are kept, even of a longer "fmt " chunk. The wave is written to
    // after both steps have succeeded, so a failure leaves it as it was.
    wave->format = bytes.mid(layout.formatAt, 16);
    wave->samples = bytes.mid(layout.dataAt, layout.dataSize);
    return true;
}

QByteArray convertPcm(const Wave &wave, const QByteArray &toFormat)
{
    // Equal formats need no work, and this path also hands back stereo samples unmixed if the
    // target format is the same stereo one.
    if (wave.format.left(16) == toFormat.left(16))
        return wave.samples;
    const int fromBits = bitsOf(wave.format);
    const int channels = qMax<int>(1, le16At(wave.format, 2));
    const qint64 fromRate = qMax<quint32>(1, le32At(wave.format, 4));
    const int frameBytes = channels * fromBits / 8;
    // A partial frame at the end is dropped by the division.
    const qint64 frames = wave.samples.size() / frameBytes;
    const int toBits = bitsOf(toFormat);
    const qint64 toRate = le32At(toFormat, 4);
    // The playing time is kept: 16000 frames at 16000 Hz become 8000 frames at 8000 Hz. A target
    // rate of 0 gives no frames, so the loop below does not divide by it.
    const qint64 outFrames = frames * toRate / fromRate;
    QByteArray out(outFrames * toBits / 8, '\0');
    for (qint64 i = 0; i < outFrames; ++i) {
        // Takes the source frame at or just before the same moment, without interpolation. From
        // 16000 to 8000 Hz output frame 3 reads frame 6; from 8000 to 16000 Hz frames 6 and 7 both
        // read frame 3.
        const char *frame = wave.samples.constData() + (i * fromRate / toRate) * frameBytes;
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sampleAt(frame + c * fromBits / 8, fromBits);
        // The channels are averaged into one; as each is within 16 bits, so is the mean.
        putSample(out.data() + i * toBits / 8, sum / channels, toBits);
    }
    return out;
}

void mixInto(QByteArray *target, qint64 offset, const QByteArray &samples, const QByteArray &format)
{
    const int bits = bitsOf(format);
    const int step = bits / 8;
    const qint64 end = qMin<qint64>(target->size(), offset + samples.size());
    // A negative offset skips the samples that would lie before the target: with -320, mixing
    // starts at target byte 0 with sample byte 320.
    for (qint64 at = qMax<qint64>(0, offset); at + step <= end; at += step) {
        char *into = target->data() + at;
        putSample(into, sampleAt(into, bits) + sampleAt(samples.constData() + (at - offset), bits), bits);
    }
}

AviRecorder::AviRecorder(QIODevice *device, const QByteArray &format)
    : m_device(device)
    , m_format(format.left(16))
{
}

// The headers of recordingAvi(), then an open "movi" list whose size close() fills in.
bool AviRecorder::open()
{
    // The device must be open for writing, seekable and at position 0, since close() seeks to
    // absolute positions. Header fields not set here stay zero.
    QByteArray mainHeader(56, '\0');
    qToLittleEndian(kRecordingChunk, mainHeader.data() + 28);
    qToLittleEndian(quint32(1), mainHeader.data() + 24); // streams
    QByteArray streamHeader(56, '\0');
    streamHeader.replace(0, 4, "auds");
    qToLittleEndian(quint32(le16At(m_format, 12)), streamHeader.data() + 20); // scale
    // Rate divided by scale gives the sample frames a second: 16000 / 2 = 8000 for 16-bit mono at
    // 8000 Hz.
    qToLittleEndian(byteRateOf(m_format), streamHeader.data() + 24); // rate
    qToLittleEndian(kRecordingChunk, streamHeader.data() + 36); // suggested buffer size
    QByteArray extendedHeader(248, '\0');
    const QByteArray headers = list("hdrl",
        chunk("avih", mainHeader) + list("strl", chunk("strh", streamHeader) + chunk("strf", m_format))
            + list("odml", chunk("dmlh", extendedHeader)));
    const QByteArray start = QByteArray("RIFF") + le32(0) + "AVI " + headers + "LIST" + le32(0) + "movi";
    // The header ends with the list's size and "movi", four bytes each, so the size field lies 8
    // bytes before the end.
    m_moviSizeAt = start.size() - 8;
    return m_device->write(start) == start.size();
}

bool AviRecorder::write(const QByteArray &samples)
{
    // Audio may come in pieces of any length. If 20000 bytes are pending, two chunks of 8000 go
    // out and 4000 wait for the next call or close().
    m_pending += samples;
    qsizetype at = 0;
    for (; m_pending.size() - at >= qsizetype(kRecordingChunk); at += kRecordingChunk) {
        if (!writeChunk(m_pending.mid(at, kRecordingChunk)))
            return false;
    }
    m_pending.remove(0, at);
    return true;
}

bool AviRecorder::writeChunk(const QByteArray &piece)
{
    // The entry is made before m_moviBytes grows, because it holds the chunk's offset counted from
    // the word "movi": 4 for the first chunk, 4 + 8008 = 4012 for the second. The flag 0x10 marks
    // a key frame.
    m_index += QByteArray("00wb") + le32(0x10) + le32(quint32(4 + m_moviBytes)) + le32(quint32(piece.size()));
    const QByteArray bytes = chunk("00wb", piece);
    m_moviBytes += bytes.size();
    return m_device->write(bytes) == bytes.size();
}

bool AviRecorder::close()
{
    // The remainder goes out as a short last chunk before the index is written, so that the index
    // lists it too.
    if (!m_pending.isEmpty() && !writeChunk(std::exchange(m_pending, {})))
        return false;
    const QByteArray index = chunk("idx1", m_index);
    if (m_device->write(index) != index.size())
        return false;
    // The RIFF size covers everything after its own first 8 bytes. The "movi" size covers its type
    // word and the chunks but not the index, which follows the list. The device is left at the end
    // of the file.
    const qint64 end = m_device->pos();
    const bool sized = m_device->seek(4) && m_device->write(le32(quint32(end - 8))) == 4 && m_device->seek(m_moviSizeAt)
        && m_device->write(le32(quint32(4 + m_moviBytes))) == 4;
    return sized && m_device->seek(end);
}

QByteArray recordingAvi(const QByteArray &format, const QByteArray &samples)
{
    // The recorder writes to memory here, so the results of its calls are not looked at.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AviRecorder recorder(&buffer, format);
    recorder.open();
    recorder.write(samples);
    recorder.close();
    return buffer.data();
}

bool readPrompt(const QString &path, Wave *wave)
{
    if (!path.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
        return readWave(path, wave);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype format = bytes.indexOf("strf");
    // 24 is the chunk's 8 bytes of name and size plus the 16 format bytes.
    if (format < 0 || format + 24 > bytes.size())
        return false;
    wave->format = bytes.mid(format + 8, 16);
    wave->samples.clear();
    // The index after the audio names its chunks too.
    const qsizetype index = bytes.lastIndexOf("idx1");
    const qsizetype end = index < 0 ? bytes.size() : index;
    // Each search resumes behind the chunk just taken, so the letters "00wb" inside its audio are
    // not mistaken for another chunk.
    for (qsizetype at = bytes.indexOf("00wb"); at >= 0 && at + 8 <= end; at = bytes.indexOf("00wb", at)) {
        const quint32 size = le32At(bytes, at + 4);
        wave->samples += bytes.mid(at + 8, size);
        at += 8 + size;
    }
    return true;
}

namespace {

bool measurePrompt(const QString &path, qint64 *ms, QByteArray *bytes);

// A line plays the same prompts again and again: each is read once and kept until its
// folder's notices tell of a change (files without notices are read at every play).
struct HeardPrompt {
    quint64 watchMark = 0;
    qint64 ms = 0;
    QByteArray bytes;
};
// Limits both a single kept prompt and the sum kept by one thread.
constexpr qint64 kHeardBytes = 8 * 1024 * 1024;

// The bytes field must equal the summed sizes of the entries, so each insert and erase adjusts it.
struct HeardPrompts {
    QHash<QString, HeardPrompt> byPath;
    qint64 bytes = 0;
};

} // namespace

bool promptDurationMs(const QString &path, qint64 *ms, QByteArray *bytes)
{
    // The watch is per thread, so the prompts kept with its marks are too.
    thread_local HeardPrompts heard;
    const auto known = heard.byPath.constFind(path);
    if (known != heard.byPath.cend()) {
        if (PathWatch::unchanged(path, known->watchMark)) {
            *ms = known->ms;
            *bytes = known->bytes;
            return true;
        }
        // The size is subtracted first, because erasing the entry invalidates known.
        heard.bytes -= known->bytes.size();
        heard.byPath.erase(known);
    }
    // The mark is taken before the read: one taken afterwards could stand for a newer file than
    // the bytes kept with it.
    const quint64 watchMark = PathWatch::mark(path);
    if (!measurePrompt(path, ms, bytes))
        return false;
    // A mark of 0 means that the prompt is not kept. With 6 MiB kept, a new prompt of 3 MiB clears
    // the others and stays alone.
    if (watchMark != 0 && bytes->size() <= kHeardBytes) {
        // Full: the kept prompts start afresh rather than keep a reckoning of their ages.
        if (heard.bytes + bytes->size() > kHeardBytes) {
            heard.byPath.clear();
            heard.bytes = 0;
        }
        heard.byPath.insert(path, { watchMark, *ms, *bytes });
        heard.bytes += bytes->size();
    }
    return true;
}

namespace {

bool measurePrompt(const QString &path, qint64 *ms, QByteArray *bytes)
{
    const bool avi = path.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
    // An AVI recording may be of any length, whereas a wave is held to the one-hour limit. *bytes
    // may have been filled even when false is returned.
    if (!readWhole(path, avi ? std::numeric_limits<qint64>::max() : kLongestWaveBytes, bytes, nullptr))
        return false;
    if (avi) {
        const qsizetype format = bytes->indexOf("strf");
        const qsizetype audio = bytes->indexOf("00wb");
        if (format < 0 || audio < 0 || format + 24 > bytes->size())
            return false;
        // The byte rate is at offset 8 of the format, behind the chunk's 8 header bytes. At 16000
        // bytes a second, 32000 bytes last 2000 ms; a rate of 0 gives 0 ms.
        const quint32 byteRate = le32At(*bytes, format + 16);
        *ms = byteRate ? (bytes->size() - audio) * 1000 / byteRate : 0;
        return true;
    }
    WaveLayout layout;
    if (!layoutOf(*bytes, path, &layout, nullptr))
        return false;
    const quint32 byteRate = le32At(*bytes, layout.formatAt + 8);
    *ms = byteRate ? layout.dataSize * 1000 / byteRate : 0;
    return true;
}

} // namespace

namespace {

struct PromptCopies {
    QMutex lock;
    QHash<QString, QString> promptOfCopy; // one entry a copy file: the lines reuse their names
};

PromptCopies &promptCopies()
{
    // Built at the first call, which C++ makes safe even when several threads arrive together.
    static PromptCopies copies;
    return copies;
}

} // namespace

void notePromptCopy(const QString &copyPath, const QString &promptPath)
{
    PromptCopies &copies = promptCopies();
    const QString prompt = QFileInfo(promptPath).fileName();
    // The names are worked out before the lock is taken, which keeps path handling out of the
    // locked section. A copy given by a relative path gets two keys, and noting it again replaces
    // the prompt under both.
    const QString absolute = QFileInfo(copyPath).absoluteFilePath();
    const QMutexLocker locked(&copies.lock);
    copies.promptOfCopy.insert(absolute, prompt);
    // The line names the copy as it named it here when it plays it: found without a look at
    // the file system.
    if (copyPath != absolute)
        copies.promptOfCopy.insert(copyPath, prompt);
}

QString promptNameOf(const QString &path)
{
    PromptCopies &copies = promptCopies();
    {
        const QMutexLocker locked(&copies.lock);
        const auto named = copies.promptOfCopy.constFind(path);
        if (named != copies.promptOfCopy.cend())
            return *named;
    }
    // Reached when the path was not noted in this spelling. The lock is released while the path is
    // examined, then the absolute form is tried, with the file's own name as the fallback.
    const QFileInfo file(path);
    const QMutexLocker locked(&copies.lock);
    return copies.promptOfCopy.value(file.absoluteFilePath(), file.fileName());
}

} // namespace Tel::Media
