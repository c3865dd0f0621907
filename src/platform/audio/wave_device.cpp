/*
 * Runs one wave file as a small state machine: each command logs itself through begin, checks that
 * a file is open, ends whatever conflicts with it and sets m_mode. The samples are found through
 * m_dataPath, m_dataOffset and m_dataFrames, which point into the open file until a recording ends
 * and then into the scratch file, until save points them back. While a play or recording runs, the
 * position comes from the playback or the scratch file's size; endPlay and endRecording store it
 * in m_position.
 */
#include "platform/audio/wave_device.h"

#include "core/timer.h"
#include "core/wave_file.h"
#include "platform/audio/null_device.h"
#include "platform/audio/playback.h"
#include "platform/audio/sound_conversion.h"

#include <QAudioFormat>

#include <limits>

namespace Audio {

namespace {

// The largest piece streamData holds in memory at a time.
constexpr qint64 kPieceBytes = 64 * 1024;

} // namespace

WaveDevice::WaveDevice(QObject *parent, const QByteArray &outputId, const QByteArray &inputId)
    : QObject(parent)
    , m_outputId(outputId)
    , m_status(new Timer(QStringLiteral("WaveDevice status"), this, 1000))
    , m_input(nullptr, inputId)
{
    connect(m_status, &Timer::tick, this, &WaveDevice::statusUpdate);
    // The samples that arrived before the failure are kept as an unsaved recording. The reason is
    // set last so that it is what lastError() gives.
    connect(&m_input, &Input::failed, this, [this](const QString &reason) {
        endRecording();
        m_lastError = reason;
    });
}

WaveDevice::~WaveDevice()
{
    closeFile();
}

// Clears the previous error first, so lastError() speaks of the latest command. On the null
// device, a true result from logCommand makes the command fail with the reason it supplied.
bool WaveDevice::begin(const char *command, const QString &path)
{
    m_lastError.clear();
    QString reason;
    if (usesNullDevice() && NullDevice::logCommand(QLatin1String(command), path, &reason))
        return fail(reason);
    return true;
}

bool WaveDevice::fail(const QString &reason)
{
    m_lastError = reason;
    return false;
}

bool WaveDevice::needsFile()
{
    return m_mode != Mode::NotOpen || fail(QStringLiteral("no wave file is open"));
}

// The old file is closed before anything is checked, so a failed open leaves the device in
// NotOpen.
bool WaveDevice::open(const QString &path)
{
    closeFile();
    if (!begin("open", path))
        return false;
    Wave::SampleLayout layout;
    Wave::Error error;
    if (!Wave::locateSamples(QFile::encodeName(path).toStdString(), &layout, &error))
        return fail(waveErrorText(error));
    const QString refused = pcmRefusal(path, layout.format);
    if (!refused.isEmpty())
        return fail(refused);
    const QAudioFormat format = pcmAudioFormat(layout.format);
    m_format = layout.format;
    m_channels = format.channelCount();
    m_rate = format.sampleRate();
    m_bits = format.bytesPerSample() * 8;
    m_frameBytes = format.bytesPerFrame();
    m_dataPath = path;
    m_dataOffset = qint64(layout.dataOffset);
    // A partial frame at the end is not played.
    m_dataFrames = qint64(layout.dataSize) / m_frameBytes;
    m_position = 0;
    m_path = path;
    m_mode = Mode::Stopped;
    m_status->setEnabled(true);
    return true;
}

// The file is closed even when begin reports a failure; only the result tells of it.
bool WaveDevice::close()
{
    const bool told = begin("close", m_path);
    closeFile();
    return told;
}

// The input is stopped before the scratch file it writes to is closed, and m_path is cleared after
// dropScratch because the scratch file's name is built from it.
void WaveDevice::closeFile()
{
    if (m_mode == Mode::NotOpen)
        return;
    endPlay();
    m_input.stop();
    dropScratch();
    m_status->setEnabled(false);
    m_mode = Mode::NotOpen;
    m_recordingPaused = false;
    m_path.clear();
    m_dataPath.clear();
}

bool WaveDevice::play()
{
    if (!begin("play", m_path) || !needsFile())
        return false;
    if (m_mode == Mode::Playing)
        return true;
    // Both kinds of pause share Mode::Paused. A paused play still has m_playback; a paused
    // recording has m_recordingPaused and is ended below, which leaves the position at its end.
    if (m_mode == Mode::Paused && m_playback) {
        m_playback->resume();
        m_mode = Mode::Playing;
        return true;
    }
    endRecording();
    const qint64 from = qMin(m_position, m_dataFrames);
    Sound sound { m_rate, m_channels, m_bits, {} };
    // The rest of the samples is loaded into memory as a whole before the play starts.
    sound.samples.reserve((m_dataFrames - from) * m_frameBytes);
    QFile data(m_dataPath);
    if (!data.open(QIODevice::ReadOnly) || !data.seek(m_dataOffset + from * m_frameBytes))
        return fail(QStringLiteral("%1 cannot be read: %2").arg(m_dataPath, data.errorString()));
    sound.samples = data.read((m_dataFrames - from) * m_frameBytes);
    if (sound.samples.size() != (m_dataFrames - from) * m_frameBytes)
        return fail(QStringLiteral("%1 cannot be read: %2").arg(m_dataPath, data.errorString()));
    QString error;
    m_playback = Playback::start(sound, m_outputId, &error);
    if (!m_playback)
        return fail(error);
    // The number ties each signal to its play. A queued signal can still arrive after a command
    // has ended that play; endPlay has then raised m_play and the numbers differ. Queued delivery
    // also means that the Playback is not destroyed from within its own signal.
    const quint64 play = ++m_play;
    connect(m_playback.get(), &Playback::drained, this, [this, play] { playEnded(play); }, Qt::QueuedConnection);
    connect(
        m_playback.get(), &Playback::failed, this,
        [this, play](const QString &reason) {
            if (play != m_play)
                return;
            // Stores the position reached; done is not emitted for a failed play.
            endPlay();
            m_lastError = reason;
        },
        Qt::QueuedConnection);
    m_playFrom = from;
    m_mode = Mode::Playing;
    return true;
}

void WaveDevice::playEnded(quint64 play)
{
    // A play ended by a command before its end says nothing.
    if (play != m_play || !m_playback)
        return;
    m_playback.reset();
    // State is settled before done is emitted, so a slot may issue the next command straight away.
    m_position = m_dataFrames;
    m_mode = Mode::Stopped;
    emit done(kNotifySuccessful);
}

void WaveDevice::endPlay()
{
    if (!m_playback)
        return;
    // Must come before the reset, as positionFrames asks the playback: a play from frame 8000 with
    // 4000 played stores 12000.
    m_position = positionFrames();
    m_playback.reset();
    ++m_play;
    m_mode = Mode::Stopped;
}

// With nothing playing or recording this changes nothing and still succeeds.
bool WaveDevice::pause()
{
    if (!begin("pause", m_path) || !needsFile())
        return false;
    if (m_mode == Mode::Playing) {
        m_playback->suspend();
        m_mode = Mode::Paused;
    } else if (m_mode == Mode::Recording) {
        m_input.suspend();
        m_recordingPaused = true;
        m_mode = Mode::Paused;
    }
    return true;
}

bool WaveDevice::stop()
{
    if (!begin("stop", m_path) || !needsFile())
        return false;
    // Each of the two returns at once when it has nothing to end, so both can be called in any
    // mode.
    endPlay();
    endRecording();
    return true;
}

bool WaveDevice::prev()
{
    if (!begin("prev", m_path) || !needsFile())
        return false;
    endPlay();
    endRecording();
    // Set last, because ending a play or recording stores its own position.
    m_position = 0;
    return true;
}

bool WaveDevice::record()
{
    if (!begin("record", m_path) || !needsFile())
        return false;
    if (m_mode == Mode::Recording)
        return true;
    if (m_mode == Mode::Paused && m_recordingPaused) {
        m_input.resume();
        m_recordingPaused = false;
        m_mode = Mode::Recording;
        return true;
    }
    // Ended first so that m_position holds the place the play had reached. At 8000 Hz, 16-bit
    // mono, a position of one second keeps 16000 bytes.
    endPlay();
    const qint64 keptBytes = qMin(m_position, m_dataFrames) * m_frameBytes;
    // A second recording before a save goes on in the scratch file of the first.
    const bool again = m_dataPath == scratchPath();
    m_scratch.setFileName(scratchPath());
    // Truncating would destroy the earlier recording, which is now the only copy of the samples to
    // keep.
    const QIODevice::OpenMode mode = again ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!m_scratch.open(mode | QIODevice::Unbuffered))
        return fail(QStringLiteral("%1 cannot be written: %2").arg(scratchPath(), m_scratch.errorString()));
    QString error;
    // The input writes nothing before the event loop runs: the kept samples come first.
    if (!m_input.start(m_rate, m_channels, m_bits, &m_scratch, &error)) {
        // An earlier recording is still whole here, because it is cut to the kept length only
        // after the input has started. A scratch file made just now is removed.
        m_scratch.close();
        if (!again)
            m_scratch.remove();
        return fail(error);
    }
    // An earlier recording is shortened in place; otherwise the kept samples are copied from the
    // open file. Either way the write position ends right after them, where the input continues.
    const bool kept = again ? m_scratch.resize(keptBytes) && m_scratch.seek(keptBytes)
                            : streamData(keptBytes, [this](const QByteArray &piece) {
                                  return m_scratch.write(piece) == piece.size();
                              });
    if (!kept) {
        m_input.stop();
        error = m_scratch.errorString();
        m_scratch.close();
        if (!again)
            m_scratch.remove();
        return fail(QStringLiteral("%1 cannot be written: %2").arg(scratchPath(), error));
    }
    m_mode = Mode::Recording;
    return true;
}

