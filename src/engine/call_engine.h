#pragma once
// The call engine of a line: it runs the session's script on calls. It keeps the
// line's call state, which everyone reaches through GetStatus and SetStatus only, and it
// takes the line's call events (LineEvents). It asks the line for media and call control
// only through LineMedia.
//
// Every handler that ends a step does it the same way: set the call state, move
// CurrentNodeKey, start DoActionTimer; DoAction then runs from a fresh tick, never inside
// the event that ended the step before.

#include "line/call_state.h"
#include "line/line_events.h"
#include "messages/file_list.h"
#include "messages/message_store.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <QList>

#include <functional>

struct LineState;
struct ScriptAction;
class CallView;
class LineMedia;
class ScriptModel;
class Timer;

// What of a line's state only its engine writes: the rings of the call offered, the caller's
// mailbox (its message-waiting number and message counts), the greeting being recorded, the
// deactivation asked for at hang-up and the serial caller-ID wait between calls. Booleans of
// 16 bits: -1 true, 0 false.
struct EngineLineState {
    qint32 RingCount = 0;
    QString MsgWaitingNumber;
    QString PendingNotifyNumber;
    QString GreetingFile;
    qint32 NewMessageCount = 0;
    qint32 OldMessageCount = 0;
    qint16 DeactivateOnHangup = 0;

    qint16 ExternalCidReady = 0;
    qint16 ExternalCidArmed = 0;
    qint16 ExternalCidRequested = 0;
    qint32 ExternalCidTicks = 0;
};

class CallEngine : public QObject, public LineEvents, public LineCallStatus {
    Q_OBJECT
public:
    CallEngine(ScriptModel &script, LineState &state);
    ~CallEngine() override;

    // What the engine uses of its session: the view it shows the call in, and the timers
    // whose ticks it handles (connected here) or that the status display starts.
    struct Owner {
        CallView *view = nullptr;
        Timer *DoActionTimer = nullptr;
        Timer *DelayTimer = nullptr;
        Timer *DigitPauze = nullptr;
        Timer *AVMTimer = nullptr;
        Timer *ExternalCIDTimer = nullptr;
        Timer *Dialouttimer = nullptr;
        Timer *DotTimer = nullptr;
        Timer *FaxSendTimer = nullptr;
    };
    void attachSession(const Owner &owner);
    // The line's media; nullptr (the default) is a line that starts and answers nothing.
    void setMedia(LineMedia *media);
    // How the dialer's operator takes the call (DialerForm::StartTalking); none: nobody does.
    void setStartTalking(std::function<void()> startTalking) { m_startTalking = std::move(startTalking); }
    LineMedia &media() const;

    qint32 GetStatus() const override { return m_callState; }
    // Stores the state, and whether the keys of the call are secret in it: displays follow
    // when DisplayStatus runs.
    void SetStatus(qint32 StatusToSet) override;
    void DisplayStatus() override;

    // Stepping.
    void DoNext();
    // Continues at the script's final end node (the last child of the root).
    void DoHangup();
    void DoPlayFileOrHangup(const QString &TFName, qint32 StatusToSet, qint32 SecsWait);
    void DoAction();
    void DoActionTimer_Timer();

    // Call events.
    void VoiceEventRing() override;
    void VoiceEventVoiceConnect() override;
    void VoiceEventHangup() override;
    void EndCall() override;
    void VoiceEventDTMFDigit(qint16 Digit) override;
    void VoiceEventDTMFSent() override;
    void VoiceEventVoicePlayFinished() override;
    void VoiceEventVoiceRecordFinished(const RecordResult &result) override;
    void DelayTimer_Timer() override;
    void VoiceEventBusy();
    void VoiceEventNoAnswer();
    void AVMTimer_Timer();
    void DigitPauze_Timer();

    // The engines of all lines in creation order: each one holds its recording names until
    // its files show them.
    static QList<CallEngine *> allEngines();
    const LineState &lineState() const { return m_state; }
    EngineLineState &own() { return m_own; }
    const EngineLineState &own() const { return m_own; }
    // The line deactivates when the current call has ended.
    void deactivateOnHangup();

