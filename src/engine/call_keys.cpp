// The caller's keys, the waits of the collecting actions, and the dialling results.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/pin_hash.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "script/script_model.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Keys arrive as character codes, so '#' is 35, '*' is 42 and the key 5 comes in as 53.
constexpr qint16 kHash = 35;
constexpr qint16 kStar = 42;
// Both limits are compared after the key is appended, and only a longer entry ends by itself: the
// 25th mailbox key or the 15th password key starts the check, with that key still part of the
// entry.
constexpr int kMailboxLimit = 24;
constexpr int kPasswordLimit = 14;

bool endsCollection(qint16 Digit)
{
    return Digit == kHash || Digit == kStar;
}

// True when voice.mdb holds a row for the statement; a look-up that cannot be made finds
// nothing.
bool voiceRowExists(const QString &sql, const QVariantList &values)
{
    bool ran = false;
    QSqlQuery query = Db::select(Db::sharedVoice(), sql, values, &ran);
    return ran && query.next();
}

} // namespace

// Touch-tone detection stays on once started: turning it off is a step the line does not
// take, so the "detection off" of a key changes nothing here.

void CallEngine::VoiceEventDTMFDigit(qint16 Digit)
{
    // While secretDigits is set, this log line shows an asterisk in place of the key code.
    if (gDebugOn == 1)
        trace(QStringLiteral("Voice Event DTMDDigit")
            + (m_state.Call->secretDigits ? QStringLiteral("*") : QString::number(Digit)));
    if (!hasCall())
        return;
    // The table row of the current call state, not the key itself, decides what a key press does.
    const CallStateInfo &row = callStateInfo(GetStatus());
    switch (row.key) {
    case KeyStep::Nothing:
        break;
    case KeyStep::StopPrompt:
        media().TapiPlayWavestop();
        break;
    case KeyStep::KeepAndStopPrompt:
    case KeyStep::KeepOrHashAndStopPrompt:
        // The key is stored before the prompt is stopped, so whatever the prompt's end sets going
        // already finds it in DigitsEntered.
        keepKey(Digit, row.key == KeyStep::KeepOrHashAndStopPrompt);
        if (row.keyTrace) {
            const QString text = QString::fromLatin1(row.keyTrace);
            trace(row.first == StateModemTransferPrompt1 ? text : text + m_state.Call->DigitsEntered);
        }
        media().TapiPlayWavestop();
        break;
    case KeyStep::StopRecording:
        media().TapiRecordWaveStop();
        break;
    case KeyStep::Collect:
        collectDigit(Digit);
        break;
    case KeyStep::MailboxEntry:
        collectEntryDigit(Digit, kMailboxLimit);
        break;
    case KeyStep::PasswordEntry:
        collectEntryDigit(Digit, kPasswordLimit);
        break;
    }
}

// Replaces earlier digits instead of adding to them. Code 53 gives "5"; a code of zero or below
// gives an empty string, or "#" when emptyIsHash is set.
void CallEngine::keepKey(qint16 Digit, bool emptyIsHash)
{
    m_state.Call->DigitsEntered = Digit > 0 ? QString(QChar(ushort(Digit))) : QString();
    if (emptyIsHash && m_state.Call->DigitsEntered.isEmpty())
        m_state.Call->DigitsEntered = QStringLiteral("#");
}

// Param[1] holds the number of digits wanted. With "4", the third key leaves 4 > 3 and the wait
// starts again, while the fourth makes 4 > 4 false and ends the collection. Without a current
// action the number is 0, so the first key ends it. A closing '#' or '*' is not stored.
void CallEngine::collectDigit(qint16 Digit)
{
    stopTimer(m_owner.DelayTimer);
    if (endsCollection(Digit)) {
        endDigitCollection(true);
        return;
    }
    m_state.Call->DigitsEntered += QChar(ushort(Digit));
    const ScriptAction *action = currentAction();
    const double most = action ? Conv::val(action->Param[1]) : 0;
    if (most > m_state.Call->DigitsEntered.size()) {
        startTimer(m_owner.DelayTimer);
        return;
    }
    endDigitCollection(true);
}