// Makes the scratch file the source of the samples, from offset 0 as it has no header. The input
// is stopped before the size is taken, so the count is final; it includes the samples kept from
// before the position.
void WaveDevice::endRecording()
{
    if (m_mode != Mode::Recording && !m_recordingPaused)
        return;
    m_input.stop();
    m_dataPath = scratchPath();
    m_dataOffset = 0;
    m_dataFrames = m_scratch.size() / m_frameBytes;
    m_position = m_dataFrames;
    m_scratch.close();
    m_recordingPaused = false;
    m_mode = Mode::Stopped;
}

bool WaveDevice::save()
{
    if (!begin("save", m_path) || !needsFile())
        return false;
    endPlay();
    endRecording();
    const qint64 bytes = m_dataFrames * m_frameBytes;
    // The sizes in a wave header are 32-bit, so samples and header together must fit in that
    // range.
    if (bytes > qint64(std::numeric_limits<quint32>::max() - Wave::kHeaderBytes))
        return fail(QStringLiteral("%1: the recording is too long for a wave file").arg(m_path));
    // Without a recording the samples are read from the very file being replaced, so it must stay
    // in place until commit.
    Wave::ReplacingFile file(QFile::encodeName(m_path).toStdString());
    Wave::Error error;
    if (!file.open(&error))
        return fail(waveErrorText(error));
    file.write(Wave::header(m_format, quint32(bytes)));
    const bool streamed = streamData(bytes, [&file](const QByteArray &piece) {
        file.write(piece.constData(), std::size_t(piece.size()));
        return true;
    });
    if (!streamed)
        return fail(QStringLiteral("%1 cannot be read").arg(m_dataPath));
    if (!file.commit(&error))
        return fail(waveErrorText(error));
    // The scratch file goes only after the commit, so a failed save can be tried again. From here
    // the samples lie behind the header just written, whatever the offset was in the file as
    // opened.
    if (m_dataPath == scratchPath())
        QFile::remove(scratchPath());
    m_dataPath = m_path;
    m_dataOffset = qint64(Wave::kHeaderBytes);
    return true;
}

