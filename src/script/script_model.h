#pragma once
// The script model of a line window, without widgets: the action records, the variables,
// the key order list, the tree structure, the next node number, the script's file, notes
// and spares, and the bound line device. The engine and the file code read this model; the
// editor's tree widget is a view of it (ScriptViewListener).

#include "core/one_based.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

struct PortRecord;

// The 25 parameter texts of a record, numbered 1 to 25 (Param[1] ... Param[25]).
class ParamSlots {
public:
    static constexpr int Count = 25;
    QString &operator[](int slot) { return m_slots[slot - 1]; }
    const QString &operator[](int slot) const { return m_slots[slot - 1]; }
    bool operator==(const ParamSlots &other) const = default;

private:
    std::array<QString, Count> m_slots;
};

// One node of a call-flow script. Booleans are 16-bit: -1 true, 0 false.
struct ScriptAction {
    qint16 Type = 0;
    QString Key;
    QString Description;
    ParamSlots Param;
    QString ParentKey;
    qint16 CanInsert = 0;
    qint16 CanDelete = 0;
    bool operator==(const ScriptAction &other) const = default;
};

struct ScriptVariable {
    QString Name;
    QString Value;
    qint32 UseCount = 0;
    bool operator==(const ScriptVariable &other) const = default;
};

// The window's copy of the fields of the device table row it is bound to.
struct BoundDevice {
    QString AddressName;
    QString ProviderFile;
    QString AttachedTo;
    qint16 PortIndex = 0;
    qint16 HasFax = 0;
    qint16 HasVoice = 0;
    QString FaxInitString;
    QString FaxResetString;
    qint32 DtmfDigitLength = 0;
    qint32 PauseTime = 0;
    qint32 InterDigitDelay = 0;

    static BoundDevice fromPortRecord(const PortRecord &row);
};

// "ID", a blank and the node number.
QString NodeKey(qint32 number);
// The number of a key: the numeric value of the key from its third character on; 0 when
// the text holds none.
qint64 nodeNumberOf(const QString &key);

// The script's records, indexed from 1. A record keeps its index for the life of the
// script: records are appended one at a time or the whole table is replaced, never removed.
// Fields of a record may be edited in place.
class ActionTable {
public:
    int count() const { return m_rows.count(); }
    bool contains(int index) const { return m_rows.contains(index); }
    ScriptAction &operator[](int index) { return m_rows[index]; }
    const ScriptAction &operator[](int index) const { return m_rows[index]; }
    int append(const ScriptAction &record) { return m_rows.append(record); }
    void replaceAll(const QList<ScriptAction> &records);
    // The first record (lowest index) with the key; 0 when none has it.
    int indexOfKey(const QString &key) const;
    const QList<ScriptAction> &rows() const { return m_rows.rows(); }

private:
    OneBasedTable<ScriptAction> m_rows;
};

// Told of every change of the tree and of the key order list, so a view can mirror them.
class ScriptViewListener {
public:
    virtual ~ScriptViewListener() = default;
    virtual void treeCleared() { }
    // The rebuild of the whole tree from the table ended; complete is false when a record was
    // refused, the nodes before it staying (the view then selects nothing).
    virtual void treeRebuilt(bool complete) { }
    // The node was added under parentKey (empty: top level) at position (from 0) among
    // its siblings.
    virtual void nodeAdded(const QString &key, const QString &parentKey, int position) { }
    // Called before the node and its subtree are removed.
    virtual void subtreeRemoving(const QString &key) { }
    virtual void keyListCleared() { }
    virtual void keyInserted(int position, const QString &key) { }
    virtual void keyRemoved(int position) { }
};

// The node keys in script order: every key after its parent's, siblings in tree order.
// Positions count from 0.
class KeyOrderList {
public:
    int count() const { return int(m_keys.size()); }
    const QString &at(int position) const { return m_keys.at(position); }
    int indexOf(const QString &key) const { return int(m_keys.indexOf(key)); }
    const QStringList &keys() const { return m_keys; }
    void append(const QString &key);
    void insert(int position, const QString &key);
    void removeAt(int position);
    void clear();
    void setListener(ScriptViewListener *listener) { m_listener = listener; }

private:
    QStringList m_keys;
    ScriptViewListener *m_listener = nullptr;
};

