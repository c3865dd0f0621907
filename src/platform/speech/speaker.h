#pragma once
// A voice that speaks aloud: the text is rendered as a line would speak it (same voice, rate
// and volume mapping, 8000 Hz 16-bit mono) and played through the sound output. Speaking is
// asynchronous; the start and end of the stream and the points the engine reports (words,
// sentences, bookmarks) arrive as events through the event loop.

#include "platform/speech/speech.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace Audio {
class Output;
}

namespace Speech {

class Speaker : public QObject {
    Q_OBJECT
public:
    enum class Event { StreamStart, Word, Sentence, Bookmark, StreamEnd };
    Q_ENUM(Event)

    explicit Speaker(QObject *parent = nullptr);
    ~Speaker() override;

    // The voice, rate and volume the next speech uses; a value outside its range is
    // refused (false) and leaves the setting as it was.
    const VoiceSettings &settings() const { return m_settings; }
    bool setVoice(qint32 position) { return m_settings.setVoicePosition(position); }
    bool setRate(qint32 rate) { return m_settings.setRate(rate); }
    bool setVolume(qint32 volume) { return m_settings.setVolume(volume); }

    // Speaks the text, read as speech markup, after cutting off anything still being
    // spoken (which then reports no end). Returns once the speech plays. False, with the
    // reason, for a blank text, an engine that cannot render or an output that cannot
    // play; nothing is then spoken and no event follows.
    bool speak(const QString &text, QString *error = nullptr);
    // Ends the speech in progress; its StreamEnd follows. Does nothing while silent.
    void stop();
    bool isSpeaking() const;

signals:
    void event(Speech::Speaker::Event kind);

private:
    void scheduleEvents(const QList<SpokenEvent> &events);
    void streamEnded();

    VoiceSettings m_settings;
    Audio::Output *m_output;
    // The timers of the running stream's progress events; deleted when the stream ends.
    QPointer<QObject> m_progress;
};

} // namespace Speech
