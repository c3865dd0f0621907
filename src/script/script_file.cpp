/*
 * Converts a script between its records and the bytes of a script file. Loading runs from readFile
 * to parse, which opens the stored passwords; saving runs from contentOf, which collects the
 * model's records, through encode, which seals the passwords, to writeFile. The layout is a
 * header, the action records, the variables and then the notes, and the reading and writing halves
 * must keep the same field order. parse checks only that the bytes are complete; whether the
 * records form a tree is left to checkTree, which the caller has to run itself.
 */
#include "script/script_file.h"

#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/secret_box.h"
#include "core/whole_file.h"
#include "script/action_types.h"

#include <QFile>

#include <QSet>

#include <algorithm>
#include <limits>

namespace ScriptFile {

namespace {

// These header texts are dropped on reading and written empty, which costs two length bytes each,
// 20 bytes in all.
constexpr int kReservedTexts = 10;
// Blanks written after the notes; parse trims them off again. Because of them a whole script has
// bytes after its variables even when its notes are empty.
constexpr int kNotesPadding = 10;

// Reads fields one after another. A failure sticks: after the first read beyond the end each later
// one gives 0 or an empty text, so a caller can read a whole record and test ok() once.
class Reader {
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_position >= m_bytes.size(); }
    QByteArray rest() const { return m_bytes.mid(m_position); }

    qint16 int16() { return qint16(unsigned16()); }
    quint16 unsigned16()
    {
        if (!take(2))
            return 0;
        // take() has already moved the position past the field, so its bytes lie just behind it.
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + m_position - 2);
        // The low byte comes first: the bytes 2C 01 give 300.
        return quint16(p[0] | (p[1] << 8));
    }
    qint32 int32()
    {
        if (!take(4))
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + m_position - 4);
        // Each byte is widened to 32 unsigned bits before the shift, so a high top byte is not
        // shifted into the sign of an int.
        return qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
    }
    QString text()
    {
        // The length is unsigned and reaches 65535. When the length itself cannot be read it is 0,
        // and take() still fails because the reader has failed already.
        const int length = unsigned16();
        if (!take(length))
            return QString();
        return Cp1252::decode(m_bytes.mid(m_position - length, length));
    }

private:
    bool take(qsizetype size)
    {
        // The size is compared with what is left, so a length from the file cannot carry the
        // position past the end. With 3 bytes left, a request for 4 fails and the position stays.
        if (!m_ok || m_bytes.size() - m_position < size) {
            m_ok = false;
            return false;
        }
        m_position += size;
        return true;
    }

    // Only a reference is kept, so the byte array must outlive the reader.
    const QByteArray &m_bytes;
    qsizetype m_position = 0;
    bool m_ok = true;
};