// Which nodes exist and how they hang together; a node carries its record's key and its
// record's index as tag. Deleting a node removes its subtree here, never a record.
class ScriptTree {
public:
    enum class Place { TopLevel, LastChild, FirstChild, NextSibling };

    // Adds a node relative to the node of relativeKey (ignored for TopLevel). Fails, adding
    // nothing, when the key is empty or present, or the relative node does not exist.
    bool add(Place place, const QString &relativeKey, const QString &key, int tag);
    void removeSubtree(const QString &key);
    void clear();

    int count() const { return int(m_nodes.size()); }
    bool contains(const QString &key) const { return m_nodes.contains(key); }
    // The record index of the node; 0 when there is no such node.
    int tagOf(const QString &key) const;
    // The parent's key; empty for a top-level node.
    QString parentOf(const QString &key) const;
    // The children in tree order; the top-level nodes for an empty key.
    QStringList childrenOf(const QString &key) const;
    QString firstChildOf(const QString &key) const;
    QString nextSiblingOf(const QString &key) const;
    // The node at a position (from 1) in the order in which the present nodes were added.
    QString nodeAt(int position) const;
    void setListener(ScriptViewListener *listener) { m_listener = listener; }

private:
    struct Node {
        int tag = 0;
        QString parent;
        QStringList children;
    };
    QStringList &siblingsOf(const QString &parentKey);
    void collectSubtree(const QString &key, QStringList &keys) const;

    QHash<QString, Node> m_nodes;
    QStringList m_topLevel;
    QStringList m_addOrder;
    ScriptViewListener *m_listener = nullptr;
};

class ScriptModel {
public:
    ScriptModel();

    ActionTable Actions;
    // Never empty: a script without variables holds one record with an empty name.
    OneBasedTable<ScriptVariable> Variables;
    KeyOrderList ActionList;
    ScriptTree Tree;
    // Never decreases; a number is never given twice while the window lives.
    qint32 NextNodeNumber = 1;
    QString ScriptFileName;
    QString ScriptNotes;
    QString Spare1;
    QString Spare2;
    BoundDevice LineDevice;

    void setListener(ScriptViewListener *listener);

    // Replaces the variables; an empty list leaves the one record with an empty name.
    void replaceVariables(const QList<ScriptVariable> &variables);

    // Adds the node of a record as a new node: at top level for the root type or an empty
    // parent key, else as the last child of the parent's node. False when the tree refuses.
    bool addNodeOfRecord(int index);
    // Rebuilds the tree and the key list from the table in index order; stops at the first
    // record the tree refuses and answers false.
    bool rebuildTree();
    // Removes from the key list every key that no node of the tree carries.
    void pruneActionList();

    // -1 when a new node at the node of the key goes in as its first child, 0 when it goes
    // in as its next sibling.
    qint16 InsertAsFirstChild(const QString &Key) const;
    // Appends a record with empty parameters, adds its node as first child of the anchor
    // (AsFirstChild -1, or when the rule says so) or as its next sibling, puts its key
    // into the key list after the anchor's and raises NextNodeNumber. Answers the new
    // record's index; 0, changing nothing, when the anchor has no record or no node.
    int AddChildAction(int AnchorIndex, qint16 AsFirstChild, const QString &Description, qint16 ActionType,
        qint16 CanInsert, qint16 CanDelete);

    // The variables: names match exactly; the first record of a name is the one used.
    int indexOfVariable(const QString &name) const;
    QString GetVariableValue(const QString &sVariable) const;
    void SetVariableValue(const QString &sVariable, const QString &sValue);
    void SetVariableUseCount(const QString &sVariable, qint32 sValues);
    // Replaces each "~" + name + "~" by the variable's value, variables in table order. A
    // script's SQL never goes through here: its values are bound (script_sql.h).
    QString ExpandVariables(const QString &sText) const;
    // The same for a text spoken as speech markup: "&", "<" and ">" of every value are
    // escaped, so a value (a caller's name, say) is always spoken as text and never read
    // as markup; the text's own markup stays.
    QString ExpandVariablesForSpeech(const QString &sText) const;

private:
    ScriptViewListener *m_listener = nullptr;
};
