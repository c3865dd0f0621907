#pragma once
// The script file layout (".cfe" scripts, copy files and "quillon.bin"): a header with the
// counts, the action records, the variable records and the notes. Integers are
// little-endian; texts are counted (16-bit length, then Windows-1252 bytes).
//
// The passwords of the connect texts (SQL Query slot 1, Answer Phone slot 3) are sealed in
// the file and plain in memory; a plain one in a file is read as it stands.

#include "script/script_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ScriptFileContent {
    QString Spare1;
    QString Spare2;
    QList<ScriptAction> Actions;
    // The variable records of the file; none when its count is below 1.
    QList<ScriptVariable> Variables;
    // False when the file ends right after the last variable record.
    bool HasNotes = false;
    QString Notes;
    // Keys of the records whose stored password this machine cannot open (sealed under
    // another key, or damaged): their connect texts keep it sealed, and a save writes it back
    // unchanged.
    QStringList UnreadablePasswordKeys;
};

namespace ScriptFile {

// The longest text a counted field holds, and the most records a count holds.
constexpr int MaxTextLength = 0xFFFF;
constexpr int MaxRecords = 0x7FFF;
// Notes longer than this are cut on reading.
constexpr int MaxNotesLength = 20000;

// The slot that holds a connect text in records of the type; 0 for types without one.
int connectTextSlot(qint16 type);

// Reads the layout. False, with the reason, for a file that is truncated, has a count or a
// length beyond its end, or a negative or zero action count.
bool parse(const QByteArray &bytes, ScriptFileContent &content, QString *error);
// True when a tree can be built from the records in their order: every record keyed, no key
// twice, every parent an earlier record (the root has none), every node number in range.
bool checkTree(const QList<ScriptAction> &actions, QString *error);
// True when the records hold the root "ID 1" (no parent) and the end node below it, which
// every script needs to load and run.
bool checkRoot(const QList<ScriptAction> &actions, QString *error);
// The next free node number after the records: one more than the largest of the given
// number and the records' node numbers.
qint32 nextNodeNumberAfter(const QList<ScriptAction> &actions, qint32 current);
// Writes the layout. False, with a message naming the node, variable or notes, for a text
// that Windows-1252 cannot hold or that is too long, for too many records, and for a
// password that cannot be sealed (nothing is then written in clear). A whole script must have
// its root and end node (checkRoot); a copy file (not wholeScript) has neither, and its
// bytes end after the last variable record.
bool encode(const ScriptFileContent &content, QByteArray &bytes, QString *error, bool wholeScript = true);

// The script of a model as it is saved: records in key list order (the first record of each
// key), every variable, the notes and the spares.
ScriptFileContent contentOf(const ScriptModel &model);

bool readFile(const QString &path, QByteArray &bytes, QString *error);
// Writes a temporary file beside the target and renames it over the target only when the
// whole write succeeded, so a failed write leaves the old file as it was.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace ScriptFile