// Collects the file in memory, in the byte order that Reader expects. A text that cannot be stored
// adds nothing, not even its length, so the caller must then give up the whole output.
class Writer {
public:
    void int16(qint16 value)
    {
        m_bytes.append(char(value & 0xFF));
        m_bytes.append(char((value >> 8) & 0xFF));
    }
    void int32(qint32 value)
    {
        // The unsigned cast makes the shift work on plain bits for negative numbers too: -1
        // becomes four FF bytes.
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.append(char((quint32(value) >> shift) & 0xFF));
    }
    // False when the text cannot be stored.
    bool text(const QString &value)
    {
        bool encoded = true;
        const QByteArray bytes = Cp1252::encode(value, &encoded);
        if (!encoded || bytes.size() > MaxTextLength)
            return false;
        // A length above 32767 turns negative in the cast but keeps its bits: 40000 is written as
        // 40 9C, and unsigned16() reads it back as 40000.
        int16(qint16(quint16(bytes.size())));
        m_bytes.append(bytes);
        return true;
    }
    void raw(const QByteArray &bytes) { m_bytes.append(bytes); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The order of these reads is the file layout and has to match writeAction field by field.
ScriptAction readAction(Reader &in)
{
    ScriptAction record;
    record.Type = in.int16();
    record.Key = in.text();
    record.Description = in.text();
    for (int slot = 1; slot <= ParamSlots::Count; ++slot)
        record.Param[slot] = in.text();
    record.ParentKey = in.text();
    record.CanInsert = in.int16();
    record.CanDelete = in.int16();
    return record;
}

// The record as it is stored: the password of its connect text sealed.
bool sealPassword(ScriptAction &record, QString *error)
{
    const int slot = connectTextSlot(record.Type);
    // Slot 0 means that the type has no connect text, which counts as success. Otherwise the
    // sealed text takes the place of the plain one in the same record, so pass a copy when the
    // plain text is still needed.
    return slot == 0 || ConnectSecret::seal(record.Param[slot], record.Param[slot], error);
}

// The record as it is kept in memory; false when its password stays sealed.
bool openPassword(ScriptAction &record)
{
    const int slot = connectTextSlot(record.Type);
    bool unreadable = false;
    if (slot != 0)
        record.Param[slot] = ConnectSecret::open(record.Param[slot], &unreadable);
    return !unreadable;
}

bool writeAction(Writer &out, const ScriptAction &record)
{
    out.int16(record.Type);
    bool ok = out.text(record.Key) && out.text(record.Description);
    // The first text that fails stops the others, but the two numbers below are still written. The
    // output is then incomplete, and encode returns without handing it out.
    for (int slot = 1; ok && slot <= ParamSlots::Count; ++slot)
        ok = out.text(record.Param[slot]);
    ok = ok && out.text(record.ParentKey);
    out.int16(record.CanInsert);
    out.int16(record.CanDelete);
    return ok;
}

QString unstorableText(const QString &what)
{
    return QStringLiteral("The script was not saved: ") + what
        + QStringLiteral(" holds a text that a script file cannot store (a character outside the Windows-1252 "
                         "code page, or more than 65535 characters).");
}

// Returns false in every case, so a check can report its reason and leave in one statement. The
// error pointer may be null.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

// Sealing and opening both ask here for the slot, so they work on the same text; a type added here
// is covered in both directions.
int connectTextSlot(qint16 type)
{
    switch (type) {
    case ActionSqlQuery:
        return 1;
    case ActionAnswerPhone:
        return 3;
    default:
        return 0;
    }
}

bool parse(const QByteArray &bytes, ScriptFileContent &content, QString *error)
{
    // Old content is cleared first, and records are added as they are read. After a failure the
    // content may be partly filled, so use it only when the result is true.
    content = ScriptFileContent();
    Reader in(bytes);
    in.int16(); // FormatMark, not tested
    // The counts are signed: the bytes FF FF read as -1. Such an action count is refused below,
    // while such a variable count reads no variables.
    const qint16 actionCount = in.int16();
    const qint16 variableCount = in.int16();
    for (int i = 0; i < kReservedTexts; ++i)
        in.text();
    content.Spare1 = in.text();
    content.Spare2 = in.text();
    // One test covers the three numbers and twelve texts read so far, since the reader's failure
    // sticks.
    if (!in.ok())
        return fail(error, QStringLiteral("the file ends inside its header"));
    if (actionCount < 1)
        return fail(error, QStringLiteral("the file holds no action record"));

    for (int i = 1; i <= actionCount; ++i) {
        ScriptAction record = readAction(in);
        if (!in.ok()) {
            return fail(error,
                QStringLiteral("the file ends inside action record %1 of %2, or a text length runs beyond its end")
                    .arg(i)
                    .arg(actionCount));
        }
        // A password that cannot be opened does not stop the load; the record is kept and its key
        // is noted for the caller.
        if (!openPassword(record))
            content.UnreadablePasswordKeys.append(record.Key);
        content.Actions.append(record);
    }
    for (int i = 1; i <= variableCount; ++i) {
        ScriptVariable variable;
        variable.Name = in.text();
        variable.Value = in.text();
        variable.UseCount = in.int32();
        if (!in.ok()) {
            return fail(error,
                QStringLiteral("the file ends inside variable record %1 of %2, or a text length runs beyond its end")
                    .arg(i)
                    .arg(variableCount));
        }
        content.Variables.append(variable);
    }
    // The notes carry no length: whatever follows the last variable belongs to them. A file that
    // ends exactly there has none.
    if (!in.atEnd()) {
        content.HasNotes = true;
        content.Notes = Conv::trimBlanks(Cp1252::decode(in.rest().left(MaxNotesLength)));
    }
    return true;
}

// Goes through the records once, in file order, and remembers the keys already passed; a parent
// must therefore stand before its children.
bool checkTree(const QList<ScriptAction> &actions, QString *error)
{
    QSet<QString> earlierKeys;
    for (int i = 0; i < actions.size(); ++i) {
        const ScriptAction &record = actions.at(i);
        const int index = i + 1;
        if (record.Key.isEmpty())
            return fail(error, QStringLiteral("action record %1 has no key").arg(index));
        if (earlierKeys.contains(record.Key))
            return fail(error, QStringLiteral("the key %1 stands on more than one action record").arg(record.Key));
        const qint64 number = nodeNumberOf(record.Key);
        // The largest 32-bit number is refused too, so that the number after the highest key still
        // fits.
        if (number >= std::numeric_limits<qint32>::max() || number <= std::numeric_limits<qint32>::min())
            return fail(error, QStringLiteral("the node number of %1 is out of range").arg(record.Key));
        // An ActionAnswerPhone record counts as top-level whatever its parent key says.
        const bool topLevel = record.Type == ActionAnswerPhone || record.ParentKey.isEmpty();
        if (!topLevel && !earlierKeys.contains(record.ParentKey)) {
            return fail(error,
                QStringLiteral("the parent %1 of node %2 is not among the records before it")
                    .arg(record.ParentKey, record.Key));
        }
        // The key is added only after the record's own parent test, so a record that names itself
        // as parent is refused.
        earlierKeys.insert(record.Key);
    }
    return true;
}

// A whole script needs a record with the key of node 1 and no parent, and an end node directly
// below it. Their position in the list does not matter here.
bool checkRoot(const QList<ScriptAction> &actions, QString *error)
{
    const QString root = NodeKey(1);
    const bool rooted = std::any_of(actions.cbegin(), actions.cend(),
        [&root](const ScriptAction &record) { return record.Key == root && record.ParentKey.isEmpty(); });
    const bool ended = std::any_of(actions.cbegin(), actions.cend(),
        [&root](const ScriptAction &record) { return record.Type == ActionEnd && record.ParentKey == root; });
    if (rooted && ended)
        return true;
    return fail(error, QStringLiteral("This script has no root action and cannot be saved"));
}

qint32 nextNodeNumberAfter(const QList<ScriptAction> &actions, qint32 current)
{
    // The search runs in 64 bits, so adding 1 cannot overflow before the cap. With current at 4
    // and records numbered 2 and 9 the result is 10.
    qint64 highest = current;
    for (const ScriptAction &record : actions)
        highest = qMax(highest, nodeNumberOf(record.Key));
    return qint32(qMin<qint64>(highest + 1, std::numeric_limits<qint32>::max()));
}

// Without wholeScript the root test and the notes are both left out, as a partial script may lack
// its root or end node.
bool encode(const ScriptFileContent &content, QByteArray &bytes, QString *error, bool wholeScript)
{
    if (wholeScript && !checkRoot(content.Actions, error))
        return false;
    // An empty list is stored as one empty variable, so an encoded file holds at least one
    // variable record.
    const QList<ScriptVariable> variables
        = content.Variables.isEmpty() ? QList<ScriptVariable> { ScriptVariable() } : content.Variables;
    // The counts are written as signed 16-bit numbers; 32768 would read back as negative.
    if (content.Actions.size() > MaxRecords || variables.size() > MaxRecords)
        return fail(error, QStringLiteral("The script was not saved: it holds more than 32767 records."));

    Writer out;
    out.int16(1);
    out.int16(qint16(content.Actions.size()));
    out.int16(qint16(variables.size()));
    for (int i = 0; i < kReservedTexts; ++i)
        out.text(QString());
    if (!out.text(content.Spare1) || !out.text(content.Spare2))
        return fail(error, unstorableText(QStringLiteral("the file header")));
    // The loop takes a copy of each record, so sealing does not touch the caller's content, whose
    // password stays as it was.
    for (ScriptAction record : content.Actions) {
        QString reason;
        if (!sealPassword(record, &reason)) {
            return fail(error,
                QStringLiteral("The script was not saved: the password of the node %1 (%2%3) cannot be protected: ")
                        .arg(record.Key, actionCaptionOf(record.Type), record.Description)
                    + reason + u'.');
        }
        if (!writeAction(out, record)) {
            return fail(error,
                unstorableText(QStringLiteral("the node %1 (%2%3)")
                                   .arg(record.Key, actionCaptionOf(record.Type), record.Description)));
        }
    }
    for (const ScriptVariable &variable : variables) {
        if (!out.text(variable.Name) || !out.text(variable.Value)) {
            return fail(error, unstorableText(QStringLiteral("the variable %1").arg(variable.Name)));
        }
        out.int32(variable.UseCount);
    }
    if (wholeScript) {
        bool encoded = true;
        out.raw(Cp1252::encode(content.Notes, &encoded));
        if (!encoded)
            return fail(error, unstorableText(QStringLiteral("the script's notes")));
        out.raw(QByteArray(kNotesPadding, ' '));
    }
    // Assigned only here, so a failed call leaves the caller's bytes as they were.
    bytes = out.bytes();
    return true;
}

// The key list decides which records are saved and in which order, not their place in the Actions
// table. A record whose key is not in the list is left out.
ScriptFileContent contentOf(const ScriptModel &model)
{
    QHash<QString, int> firstIndexOfKey;
    // Runs backwards because insert() replaces an earlier entry: for a key on records 3 and 7,
    // index 7 goes in first and 3 then takes its place.
    for (int i = model.Actions.count(); i >= 1; --i)
        firstIndexOfKey.insert(model.Actions[i].Key, i);

    ScriptFileContent content;
    content.Spare1 = model.Spare1;
    content.Spare2 = model.Spare2;
    for (const QString &key : model.ActionList.keys()) {
        // A key without a record gives 0, which is no valid index in the one-based table, and is
        // skipped.
        if (const int index = firstIndexOfKey.value(key))
            content.Actions.append(model.Actions[index]);
    }
    content.Variables = model.Variables.rows();
    content.HasNotes = true;
    content.Notes = model.ScriptNotes;
    return content;
}

bool readFile(const QString &path, QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    bytes = file.readAll();
    // readAll() returns what it could read even after an error, so the file's error state has to
    // be asked for separately.
    if (file.error() != QFileDevice::NoError)
        return fail(error, file.errorString());
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (!replaceWholeFile(path, bytes, &reason))
        return fail(error, reason);
    return true;
}

} // namespace ScriptFile
