#include "platform/speech/speech.h"

#include "core/conversions.h"
#include "core/wave_header.h"
#include "platform/speech/line_format_writer.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <mutex>

namespace Speech {

namespace {

constexpr qint32 kLowestRate = -10;
constexpr qint32 kHighestRate = 10;
constexpr qint32 kHighestVolume = 100;

struct InstalledVoice {
    QString name;
    QByteArray identifier; // the voice file under the engine's voices folder
};

// The speech in a line's format: the bytes of its wave file, header included.
struct SpokenWave {
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray bytes;
    QList<SpokenEvent> events;
};

// The engine speaks about 1,400 samples a character at its normal speed.
constexpr double kEngineSamplesPerCharacter = 1400.0;
constexpr int kNormalWordsPerMinute = 175;

// What one synthesis call collects: the speech in the line's format and the engine's
// progress events.
struct Rendering {
    LineFormatWriter *writer = nullptr;
    QList<SpokenEvent> events;
};

SpokenEvent::Kind eventKind(espeak_EVENT_TYPE type, bool *known)
{
    *known = true;
    switch (type) {
    case espeakEVENT_WORD:
        return SpokenEvent::Word;
    case espeakEVENT_SENTENCE:
        return SpokenEvent::Sentence;
    case espeakEVENT_MARK:
        return SpokenEvent::Bookmark;
    default:
        *known = false;
        return SpokenEvent::Word;
    }
}

// The engine's synthesis callback: every rendered block and its events are appended to the
// rendering that the synthesis call handed over as its user data.
int collectSamples(short *wave, int count, espeak_EVENT *events)
{
    auto *rendering = events ? static_cast<Rendering *>(events->user_data) : nullptr;
    if (!rendering)
        return 0;
    if (wave && count > 0)
        rendering->writer->add(wave, count);
    for (const espeak_EVENT *event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        bool known = false;
        const SpokenEvent::Kind kind = eventKind(event->type, &known);
        if (known)
            rendering->events.append({ kind, event->audio_position });
    }
    return 0;
}

// An <audio> element names a file the engine would read into the speech. Texts carry
// values from callers (names, numbers), so no element may reach a file: the engine speaks
// the element's text alternative instead.
int refuseAudioElement(int, const char *, const char *)
{
    return 1;
}

bool isEnglishVoice(const espeak_VOICE &voice)
{
    const QByteArray identifier(voice.identifier ? voice.identifier : "");
    return identifier == "en" || identifier.endsWith("/en");
}

// The engine, started once for the process. A start that fails (voice data missing)
// leaves it unusable; every render then reports that.
class Engine {
public:
    static Engine &instance()
    {
        static Engine engine;
        return engine;
    }

    QStringList voiceNames()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QStringList names;
        for (const InstalledVoice &voice : std::as_const(m_voices))
            names.append(voice.name);
        return names;
    }

    qsizetype voiceCount()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_voices.size();
    }

    // Renders the text into the bytes of a wave file in the voice's format, and the engine's
    // events; false with the reason when the engine cannot. *Warning gets the reason when the
    // voice could not be taken and the text was spoken in the voice taken before.
    bool render(
        const QByteArray &Utf8, const VoiceSettings &Voice, SpokenWave *Speech, QString *Error, QString *Warning)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sampleRate <= 0) {
            *Error = QStringLiteral("the speech engine could not start (voice data missing?)");
            return false;
        }
        applyVoice(Voice, Warning);
        // The callback is the library's one for the whole process: it is set for each render,
        // so that another user of the library in the process (a benchmark's baseline) cannot
        // leave its own in place.
        espeak_SetSynthCallback(collectSamples);
        LineFormatWriter writer(m_sampleRate, Voice.format,
            double(Utf8.size()) * kEngineSamplesPerCharacter * kNormalWordsPerMinute
                / double(wordsPerMinute(Voice.rate)));
        Rendering rendering { &writer, {} };
        const espeak_ERROR result = espeak_Synth(Utf8.constData(), std::size_t(Utf8.size()) + 1, 0, POS_CHARACTER, 0,
            espeakCHARS_UTF8 | espeakSSML, nullptr, &rendering);
        if (result != EE_OK) {
            *Error = QStringLiteral("the speech engine could not render the text (error %1)").arg(int(result));
            return false;
        }
        QString failure;
        if (!writer.finish(&Speech->bytes, &failure)) {
            *Error = QStringLiteral("the speech could not be made: %1").arg(failure);
            return false;
        }
        Speech->sampleRate = writer.sampleRate();
        Speech->bitsPerSample = writer.bitsPerSample();
        Speech->events = std::move(rendering.events);
        return true;
    }

