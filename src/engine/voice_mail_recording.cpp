// Recording and review: the message recording after the mailbox greeting, the end of a
// recording, the three options menus (listen, record again, cancel, keep), keeping a
// greeting through the copy queue and keeping a voice message in its mailbox.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/left_recordings.h"
#include "messages/message_counts.h"
#include "messages/message_notices.h"
#include "messages/message_store.h"
#include "messages/new_message.h"
#include "script/script_model.h"

#include <QFile>

namespace {

const QString kPlayPlace = QStringLiteral("ScriptForm:VoiceEventVoicePlayFinished");
const QString kRecordPlace = QStringLiteral("ScriptForm:VoiceEventRecordFinished");

// One options menu: the state of its key wait, of playing the recording back, of
// recording it (again), and its prompt under sysvox/.
struct OptionsMenu {
    qint32 menu;
    qint32 listen;
    qint32 record;
    const char *prompt;
};

constexpr OptionsMenu kOptionsMenus[] = {
    { StateMessageOptions, StatePlayingMessage, StateRecordingMessage, "rec_opt.wav" },
    { StateGreetingOptions, StatePlayingGreetingBack, StateRecordingGreeting, "grt_opt.wav" },
    { StateMailboxGreetingOptions, StatePlayingMailboxGreetingBack, StateRecordingMailboxGreeting,
        "pm_grtsuboptions.wav" },
};

const OptionsMenu *optionsMenuWith(qint32 state)
{
    for (const OptionsMenu &menu : kOptionsMenus) {
        if (state == menu.menu || state == menu.listen || state == menu.record)
            return &menu;
    }
    return nullptr;
}

enum class Choice { Listen, Again, Cancel, Keep };

// Keys 1 and 2 listen and record again everywhere. A message is kept unless the caller
// cancels with 3; a greeting is kept only with 3.
Choice optionsChoice(qint32 menu, const QString &key)
{
    if (key == QStringLiteral("1"))
        return Choice::Listen;
    if (key == QStringLiteral("2"))
        return Choice::Again;
    const bool three = key == QStringLiteral("3");
    if (menu == StateMessageOptions)
        return three ? Choice::Cancel : Choice::Keep;
    return three ? Choice::Keep : Choice::Cancel;
}

const ScriptAction &noAction()
{
    static const ScriptAction none;
    return none;
}

} // namespace

qint32 CallEngine::messageSeconds(const ScriptAction &action)
{
    return wholeNumber(Conv::val(action.Param[2]));
}

QString CallEngine::greetingDestination(const ScriptAction &action) const
{
    const QString uservox = gProgramDir + QStringLiteral("uservox/");
    if (action.Param[1] == QStringLiteral("file")) {
        if (Conv::trimBlanks(action.Param[2]).size() <= 2)
            return {};
        return uservox + action.Param[2];
    }
    const QString value = m_script.GetVariableValue(action.Param[2]);
    if (Conv::trimBlanks(value).isEmpty())
        return {};
    // The value comes from the caller's side of the script: it may name a file under
    // uservox/ only.
    QString destination = uservox + value + QStringLiteral(".wav");
    destination.replace(u'\\', u'/');
    if (!isInsideFolder(destination, uservox))
        return {};
    return destination;
}

bool CallEngine::QueueFileCopy(const QString &Source, const QString &Destination)
{
    return Db::exec(Db::connection(m_state.VoiceDatabase),
        QStringLiteral("INSERT INTO FilesToCopy (Source, Destination) VALUES (?, ?)"), { Source, Destination });
}

// --- recordings ------------------------------------------------------------------------

void CallEngine::recordMessageAfterGreeting()
{
    trace(QStringLiteral("VoiceEventVoicePlayFinished, Status_LeaveMessagePlayGreeting ") + m_state.Call->MessageFile);
    const ScriptAction *action = currentAction();
    MessageStore::deleteSet(m_state.Call->MessageFile);
    noteMessageRecording();
    startRecordingOrHangup(
        m_state.Call->MessageFile, messageSeconds(action ? *action : noAction()), StateRecordingMessage);
}

