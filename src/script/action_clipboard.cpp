/*
 * Copies a node with its nearest descendants out of a script, to memory or as the bytes of a copy
 * file, and pastes such a run into a script under new keys. copiedRun collects the records and
 * points the top ones at the root; from there they go into the global clipboard tables or through
 * encodeCopyFile and parseCopyFile. pasteRecords checks the target and the records, renumbers them
 * and then writes the model's action table, tree and list together. Variables travel beside the
 * actions and enter a script through mergeVariables, a separate call.
 */
#include "script/action_clipboard.h"

#include "core/app_state.h"
#include "script/script_file.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

OneBasedTable<ScriptAction> gClipActions;
OneBasedTable<ScriptVariable> gClipVariables;

void resetActionClipboard()
{
    gClipActions.clear();
    gClipVariables.clear();
}

namespace ActionClipboard {

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The last position of the run that starts at the node: its last child, or that child's last
// child; the descent goes at most these two levels.
int lastPositionOfRun(const ScriptModel &model, const QString &key, int first)
{
    QString last = key;
    const QStringList children = model.Tree.childrenOf(key);
    if (!children.isEmpty()) {
        last = children.last();
        const QStringList grandchildren = model.Tree.childrenOf(last);
        if (!grandchildren.isEmpty())
            last = grandchildren.last();
    }
    // A key that is not in the list has a negative position, so qMax keeps the run at least one
    // node long.
    return qMax(first, model.ActionList.indexOf(last));
}

ScriptAction recordOfKey(const ScriptModel &model, const QString &key)
{
    const int index = model.Actions.indexOfKey(key);
    // Index 0 means no record; a blank record then stands in, so the run keeps one entry for each
    // list position.
    return index ? model.Actions[index] : ScriptAction();
}

} // namespace

QString targetMark()
{
    return QStringLiteral("ID 1");
}

QList<ScriptAction> copiedRun(ScriptModel &model, const QString &selectedKey)
{
    if (!model.Tree.contains(selectedKey))
        return {};
    model.pruneActionList();
    const int first = model.ActionList.indexOf(selectedKey);
    if (first < 0)
        return {};
    const int last = lastPositionOfRun(model, selectedKey, first);

    QList<ScriptAction> run;
    for (int position = first; position <= last; ++position)
        run.append(recordOfKey(model, model.ActionList.at(position)));

    const QString rootKey = model.ActionList.at(0);
    // Kept before the first record is rewritten. Later records with the same parent, siblings of
    // the selected node inside the range, move to the root too; deeper ones keep their parent.
    const QString sharedParent = run.first().ParentKey;
    run.first().ParentKey = rootKey;
    for (int i = 1; i < run.size(); ++i) {
        if (run.at(i).ParentKey == sharedParent)
            run[i].ParentKey = rootKey;
    }
    return run;
}

bool copyToMemory(ScriptModel &model, const QString &selectedKey)
{
    const QList<ScriptAction> run = copiedRun(model, selectedKey);
    // A failed copy leaves the earlier clipboard contents in place.
    if (run.isEmpty())
        return false;
    gClipActions.clear();
    for (const ScriptAction &record : run)
        gClipActions.append(record);
    // The whole variable table goes along, not just the variables the run uses.
    gClipVariables = model.Variables;
    return true;
}

bool encodeCopyFile(const ScriptModel &model, const QList<ScriptAction> &run, QByteArray &bytes, QString *error)
{
    if (run.isEmpty() || model.ActionList.count() == 0)
        return fail(error, QStringLiteral("nothing is selected to copy"));
    ScriptFileContent content;
    content.Spare1 = model.Spare1;
    content.Spare2 = model.Spare2;
    // The run is framed by the script's first and last listed records, which parseCopyFile strips
    // off again.
    content.Actions.append(recordOfKey(model, model.ActionList.at(0)));
    content.Actions.append(run);
    content.Actions.append(recordOfKey(model, model.ActionList.at(model.ActionList.count() - 1)));
    content.Variables = model.Variables.rows();
    return ScriptFile::encode(content, bytes, error, false);
}

bool parseCopyFile(const QByteArray &bytes, QList<ScriptAction> &records, QList<ScriptVariable> &variables,
    QString *error, bool *passwordUnreadable)
{
    ScriptFileContent content;
    if (!ScriptFile::parse(bytes, content, error))
        return false;
    if (content.Actions.size() < 3)
        return fail(error, QStringLiteral("the file holds no action between its first and its last record"));
    // Drops the frame: of 5 records, mid(1, 3) keeps the second to the fourth.
    const QList<ScriptAction> between = content.Actions.mid(1, content.Actions.size() - 2);
    if (!checkPastable(between, error))
        return false;
    // The outputs are written only once the checks have passed.
    records = between;
    variables = content.Variables;
    if (passwordUnreadable) {
        *passwordUnreadable = std::any_of(between.cbegin(), between.cend(),
            [&](const ScriptAction &record) { return content.UnreadablePasswordKeys.contains(record.Key); });
    }
    return true;
}