private:
    Engine()
    {
        // Synchronous output only hands samples to the callback: no sound device is
        // opened. Missing voice data must not end the process.
        m_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (m_sampleRate <= 0)
            return;
        espeak_SetUriCallback(refuseAudioElement);
        readVoices();
    }

    void readVoices()
    {
        const espeak_VOICE **list = espeak_ListVoices(nullptr);
        for (int i = 0; list && list[i]; ++i) {
            const InstalledVoice voice { QString::fromUtf8(list[i]->name), QByteArray(list[i]->identifier) };
            if (!m_englishFirst && isEnglishVoice(*list[i])) {
                m_voices.prepend(voice);
                m_englishFirst = true;
            } else {
                m_voices.append(voice);
            }
        }
    }

    // Sets what differs from the settings the engine has now; a voice it cannot take
    // leaves the one before.
    void applyVoice(const VoiceSettings &Voice, QString *Warning)
    {
        if (Voice.voicePosition != m_appliedPosition) {
            if (Voice.voicePosition < 0 || Voice.voicePosition >= m_voices.size()) {
                *Warning = QStringLiteral("there is no voice at position %1").arg(Voice.voicePosition);
            } else if (espeak_SetVoiceByName(m_voices.at(Voice.voicePosition).identifier.constData()) != EE_OK) {
                *Warning = QStringLiteral("the voice %1 could not be taken").arg(m_voices.at(Voice.voicePosition).name);
            } else {
                m_appliedPosition = Voice.voicePosition;
                m_appliedRate = -1; // a new voice starts at its own speed and volume
                m_appliedVolume = -1;
            }
        }
        const int speed = wordsPerMinute(Voice.rate);
        if (speed != m_appliedRate && espeak_SetParameter(espeakRATE, speed, 0) == EE_OK)
            m_appliedRate = speed;
        const int volume = qBound(0, Voice.volume, kHighestVolume);
        if (volume != m_appliedVolume && espeak_SetParameter(espeakVOLUME, volume, 0) == EE_OK)
            m_appliedVolume = volume;
    }

    std::mutex m_mutex;
    int m_sampleRate = 0;
    QList<InstalledVoice> m_voices;
    bool m_englishFirst = false;
    qint32 m_appliedPosition = -1;
    int m_appliedRate = -1;
    int m_appliedVolume = -1;
};

bool renderWave(const QString &Text, const VoiceSettings &Voice, SpokenWave *Speech, QString *Error)
{
    if (Conv::trimBlanks(Text).isEmpty()) {
        *Error = QStringLiteral("there is no text to speak");
        return false;
    }
    QString warning;
    if (!Engine::instance().render(Text.toUtf8(), Voice, Speech, Error, &warning))
        return false;
    *Error = warning;
    return true;
}

bool writeWave(const QString &Path, const QByteArray &wave, QString *Error)
{
    // The earlier speech goes first and the new one is a new file, written in one go: a
    // reader that still has the earlier one open keeps it whole, and no replaced file's data
    // has to reach the disk before the new one is in place (as a rename over it would ask).
    // A new file only: nothing planted at the name is followed. Speech is made anew for every
    // prompt, so it is not synced.
    QFile::remove(Path);
    QFile file(Path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)
        && file.write(wave) == wave.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        *Error = QStringLiteral("%1 cannot be written: %2").arg(Path, file.errorString());
        return false;
    }
    return true;
}

bool speak(const QString &Text, const VoiceSettings &Voice, const QString &Path, QString *Error)
{
    SpokenWave speech;
    if (!renderWave(Text, Voice, &speech, Error))
        return false;
    const QString warning = *Error;
    if (!writeWave(Path, speech.bytes, Error))
        return false;
    *Error = warning;
    return true;
}

} // namespace

QStringList voiceNames()
{
    return Engine::instance().voiceNames();
}

bool VoiceSettings::setVoicePosition(qint32 position)
{
    if (position < 0 || position >= Engine::instance().voiceCount())
        return false;
    voicePosition = position;
    return true;
}

bool VoiceSettings::setRate(qint32 value)
{
    if (value < kLowestRate || value > kHighestRate)
        return false;
    rate = value;
    return true;
}

bool VoiceSettings::setVolume(qint32 value)
{
    if (value < 0 || value > kHighestVolume)
        return false;
    volume = value;
    return true;
}

int wordsPerMinute(qint32 rate)
{
    const double speed = 175.0 * std::pow(3.0, double(rate) / 10.0);
    return int(std::lround(qBound(80.0, speed, 450.0)));
}

bool speakToFile(const QString &Text, const VoiceSettings &Voice, const QString &Path, QString *Error)
{
    QString reason;
    const bool spoken = speak(Text, Voice, Path, &reason);
    // A failed render leaves no earlier speech at Path to be played in its place.
    if (!spoken)
        QFile::remove(Path);
    if (Error)
        *Error = reason;
    return spoken;
}

bool renderSpeech(const QString &Text, const VoiceSettings &Voice, RenderedSpeech *Speech, QString *Error)
{
    QString reason;
    SpokenWave rendered;
    const bool spoken = renderWave(Text, Voice, &rendered, &reason);
    if (spoken && Speech) {
        Speech->sampleRate = rendered.sampleRate;
        Speech->bitsPerSample = rendered.bitsPerSample;
        Speech->samples = rendered.bytes.sliced(qsizetype(Wave::kHeaderBytes));
        Speech->events = std::move(rendered.events);
    }
    if (Error)
        *Error = reason;
    return spoken;
}

} // namespace Speech
