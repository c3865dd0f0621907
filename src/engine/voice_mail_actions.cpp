// The voice-mail actions: Leave Message, Process Mailbox, the mailbox number and password
// prompts, Record Greeting and Receive Fax. Each checks its mailbox or target, prepares its
// files and starts a prompt, a recording or the fax reception; the steps that follow run
// when those end (voice_mail_recording.cpp, voice_mail_mailbox.cpp).

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "engine/voice_mail.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/message_store.h"
#include "script/action_types.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cmath>

namespace {

// Turns a script action into running media on the line. The mailbox actions read a number from the
// action or a variable, keep it in Call->CurrentMailbox and test a flag in the UserInfo table; a
// mailbox that fails takes the script's first branch. A prompt or recording that cannot start ends
// in a hangup, while one that starts sets the line state from which later handlers tell what has
// ended. Names for messages and greeting recordings are reserved against the other lines in a
// call. Process Mailbox also joins its announcement into one wave for each line, which the main
// menu replays.
const QString kDoActionPlace = QStringLiteral("Scriptform:DoAction");

// A count as the announcement says it: one prompt up to 20, tens and units up to 99, "more"
// above. The pause after "more" belongs to the new count only.
QString countPrompts(const QString &sysvox, qint32 count, bool pauseAfterMore)
{
    // Each item carries its own trailing comma, so lists can be joined by plain concatenation.
    const auto prompt = [&sysvox](qint32 number) { return sysvox + QString::number(number) + QStringLiteral(".wav,"); };
    if (count < 21)
        return prompt(count);
    if (count > 99)
        return sysvox + QStringLiteral("pm_more.wav,") + (pauseAfterMore ? QStringLiteral("<200>,") : QString());
    // Integer division drops the units: 47 gives 40.wav and then 7.wav, while 30 gives 30.wav
    // alone.
    QString text = prompt(count / 10 * 10);
    if (count % 10 > 0)
        text += prompt(count % 10);
    return text;
}

} // namespace

namespace VoiceMail {

// With 2 new and 0 old messages the list says 2.wav before pm_new.wav and 0.wav before
// pm_oldmsgs.wav, then adds pm_main1.wav and pm_main3.wav but not pm_main2.wav.
QString mailboxAnnouncement(qint32 newCount, qint32 oldCount)
{
    const QString sysvox = gProgramDir + QStringLiteral("sysvox/");
    QString list = sysvox + QStringLiteral("pm_youhave.wav,<200>,");
    list += countPrompts(sysvox, newCount, true);
    list += QStringLiteral("<100>,") + sysvox + QStringLiteral("pm_new.wav,<500>,");
    list += countPrompts(sysvox, oldCount, false);
    list += QStringLiteral("<100>,") + sysvox + QStringLiteral("pm_oldmsgs.wav,");
    // The same conditions decide in mailboxMainMenu whether keys 1 and 2 are accepted, so change
    // both places together.
    if (newCount > 0)
        list += QStringLiteral("<200>,") + sysvox + QStringLiteral("pm_main1.wav,");
    if (oldCount > 0)
        list += QStringLiteral("<100>,") + sysvox + QStringLiteral("pm_main2.wav,");
    list += sysvox + QStringLiteral("pm_main3.wav,");
    return list;
}

} // namespace VoiceMail

// --- mailboxes -------------------------------------------------------------------------

QString CallEngine::mailboxNumberOf(const ScriptAction &action, int typeSlot) const
{
    // The slot after typeSlot holds either the number itself or the name of the variable that
    // contains it. Leave Message passes 3 and so reads Param[3] and Param[4]; the other callers
    // pass 1.
    const QString number = action.Param[typeSlot + 1];
    return Conv::trimBlanks(
        action.Param[typeSlot] == QStringLiteral("variable") ? m_script.GetVariableValue(number) : number);
}

// An ill-formed number, a failed query, a missing row, a null flag and a flag other than 1 all
// give false, so the caller cannot tell a disabled mailbox from an unknown one or a database
// failure.
bool CallEngine::mailboxEnabled(const QString &mailbox, const QString &flagColumn, QString *notify) const
{
    if (!MessageStore::isValidMailboxNumber(mailbox))
        return false;
    bool ran = false;
    // The column is one of two fixed names, never outside text.
    QSqlQuery query = Db::select(Db::connection(m_state.VoiceDatabase),
        QStringLiteral("SELECT %1, msgwaiting FROM UserInfo WHERE mailboxnr = ?").arg(flagColumn), { mailbox }, &ran);
    if (!ran || !query.next())
        return false;
    const QVariant flag = query.value(0);
    const bool enabled = !flag.isNull() && flag.toInt() == 1;
    if (enabled && notify && !query.value(1).isNull())
        *notify = Conv::trimBlanks(query.value(1).toString());
    return enabled;
}

