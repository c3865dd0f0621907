#pragma once
// One wave file driven by the command words of a media control: open, close, play, pause,
// stop, prev, record, save. Positions are in milliseconds of the file's samples. Playback
// goes to the default sound output (or the one named), recording comes from the default
// input (or the one named); with the null devices on (Audio::setNullDevice) both keep time
// on the program's clock instead, and every command is logged (Audio::NullDevice). Nothing
// raises and nothing modal opens: a command that fails returns false and leaves its reason
// in lastError(); the caller decides what the user is told.

#include "platform/audio/audio_input.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class Timer;

namespace Audio {

class Playback;

class WaveDevice : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotOpen, Stopped, Playing, Paused, Recording };
    Q_ENUM(Mode)

    // The completion code of a play that reached the end of its data.
    static constexpr int kNotifySuccessful = 1;

    // Empty ids: the system's default output and input.
    explicit WaveDevice(QObject *parent = nullptr, const QByteArray &outputId = {}, const QByteArray &inputId = {});
    // Ends a play or recording; an unsaved recording is dropped.
    ~WaveDevice() override;

    // Reads the header and positions at 0; a file already open is closed first. PCM 8- or
    // 16-bit, mono or stereo, any rate.
    bool open(const QString &path);
    // Ends a play or recording without a notification and drops an unsaved recording.
    bool close();
    // From the position; at the end of the data it completes at once. Continues a pause.
    bool play();
    // Keeps the position; play() (or record(), after a paused recording) continues from it.
    bool pause();
    // Ends a play or recording and keeps the position.
    bool stop();
    // Back to the start.
    bool prev();
    // Replaces the samples from the position to the end with the input, in the open file's
    // format, streamed into a scratch file beside the open file.
    bool record();
    // Writes the header and samples beside the open file and renames over it; on failure the
    // file stays as it was.
    bool save();

    qint64 positionMs() const;
    qint64 lengthMs() const;
    Mode mode() const { return m_mode; }
    QString fileName() const { return m_path; }
    QString lastError() const { return m_lastError; }
    // Where a recording not saved yet streams its samples (no header: the open file's format).
    QString scratchPath() const { return m_path + QStringLiteral(".recording"); }

signals:
    // Posted. 1 only when a play reaches the end of its data; a play ended by stop, close or
    // another command reports nothing.
    void done(int notifyCode);
    // Posted every 1000 ms of the program's clock while a file is open.
    void statusUpdate();

private:
    bool begin(const char *command, const QString &path);
    bool fail(const QString &reason);
    bool needsFile();
    qint64 positionFrames() const;
    void endPlay();
    void endRecording();
    void playEnded(quint64 play);
    void dropScratch();
    void closeFile();
    // Hands the first bytes of the samples to write in pieces; false at the first piece that
    // cannot be read or written.
    bool streamData(qint64 bytes, const std::function<bool(const QByteArray &)> &write) const;

    QByteArray m_outputId;
    Mode m_mode = Mode::NotOpen;
    QString m_path;
    QString m_lastError;
    Timer *m_status;

    // The open file's format.
    std::string m_format;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    qint64 m_frameBytes = 0;

    // Where the samples are now: the open file's data, or the scratch file of a recording
    // not yet saved.
    QString m_dataPath;
    qint64 m_dataOffset = 0;
    qint64 m_dataFrames = 0;

    qint64 m_position = 0; // in frames, while nothing plays or records
    qint64 m_playFrom = 0;
    std::unique_ptr<Playback> m_playback;
    quint64 m_play = 0;
    bool m_recordingPaused = false;
    QFile m_scratch;
    Input m_input;
};

} // namespace Audio
