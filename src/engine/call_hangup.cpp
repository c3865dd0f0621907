// The end of a call, whoever ended it: what runs is stopped, a message the caller was
// leaving is kept, and the line waits for the next call.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/provider_file.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/user_message.h"
#include "engine/call_engine.h"
#include "engine/call_view.h"
#include "line/line_media.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "messages/left_recordings.h"
#include "messages/message_counts.h"
#include "messages/message_store.h"
#include "script/script_model.h"

#include <QFile>

namespace {

const QString kHangupPlace = QStringLiteral("Scriptform:VoiceEventHangup");

} // namespace

void CallEngine::deactivateOnHangup()
{
    m_own.DeactivateOnHangup = kTrue;
}

void CallEngine::VoiceEventHangup()
{
    trace(QStringLiteral("Voice Event Hangup"));
    const qint32 endedIn = GetStatus();
    endCall();
    // A held ring whose caller gave up: the next ring is held and answered afresh.
    if (gExternalCallerIdSource == 0 && endedIn == StateRinging)
        withdrawHeldRing();
    SetStatus(StateWaitingForCall);
    m_state.SendFaxNow = false;
    m_state.IncomingFax = false;
    restoreNode(m_state.CurrentNodeKey);
    m_state.CurrentNodeKey.clear();
    const bool deactivated = m_own.DeactivateOnHangup != kFalse;
    if (deactivated) {
        m_own.DeactivateOnHangup = kFalse;
        media().Connect_Disconnect();
    }
    const BoundDevice &device = m_script.LineDevice;
    // A line that was just deactivated keeps its older line closed: the next activation
    // opens it again.
    const bool boardSlot
        = isBoardEdition() && device.ProviderFile == QStringLiteral("d41mt.tsp") && m_state.LineSlotNr > 0;
    if (!deactivated && (device.HasFax != kFalse || boardSlot))
        media().OpenTapi2Line(qint16(device.PortIndex - 1));
    if (m_owner.view)
        m_owner.view->setButtonEnabled(QStringLiteral("ldisconnect"), true);
    DisplayStatus();
    m_own.RingCount = 0;
    media().DbsSetHookStatus(false);
    if (isIpPhoneEdition())
        return;
    if (!isIpProviderFile(device.ProviderFile) && m_state.WaveOutDevice == -1) {
        Msg::tell(QStringLiteral(
            "The Wave driver for this device has not been properly installed. No voice files can be played"));
        return;
    }
    armBetweenCallWaits(deactivated);
}

void CallEngine::EndCall()
{
    if (!hasCall() || GetStatus() == StateWaitingForCall)
        return;
    trace(QStringLiteral("End call"));
    endCall();
    SetStatus(StateWaitingForCall);
    m_state.SendFaxNow = false;
    m_state.IncomingFax = false;
    restoreNode(m_state.CurrentNodeKey);
    m_state.CurrentNodeKey.clear();
    m_own.RingCount = 0;
}

void CallEngine::endCall()
{
    if (m_owner.view)
        m_owner.view->setButtonEnabled(QStringLiteral("lstopcall"), false);
    const HangupStop stop = callStateInfo(GetStatus()).hangup;
    // The call's own events that come while it ends (a stopped prompt's end, a recording
    // converted) find no step to continue.
    SetStatus(StateHangingUp);
    // A joined recording takes the first message's name: the caller's own part is settled.
    const QString message = m_state.Call->MessageFile;
    switch (stop) {
    case HangupStop::Prompt:
        media().TapiPlayWavestop();
        break;
    case HangupStop::Delay:
        stopTimer(m_owner.DelayTimer);
        break;
    case HangupStop::MessagePrompt:
    case HangupStop::MessageRecording:
        m_state.Call->CallerHungUp = kTrue;
        if (stop == HangupStop::MessageRecording)
            media().TapiRecordWaveStop();
        else
            media().TapiPlayWavestop();
        break;
    case HangupStop::Recording:
        media().TapiRecordWaveStop();
        break;
    case HangupStop::Nothing:
        break;
    }
    // Every wait the call armed ends with it (a late tick would run in the next call), and
    // its media goes.
    media().endCallMedia();
    // The recording is written (or not) once the media has let it go. A recording a fax tone
    // stopped holds the fax machine's noise: the fax is the caller's message, not it.
    if (stop == HangupStop::MessageRecording && m_state.IncomingFax)
        dropFaxNoiseRecording(message);
    else if (stop == HangupStop::MessagePrompt || stop == HangupStop::MessageRecording)
        saveMessageLeftAtHangup(message, stop == HangupStop::MessageRecording);
    m_state.Call->stopTimers();
    // The call's prompt copies are done with: none is left in temp/ between calls.
    emptyPlaybackCopies();
    finishConcatenatedMessage();
    // Whatever became of the call's message or greeting, nothing of it is left for the next start.
    forgetMessageRecording();
    LeftRecordings::forgetGreetingRecording(tag());
    m_state.Call = std::make_shared<ActiveCall>();
}

