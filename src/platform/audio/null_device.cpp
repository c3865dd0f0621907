#include "platform/audio/null_device.h"

#include "platform/audio/audio_output.h"

#include <QtGlobal>

namespace Audio::NullDevice {

namespace {

struct State {
    QStringList log;
    QString failingCommand;
    QString failure;
    bool failureSet = false;
    QString recordingInput;
};

State &state()
{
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
    held.log.append(path.isEmpty() ? word : word + QLatin1Char(' ') + path);
    if (!held.failureSet || !(held.failingCommand.isEmpty() || held.failingCommand == word))
        return false;
    held.failureSet = false;
    *reason = held.failure;
    return true;
}

} // namespace Audio::NullDevice
