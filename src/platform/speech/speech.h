#pragma once
// Text to speech into a wave file of a line's format. espeak-ng renders the text, read as
// speech markup, at its own sample rate; libsoxr resamples each block as it comes; the file
// is written once from memory, as a new file in place of the earlier one, so a reader that
// has the earlier speech open keeps it whole. One engine serves the process; everything
// runs on the calling thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Speech {

// The wave formats a line plays: 8000 Hz 16-bit mono, or 11025 Hz 8-bit mono on boards.
enum class WaveFormat {
    Pcm8kHz16BitMono,
    Pcm11kHz8BitMono,
};

// The installed voices as the choice lists show them: position 0 is the English voice,
// then every other voice in the engine's own order. Empty when the engine cannot start.
QStringList voiceNames();

// A window's voice: the choices of a spoken prompt. Each setter refuses a value outside
// its range and then leaves the setting as it was.
struct VoiceSettings {
    qint32 voicePosition = 0; // in voiceNames()
    qint32 rate = 0; // -10 to 10, 0 the engine's normal speed
    qint32 volume = 100; // 0 to 100
    WaveFormat format = WaveFormat::Pcm8kHz16BitMono;

    bool setVoicePosition(qint32 position);
    bool setRate(qint32 value);
    bool setVolume(qint32 value);
};

// The speaking speed of a rate: 175 words per minute times 3 to the power rate / 10,
// kept within 80 to 450, the speeds the engine speaks clearly.
int wordsPerMinute(qint32 rate);

// Renders the text, read as speech markup, into a wave file at Path in the voice's format.
// An <audio> element is always spoken by its text alternative: the engine never opens the
// file it names. False, with the reason in *Error and no file left at Path, for a blank
// text, an engine that cannot start or render, or a file that cannot be written. A voice
// the engine cannot take is no failure: the text is spoken in the voice taken before and
// *Error tells why.
bool speakToFile(const QString &Text, const VoiceSettings &Voice, const QString &Path, QString *Error = nullptr);

// A point the engine reached while speaking, at its time from the start of the speech.
struct SpokenEvent {
    enum Kind { Word, Sentence, Bookmark };
    Kind kind = Word;
    int millisecond = 0;
};

// Speech rendered in memory, in the voice's format, with the points the engine reported.
struct RenderedSpeech {
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray samples; // mono, 16-bit little-endian signed or 8-bit unsigned
    QList<SpokenEvent> events;
};

// Renders the text exactly as speakToFile does (same voice, rate and volume mapping), into
// memory; the same failures and the same warning in *Error.
bool renderSpeech(const QString &Text, const VoiceSettings &Voice, RenderedSpeech *Speech, QString *Error = nullptr);

} // namespace Speech
