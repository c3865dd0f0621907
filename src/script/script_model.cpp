/*
 * Keeps three structures of one script in step: the record table, the tree that says which nodes
 * exist and where they hang, and the list of keys in script order. Key texts link them, and a tree
 * node's tag leads back to its record's index. A loaded table becomes tree and list through
 * rebuildTree, while AddChildAction extends all three by one node. Removing a subtree changes only
 * the tree, so pruneActionList has to follow before the key list matches again.
 */
#include "script/script_model.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/port_record.h"
#include "script/action_types.h"

#include <QSet>

#include <limits>

BoundDevice BoundDevice::fromPortRecord(const PortRecord &row)
{
    BoundDevice device;
    device.AddressName = row.AddressName;
    device.ProviderFile = row.ProviderFile;
    device.AttachedTo = row.AttachedTo;
    device.PortIndex = row.PortIndex;
    device.HasFax = row.HasFax;
    device.HasVoice = row.HasVoice;
    device.FaxInitString = row.FaxInitString;
    device.FaxResetString = row.FaxResetString;
    device.DtmfDigitLength = row.DtmfDigitLength;
    device.PauseTime = row.PauseTime;
    device.InterDigitDelay = row.InterDigitDelay;
    return device;
}

QString NodeKey(qint32 number)
{
    return QStringLiteral("ID ") + QString::number(number);
}

qint64 nodeNumberOf(const QString &key)
{
    // The cut keeps the blank, so "ID 12" hands " 12" to the conversion. The first two characters
    // are not checked.
    const double value = Conv::val(key.mid(2));
    // Beyond this the number cannot be a node number; the file check refuses it.
    if (value > 9.0e15 || value < -9.0e15)
        return value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return Conv::roundHalfEven(value);
}

// ---------------------------------------------------------------------------------------

void ActionTable::replaceAll(const QList<ScriptAction> &records)
{
    m_rows.resize(int(records.size()));
    for (int i = 1; i <= m_rows.count(); ++i)
        m_rows[i] = records.at(i - 1);
}