// Also taken by voiceMailRecordFinished when a message's sound could not be written.
void CallEngine::jumpToInvalidMailboxBranch()
{
    SetStatus(StateIdle);
    jumpTo(firstBranchStart());
}

// The lines in a call other than this one; each one's recording names are held until its
// files show them.
namespace {

// The line itself is skipped, so its own current names never count as held by another.
template <typename Test> bool anyOtherLine(const CallEngine *self, Test test)
{
    for (const CallEngine *engine : CallEngine::allEngines()) {
        if (engine == self || !engine->lineState().CurrentCall)
            continue;
        if (test(*engine))
            return true;
    }
    return false;
}

} // namespace

// A call can hold two messages at once: the one being recorded and its first one, which waits in
// CallMessageFile for the call's end. Both names must stay out of reach of other lines.
bool CallEngine::heldMessageName(const QString &candidate) const
{
    return anyOtherLine(this, [&candidate](const CallEngine &other) {
        const ActiveCall &call = *other.lineState().Call;
        return (!call.MessageFile.isEmpty() && MessageStore::sameSet(call.MessageFile, candidate))
            || (!call.CallMessageFile.isEmpty() && MessageStore::sameSet(call.CallMessageFile, candidate));
    });
}

bool CallEngine::heldScratchName(const QString &candidate) const
{
    return anyOtherLine(this, [&candidate](const CallEngine &other) {
        const qint32 callState = other.GetStatus();
        // GreetingFile serves two purposes: playNextMessage also puts the mailbox message being
        // played there. The state therefore decides whether it names a greeting recording. The
        // range tests depend on the order of the state constants.
        const QString &greeting = other.own().GreetingFile;
        const bool recordingGreeting = (callState >= StateGreetingOptions && callState <= StateGreetingCancelled)
            || (callState >= StateRecordingMailboxGreeting && callState <= StateMailboxGreetingSaved);
        return recordingGreeting && !greeting.isEmpty() && MessageStore::sameSet(greeting, candidate);
    });
}

// On false the call has already been hung up, so the caller must return without starting anything.
// On true GreetingFile is set, which recordGreetingOrHangup needs.
bool CallEngine::reserveScratchGreetingOrHangup()
{
    const QString scratch = MessageStore::reserveScratchGreeting(
        windowNumber(), [this](const QString &candidate) { return heldScratchName(candidate); });
    if (scratch.isEmpty()) {
        LogError(tag(), 0, QStringLiteral("no free name for a greeting recording"), kDoActionPlace);
        DoHangup();
        return false;
    }
    m_own.GreetingFile = scratch;
    return true;
}

// The state is set only after a successful start; voiceMailRecordFinished later uses it to choose
// the options menu.
void CallEngine::startRecordingOrHangup(const QString &file, qint32 seconds, qint32 state)
{
    if (media().TapiRecordWaveStart(file, seconds) == kTrue) {
        SetStatus(state);
        DisplayStatus();
    } else {
        DoHangup();
    }
}

// --- the actions -----------------------------------------------------------------------

void CallEngine::startLeaveMessage(const ScriptAction &action)
{
    const QString mailbox = mailboxNumberOf(action, 3);
    m_state.Call->CurrentMailbox = mailbox;
    const bool valid = mailboxEnabled(mailbox, QStringLiteral("leavemessage_enabled"), &m_own.MsgWaitingNumber);
    MessageStore::makeMailboxFolder(mailbox);
    if (!valid) {
        jumpToInvalidMailboxBranch();
        return;
    }
    // The predicate rejects names that another line in a call is using, even if the folder does
    // not show them yet.
    const QString messageFile = MessageStore::reserveMessageFile(
        mailbox, windowNumber(), [this](const QString &candidate) { return heldMessageName(candidate); });
    if (messageFile.isEmpty()) {
        // Going on with the previous name would record over an earlier message.
        LogError(tag(), 0, QStringLiteral("no free message name in mailbox ") + mailbox, kDoActionPlace);
        DoHangup();
        return;
    }
    m_state.Call->MessageFile = messageFile;
    // The sign is dropped, so -5 counts as 5 seconds.
    const qint32 silence = wholeNumber(std::abs(Conv::val(action.Param[6])));
    const QString greeting = gProgramDir + QStringLiteral("uservox/grt") + mailbox + QStringLiteral(".wav");
    // With a greeting the recording is not started here: recordMessageAfterGreeting clears the
    // file set, notes the recording and starts it once the greeting has played.
    if (action.Param[1] == QStringLiteral("yes") && FileExists(greeting) == kTrue) {
        if (media().Tapiplaywavestart(greeting, 0, 0) != kTrue) {
            DoHangup();
            return;
        }
        m_state.Call->SilenceSeconds = silence;
        SetStatus(StateMailboxGreeting);
        DisplayStatus();
        return;
    }
    MessageStore::deleteSet(messageFile);
    // The note is built from Call->MessageFile and Call->CurrentMailbox, so both must be set
    // before this call.
    noteMessageRecording();
    if (media().TapiRecordWaveStart(messageFile, messageSeconds(action)) != kTrue) {
        DoHangup();
        return;
    }
    m_state.Call->SilenceSeconds = silence;
    SetStatus(StateRecordingMessage);
    DisplayStatus();
}

