/*
 * Fills a ScriptModel with one of the built-in scripts. The dialer and fax scripts put their three
 * records together first and hand them over in one go; the answering script stores its root alone
 * and lets the model add the end node, and the answer-phone flow builds on that result. Node
 * numbers are drawn from the model's own counter, which this code does not set back, so the root
 * becomes node 1 only when the counter stands at 1 on entry.
 */
#include "script/default_scripts.h"

#include "core/app_state.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <QStringList>

namespace DefaultScripts {

namespace {

const QString kRootDescription = QStringLiteral("Answer after 2 rings");
const QString kEndDescription = QStringLiteral("Hangup the line");

// A record keyed with the next node number, which it takes.
ScriptAction newRecord(ScriptModel &model, qint16 type, const QString &description, const QString &parentKey,
    qint16 canInsert, qint16 canDelete)
{
    ScriptAction record;
    record.Type = type;
    // With the counter at 1 the record gets the key of node 1 and the counter moves to 2, so the
    // order of the calls decides the numbers.
    record.Key = NodeKey(model.NextNodeNumber++);
    record.Description = description;
    record.ParentKey = parentKey;
    record.CanInsert = canInsert;
    record.CanDelete = canDelete;
    return record;
}

// The empty parent key makes the record top-level, and kFalse for CanDelete marks it as not
// deletable. The ring count is kept as text.
ScriptAction newRoot(ScriptModel &model, const QString &rings)
{
    ScriptAction root = newRecord(model, ActionAnswerPhone, kRootDescription, QString(), kTrue, kFalse);
    root.Param[1] = rings;
    return root;
}

// Root, one action under it and the end node, without variables.
void fillThreeNodeScript(
    ScriptModel &model, const QString &rings, qint16 actionType, const QString &description, const QString &firstParam)
{
    // The root comes first because the other two records take its key as their parent. Starting at
    // 1, the root, the action and the end node get the numbers 1, 2 and 3.
    QList<ScriptAction> records;
    records.append(newRoot(model, rings));
    ScriptAction action = newRecord(model, actionType, description, records.first().Key, kTrue, kTrue);
    action.Param[1] = firstParam;
    records.append(action);
    records.append(newRecord(model, ActionEnd, kEndDescription, records.first().Key, kFalse, kFalse));
    model.Actions.replaceAll(records);
    model.replaceVariables({});
    model.rebuildTree();
}

} // namespace

QStringList builtInVariableNames()
{
    return { QStringLiteral("CallerID"), QStringLiteral("CallerName"), QStringLiteral("CallerCompany"),
        QStringLiteral("CalledID"), QStringLiteral("LastMessage") };
}

void fillAnsweringScript(ScriptModel &model)
{
    QList<ScriptVariable> variables;
    for (const QString &name : builtInVariableNames())
        variables.append(ScriptVariable { name, QString(), 0 });
    model.replaceVariables(variables);
    // The counts are set by name, so the variables have to be in the model before this loop.
    for (const QString &name : builtInVariableNames())
        model.SetVariableUseCount(name, 1);

    ScriptAction root = newRoot(model, QStringLiteral("2"));
    root.Param[2] = QStringLiteral("6");
    model.Actions.replaceAll({ root });
    model.rebuildTree();
    // Index 1 is the root, the only record so far; the end node goes below it and takes neither
    // insertions nor deletion.
    model.AddChildAction(1, kTrue, kEndDescription, ActionEnd, kFalse, kFalse);
}

void fillDialerScript(ScriptModel &model)
{
    fillThreeNodeScript(model, QStringLiteral("90"), ActionDelay, QStringLiteral("Just wait"), QStringLiteral("90"));
}

void fillFaxScript(ScriptModel &model, const QString &rings)
{
    fillThreeNodeScript(model, rings, ActionReceiveFax, QStringLiteral("Receive a fax now"), QString());
}

void fillAnswerPhoneFlow(ScriptModel &model)
{
    fillAnsweringScript(model);
    model.Actions[1].Description = QStringLiteral("Answer the call");
    // A new Leave Message plays the mailbox's greeting and records into mailbox 100.
    const int leaveMessage = ActionBuilders::InsertLeaveMessage(model, 1);
    // The builder's return value serves as the one-based index of the new record.
    model.Actions[leaveMessage].Description = QStringLiteral("Leave a message in mailbox 100");
}

} // namespace DefaultScripts