int ActionTable::indexOfKey(const QString &key) const
{
    for (int i = 1; i <= m_rows.count(); ++i) {
        if (m_rows[i].Key == key)
            return i;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------

void KeyOrderList::append(const QString &key)
{
    insert(count(), key);
}

void KeyOrderList::insert(int position, const QString &key)
{
    // The list changes before the listener is told, so a listener that reads it back finds the new
    // key.
    m_keys.insert(position, key);
    if (m_listener)
        m_listener->keyInserted(position, key);
}

void KeyOrderList::removeAt(int position)
{
    m_keys.removeAt(position);
    if (m_listener)
        m_listener->keyRemoved(position);
}

void KeyOrderList::clear()
{
    m_keys.clear();
    if (m_listener)
        m_listener->keyListCleared();
}

// ---------------------------------------------------------------------------------------

QStringList &ScriptTree::siblingsOf(const QString &parentKey)
{
    // The subscript would create a node for an unknown parent key, so callers pass only keys known
    // to be in the tree. Use the reference at once: a later insert into the hash may move the
    // node.
    return parentKey.isEmpty() ? m_topLevel : m_nodes[parentKey].children;
}

bool ScriptTree::add(Place place, const QString &relativeKey, const QString &key, int tag)
{
    if (key.isEmpty() || m_nodes.contains(key))
        return false;
    if (place != Place::TopLevel && !m_nodes.contains(relativeKey))
        return false;

    QString parent;
    int position = 0;
    switch (place) {
    case Place::TopLevel:
        position = int(m_topLevel.size());
        break;
    case Place::LastChild:
        parent = relativeKey;
        position = int(m_nodes[parent].children.size());
        break;
    case Place::FirstChild:
        parent = relativeKey;
        break;
    case Place::NextSibling:
        parent = m_nodes[relativeKey].parent;
        // With siblings A, B, C and B as the relative node, indexOf gives 1 and the new node goes
        // in at 2, before C.
        position = int(siblingsOf(parent).indexOf(relativeKey)) + 1;
        break;
    }
    siblingsOf(parent).insert(position, key);
    m_nodes.insert(key, Node { tag, parent, {} });
    m_addOrder.append(key);
    if (m_listener)
        m_listener->nodeAdded(key, parent, position);
    return true;
}

void ScriptTree::collectSubtree(const QString &key, QStringList &keys) const
{
    keys.append(key);
    for (const QString &child : m_nodes.value(key).children)
        collectSubtree(child, keys);
}

void ScriptTree::removeSubtree(const QString &key)
{
    if (!m_nodes.contains(key))
        return;
    // The listener hears of the removal while the nodes still exist, so it can still look up their
    // parent and children.
    if (m_listener)
        m_listener->subtreeRemoving(key);
    QStringList removed;
    collectSubtree(key, removed);
    // The parent is read from the node itself, so unlinking has to come before the hash entries
    // are removed.
    siblingsOf(m_nodes[key].parent).removeOne(key);
    const QSet<QString> gone(removed.begin(), removed.end());
    for (const QString &each : removed)
        m_nodes.remove(each);
    m_addOrder.removeIf([&gone](const QString &each) { return gone.contains(each); });
}

void ScriptTree::clear()
{
    m_nodes.clear();
    m_topLevel.clear();
    m_addOrder.clear();
    if (m_listener)
        m_listener->treeCleared();
}

int ScriptTree::tagOf(const QString &key) const
{
    const auto node = m_nodes.constFind(key);
    return node == m_nodes.constEnd() ? 0 : node->tag;
}

QString ScriptTree::parentOf(const QString &key) const
{
    return m_nodes.value(key).parent;
}

QStringList ScriptTree::childrenOf(const QString &key) const
{
    return key.isEmpty() ? m_topLevel : m_nodes.value(key).children;
}

QString ScriptTree::firstChildOf(const QString &key) const
{
    const QStringList children = childrenOf(key);
    return children.isEmpty() ? QString() : children.first();
}

QString ScriptTree::nextSiblingOf(const QString &key) const
{
    // Without this check an unknown key would pass for a top-level node: its parent reads as
    // empty, indexOf gives -1, and the first top-level node would come back as its sibling.
    if (!m_nodes.contains(key))
        return QString();
    const QStringList siblings = childrenOf(m_nodes.value(key).parent);
    const qsizetype position = siblings.indexOf(key) + 1;
    return position < siblings.size() ? siblings.at(position) : QString();
}

QString ScriptTree::nodeAt(int position) const
{
    return position >= 1 && position <= m_addOrder.size() ? m_addOrder.at(position - 1) : QString();
}

// ---------------------------------------------------------------------------------------

ScriptModel::ScriptModel()
{
    replaceVariables({});
}

void ScriptModel::setListener(ScriptViewListener *listener)
{
    m_listener = listener;
    ActionList.setListener(listener);
    Tree.setListener(listener);
}

void ScriptModel::replaceVariables(const QList<ScriptVariable> &variables)
{
    Variables.clear();
    for (const ScriptVariable &variable : variables)
        Variables.append(variable);
    // Keeps the rule that the table has at least one record; the constructor relies on this by
    // passing an empty list.
    if (Variables.isEmpty())
        Variables.append(ScriptVariable());
}

bool ScriptModel::addNodeOfRecord(int index)
{
    if (!Actions.contains(index))
        return false;
    const ScriptAction &record = Actions[index];
    // The root type goes to top level even when its record names a parent.
    if (record.Type == ActionAnswerPhone || record.ParentKey.isEmpty())
        return Tree.add(ScriptTree::Place::TopLevel, QString(), record.Key, index);
    return Tree.add(ScriptTree::Place::LastChild, record.ParentKey, record.Key, index);
}

bool ScriptModel::rebuildTree()
{
    Tree.clear();
    ActionList.clear();
    bool complete = true;
    // If the third of five records names a parent that comes later, the first two nodes and keys
    // stay, the rest are not tried, and the answer is false.
    for (int i = 1; complete && i <= Actions.count(); ++i) {
        complete = addNodeOfRecord(i);
        if (complete)
            ActionList.append(Actions[i].Key);
    }
    if (m_listener)
        m_listener->treeRebuilt(complete);
    return complete;
}

void ScriptModel::pruneActionList()
{
    // The position stays put after a removal because the next key has moved into it.
    for (int position = 0; position < ActionList.count();) {
        if (Tree.contains(ActionList.at(position)))
            ++position;
        else
            ActionList.removeAt(position);
    }
}

qint16 ScriptModel::InsertAsFirstChild(const QString &Key) const
{
    const int index = Actions.indexOfKey(Key);
    if (index == 0)
        return kFalse;
    switch (Actions[index].Type) {
    case ActionLeaveMessage:
    case ActionProcessMailbox:
    case ActionDateTimeSelect:
    case ActionVariableSelect:
        return kFalse;
    default:
        // A node without children answers false here, so its first child has to be asked for
        // through AsFirstChild.
        return Tree.childrenOf(Key).isEmpty() ? kFalse : kTrue;
    }
}

int ScriptModel::AddChildAction(int AnchorIndex, qint16 AsFirstChild, const QString &Description, qint16 ActionType,
    qint16 CanInsert, qint16 CanDelete)
{
    // The last node number is never handed out: raising the counter past it would overflow.
    if (!Actions.contains(AnchorIndex) || NextNodeNumber == std::numeric_limits<qint32>::max())
        return 0;
    const QString anchorKey = Actions[AnchorIndex].Key;
    const QString key = NodeKey(NextNodeNumber);
    // Both checks come before the append because the table cannot give a record back.
    if (!Tree.contains(anchorKey) || Tree.contains(key))
        return 0;

    // A false AsFirstChild does not force a sibling: the rule can still turn it into a first
    // child.
    const bool asFirstChild = AsFirstChild == kTrue || InsertAsFirstChild(anchorKey) == kTrue;
    ScriptAction record;
    record.Type = ActionType;
    record.Key = key;
    record.Description = Description;
    // A sibling takes its parent from the tree, not from the anchor's record; for a top-level
    // anchor that is an empty key.
    record.ParentKey = asFirstChild ? anchorKey : Tree.parentOf(anchorKey);
    record.CanInsert = CanInsert;
    record.CanDelete = CanDelete;
    const int index = Actions.append(record);
    Tree.add(asFirstChild ? ScriptTree::Place::FirstChild : ScriptTree::Place::NextSibling, anchorKey, key, index);

    const int anchorPosition = ActionList.indexOf(anchorKey);
    if (anchorPosition >= 0)
        ActionList.insert(anchorPosition + 1, key);
    // Raised only here, so a refused call uses up no number.
    ++NextNodeNumber;
    return index;
}