// A message still being recorded is kept only when its sound was written. A later recording
// that could not join the call's first message stays a message of its own.
void CallEngine::saveMessageLeftAtHangup(const QString &message, bool recording)
{
    if (message.isEmpty())
        return;
    // A recording the line reported unwritten; one that never started leaves its message
    // as it was.
    const RecordResult &recorded = m_state.Call->recorded;
    if (recording && !recorded.written && !recorded.rawPath.isEmpty()) {
        discardMessage(message);
        return;
    }
    const bool joined = !m_state.Call->CallMessageFile.isEmpty() && m_state.Call->MessageFile != message;
    if (!joined && !discardSilentMessage(message)) {
        if (!MessageStore::createEmptyFile(message))
            logError(kHangupPlace, QStringLiteral("cannot create ") + message);
        if (!MessageStore::writeCommentFile(message, messageCallerDetails(), m_script.LineDevice.ProviderFile,
                MessageStore::kCalledIdLabelAtHangup))
            logError(kHangupPlace, QStringLiteral("cannot write ") + message);
        m_script.SetVariableValue(QStringLiteral("LastMessage"), MessageStore::lastMessageText(message));
        // The marker last: whoever sees a new message finds its text written.
        storeAsNewMessage(message, m_own.MsgWaitingNumber, kHangupPlace);
    }
    const ScriptAction *action = currentAction();
    if (action && action->Param[7] == QStringLiteral("yes") && !m_state.Call->CallMessageFile.isEmpty())
        m_own.PendingNotifyNumber = m_own.MsgWaitingNumber;
}

// Deletes the files of the recording in progress; a message the call kept before it stays.
void CallEngine::dropFaxNoiseRecording(const QString &message)
{
    if (message.isEmpty() || MessageStore::sameSet(message, m_state.Call->CallMessageFile))
        return;
    MessageStore::deleteSet(message);
}

// A recording whose sound could not be written leaves no message behind: nothing is counted
// or announced, and the raw recording is moved aside where the error entry names it. The
// entry is written whether or not debugging is on: it is the only trace of the message.
void CallEngine::discardMessage(const QString &message)
{
    MessageStore::deleteSet(message);
    const RecordResult &result = m_state.Call->recorded;
    if (result.rawPath.isEmpty() || !QFile::exists(result.rawPath)) {
        // The recording itself could not be written (a full disk): the caller is all that is left.
        LogError(tag(), 0,
            QStringLiteral("message not saved: ") + result.reason + QStringLiteral("; nothing of it could be kept. ")
                + Cp1252::decode(MessageStore::commentText(messageCallerDetails(), m_script.LineDevice.ProviderFile)),
            QStringLiteral("ScriptForm:VoiceEventRecordFinished"));
        settleMessageNote(message);
        return;
    }
    const MessageStore::UnsavedRecording kept
        = MessageStore::keepUnsavedRecording(result.rawPath, m_state.Call->CurrentMailbox, tag(),
            QDateTime::currentDateTime(), messageCallerDetails(), m_script.LineDevice.ProviderFile);
    settleMessageNote(message);
    QString where = kept.path.isEmpty() ? QStringLiteral("; the recording stays as ") + result.rawPath
                                        : QStringLiteral("; the recording is kept as ") + kept.path;
    // The comment file may wait for room on the disk: the entry says what it holds.
    if (!kept.path.isEmpty())
        where
            += (kept.commentWritten ? QStringLiteral(", its comment file saying:\r\n")
                                    : QStringLiteral(", its comment file (written once the disk has room) saying:\r\n"))
            + kept.comment;
    LogError(tag(), 0, QStringLiteral("message not saved: ") + result.reason + where,
        QStringLiteral("ScriptForm:VoiceEventRecordFinished"));
}

MessageStore::CallerDetails CallEngine::messageCallerDetails() const
{
    return { m_state.cCalledID, m_state.cCallerID, m_state.cCallerName, m_state.cCallerCompany };
}

// A recording with no sound (a caller who hung up as the beep sounded, the last seconds cut
// from it) is no message: its files go, and nothing is counted or announced.
bool CallEngine::discardSilentMessage(const QString &message)
{
    if (MessageStore::hasSound(message))
        return false;
    trace(QStringLiteral("No sound recorded, no message kept: ") + message);
    MessageStore::deleteSet(message);
    settleMessageNote(message);
    return true;
}

// The first message of a call that later recordings joined is announced when the call ends.
void CallEngine::finishConcatenatedMessage()
{
    if (m_state.Call->CallMessageFile.isEmpty() || discardSilentMessage(m_state.Call->CallMessageFile))
        return;
    storeAsNewMessage(m_state.Call->CallMessageFile, m_own.PendingNotifyNumber, kHangupPlace);
}

// The waits between calls: the switchboard's caller ID and the message-waiting dial-out.
// A line just deactivated dials out nothing.
void CallEngine::armBetweenCallWaits(bool deactivated)
{
    if (gExternalCallerIdSource == 0 && m_owner.ExternalCIDTimer) {
        m_own.ExternalCidTicks = 0;
        const double wait = m_script.Actions.contains(1) ? Conv::val(m_script.Actions[1].Param[2]) : 0;
        m_owner.ExternalCIDTimer->setTag(Conv::numberForm(wait));
        m_own.ExternalCidArmed = kTrue;
        m_owner.ExternalCIDTimer->setEnabled(true);
    }
    if (deactivated || !m_owner.Dialouttimer)
        return;
    const QString device
        = Settings::read(QStringLiteral("system"), QStringLiteral("messagewaitingdevice"), QStringLiteral("0"));
    if (device != m_script.LineDevice.AddressName)
        return;
    const double seconds = Conv::val(
        Settings::read(QStringLiteral("system"), QStringLiteral("messagewaitingpredialtime"), QStringLiteral("3")));
    m_owner.Dialouttimer->setInterval(int(Conv::roundHalfEven(seconds * 1000)));
    m_owner.Dialouttimer->setEnabled(true);
}