// Pass false when the caller starts DoActionTimer itself, as DelayTimer_Timer does at its end; the
// key handlers pass true.
void CallEngine::endDigitCollection(bool startAction)
{
    SetStatus(StateIdle);
    if (const ScriptAction *action = currentAction())
        m_script.SetVariableValue(action->Param[2], m_state.Call->DigitsEntered);
    m_state.Call->DigitsEntered.clear();
    // The node being left is restored while CurrentNodeKey still names it; after the next line its
    // key would be gone.
    restoreNode(m_state.CurrentNodeKey);
    m_state.CurrentNodeKey = nextNodeAfter(m_state.CurrentNodeKey);
    if (startAction)
        startTimer(m_owner.DoActionTimer);
}

// Ending an entry by '#', '*' or length calls the timer's handler directly, so it takes the same
// path as a caller who stops typing. The status picks the mailbox or the password check there.
void CallEngine::collectEntryDigit(qint16 Digit, int limit)
{
    stopTimer(m_owner.DelayTimer);
    if (endsCollection(Digit)) {
        DelayTimer_Timer();
        return;
    }
    m_state.Call->DigitsEntered += QChar(ushort(Digit));
    if (m_state.Call->DigitsEntered.size() > limit)
        DelayTimer_Timer();
    else
        startTimer(m_owner.DelayTimer);
}

void CallEngine::DelayTimer_Timer()
{
    stopTimer(m_owner.DelayTimer);
    trace(QStringLiteral("DelayTimer,%1,%2").arg(GetStatus()).arg(m_state.CurrentNodeKey));
    // With no current node there is nothing to continue, so neither the status nor DoActionTimer
    // is touched.
    if (m_state.CurrentNodeKey.isEmpty())
        return;
    switch (GetStatus()) {
    case StateDelay:
        SetStatus(StateIdle);
        restoreNode(m_state.CurrentNodeKey);
        m_state.CurrentNodeKey = nextNodeAfter(m_state.CurrentNodeKey);
        break;
    case StateGetDigits:
        endDigitCollection(false);
        break;
    case StateMailboxEntry:
        checkMailboxEntry();
        break;
    case StatePasswordEntry:
        checkPasswordEntry();
        break;
    // Returns before the start of DoActionTimer below, so this wait does not set off the next
    // script action while a fax comes in.
    case StateFaxReceiving:
        DisplayStatus();
        return;
    default:
        break;
    }
    startTimer(m_owner.DoActionTimer);
}

void CallEngine::checkMailboxEntry()
{
    SetStatus(StateIdle);
    const ScriptAction *action = currentAction();
    if (action)
        m_script.SetVariableValue(action->Param[2], m_state.Call->DigitsEntered);
    // A mailbox counts as valid when it may either retrieve or leave messages. The typed keys are
    // passed as a bound value and do not become part of the SQL text.
    const bool valid = voiceRowExists(QStringLiteral("SELECT mailboxnr FROM UserInfo WHERE mailboxnr = ? AND "
                                                     "(retrievemessage_enabled = 1 OR leavemessage_enabled = 1)"),
        { m_state.Call->DigitsEntered });
    takeResultBranch(valid);
}

// An empty PIN is never correct, and a mailbox without a PIN is never opened by one.
void CallEngine::checkPasswordEntry()
{
    const ScriptAction *action = currentAction();
    QString mailbox;
    // With "fixed" in Param[2], Param[3] is the mailbox number itself; otherwise it is the name of
    // the script variable that holds it.
    if (action)
        mailbox = action->Param[2] == QStringLiteral("fixed") ? action->Param[3]
                                                              : m_script.GetVariableValue(action->Param[3]);
    mailbox = Conv::trimBlanks(mailbox);
    const bool correct
        = !mailbox.isEmpty() && PinHash::pinMatchesInFile(Db::voicePath(), mailbox, m_state.Call->DigitsEntered);
    takeResultBranch(correct);
}