    // Continues at the first action of the running action's result branch of the type
    // (wanted 0: nowhere). No such branch: the call stays where it is.
    void JumpToResultBranch(qint32 wanted);

private:
    // Between calls (external_caller_id.cpp). In serial caller-ID mode the end of a call arms
    // ExternalCIDTimer: its ticks wait for the switchboard's number of the call just ended,
    // attach it to the message left, run the script's statement and answer the ring held
    // meanwhile.
    void ExternalCIDTimer_Timer();
    bool heldRingWaiting() const;
    void handleExternalCallerId();
    QString switchboardCallerId() const;
    void appendCallerIdToLastMessage() const;
    void runExternalCallerIdStatement();
    // A held ring whose caller hung up before it was answered: its row and flag go, so the
    // next ring is held and answered again.
    void withdrawHeldRing();

    QString tag() const;
    // The text after "Index " of the tag: the session's number in file names.
    QString windowNumber() const;
    void trace(const QString &text) const;
    void logError(const QString &place, const QString &description) const;
    bool hasCall() const;
    // The record of the running node; nullptr when there is none.
    const ScriptAction *currentAction() const;
    QString rootKey() const;
    // The next sibling of the node; the final end node when it has none, so a call never
    // stalls on a node without a successor.
    QString nextNodeAfter(const QString &key) const;
    void restoreNode(const QString &key);
    void startTimer(Timer *timer);
    void stopTimer(Timer *timer);

    void identifyCaller(const QString &traceText, bool readCalledId, bool setCalledIdVariable);
    bool isIsdnOrIpLine() const;
    bool editionAnswers() const;
    void startScript();
    void emptyPlaybackCopies();
    void clearSerialCallerIdState();

    void keepKey(qint16 Digit, bool emptyIsHash);
    void collectDigit(qint16 Digit);
    void collectEntryDigit(qint16 Digit, int limit);
    void endDigitCollection(bool startAction);
    void checkMailboxEntry();
    void checkPasswordEntry();
    void takeResultBranch(bool first);
    // Makes the first child of the running action's branch of the type current; false,
    // changing nothing, when the action has no such branch.
    bool enterBranch(qint16 branchType);

    // The end of the call itself, before the line turns to the next: what runs stops, every
    // wait the call armed ends, the message is kept and the call's data goes.
    void endCall();
    void saveMessageLeftAtHangup(const QString &message, bool recording);
    void dropFaxNoiseRecording(const QString &message);
    void discardMessage(const QString &message);
    // The caller's details a message's comment file holds.
    MessageStore::CallerDetails messageCallerDetails() const;
    // True when the message's recording has no sound and its files were deleted.
    bool discardSilentMessage(const QString &message);
    // Whose message the line records and where it goes, written before its recording starts
    // so that the next start keeps it should the program end during it; forgotten once the
    // message is stored or dropped.
    void noteMessageRecording();
    void noteRecordingOf(const QString &messageFile);
    void forgetMessageRecording();
    void settleMessageNote(const QString &doneWith);
    QString greetingBeingRecorded(const ScriptAction *action, qint32 state) const;
    void recordGreetingOrHangup(qint32 state);
    void finishConcatenatedMessage();
    void armBetweenCallWaits(bool deactivated);

    // The actions, one member per type (call_actions.cpp, greeting_actions.cpp,
    // transfer_actions.cpp, time_variable_actions.cpp).
    using ActionStep = void (CallEngine::*)(ScriptAction &action);
    static ActionStep actionStepOf(qint16 type);
    void endNode(ScriptAction &action);
    void stepOnAtOnce(ScriptAction &action);
    void goToLabel(ScriptAction &action);
    void delay(ScriptAction &action);
    void playGreeting(ScriptAction &action);
    void get1Digit(ScriptAction &action);
    void getDigits(ScriptAction &action);
    void playDigits(ScriptAction &action);
    void dialNumber(ScriptAction &action);
    void supervisedTransfer(ScriptAction &action);
    void modemTransfer(ScriptAction &action);
    void dateTimeSelect(ScriptAction &action);
    void timeStamp(ScriptAction &action);
    void setVariableValue(ScriptAction &action);
    void changeVariableValue(ScriptAction &action);
    void variableSelect(ScriptAction &action);
    void sqlQuery(ScriptAction &action);
    // Leaves the running node for another (nextKey) after the step wait.
    void jumpTo(const QString &nextKey);
    // The first action of the running action's first result branch.
    QString firstBranchStart() const;
    // A number as a 32-bit whole number: halves to even, clamped at the type's ends.
    static qint32 wholeNumber(double value);
    QString userPrompt(const QString &name) const;
    QString systemPrompt(const QString &name) const;
    void logActionError(const QString &description) const;

