#pragma once
// The media of a line's current call: prompts (files and speech), recordings after a
// beep, touch-tone detection and generation, silence detection, and what the call's media
// events mean for the running script. Line control owns one per line, forwards the media
// half of LineMedia to it and hands it the media events of its event sink; the engine hears
// of the results through LineEvents.

#include "line/line_events.h"
#include "line/prompt_files.h"
#include "platform/telephony/telephony.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class ScriptModel;
struct ScriptAction;
struct LineState;

class LineMediaControl : public QObject {
public:
    // What the media side asks of its session besides the shared state: its tag, the line's
    // telephony object (whose event filter turns digit events on), the timers it arms (their
    // ticks for TapiPlayTimer, TapiRecordTimer and PlayWaitTimer are handled here) and the two
    // hand-overs a media event can make instead of continuing the script.
    struct Owner {
        std::function<QString()> tag;
        std::function<Tel::TapiObject *()> tapiObject;
        LineTimers timers;
        std::function<void()> StartFaxReceiveOnCall;
        std::function<void()> StartTalking;
    };

    LineMediaControl(ScriptModel &script, LineState &state, LineEvents &events, const Owner &owner);

    // Starts a prompt on the current call: -1 when it was handed to the line, 0 when nothing
    // was started. A "text to speech" greeting at the current node is rendered first.
    qint16 Tapiplaywavestart(const QString &FileName, qint16 DetectDigits, qint32 WaitSeconds);
    // Stops the prompt; the end arrives as the playback terminal's idle event.
    void TapiPlayWavestop();
    // Plays the beep and arms a recording into FileName (extension "wav"); -1 when armed.
    qint16 TapiRecordWaveStart(const QString &FileName, qint32 MaxSeconds);
    // Stops the recording; the conversion follows on the recording terminal's idle event.
    void TapiRecordWaveStop();
    // The end of the call: see LineMedia::endCallMedia.
    void endCallMedia();
    void TapiEnableDetectDigits();
    // Detection stays on for the call once enabled: this does nothing.
    void TapiDisableDetectDigits();
    // Sends the digits up to the first ","; the rest waits in PendingDigits for DigitPauze.
    void TapiGenerateDigits(const QString &Digits);
    // Asks the line to report Seconds of silence (one tone entry with AppSpecific 1).
    void TapiEnableSilenceDetection(qint32 Seconds);
    // Cancels every tone request of the current call.
    void TapiDisableSilenceDetection();

    // The media events of the event sink. handleMediaEvent dispatches the four media codes
    // and returns false for any other code.
    bool handleMediaEvent(quint32 code, const Tel::Event &event);
    void digitReceived(qint16 digit); // TE_DIGITEVENT
    void digitsGenerated(); // TE_GENERATEEVENT
    void fileTerminalChanged(const Tel::TerminalPtr &terminal, int terminalState); // TE_FILETERMINAL
    void toneDetected(); // TE_TONEEVENT

    // Timer ticks.
    void PlayWaitTimer_Timer();
    void TapiPlayTimer_Timer();
    void TapiRecordTimer_Timer();

    // The whole seconds the prompt playing has left before its count-down stops it.
    qint32 playSecondsLeft() const { return m_playSecondsLeft; }

    // The working files of the session.
    QString playbackCopyPath(qint32 number) const;
    QString speechFilePath() const;
    QString recordingPath() const;

private:
    void setEnabled(Timer *timer, bool enabled);
    bool isIpLine() const;
    bool isBoardLine() const;
    QString trimmedTag() const;
    void trace(const QString &text) const;
    void logError(const QString &place, const QString &description) const;
    // False (with the reason) when the greeting's text is blank; FileName becomes the speech file.
    bool renderSpeech(const ScriptAction &action, QString *FileName);
    // The first free playback copy name from TempFileCounter on, the counter keeping it.
    QString nextPlaybackCopy();
    // Writes the copy of the prompt read from `source` to the name nextPlaybackCopy gave;
    // false with the reason.
    bool writePlaybackCopy(const PromptFilePtr &prompt, const QString &source, const QString &copyPath, QString *why);
    // The copy to play of the prompt read from `source`, made now or kept from before; empty
    // with the reason when it cannot be made.
    QString playbackCopy(const PromptFilePtr &prompt, const QString &source, QString *why);
    // Requests the audio playback terminal with the file as its play list and selects it.
    void selectPlayback(const QString &file);
    void startPlaybackTerminal(const QString &place);
    void startRecordingAfterBeep();
    void convertRecording();
    bool handOver();

    ScriptModel &m_script;
    LineState &m_state;
    LineEvents &m_events;
    Owner m_owner;
    // The count-downs of TapiPlayTimer and TapiRecordTimer, in whole seconds.
    qint32 m_playSecondsLeft = 0;
    qint32 m_recordSecondsLeft = 0;
    // The copy made last of each prompt since the copies were emptied, by the prompt's path:
    // the same read of the prompt plays it again, or a later copy links to it.
    struct CopyOfPrompt {
        std::weak_ptr<const PromptFile> prompt;
        WrittenCopy copy;
        // The copy as watched since it was written (PathWatch::mark).
        quint64 watchMark = 0;
    };
    QHash<QString, CopyOfPrompt> m_copiesMade;
};