// The first child of the action's first branch (valid, correct) or of its second.
void CallEngine::takeResultBranch(bool first)
{
    // A missing branch does not fail here: value() gives an empty key for an index outside the
    // list. This method only moves the position; DelayTimer_Timer starts the action afterwards.
    restoreNode(m_state.CurrentNodeKey);
    const QString branch = m_script.Tree.childrenOf(m_state.CurrentNodeKey).value(first ? 0 : 1);
    m_state.CurrentNodeKey = m_script.Tree.firstChildOf(branch);
}

// --- dialling results ------------------------------------------------------------------

void CallEngine::DigitPauze_Timer()
{
    // One tick is spent on each leading comma. From ",,12" the first tick leaves ",12" and waits
    // again, and the second leaves "12", which is dialled. If nothing is left, as after a lone
    // ",", the digits count as sent.
    stopTimer(m_owner.DigitPauze);
    trace(QStringLiteral("DigitPauzeTimer,") + m_state.Call->PendingDigits);
    m_state.Call->PendingDigits.remove(0, 1);
    if (m_state.Call->PendingDigits.isEmpty()) {
        VoiceEventDTMFSent();
        return;
    }
    if (m_state.Call->PendingDigits.startsWith(QLatin1Char(','))) {
        startTimer(m_owner.DigitPauze);
        return;
    }
    media().TapiGenerateDigits(m_state.Call->PendingDigits);
}

void CallEngine::VoiceEventDTMFSent()
{
    trace(QStringLiteral("Voice Event DTMF Sent"));
    if (!hasCall())
        return;
    // The status tells why the digits were dialled, and so what follows them. In the no-answer and
    // busy transfer states the outcome is already known, and its branch is entered only now that
    // the digits are out.
    switch (GetStatus()) {
    case StateDialNumber:
        DoNext();
        break;
    case StateTransferNoAnswer:
        VoiceEventNoAnswer();
        break;
    case StateTransferBusy:
        VoiceEventBusy();
        break;
    case StateModemTransferDial: {
        const ScriptAction *action = currentAction();
        const bool withMessage = !action || !action->Param[3].isEmpty();
        DoPlayFileOrHangup(gProgramDir
                + (withMessage ? QStringLiteral("sysvox/transfer1a.wav") : QStringLiteral("sysvox/transfer1b.wav")),
            StateModemTransferPrompt1, 0);
        break;
    }
    case StateModemTransferNoAnswer:
        // The timer starts only when a branch was found. Otherwise the node has not moved, and a
        // tick would work on the same node again.
        if (enterBranch(2402))
            startTimer(m_owner.DoActionTimer);
        break;
    case StateModemTransferRejected:
        if (enterBranch(2403))
            startTimer(m_owner.DoActionTimer);
        break;
    default:
        break;
    }
}

void CallEngine::VoiceEventNoAnswer()
{
    trace(QStringLiteral("Voice Event No Answer"));
    if (hasCall() && enterBranch(401))
        startTimer(m_owner.DoActionTimer);
}

void CallEngine::VoiceEventBusy()
{
    trace(QStringLiteral("Voice Event Busy"));
    if (hasCall() && enterBranch(402))
        startTimer(m_owner.DoActionTimer);
}

// Looks among the current node's children for the first whose action has the type branchType, and
// moves to that child's first child. For children A, B and the end node, only A and B are
// examined. When it returns false, status and node are unchanged.
bool CallEngine::enterBranch(qint16 branchType)
{
    const QStringList children = m_script.Tree.childrenOf(m_state.CurrentNodeKey);
    // The last child is the action's end node, never a branch.
    for (qsizetype i = 0; i + 1 < children.size(); ++i) {
        const int index = m_script.Tree.tagOf(children.at(i));
        // A child whose tag has no entry in Actions is skipped before its type is looked up.
        if (!m_script.Actions.contains(index) || m_script.Actions[index].Type != branchType)
            continue;
        SetStatus(StateIdle);
        restoreNode(m_state.CurrentNodeKey);
        m_state.CurrentNodeKey = m_script.Tree.firstChildOf(children.at(i));
        return true;
    }
    return false;
}
