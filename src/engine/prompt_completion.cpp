// The end of a prompt or a recording continues the running action by the call state found
// at that moment; a state nobody continues ignores the late event. The result branch jump
// lives here too.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <climits>

namespace {

// The branch of a Get 1 Digit key; 0 for a key that has none.
qint32 get1DigitBranch(const QString &key)
{
    if (key.isEmpty())
        return BranchNoDigits;
    const QChar c = key.at(0);
    if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
        return BranchNoDigits + (c.unicode() - '0');
    if (c == QLatin1Char('0'))
        return BranchDigit0;
    if (c == QLatin1Char('*'))
        return BranchDigitStar;
    if (c == QLatin1Char('#'))
        return BranchDigitHash;
    return 0;
}

// The states of the mailbox, message and greeting actions, which their own file continues.
bool isMailboxState(qint32 state)
{
    return (state >= StateMailboxGreeting && state <= StateMessageCancelled)
        || (state >= StateGreetingOptions && state <= StateGreetingCancelled)
        || (state >= StateMailboxMenu && state <= StateMailboxGreetingInfo);
}

} // namespace

void CallEngine::VoiceEventVoicePlayFinished()
{
    trace(QStringLiteral("Voice Event voiceplay finished"));
    if (gDebugOn == 1)
        trace(QStringLiteral("Status = ") + QString::number(GetStatus()));
    if (!hasCall())
        return;
    const qint32 state = GetStatus();
    const ScriptAction *found = currentAction();
    const ScriptAction action = found ? *found : ScriptAction();
    switch (state) {
    case StateFaxReceiving:
        return;
    case StatePlayingGreeting:
    case StatePlayDigits:
    case StatePlayDigitsEmpty:
        DoNext();
        return;
    case StateGet1Digit:
        evaluateGet1Digit(action);
        return;
    case StateGet1DigitInvalid:
        DoPlayFileOrHangup(userPrompt(action.Param[1]), StateGet1Digit, 4);
        return;
    case StateMailboxPrompt:
        startNumberEntry(StateMailboxEntry);
        return;
    case StatePasswordPrompt:
        startNumberEntry(StatePasswordEntry);
        return;
    case StateModemTransferPrompt1:
    case StateModemTransferPrompt2:
    case StateModemTransferPrompt3:
    case StateModemTransferPrompt4:
        continueModemTransfer(action, state);
        return;
    default:
        if (isMailboxState(state))
            mailboxPlayFinished(state);
        return;
    }
}

void CallEngine::VoiceEventVoiceRecordFinished(const RecordResult &result)
{
    trace(QStringLiteral("Voice Event Voice Record Finished"));
    // Kept with the call: a hang-up that stopped the recording settles its message by it.
    m_state.Call->recorded = result;
    if (!hasCall())
        return;
    if (const qint32 state = GetStatus(); isMailboxState(state))
        mailboxRecordFinished(state);
}

void CallEngine::JumpToResultBranch(qint32 wanted)
{
    if (wanted == 0 || wanted < SHRT_MIN || wanted > SHRT_MAX)
        return;
    if (enterBranch(qint16(wanted)))
        startTimer(m_owner.DoActionTimer);
}

// The key the caller pressed (or none) against the keys the action accepts: a valid one
// takes its branch, an invalid one the invalid prompt until the retries are used up.
void CallEngine::evaluateGet1Digit(const ScriptAction &action)
{
    const QString entered = Conv::trimBlanks(m_state.Call->DigitsEntered);
    const QString accepted = action.Param[4];
    const bool valid = entered.isEmpty() ? accepted.contains(QLatin1Char('N')) : accepted.contains(entered.back());
    m_state.Call->DigitsEntered.clear();
    if (valid) {
        JumpToResultBranch(get1DigitBranch(entered.right(1)));
        return;
    }
    ++m_state.Call->NrOfRetries;
    if (Conv::val(action.Param[3]) < m_state.Call->NrOfRetries) {
        JumpToResultBranch(BranchDigitInvalid);
        return;
    }
    if (media().Tapiplaywavestart(userPrompt(action.Param[2]), 1, 0) == kTrue) {
        SetStatus(StateGet1DigitInvalid);
        DisplayStatus();
    } else {
        DoPlayFileOrHangup(userPrompt(action.Param[1]), StateGet1Digit, 4);
    }
}

// The prompt of a mailbox or password entry ended: the keys pressed so far stay, and the
// wait for more starts. A lone "*" or "#" ends the entry at once.
void CallEngine::startNumberEntry(qint32 entryState)
{
    SetStatus(entryState);
    const bool ended
        = m_state.Call->DigitsEntered == QStringLiteral("*") || m_state.Call->DigitsEntered == QStringLiteral("#");
    if (m_owner.DelayTimer)
        m_owner.DelayTimer->setInterval(ended ? 1 : 4000);
    if (entryState == StateMailboxEntry)
        media().TapiEnableDetectDigits();
    startTimer(m_owner.DelayTimer);
}

// The called party hears the cycle transfer1a/1b, the action's message, transfer2,
// transfer3: "9" rejects the call, any other key takes it, and no key through Param 4
// cycles counts as not answered.
void CallEngine::continueModemTransfer(const ScriptAction &action, qint32 state)
{
    const QString entered = Conv::trimBlanks(m_state.Call->DigitsEntered);
    const bool withMessage = !action.Param[3].isEmpty();
    if (!entered.isEmpty()) {
        m_state.Call->DigitsEntered.clear();
        if (entered == QStringLiteral("9")) {
            SetStatus(StateModemTransferRejected);
            DisplayStatus();
            media().TapiGenerateDigits(action.Param[2]);
            return;
        }
        JumpToResultBranch(BranchModemAnswered);
        return;
    }
    switch (state) {
    case StateModemTransferPrompt4:
        ++m_state.Call->NrOfRetries;
        trace(QStringLiteral("Playing Transfer Message, nr ") + QString::number(m_state.Call->NrOfRetries)
            + Conv::generalDate(Conv::now()));
        if (Conv::val(action.Param[4]) < m_state.Call->NrOfRetries) {
            SetStatus(StateModemTransferNoAnswer);
            DisplayStatus();
            media().TapiGenerateDigits(action.Param[2]);
        } else {
            DoPlayFileOrHangup(
                systemPrompt(withMessage ? QStringLiteral("transfer1a.wav") : QStringLiteral("transfer1b.wav")),
                StateModemTransferPrompt1, 0);
        }
        break;
    case StateModemTransferPrompt1:
        if (withMessage)
            DoPlayFileOrHangup(userPrompt(action.Param[3]), StateModemTransferPrompt2, 0);
        else
            DoPlayFileOrHangup(systemPrompt(QStringLiteral("transfer2.wav")), StateModemTransferPrompt3, 0);
        break;
    case StateModemTransferPrompt2:
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("transfer2.wav")), StateModemTransferPrompt3, 0);
        break;
    case StateModemTransferPrompt3:
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("transfer3.wav")), StateModemTransferPrompt4, 0);
        break;
    default:
        break;
    }
}
