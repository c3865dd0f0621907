/*
 * Renders text to samples, starts the sound output and replays the engine's progress events on
 * timers. The timers hang on m_progress, so deleting that object cancels those still pending. Each
 * new speech gets a fresh one.
 */
#include "platform/speech/speaker.h"

#include "platform/audio/audio_output.h"

#include <QTimer>

namespace Speech {

namespace {

Speaker::Event progressEvent(SpokenEvent::Kind kind)
{
    switch (kind) {
    case SpokenEvent::Sentence:
        return Speaker::Event::Sentence;
    case SpokenEvent::Bookmark:
        return Speaker::Event::Bookmark;
    case SpokenEvent::Word:
        break;
    }
    return Speaker::Event::Word;
}

} // namespace

Speaker::Speaker(QObject *parent)
    : QObject(parent)
    , m_output(new Audio::Output(this))
{
    connect(m_output, &Audio::Output::finished, this, &Speaker::streamEnded);
}

Speaker::~Speaker() = default;

bool Speaker::speak(const QString &text, QString *error)
{
    RenderedSpeech speech;
    VoiceSettings voice = m_settings;
    voice.format = WaveFormat::Pcm8kHz16BitMono;
    QString reason;
    if (!renderSpeech(text, voice, &speech, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    // Drops the earlier speech's timers, so its events cannot mix with the new ones.
    delete m_progress;
    Audio::Sound sound;
    sound.sampleRate = speech.sampleRate;
    sound.bitsPerSample = speech.bitsPerSample;
    sound.samples = speech.samples;
    if (!m_output->play(sound, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    // May hold a warning even on success, such as a voice that could not be taken.
    if (error)
        *error = reason;
    m_progress = new QObject(this);
    // Waits for the event loop, so StreamStart comes after speak has returned.
    QTimer::singleShot(0, m_progress, [this] { emit event(Event::StreamStart); });
    scheduleEvents(speech.events);
    return true;
}

void Speaker::scheduleEvents(const QList<SpokenEvent> &events)
{
    for (const SpokenEvent &spoken : events) {
        const Event kind = progressEvent(spoken.kind);
        QTimer::singleShot(qMax(0, spoken.millisecond), m_progress, [this, kind] { emit event(kind); });
    }
}

void Speaker::stop()
{
    m_output->stop();
}

bool Speaker::isSpeaking() const
{
    return m_output->isPlaying();
}

void Speaker::streamEnded()
{
    // Cancels late progress events first, so none follows StreamEnd.
    delete m_progress;
    emit event(Event::StreamEnd);
}

} // namespace Speech
