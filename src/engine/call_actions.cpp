// DoAction: the step that runs the node a call has reached, by the type of its record, and
// the actions that need no media: the end node, Label, Go To Label and Delay.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "engine/call_view.h"
#include "engine/sql_query_action.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>

namespace {

struct ActionRow {
    qint16 type;
    void (CallEngine::*step)(ScriptAction &action);
};

} // namespace

CallEngine::ActionStep CallEngine::actionStepOf(qint16 type)
{
    // Types not listed (the root, the hang-up type, 6, the branch codes, unknown codes)
    // leave the call waiting on their node until the line moves it.
    static const ActionRow rows[] = {
        { ActionPlayGreeting, &CallEngine::playGreeting },
        { ActionGet1Digit, &CallEngine::get1Digit },
        { ActionSupervisedTransfer, &CallEngine::supervisedTransfer },
        { ActionDialNumber, &CallEngine::dialNumber },
        { ActionDelay, &CallEngine::delay },
        { ActionLeaveMessage, &CallEngine::leaveMessage },
        { ActionProcessMailbox, &CallEngine::processMailbox },
        { ActionGetDigits, &CallEngine::getDigits },
        { ActionAskCheckMailbox, &CallEngine::askCheckMailbox },
        { ActionAskCheckPassword, &CallEngine::askCheckPassword },
        { ActionDateTimeSelect, &CallEngine::dateTimeSelect },
        { ActionTimeStamp, &CallEngine::timeStamp },
        { ActionRecordGreeting, &CallEngine::recordGreeting },
        { ActionSetVariableValue, &CallEngine::setVariableValue },
        { ActionChangeVariableValue, &CallEngine::changeVariableValue },
        { ActionVariableSelect, &CallEngine::variableSelect },
        { ActionLabel, &CallEngine::stepOnAtOnce },
        { ActionGoToLabel, &CallEngine::goToLabel },
        { ActionPlayDigits, &CallEngine::playDigits },
        { ActionReceiveFax, &CallEngine::receiveFax },
        { ActionSqlQuery, &CallEngine::sqlQuery },
        { ActionModemTransfer, &CallEngine::modemTransfer },
        { ActionEnd, &CallEngine::endNode },
    };
    for (const ActionRow &row : rows) {
        if (row.type == type)
            return row.step;
    }
    return nullptr;
}

void CallEngine::DoAction()
{
    if (m_state.IncomingFax) {
        media().StartFaxReceiveOnCall();
        return;
    }
    if (m_state.DialerTalk) {
        // The operator takes the call; no node runs.
        m_state.DialerTalk = false;
        if (m_startTalking)
            m_startTalking();
        return;
    }
    if (m_state.CurrentNodeKey.isEmpty() || !hasCall())
        return;
    const QString key = m_state.CurrentNodeKey;
    const int index = m_script.Tree.tagOf(key);
    if (!m_script.Actions.contains(index)) {
        logActionError(QStringLiteral("no record for node ") + key);
        return;
    }
    if (m_owner.view)
        m_owner.view->paintNode(key, true);
    if (const ActionStep step = actionStepOf(m_script.Actions[index].Type))
        (this->*step)(m_script.Actions[index]);
}

void CallEngine::logActionError(const QString &description) const
{
    logError(QStringLiteral("Scriptform:DoAction"), description);
}

void CallEngine::jumpTo(const QString &nextKey)
{
    restoreNode(m_state.CurrentNodeKey);
    m_state.CurrentNodeKey = nextKey;
    startTimer(m_owner.DoActionTimer);
}

QString CallEngine::firstBranchStart() const
{
    return m_script.Tree.firstChildOf(m_script.Tree.firstChildOf(m_state.CurrentNodeKey));
}

qint32 CallEngine::wholeNumber(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return qint32(Conv::roundHalfEven(value));
}

QString CallEngine::userPrompt(const QString &name) const
{
    return gProgramDir + QStringLiteral("uservox/") + name;
}

QString CallEngine::systemPrompt(const QString &name) const
{
    return gProgramDir + QStringLiteral("sysvox/") + name;
}

// --- the actions of this file ------------------------------------------------------------

// The display keeps the previous step's text: the line is on its way out.
void CallEngine::endNode(ScriptAction &)
{
    SetStatus(StateHangingUp);
    media().TapiDisconnect(0);
}

void CallEngine::stepOnAtOnce(ScriptAction &)
{
    DoNext();
}

// Only labels that are still in the tree count: the table keeps the records of deleted
// nodes, and an earlier deleted label of the same name would otherwise win.
void CallEngine::goToLabel(ScriptAction &action)
{
    const QList<ScriptAction> &records = m_script.Actions.rows();
    for (int index = 1; index <= records.size(); ++index) {
        const ScriptAction &record = records.at(index - 1);
        if (record.Type != ActionLabel || record.Param[1] != action.Param[1])
            continue;
        if (!m_script.Tree.contains(record.Key) || m_script.Tree.tagOf(record.Key) != index)
            continue;
        jumpTo(nextNodeAfter(record.Key));
        return;
    }
    // The same node runs again at the next tick, until the call ends.
    logActionError(QStringLiteral("label not found: ") + action.Param[1]);
    jumpTo(m_state.CurrentNodeKey);
}

// A delay of 0 or less steps on: the wait timer would never fire with no interval.
void CallEngine::delay(ScriptAction &action)
{
    const qint32 milliseconds = wholeNumber(Conv::val(action.Param[1]) * 1000);
    if (milliseconds <= 0) {
        DoNext();
        return;
    }
    if (m_owner.DelayTimer)
        m_owner.DelayTimer->setInterval(milliseconds);
    SetStatus(StateDelay);
    startTimer(m_owner.DelayTimer);
}

// The statement runs while the line goes on; its result counts only for the call and the
// node that started it.
void CallEngine::sqlQuery(ScriptAction &action)
{
    const std::shared_ptr<ActiveCall> call = m_state.Call;
    const QString node = m_state.CurrentNodeKey;
    const int index = m_script.Tree.tagOf(node);
    startSqlQueryAction(action, m_script, tag(), this, [this, call, node, index](const SqlQueryJob &job) {
        if (m_state.Call != call || m_state.CurrentNodeKey != node || !m_script.Actions.contains(index))
            return;
        applySqlQueryResult(job, m_script.Actions[index], m_script);
        DoNext();
    });
}