// Runs again whenever a menu returns through DoAction, so the counts, the announcement and the
// retry count start afresh each time.
void CallEngine::startProcessMailbox(const ScriptAction &action)
{
    const QString mailbox = mailboxNumberOf(action, 1);
    m_state.Call->CurrentMailbox = mailbox;
    const bool valid = mailboxEnabled(mailbox, QStringLiteral("retrievemessage_enabled"));
    // An existing folder is what a mailbox with messages has: only a folder still missing
    // afterwards is a failure.
    if (MessageStore::isValidMailboxNumber(mailbox) && !MessageStore::makeMailboxFolder(mailbox))
        logError(kDoActionPlace, QStringLiteral("cannot create the folder of mailbox ") + mailbox);
    if (!valid) {
        jumpToInvalidMailboxBranch();
        return;
    }
    const QString folder = MessageStore::mailboxFolder(gMessagesDir, mailbox) + u'/';
    // Counts only markers whose wave exists, because playNextMessage skips the others; the
    // announced number then matches what can be played. It reuses m_fileList, so listMessages has
    // to fill the list again before the walk.
    const auto countMessages = [this, &folder](const QString &pattern) {
        m_fileList.Path = folder;
        m_fileList.Pattern = pattern;
        m_fileList.Refresh();
        qint32 count = 0;
        for (int i = 0; i < m_fileList.ListCount(); ++i) {
            if (FileExists(MessageStore::waveOf(m_fileList.filePath(i))) == kTrue)
                ++count;
        }
        return count;
    };
    m_own.NewMessageCount = countMessages(QStringLiteral("v*.new"));
    m_own.OldMessageCount = countMessages(QStringLiteral("v*.old"));
    m_state.Call->DigitsEntered.clear();
    m_state.Call->NrOfRetries = 0;
    // A join that fails leaves its destination as it was: the last run's counts must not
    // be announced instead.
    QFile::remove(announcementFile());
    QString error;
    if (!CombineWaveFiles(
            VoiceMail::mailboxAnnouncement(m_own.NewMessageCount, m_own.OldMessageCount), announcementFile(), &error))
        logError(kDoActionPlace, error);
    DoPlayFileOrHangup(announcementFile(), StateMailboxMenu, 3);
}

// The tag in the name keeps lines from overwriting each other's announcement. repeatMainMenu plays
// this file again without joining it anew.
QString CallEngine::announcementFile() const
{
    return gProgramDir + QStringLiteral("temp/combin") + tag() + QStringLiteral(".wav");
}

void CallEngine::startMailboxOrPasswordPrompt(const ScriptAction &action)
{
    // Emptied before the prompt starts, so that keys left from an earlier step do not become part
    // of the number or password.
    m_state.Call->DigitsEntered.clear();
    if (media().Tapiplaywavestart(gProgramDir + QStringLiteral("uservox/") + action.Param[1], 1, 0) != kTrue) {
        DoHangup();
        return;
    }
    SetStatus(action.Type == ActionAskCheckMailbox ? StateMailboxPrompt : StatePasswordPrompt);
    DisplayStatus();
}

void CallEngine::startRecordGreeting(const ScriptAction &action)
{
    // Tested before recording, since keepGreeting could not queue a copy without a destination. It
    // is empty for a file name of two characters or fewer, a blank variable, or a value that leads
    // outside uservox/.
    if (greetingDestination(action).isEmpty()) {
        DoHangup();
        return;
    }
    if (!reserveScratchGreetingOrHangup())
        return;
    recordGreetingOrHangup(StateRecordingGreeting);
}

// A fixed, empty mailbox number (the default fax script's) chooses no mailbox: the fax then
// goes to the default fax box rather than to the invalid-mailbox branch the script lacks.
void CallEngine::startReceiveFax(const ScriptAction &action)
{
    const QString mailbox = mailboxNumberOf(action, 1);
    m_state.Call->CurrentMailbox = mailbox;
    // An empty value from a variable does not take this way; it goes on to the mailbox check
    // below.
    if (mailbox.isEmpty() && action.Param[1] != QStringLiteral("variable")) {
        SetStatus(StateFaxReceiving);
        DisplayStatus();
        media().StartFaxReceiveOnCall();
        return;
    }
    const bool valid = mailboxEnabled(mailbox, QStringLiteral("leavemessage_enabled"));
    MessageStore::makeMailboxFolder(mailbox);
    if (!valid) {
        jumpToInvalidMailboxBranch();
        return;
    }
    SetStatus(StateFaxReceiving);
    DisplayStatus();
    media().StartFaxReceiveOnCall();
}
