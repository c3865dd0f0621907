// The least of the actions that calls need until the full action set lands: the end node,
// Play Greeting, Delay, Get Digits, Leave Message, Dial Number, and the completions of
// prompts and recordings. Other action types do nothing yet.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/message_store.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <QCoreApplication>

#include <cmath>

// Runs the node a call has reached and takes the endings of prompts and recordings. DoAction picks
// a step by the action's type; the step starts media or a timer and sets the call state, which the
// two finish handlers compare before they call DoNext. A greeting that cannot start steps on at
// once and a message that cannot start goes to DoHangup, so neither waits for an ending that will
// not come.
void CallEngine::DoAction()
{
    if (m_state.IncomingFax) {
        media().StartFaxReceiveOnCall();
        return;
    }
    if (m_state.DialerTalk) {
        // The operator takes the call: the dialer's own hand-over joins with its members.
        m_state.DialerTalk = false;
        return;
    }
    // The key is empty when the root has no children: nextNodeAfter then has no end node to fall
    // back on.
    if (m_state.CurrentNodeKey.isEmpty() || !hasCall())
        return;
    if (m_window.editor)
        m_window.editor->paintNode(m_state.CurrentNodeKey, true);
    QCoreApplication::processEvents();
    // The yield may have ended the call or moved on.
    const ScriptAction *action = currentAction();
    if (!action || !hasCall())
        return;
    switch (action->Type) {
    case ActionEnd:
        SetStatus(StateHangingUp);
        media().TapiDisconnect(0);
        break;
    case ActionPlayGreeting:
        playGreeting(*action);
        break;
    case ActionDelay:
        // Param[1] counts seconds and the timer milliseconds, so 2.5 becomes 2500; the cast to int
        // drops what is left of a fraction.
        if (m_window.DelayTimer)
            m_window.DelayTimer->setInterval(int(Conv::val(action->Param[1]) * 1000));
        SetStatus(StateDelay);
        startTimer(m_window.DelayTimer);
        break;
    case ActionGetDigits:
        m_state.DigitsEntered.clear();
        // Delay uses the same timer, so the interval is set again here; otherwise the wait for
        // keys would last as long as the last delay.
        if (m_window.DelayTimer)
            m_window.DelayTimer->setInterval(4000);
        startTimer(m_window.DelayTimer);
        media().TapiEnableDetectDigits();
        SetStatus(StateGetDigits);
        DisplayStatus();
        break;
    case ActionLeaveMessage:
        leaveMessage(*action);
        break;
    case ActionDialNumber:
        media().TapiGenerateDigits(action->Param[1]);
        SetStatus(StateDialNumber);
        DisplayStatus();
        break;
    default:
        break;
    }
}

void CallEngine::playGreeting(const ScriptAction &action)
{
    // Any other kind returns with no state set and no timer started, so the call stays on this
    // node.
    const QString kind = action.Param[1];
    if (kind != QStringLiteral("file") && kind != QStringLiteral("text to speech"))
        return;
    // Just the exact text "no" gives 0; an empty or unknown setting gives 1.
    const qint16 detect = action.Param[4] == QStringLiteral("no") ? 0 : 1;
    if (media().Tapiplaywavestart(gProgramDir + QStringLiteral("uservox/") + action.Param[2], detect, 0) == kTrue) {
        SetStatus(StatePlayingGreeting);
        DisplayStatus();
    } else {
        DoNext();
    }
}

void CallEngine::leaveMessage(const ScriptAction &action)
{
    // With "fixed", Param[4] is the mailbox number itself; otherwise it names the script variable
    // that holds the number.
    const QString mailbox = Conv::trimBlanks(
        action.Param[3] == QStringLiteral("fixed") ? action.Param[4] : m_script.GetVariableValue(action.Param[4]));
    m_state.CurrentMailbox = mailbox;
    MessageStore::makeMailboxFolder(mailbox);
    m_state.MsgWaitingNumber = Conv::trimBlanks(Db::scalar(Db::connection(m_state.VoiceDatabase),
        QStringLiteral("SELECT msgwaiting FROM UserInfo WHERE mailboxnr = ?"), { mailbox })
                                                    .toString());
    m_state.MessageFile = MessageStore::reserveMessageFile(mailbox, windowNumber());
    // The sign and the fraction are dropped: -3.7 gives 3 seconds.
    m_state.SilenceSeconds = qint32(std::abs(Conv::val(action.Param[6])));
    // The name is tested first, so no recording starts without a file to write to.
    if (!m_state.MessageFile.isEmpty()
        && media().TapiRecordWaveStart(m_state.MessageFile, qint32(Conv::val(action.Param[2]))) == kTrue) {
        SetStatus(StateRecordingMessage);
        DisplayStatus();
    } else {
        DoHangup();
    }
}

void CallEngine::VoiceEventVoicePlayFinished()
{
    // A prompt's end that arrives in another state, such as after DoNext set StateIdle, must not
    // move the call a second time.
    if (GetStatus() == StatePlayingGreeting)
        DoNext();
}

void CallEngine::VoiceEventVoiceRecordFinished()
{
    // The same guard as for prompts: an ending that comes after the step was left is ignored.
    if (GetStatus() == StateRecordingMessage)
        DoNext();
}