bool checkPastable(const QList<ScriptAction> &records, QString *error)
{
    if (records.isEmpty())
        return fail(error, QStringLiteral("there is nothing to paste"));
    // A key joins the set only after its record's parent was looked up, so a parent has to stand
    // before its children: node 6 under node 5 passes when it comes after 5 and fails when it
    // comes first.
    QSet<QString> earlierKeys;
    for (const ScriptAction &record : records) {
        if (record.Key.isEmpty())
            return fail(error, QStringLiteral("an action record has no key"));
        if (earlierKeys.contains(record.Key))
            return fail(error, QStringLiteral("the key %1 stands on more than one action record").arg(record.Key));
        if (record.ParentKey != targetMark() && !earlierKeys.contains(record.ParentKey)) {
            return fail(error,
                QStringLiteral("the parent %1 of node %2 is not among the records before it")
                    .arg(record.ParentKey, record.Key));
        }
        earlierKeys.insert(record.Key);
    }
    return true;
}

bool acceptsPaste(const ScriptModel &model, const QString &selectedKey)
{
    const int index = model.Tree.tagOf(selectedKey);
    // The tree's tag of a node is its index in the action table; the contains test has to come
    // before the lookup.
    return model.Actions.contains(index) && model.Actions[index].CanInsert == kTrue;
}

bool pasteRecords(ScriptModel &model, const QString &selectedKey, QList<ScriptAction> records, QString *error)
{
    if (!acceptsPaste(model, selectedKey))
        return fail(error, QStringLiteral("nothing can be pasted at the selected node"));
    if (!checkPastable(records, error))
        return false;
    const bool asFirstChild = model.InsertAsFirstChild(selectedKey) == kTrue;
    const QString targetParent = asFirstChild ? selectedKey : model.Tree.parentOf(selectedKey);
    // Nothing goes in beside the root.
    if (targetParent.isEmpty())
        return fail(error, QStringLiteral("nothing can be pasted beside the root"));

    // Node numbers end at the largest 32-bit number, which a loaded script may already reach.
    if (records.size() > std::numeric_limits<qint32>::max() - qint64(model.NextNodeNumber))
        return fail(error, QStringLiteral("the script has no free node numbers left"));

    // Fresh keys; a parent key that names an earlier record follows it to its new key.
    qint32 number = model.NextNodeNumber;
    // Maps old keys to new ones. Node 5 with child 6, pasted when the next number is 20, becomes
    // 20 under the target parent and 21 under 20.
    QHash<QString, QString> newKeyOf;
    for (ScriptAction &record : records) {
        const QString fresh = NodeKey(number++);
        // records is this function's own copy and the counter is stored only after the loop, so a
        // clash returns with the action table, tree and list not yet written.
        if (model.Tree.contains(fresh))
            return fail(error, QStringLiteral("the node number %1 is already in use").arg(fresh));
        if (newKeyOf.contains(record.ParentKey))
            record.ParentKey = newKeyOf.value(record.ParentKey);
        else
            record.ParentKey = targetParent;
        newKeyOf.insert(record.Key, fresh);
        record.Key = fresh;
    }
    // The check above stops this at the 32-bit maximum: from 2147483645 two records pass and three
    // don't.
    model.NextNodeNumber = number;

    QString previousKey = selectedKey;
    for (int i = 0; i < records.size(); ++i) {
        const ScriptAction &record = records.at(i);
        const int index = model.Actions.append(record);
        if (i == 0) {
            model.Tree.add(asFirstChild ? ScriptTree::Place::FirstChild : ScriptTree::Place::NextSibling, selectedKey,
                record.Key, index);
        } else if (record.ParentKey != records.at(i - 1).ParentKey) {
            // The new parent is already in the tree, since checkPastable lets no child stand
            // before its parent.
            model.Tree.add(ScriptTree::Place::LastChild, record.ParentKey, record.Key, index);
        } else {
            model.Tree.add(ScriptTree::Place::NextSibling, previousKey, record.Key, index);
        }
        // previousKey is the selected node on the first pass and the last pasted record after
        // that, so the keys enter the list in record order.
        const int anchorPosition = model.ActionList.indexOf(previousKey);
        if (anchorPosition >= 0)
            model.ActionList.insert(anchorPosition + 1, record.Key);
        previousKey = record.Key;
    }
    return true;
}

// The empty-name record stands for "no variables": it is neither merged in nor kept in
// front of merged variables, which would hide them from the variable dialog.
void mergeVariables(ScriptModel &model, const QList<ScriptVariable> &variables)
{
    for (const ScriptVariable &variable : variables) {
        // Index 0 means the name is new; a variable the script already has keeps its own record.
        if (model.indexOfVariable(variable.Name) != 0)
            continue;
        if (model.Variables.count() == 1 && model.Variables[1].Name.isEmpty())
            model.Variables[1] = variable;
        else
            model.Variables.append(variable);
    }
}

} // namespace ActionClipboard
