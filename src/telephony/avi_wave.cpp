/*
 * Turns AVI call recordings into wave files, and measures, checks, pads and joins wave prompts. A
 * conversion is one forward pass over the source: the stream header gives a buffer size, the
 * format chunk 16 format bytes, and the audio chunks are then copied behind a wave header whose
 * sizes are patched in at the end. The length of a recording held in memory is found on the same
 * path, with a writer that discards the bytes. Parsing wave chunks and joining prompts is left to
 * the Wave routines; Qt strings, byte arrays and error texts are converted around them.
 */
#include "telephony/avi_wave.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/wave_file.h"
#include "core/wave_header.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <limits>

namespace {

constexpr qint64 kAviSkip = 76; // RIFF header, header list header, start of the main header
constexpr int kStreamHeaderBytes = 48;
constexpr int kSuggestedBufferOffset = 36;
constexpr int kMarkerBlock = 40;
// Must stay even: applyGain works on 16-bit samples, and an odd piece size would split one between
// two pieces.
constexpr qint64 kCopyPiece = 64 * 1024; // a chunk is copied in pieces of at most this

quint32 le32(const QByteArray &bytes, int offset)
{
    // The length is not checked here: the array must hold at least offset + 4 bytes, which is why
    // the readers below test for 4, 16 or 48 bytes first.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

QByteArray le32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void setError(QString *error, const Wave::Error &reason)
{
    // Kept in a named variable because errorText gets only a view of these bytes, which must stay
    // alive during the call.
    const QByteArray systemText = qt_error_string(reason.systemError).toUtf8();
    setError(error,
        QString::fromStdString(
            Wave::errorText(reason, std::string_view(systemText.constData(), std::size_t(systemText.size())))));
}

std::string pathBytes(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The writer of a file that replaces a destination, with the messages of this module.
class ReplacingFile {
public:
    // The order is open, then write, patch and truncate, then commit. Only open and commit return
    // a result and pass on the reason, so a caller has to check both.
    explicit ReplacingFile(const QString &destination)
        : m_file(pathBytes(destination))
    {
    }
    bool open(QString *error) { return report(m_file.open(&m_reason), error); }
    void write(const QByteArray &bytes) { m_file.write(bytes.constData(), std::size_t(bytes.size())); }
    void patch(qint64 offset, const QByteArray &bytes)
    {
        m_file.patch(quint64(offset), std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    void truncate(qint64 length) { m_file.truncate(quint64(length)); }
    bool commit(QString *error) { return report(m_file.commit(&m_reason), error); }

private:
    bool report(bool done, QString *error)
    {
        if (!done)
            setError(error, m_reason);
        return done;
    }
    Wave::ReplacingFile m_file;
    Wave::Error m_reason;
};

// Writes the bytes beside the destination and renames them over it.
bool writeReplacing(const QString &Destination, const QByteArray &Bytes, QString *Error)
{
    ReplacingFile destination(Destination);
    if (!destination.open(Error))
        return false;
    destination.write(Bytes);
    return destination.commit(Error);
}

// Reads single bytes until the bytes read end in the marker; false at the end of the file.
bool scanForMarker(QIODevice &file, const QByteArray &marker)
{
    // Holds at most the last marker.size() bytes, so the marker is found at any offset. After a
    // match the next read starts right behind the marker, which the callers rely on to reach the
    // chunk's size field.
    QByteArray window;
    char byte;
    while (file.getChar(&byte)) {
        window.append(byte);
        if (window.size() > marker.size())
            window.remove(0, 1);
        if (window == marker)
            return true;
    }
    return false;
}

// Reads fixed blocks until one block holds the marker; false at the end of the file.
bool scanBlocksForMarker(QIODevice &file, const QByteArray &marker)
{
    for (;;) {
        // After a match the position is the end of this block, not of the marker; the search for
        // the first audio chunk goes on from there. A short last block is still searched before
        // the end is reported.
        const QByteArray block = file.read(kMarkerBlock);
        if (block.contains(marker))
            return true;
        if (block.size() < kMarkerBlock)
            return false;
    }
}

// Scales the 16-bit samples of a piece that starts on a sample boundary.
void applyGain(QByteArray &bytes, int gain)
{
    char *data = bytes.data();
    // The bound i + 1 leaves an odd last byte as it is.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const qint16 sample = qFromLittleEndian<qint16>(data + i);
        if (sample == 0)
            continue;
        // At gain 50 a sample of 1000 becomes 1000 / 100 * 50 = 500. The result is held to the
        // 16-bit range before it is stored, since a plain cast would wrap round.
        const qint64 scaled = Conv::roundHalfEven(double(sample) / 100.0 * gain);
        qToLittleEndian(qint16(qBound(qint64(-32768), scaled, qint64(32767))), data + i);
    }
}

// What the conversion needs from the headers: the largest size at which a chunk still counts as
// audio, and the 16 format bytes that go into the wave header unchanged.
struct AviStream {
    quint32 suggestedBufferSize = 0;
    QByteArray format;
};

// Steps 3 to 6 of the conversion: the stream header, the format and the extended header.
bool readAviStream(QIODevice &source, AviStream *stream)
{
    if (!source.seek(kAviSkip) || !scanForMarker(source, "strh"))
        return false;
    // Steps over the chunk's size field; a fixed 48 bytes are read whatever that size says. The
    // format chunk below is treated the same way, with 16 bytes.
    source.read(4);
    const QByteArray header = source.read(kStreamHeaderBytes);
    if (header.size() < kStreamHeaderBytes)
        return false;
    stream->suggestedBufferSize = le32(header, kSuggestedBufferOffset);
    if (!scanForMarker(source, "strf"))
        return false;
    source.read(4);
    stream->format = source.read(16);
    if (stream->format.size() < 16)
        return false;
    return scanBlocksForMarker(source, "odmldmlh");
}

// Copies one audio chunk in pieces; returns the bytes copied (fewer at the end of the file).
template <class Writer> qint64 copyChunk(QIODevice &source, Writer &destination, quint32 size, int gain)
{
    // Counts what was really read. When the file ends inside a chunk, this sum and not the size
    // the chunk claims goes into the wave header.
    qint64 copied = 0;
    qint64 left = size;
    while (left > 0) {
        QByteArray piece = source.read(qMin(left, kCopyPiece));
        if (piece.isEmpty())
            break;
        if (gain < 100)
            applyGain(piece, gain);
        destination.write(piece);
        copied += piece.size();
        left -= piece.size();
    }
    return copied;
}

// The audio chunks from the stream format on, copied; returns the bytes copied. Chunks
// larger than the stream's suggested buffer are not audio and are skipped.
template <class Writer> qint64 copyAudio(QIODevice &source, const AviStream &stream, Writer &destination, int gain)
{
    // The scan stops at the first audio chunk's size field, so each turn of the loop starts with a
    // size and ends by reading the next chunk's id. lastId is still empty on the first turn. After
    // that, size alone decides: with a suggested buffer of 4096, a chunk of 1600 bytes is copied
    // and one of 9000 skipped. The index chunk "idx1" ends the audio.
    const bool hasAudio = scanForMarker(source, "00wb");
    qint64 total = 0;
    QByteArray lastId;
    while (hasAudio && lastId != "idx1" && !source.atEnd()) {
        const QByteArray sizeBytes = source.read(4);
        if (sizeBytes.size() < 4)
            break;
        const quint32 size = le32(sizeBytes, 0);
        if (size > stream.suggestedBufferSize)
            source.skip(size);
        else
            total += copyChunk(source, destination, size, gain);
        lastId = source.read(4);
    }
    return total;
}

// Counts what the conversion would write.
struct CountingWriter {
    // The total comes from what copyChunk returns, so nothing has to be kept here.
    void write(const QByteArray &) { }
};

} // namespace

QByteArray pcmFormat(quint16 Channels, quint32 SamplesPerSecond, quint16 BitsPerSample)
{
    return QByteArray::fromStdString(Wave::pcmFormat(Channels, SamplesPerSecond, BitsPerSample));
}

QByteArray waveHeader(const QByteArray &Format, quint32 DataSize)
{
    return QByteArray::fromStdString(
        Wave::header(std::string_view(Format.constData(), std::size_t(Format.size())), DataSize));
}

bool readWaveContents(const QString &Path, WaveContents *Contents, QString *Error)
{
    // Only the samples are emptied beforehand: after a failure they are empty, while the format
    // still holds what the caller had in it.
    Contents->samples.clear();
    return appendWaveSamples(Path, &Contents->format, &Contents->samples, Error);
}

bool appendWaveSamples(const QString &Path, QByteArray *Format, QByteArray *Samples, QString *Error)
{
    // Read into locals first, so that a failure leaves both of the caller's arrays untouched.
    std::string format;
    std::string samples;
    Wave::Error reason;
    if (!Wave::appendSamples(pathBytes(Path), &format, &samples, &reason)) {
        setError(Error, reason);
        return false;
    }
    *Format = QByteArray::fromStdString(format);
    Samples->append(samples.data(), qsizetype(samples.size()));
    return true;
}

bool AviToWave(const QString &Source, const QString &Destination, qint16 Trim, qint16 Gain, QString *Error)
{
    // An earlier result is removed before the first check, so a failed conversion cannot be
    // mistaken for a fresh one.
    QFile::remove(Destination);
    if (!FileExists(Source)) {
        setError(Error, QStringLiteral("the recording %1 is missing").arg(Source));
        return false;
    }
    QFile source(Source);
    if (!source.open(QIODevice::ReadOnly) || source.size() < 500) {
        setError(Error, QStringLiteral("the recording %1 cannot be read or is too short").arg(Source));
        return false;
    }
    AviStream stream;
    if (!readAviStream(source, &stream)) {
        setError(Error, QStringLiteral("the recording %1 has no stream header or format").arg(Source));
        return false;
    }
    const int gain = isBoardEdition() ? 100 : Gain;

    ReplacingFile destination(Destination);
    if (!destination.open(Error))
        return false;
    // The data size is unknown until the chunks are copied, so the header goes out with 0 and is
    // patched below.
    destination.write(waveHeader(stream.format, 0));
    const qint64 total = copyAudio(source, stream, destination, gain);
    // Offset 8 of the format is the byte rate. At 16000 bytes per second a Trim of 2 cuts 32000
    // bytes: of 100000 copied, 68000 stay. The cut is held to the total, so a Trim longer than the
    // recording leaves an empty data chunk and not a negative length.
    const qint64 cut = Trim > 0 ? qMin<qint64>(total, qint64(Trim) * le32(stream.format, 8)) : 0;
    const qint64 declared = total - cut;
    // The cut samples are dropped, so the file ends where its data chunk says.
    destination.truncate(qint64(Wave::kHeaderBytes) + declared);
    destination.patch(4, le32Bytes(Wave::riffSize(quint64(Wave::kHeaderBytes) + quint64(declared))));
    // Offset 36 is the start of the data chunk, the last 8 of the 44 header bytes. A length beyond
    // 32 bits is written as the largest value that fits, not wrapped to a small one.
    destination.patch(36, "data" + le32Bytes(quint32(qMin<qint64>(declared, std::numeric_limits<quint32>::max()))));
    return destination.commit(Error);
}

static bool isUsablePromptFormat(const Wave::SampleLayout &Layout)
{
    if (Layout.format.size() < 16)
        return false;
    const QByteArray format = QByteArray::fromStdString(Layout.format);
    // Format tag at offset 0 (1 is PCM), channel count at 2, samples per second at 4.
    const quint16 formatTag = qFromLittleEndian<quint16>(format.constData());
    const quint16 channels = qFromLittleEndian<quint16>(format.constData() + 2);
    const quint32 rate = le32(format, 4);
    return formatTag == 1 && channels == 1 && (rate == 8000 || rate == 11025);
}

bool IsUsablePrompt(const QString &Path)
{
    // The last three characters decide before any file access, so a recording passes even if it
    // does not exist.
    if (Path.right(3).compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0)
        return true;
    if (!FileExists(Path))
        return false;
    Wave::SampleLayout layout;
    Wave::Error reason;
    return Wave::locateSamples(pathBytes(Path), &layout, &reason) && isUsablePromptFormat(layout);
}

bool isUsablePromptWave(const QByteArray &Wave, const QString &Name)
{
    // The parameter named Wave does not hide the namespace here: a name before "::" is looked up
    // among namespaces and types only.
    Wave::SampleLayout layout;
    Wave::Error reason;
    return Wave::findSamples(
               std::string_view(Wave.constData(), std::size_t(Wave.size())), pathBytes(Name), &layout, &reason)
        && isUsablePromptFormat(layout);
}

qint32 aviAudioSeconds(const QByteArray &Avi)
{
    if (Avi.size() < 500)
        return 0;
    QBuffer source;
    source.setData(Avi);
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    AviStream stream;
    if (!readAviStream(source, &stream))
        return 0;
    // Runs the real copy loop at gain 100, which leaves the samples alone, and then reads the
    // seconds from the header such a file would get. With 160000 bytes at 16000 per second the
    // RIFF size is 160036, which gives 10 seconds.
    CountingWriter counter;
    const qint64 total = copyAudio(source, stream, counter, 100);
    return waveHeaderSeconds(
        waveHeader(stream.format, quint32(qMin<qint64>(total, std::numeric_limits<quint32>::max()))));
}

qint32 WaveSeconds(const QString &Path)
{
    if (!FileExists(Path))
        return 0;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // In a header whose format chunk comes first, 32 bytes reach from the RIFF size at offset 4 to
    // the end of the byte rate at offset 28.
    return waveHeaderSeconds(file.read(32));
}

qint64 cutRecordingLength(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 length = file.size();
    const QByteArray head = file.read(8);
    // A recorder writes the RIFF size once the recording ended; a write that failed before
    // left it 0 or longer than what reached the file.
    const quint32 riffSize = head.size() == 8 ? qFromLittleEndian<quint32>(head.constData() + 4) : 0;
    // The RIFF size leaves out the first 8 bytes: a size of 1000 belongs to a file of 1008, so one
    // of 900 bytes returns 900. The sum is made in 64 bits because a size near the 32-bit limit
    // would wrap. An empty file returns 0, so callers must compare with -1.
    return riffSize == 0 || length < qint64(riffSize) + 8 ? length : -1;
}

qint32 waveHeaderSeconds(const QByteArray &Head)
{
    return Wave::headerSeconds(std::string_view(Head.constData(), std::size_t(qMin<qsizetype>(Head.size(), 32))));
}

bool PrependSilence(const QString &Source, const QString &Destination, QString *Error)
{
    QFile source(Source);
    if (!source.open(QIODevice::ReadOnly)) {
        setError(Error, QStringLiteral("Cannot open %1: %2").arg(Source, source.errorString()));
        return false;
    }
    // Read whole and closed before anything is written, so the source is no longer held open when
    // the copy is renamed into place.
    const QByteArray wave = source.readAll();
    source.close();
    QByteArray copy;
    return silencedCopy(wave, Source, &copy, Error) && writeReplacing(Destination, copy, Error);
}

bool silencedCopy(const QByteArray &Prompt, const QString &Name, QByteArray *Copy, QString *Error)
{
    Wave::SampleLayout layout;
    Wave::Error reason;
    if (!Wave::findSamples(
            std::string_view(Prompt.constData(), std::size_t(Prompt.size())), pathBytes(Name), &layout, &reason)) {
        setError(Error, reason);
        return false;
    }
    // The chunks before "data" are copied as they are, the RIFF size made anew; a format
    // that follows the samples is put before them.
    const qsizetype keptFrom = 8;
    // Everything between the RIFF size and the data chunk's own 8 header bytes. With samples at
    // offset 44 that is 28 bytes: "WAVE" and a format chunk of 8 + 16.
    const qsizetype keptBytes = qsizetype(layout.dataOffset) - 8 - keptFrom;
    const Wave::Silence silence = Wave::silenceForByteRate(le32(QByteArray::fromStdString(layout.format), 8));
    const quint32 leadIn = silence.known ? quint32(silence.leadInBytes) : 0;
    const bool formatAfterSamples = layout.formatOffset > layout.dataOffset;
    const quint64 dataSize = quint64(layout.dataSize) + leadIn;
    // With those 28 bytes, 16000 bytes of samples and a lead-in of 4000, the length is 8 + 28 + 8
    // + 20000 = 20044. It is summed in 64 bits so that the check below sees a size too large for
    // the RIFF field.
    const quint64 length = 8 + quint64(keptBytes) + (formatAfterSamples ? 8 + Wave::kFormatBytes : 0) + 8 + dataSize;
    if (length - 8 > std::numeric_limits<quint32>::max()) {
        setError(Error, QStringLiteral("%1: too long for a lead-in of silence").arg(Name));
        return false;
    }

    // Emptied only after the checks, so a failure leaves *Copy as it was. Copy must not be the
    // same object as Prompt, whose bytes are still read below.
    Copy->clear();
    Copy->reserve(qsizetype(length));
    Copy->append("RIFF", 4);
    Copy->append(le32Bytes(Wave::riffSize(length)));
    Copy->append(Prompt.constData() + keptFrom, keptBytes);
    if (formatAfterSamples)
        Copy->append("fmt " + le32Bytes(quint32(Wave::kFormatBytes)) + QByteArray::fromStdString(layout.format));
    Copy->append("data", 4);
    Copy->append(le32Bytes(quint32(dataSize)));
    // Appends the silence byte leadIn times; when no silence is known for the byte rate this adds
    // nothing and the samples follow directly.
    Copy->append(qsizetype(leadIn), silence.byte);
    Copy->append(Prompt.constData() + layout.dataOffset, qsizetype(layout.dataSize));
    return true;
}

bool CombineWaveFiles(const QString &PromptList, const QString &Destination, QString *Error)
{
    if (PromptList.isEmpty())
        return false;
    Wave::Error reason;
    if (Wave::combine(PromptList.toStdString(), pathBytes(Destination), &reason))
        return true;
    // A failure without a kind means there was no error to describe, so *Error keeps its text; an
    // empty list above returns the same way.
    if (reason.kind != Wave::Error::None)
        setError(Error, reason);
    return false;
}