// Opens the data by itself and leaves the position alone. 150000 bytes go out as 65536, 65536 and
// 18928; data that ends early counts as a failure.
bool WaveDevice::streamData(qint64 bytes, const std::function<bool(const QByteArray &)> &write) const
{
    QFile data(m_dataPath);
    if (!data.open(QIODevice::ReadOnly) || !data.seek(m_dataOffset))
        return false;
    for (qint64 left = bytes; left > 0;) {
        const QByteArray piece = data.read(qMin(left, kPieceBytes));
        if (piece.isEmpty() || !write(piece))
            return false;
        left -= piece.size();
    }
    return true;
}

void WaveDevice::dropScratch()
{
    m_scratch.close();
    if (!m_path.isEmpty())
        QFile::remove(scratchPath());
}

// A recording's size already includes the kept samples, so it is a position from the start of the
// sound. A play is capped at the data's length.
qint64 WaveDevice::positionFrames() const
{
    if (m_mode == Mode::Recording || m_recordingPaused)
        return m_scratch.size() / m_frameBytes;
    if (m_playback)
        return qMin(m_dataFrames, m_playFrom + m_playback->playedFrames());
    return m_position;
}

qint64 WaveDevice::positionMs() const
{
    // Multiplied before dividing to keep the fraction of a second: 12000 frames at 8000 Hz are
    // 1500 ms. The rate is 0 until a file has been opened.
    return m_rate > 0 ? positionFrames() * 1000 / m_rate : 0;
}

qint64 WaveDevice::lengthMs() const
{
    // During a recording m_dataFrames still describes the samples from before it, so the growing
    // position serves as the length.
    const qint64 frames = m_mode == Mode::Recording || m_recordingPaused ? positionFrames() : m_dataFrames;
    return m_rate > 0 ? frames * 1000 / m_rate : 0;
}

} // namespace Audio
