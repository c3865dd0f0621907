#pragma once
// What tests (and the installed program under PARLOMAX_NULL_SOUND) control of the null sound
// devices, which play and record nothing and keep time on the program's clock (Timer and its
// time scale). Audio::setNullDevice / usesNullDevice sit in audio_output.h with the output.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QAudioFormat;

namespace Audio::NullDevice {

// The wave device commands given on the null devices since the last clear, in order: the
// command word, a blank and the file's path ("open /x/rec.wav", "play /x/rec.wav"); a
// command with no file open is the word alone. Failed commands are logged too.
QStringList commandLog();
void clearCommandLog();

// The next command of this word ("save", ...; empty: whatever command comes next) fails
// with the reason, once.
void failNext(const QString &command, const QString &reason);

// Recordings take this wave file's samples (converted to the recorded format), then
// silence; empty: silence only.
void setRecordingInput(const QString &wavePath);
QString recordingInput();
// The recording input's samples in the format: the named wave's, converted when its format
// differs; none when no wave is named. False with the reason when the wave cannot be used.
bool inputSamples(const QAudioFormat &format, QByteArray *samples, QString *error);

// What the null speaker of each call played (8000 Hz 16-bit mono), oldest first, since the
// last clear; a call's sound is added when its endpoint closes.
QList<QByteArray> playedCalls();
void clearPlayedCalls();
void addPlayedCall(const QByteArray &samples);

// Reads PARLOMAX_NULL_SOUND: set and not empty turns the null devices on; a value other
// than "1" names the recording input. True when it was set. Called once at start-up.
bool applyEnvironment();

// For the wave device: logs a command and tells whether it was told to fail (the reason in
// *reason).
bool logCommand(const QString &word, const QString &path, QString *reason);

} // namespace Audio::NullDevice