void CallEngine::voiceMailRecordFinished()
{
    if (!hasCall())
        return;
    const qint32 state = GetStatus();
    if (state == StateRecordingMessage) {
        const RecordResult &recorded = m_state.Call->recorded;
        if (!recorded.written && !recorded.rawPath.isEmpty()) {
            // No message without its sound: the caller goes on where the script takes
            // callers whose message cannot be taken.
            discardMessage(m_state.Call->MessageFile);
            jumpToInvalidMailboxBranch();
            return;
        }
        if (!MessageStore::createEmptyFile(m_state.Call->MessageFile))
            logError(kRecordPlace, QStringLiteral("cannot create ") + m_state.Call->MessageFile);
        const ScriptAction *action = currentAction();
        if (action && action->Param[5] == QStringLiteral("yes")) {
            DoPlayFileOrHangup(systemPrompt(QStringLiteral("rec_opt.wav")), StateMessageOptions, 4);
        } else {
            // Without options the message is kept at once: "8" is a keeping key.
            SetStatus(StateMessageOptions);
            m_state.Call->DigitsEntered = QStringLiteral("8");
            optionsMenu();
        }
        return;
    }
    const OptionsMenu *menu = optionsMenuWith(state);
    if (menu && state == menu->record)
        DoPlayFileOrHangup(systemPrompt(QString::fromLatin1(menu->prompt)), menu->menu, 4);
}

void CallEngine::replayOptionsPrompt()
{
    const OptionsMenu *menu = optionsMenuWith(GetStatus());
    if (menu && GetStatus() == menu->listen)
        DoPlayFileOrHangup(systemPrompt(QString::fromLatin1(menu->prompt)), menu->menu, 4);
}

// --- the options menus -----------------------------------------------------------------

void CallEngine::optionsMenu()
{
    const qint32 state = GetStatus();
    const OptionsMenu *menu = optionsMenuWith(state);
    if (!menu || state != menu->menu)
        return;
    const QString digits = Conv::trimBlanks(m_state.Call->DigitsEntered);
    m_state.Call->DigitsEntered.clear();
    const bool message = state == StateMessageOptions;
    const QString &file = message ? m_state.Call->MessageFile : m_own.GreetingFile;
    const ScriptAction *action = currentAction();
    switch (optionsChoice(state, digits.right(1))) {
    case Choice::Listen:
        DoPlayFileOrHangup(file, menu->listen, 0);
        break;
    case Choice::Again:
        MessageStore::deleteSet(file);
        if (message) {
            noteMessageRecording();
            startRecordingOrHangup(file, messageSeconds(action ? *action : noAction()), menu->record);
        } else {
            recordGreetingOrHangup(menu->record);
        }
        break;
    case Choice::Cancel:
        cancelRecording(state);
        break;
    case Choice::Keep:
        if (message)
            keepMessage(action ? *action : noAction());
        else
            keepGreeting(action, state);
        break;
    }
}

void CallEngine::cancelRecording(qint32 state)
{
    if (state == StateMessageOptions) {
        MessageStore::deleteSet(m_state.Call->MessageFile);
        settleMessageNote(m_state.Call->MessageFile);
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("rec_canc.wav")), StateMessageCancelled, 0);
        return;
    }
    QFile::remove(m_own.GreetingFile);
    LeftRecordings::forgetGreetingRecording(tag());
    if (state == StateGreetingOptions)
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("grt_canc.wav")), StateGreetingCancelled, 0);
    else
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("pm_cancel.wav")), StateMailboxGreetingCancelled, 0);
}

// The greeting itself is written later by MainForm::CopyTimer. A greeting that cannot be
// queued is not kept, and the caller hears so rather than "saved".
void CallEngine::keepGreeting(const ScriptAction *action, qint32 state)
{
    const QString destination = greetingBeingRecorded(action, state);
    if (destination.isEmpty() || !QueueFileCopy(m_own.GreetingFile, destination)) {
        LogError(tag(), 0, QStringLiteral("cannot queue the copy of ") + m_own.GreetingFile, kPlayPlace);
        cancelRecording(state);
        return;
    }
    LeftRecordings::forgetGreetingRecording(tag());
    if (state == StateGreetingOptions)
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("grt_saved.wav")), StateGreetingSaved, 0);
    else
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("pm_saved.wav")), StateMailboxGreetingSaved, 0);
}

// The file the greeting recorded in this state (a greeting's options menu, its recording) is
// to replace; empty when the script names none.
QString CallEngine::greetingBeingRecorded(const ScriptAction *action, qint32 state) const
{
    const bool scriptGreeting = state == StateGreetingOptions || state == StateRecordingGreeting;
    return scriptGreeting ? greetingDestination(action ? *action : noAction())
                          : MessageStore::mailboxGreetingPath(Conv::trimBlanks(m_state.Call->CurrentMailbox));
}

