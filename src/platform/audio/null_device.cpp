/*
 * Holds the settings and logs of the null sound devices in one process-wide state that the free
 * functions read and change. Recordings and calls fetch their input through inputSamples(), which
 * reads the named wave file anew each time and converts it if needed. Closed calls add what they
 * played, and wave commands are logged and may be made to fail once. Nothing here locks the state,
 * so calls from different threads must not overlap.
 */
#include "platform/audio/null_device.h"

#include "core/wave_file.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/sound_conversion.h"

#include <QAudioFormat>
#include <QFile>
#include <QtGlobal>

namespace Audio::NullDevice {

namespace {

struct State {
    QStringList log;
    QString failingCommand;
    QString failure;
    // A flag of its own, because an empty failingCommand already means any command.
    bool failureSet = false;
    QString recordingInput;
    QList<QByteArray> playedCalls;
};

State &state()
{
    // Built at the first use, so it does not depend on the order in which other static objects are
    // set up.
    static State held;
    return held;
}

} // namespace

QStringList commandLog()
{
    return state().log;
}

void clearCommandLog()
{
    state().log.clear();
}

void failNext(const QString &command, const QString &reason)
{
    state().failingCommand = command;
    state().failure = reason;
    state().failureSet = true;
}

void setRecordingInput(const QString &wavePath)
{
    state().recordingInput = wavePath;
}

QString recordingInput()
{
    return state().recordingInput;
}

bool inputSamples(const QAudioFormat &format, QByteArray *samples, QString *error)
{
    const QString path = recordingInput();
    // Cleared before anything else, so old samples never remain. With no file named the result is
    // true and empty, and the callers supply the silence.
    samples->clear();
    if (path.isEmpty())
        return true;
    std::string waveFormat;
    std::string bytes;
    Wave::Error failure;
    if (!Wave::appendSamples(QFile::encodeName(path).toStdString(), &waveFormat, &bytes, &failure)) {
        if (error)
            *error = waveErrorText(failure);
        return false;
    }
    const QString refused = pcmRefusal(path, waveFormat);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    const QAudioFormat own = pcmAudioFormat(waveFormat);
    const QByteArray raw = QByteArray::fromStdString(bytes);
    if (own == format) {
        *samples = raw;
        return true;
    }
    return convertPcm(raw, own, format, samples, error);
}

QList<QByteArray> playedCalls()
{
    return state().playedCalls;
}

void clearPlayedCalls()
{
    state().playedCalls.clear();
}

void addPlayedCall(const QByteArray &samples)
{
    state().playedCalls.append(samples);
}

bool applyEnvironment()
{
    const QString value = qEnvironmentVariable("PARLOMAX_NULL_SOUND");
    if (value.isEmpty())
        return false;
    setNullDevice(true);
    if (value != QLatin1String("1"))
        setRecordingInput(value);
    return true;
}

bool logCommand(const QString &word, const QString &path, QString *reason)
{
    State &held = state();
    // Logged before the failure is looked at, so failed commands are in the log as well.
    held.log.append(path.isEmpty() ? word : word + QLatin1Char(' ') + path);
    // After failNext("save", ...) an "open" returns false and leaves the failure waiting; the next
    // "save" returns true and uses it up, and a further "save" returns false.
    if (!held.failureSet || !(held.failingCommand.isEmpty() || held.failingCommand == word))
        return false;
    held.failureSet = false;
    *reason = held.failure;
    return true;
}

} // namespace Audio::NullDevice
