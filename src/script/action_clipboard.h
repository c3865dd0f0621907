#pragma once
// Copying part of a script and pasting it at another place of the same or another script:
// through the program-wide action clipboard, shared by every line window, or through a copy
// file, which has the script-file layout and is itself a complete script (the source's root,
// the copied nodes as its first children, the source's final end node).
//
// A copy takes the selected node with everything below it, in key-list order; the copied
// node and the records that shared its parent carry the parent key "ID 1", which marks the
// records that hang directly at the paste target. A paste gives the records fresh keys.

#include "script/script_model.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The clipboard: the copied records (none: empty) and every variable of the source script.
// Each new line window empties the records and keeps the variables.
extern OneBasedTable<ScriptAction> gClipActions;
extern OneBasedTable<ScriptVariable> gClipVariables;
void resetActionClipboard();

namespace ActionClipboard {

// The parent key that marks a record hanging directly at the paste target.
QString targetMark();

// The run of the selected node, re-parented: after pruning the key list of keys whose node
// is gone, the positions from the node's key to the key of its last child (or of that
// child's last child). Empty when the key is not in the tree or the list.
QList<ScriptAction> copiedRun(ScriptModel &model, const QString &selectedKey);
// Fills the clipboard with the run; false, leaving the clipboard alone, for an empty run.
bool copyToMemory(ScriptModel &model, const QString &selectedKey);

// The copy file of a run: the root record, the run, the record of the last key of the key
// list and every variable; no notes. Passwords are sealed as in a script file.
bool encodeCopyFile(const ScriptModel &model, const QList<ScriptAction> &run, QByteArray &bytes, QString *error);
// The records between the first and the last action record of a copy file (or any script
// file) and its variables. False, with the reason, for a damaged or truncated file, one
// with nothing between its first and last record, and records that do not form a part of a
// script. *passwordUnreadable (when given) tells whether a record keeps a password that this
// machine cannot open (it stays sealed and is saved back unchanged).
bool parseCopyFile(const QByteArray &bytes, QList<ScriptAction> &records, QList<ScriptVariable> &variables,
    QString *error, bool *passwordUnreadable = nullptr);

// True when records can be pasted: every record keyed, no key twice, every parent either
// the target mark or a record before it.
bool checkPastable(const QList<ScriptAction> &records, QString *error);
// Whether the node of the key takes a paste: it exists and its record's CanInsert is -1.
bool acceptsPaste(const ScriptModel &model, const QString &selectedKey);
// Pastes the records at the node: fresh keys, the marked records under the target parent
// (the node itself or its parent, by the insert-position rule), the nodes created in order
// and the keys put together after the node's key. False, with the reason, changing nothing,
// when the node cannot take them or the records are not pastable.
bool pasteRecords(ScriptModel &model, const QString &selectedKey, QList<ScriptAction> records, QString *error);
// Appends every variable whose name the script lacks (exact comparison, an empty name too),
// with its value and use count; variables the script has keep their own. The lone empty
// record of a script without variables gives way to the first one merged in.
void mergeVariables(ScriptModel &model, const QList<ScriptVariable> &variables);

} // namespace ActionClipboard