// Whose greeting the line records is noted before it starts, so that a start after a kill
// keeps what was recorded; forgotten once it is kept, cancelled or the call ends.
void CallEngine::recordGreetingOrHangup(qint32 state)
{
    const LeftRecordings::GreetingDetails details { greetingBeingRecorded(currentAction(), state), tag(),
        LeftRecordings::recordingPath(tag()), {}, m_own.GreetingFile, m_script.LineDevice.ProviderFile };
    if (!LeftRecordings::noteGreetingRecording(details))
        logError(kRecordPlace, QStringLiteral("cannot note the details of the recording of ") + m_own.GreetingFile);
    startRecordingOrHangup(m_own.GreetingFile, kGreetingSeconds, state);
}

// --- keeping a voice message -----------------------------------------------------------

void CallEngine::keepMessage(const ScriptAction &action)
{
    const QString messageFile = m_state.Call->MessageFile;
    if (!MessageStore::sameSet(messageFile, m_state.Call->CallMessageFile) && discardSilentMessage(messageFile)) {
        // Nothing was kept: the caller hears so where it would hear "saved".
        if (action.Param[5] == QStringLiteral("yes"))
            DoPlayFileOrHangup(systemPrompt(QStringLiteral("rec_canc.wav")), StateMessageCancelled, 0);
        else
            DoNext();
        return;
    }
    if (m_state.Call->CallMessageFile.isEmpty()) {
        if (!MessageStore::writeCommentFile(messageFile, messageCallerDetails(), m_script.LineDevice.ProviderFile))
            logError(kPlayPlace, QStringLiteral("cannot write ") + messageFile);
        m_script.SetVariableValue(QStringLiteral("LastMessage"), MessageStore::lastMessageText(messageFile));
    }
    if (action.Param[7] == QStringLiteral("yes")) {
        if (m_state.Call->CallMessageFile.isEmpty()) {
            // Announced when the call ends, with everything the call added to it.
            m_state.Call->CallMessageFile = messageFile;
            if (!m_own.MsgWaitingNumber.isEmpty())
                m_own.PendingNotifyNumber = m_own.MsgWaitingNumber;
        } else {
            QString error;
            if (MessageStore::joinRecording(m_state.Call->CallMessageFile, messageFile, tag(), &error)) {
                m_state.Call->MessageFile = m_state.Call->CallMessageFile;
                settleMessageNote(messageFile);
            } else {
                // The first message stays as it was; this recording becomes a message of its own.
                LogError(tag(), 0, error, kPlayPlace);
                MessageStore::writeCommentFile(messageFile, messageCallerDetails(), m_script.LineDevice.ProviderFile);
                storeAsNewMessage(messageFile, m_own.MsgWaitingNumber, kPlayPlace);
            }
        }
    } else {
        storeAsNewMessage(messageFile, m_own.MsgWaitingNumber, kPlayPlace);
    }
    if (action.Param[5] == QStringLiteral("yes"))
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("rec_saved.wav")), StateMessageSaved, 0);
    else
        DoNext();
}

void CallEngine::storeAsNewMessage(const QString &messageFile, const QString &notifyNumber, const QString &place)
{
    const bool stored = NewMessage::store(messageFile, notifyNumber, tag(), place);
    settleMessageNote(messageFile);
    if (!stored)
        return;
    UpdateMessageIndicator();
    MessageNotices::queue(Db::connection(m_state.VoiceDatabase), messageFile, notifyNumber, tag());
}

void CallEngine::noteMessageRecording()
{
    noteRecordingOf(m_state.Call->MessageFile);
}

// A later recording names the call's first message it is to be joined onto: a start after a
// kill joins them as the call would have.
void CallEngine::noteRecordingOf(const QString &messageFile)
{
    const QString &first = m_state.Call->CallMessageFile;
    LeftRecordings::Details details { m_state.Call->CurrentMailbox, messageFile, tag(), windowNumber(),
        m_own.MsgWaitingNumber, messageCallerDetails(), m_script.LineDevice.ProviderFile, {}, {} };
    if (!first.isEmpty() && !MessageStore::sameSet(first, messageFile)) {
        details.firstMessage = first;
        details.firstNotifyNumber = m_own.PendingNotifyNumber;
    }
    if (!LeftRecordings::noteRecording(details))
        logError(kRecordPlace, QStringLiteral("cannot note the details of the recording of ") + messageFile);
}

void CallEngine::forgetMessageRecording()
{
    LeftRecordings::forgetRecording(tag());
}

// The call's first message waits for the call's end to be stored: until then its note stays,
// so that a kill meanwhile leaves it to the next start rather than without a marker.
void CallEngine::settleMessageNote(const QString &doneWith)
{
    const QString &first = m_state.Call->CallMessageFile;
    if (!first.isEmpty() && !MessageStore::sameSet(first, doneWith))
        noteRecordingOf(first);
    else
        forgetMessageRecording();
}