    // The completions of prompts (prompt_completion.cpp).
    void evaluateGet1Digit(const ScriptAction &action);
    void startNumberEntry(qint32 entryState);
    void continueModemTransfer(const ScriptAction &action, qint32 state);

    // Mailbox, message, greeting and fax actions with their completions (mailbox_actions.cpp).
    // The completions answer whether they handled the state.
    void leaveMessage(ScriptAction &action);
    void processMailbox(ScriptAction &action);
    void askCheckMailbox(ScriptAction &action);
    void askCheckPassword(ScriptAction &action);
    void recordGreeting(ScriptAction &action);
    void receiveFax(ScriptAction &action);
    bool mailboxPlayFinished(qint32 state);
    bool mailboxRecordFinished(qint32 state);

    // Voice mail: the mailbox, message, greeting and fax actions and the steps that follow
    // their prompts and recordings (voice_mail*.cpp).
public:
    // The actions: Leave Message, Process Mailbox, Ask & Check Mailbox Number and Password,
    // Record Greeting, Receive Fax.
    void startLeaveMessage(const ScriptAction &action);
    void startProcessMailbox(const ScriptAction &action);
    void startMailboxOrPasswordPrompt(const ScriptAction &action);
    void startRecordGreeting(const ScriptAction &action);
    void startReceiveFax(const ScriptAction &action);
    // A prompt ended: the mailbox greeting (11), an options menu (12, 22, 38), a recording
    // played back (13, 23, 39), the mailbox menus (28, 33, 34, 35, 36, 42).
    void recordMessageAfterGreeting();
    void optionsMenu();
    void replayOptionsPrompt();
    void mailboxMainMenu();
    void mailboxMessageEnded();
    void mailboxMessageMenu();
    void mailboxGreetingMenu();
    void mailboxGreetingEnded();
    void recordingInfoEnded();
    // A recording ended and its wave exists (14, 24, 37).
    void voiceMailRecordFinished();
    // Queues a deferred copy for MainForm::CopyTimer; false when the row was not inserted.
    bool QueueFileCopy(const QString &Source, const QString &Destination);
    FileList &fileList() { return m_fileList; }

private:
    // The trimmed mailbox number of types 8, 9 and 22 (type slot, number slot).
    QString mailboxNumberOf(const ScriptAction &action, int typeSlot) const;
    // True when UserInfo has the mailbox with the flag column at 1 (the first row decides);
    // *notify takes its trimmed msgwaiting when not null.
    bool mailboxEnabled(const QString &mailbox, const QString &flagColumn, QString *notify = nullptr) const;
    void jumpToInvalidMailboxBranch();
    // Names other open lines hold for recordings that do not show on disk yet.
    bool heldMessageName(const QString &candidate) const;
    bool heldScratchName(const QString &candidate) const;
    bool reserveScratchGreetingOrHangup();
    // Greetings record for at most this long, first take or again.
    static constexpr qint32 kGreetingSeconds = 300;
    // Leave Message's Message Length in whole seconds.
    static qint32 messageSeconds(const ScriptAction &action);
    // Where Record Greeting keeps its greeting under uservox/; empty when the action names
    // no usable greeting.
    QString greetingDestination(const ScriptAction &action) const;
    void startRecordingOrHangup(const QString &file, qint32 seconds, qint32 state);
    void keepMessage(const ScriptAction &action);
    // Marks, counts and announces a kept message; a marker that cannot be written is an
    // error entry at the place, and the message is neither counted nor announced.
    void storeAsNewMessage(const QString &messageFile, const QString &notifyNumber, const QString &place);
    void keepGreeting(const ScriptAction *action, qint32 state);
    void cancelRecording(qint32 state);
    void listMessages(const QString &pattern);
    void playNextMessage();
    void repeatMainMenu();
    void retryMenu(const QString &prompt, qint32 state);
    QString announcementFile() const;

    FileList m_fileList;

    ScriptModel &m_script;
    LineState &m_state;
    EngineLineState m_own;
    Owner m_owner;
    LineMedia *m_media = nullptr;
    std::function<void()> m_startTalking;
    qint32 m_callState = StateIdle;
};
