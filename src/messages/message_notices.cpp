#include "messages/message_notices.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/kept_writes.h"
#include "core/whole_file.h"
#include "messages/message_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

namespace MessageNotices {

namespace {

const QString kNoteExtension = QStringLiteral("mwi");
const QString kLogChannel = QStringLiteral("main");
const QString kPlace = QStringLiteral("MessageNotices");
// Writable too, so a note its folder keeps after its row can be emptied; never made here.
constexpr QIODevice::OpenMode kOpenNote = QIODevice::ReadWrite | QIODevice::ExistingOnly;

// A row owed while not even its note could be written: the running program holds it.
struct Unwritten {
    QString messageFile;
    QString number;
};

QList<Unwritten> &unwrittenNotes()
{
    static QList<Unwritten> notes;
    return notes;
}

// Why a note is there, told when its row is written at last. A note this run wrote and no
// call queued was written by the start, for a recording the program's end had cut; a note
// this run has no history of was left by an earlier run that ended before its row.
enum class NoteOrigin { EarlierRun, KeptRecording, FailedInsert };

struct NoteHistory {
    NoteOrigin origin = NoteOrigin::EarlierRun;
    bool failed = false; // a try of this run could not write the row
};

QHash<QString, NoteHistory> &noteHistories()
{
    static QHash<QString, NoteHistory> histories;
    return histories;
}

QString historyKey(const QString &notePath)
{
    return QDir::cleanPath(QFileInfo(notePath).absoluteFilePath());
}

void noteFailure(const QString &notePath)
{
    noteHistories()[historyKey(notePath)].failed = true;
}

void noteFailedInsert(const QString &notePath)
{
    noteHistories()[historyKey(notePath)] = { NoteOrigin::FailedInsert, true };
}

void forgetHistory(const QString &notePath)
{
    noteHistories().remove(historyKey(notePath));
}

NoteHistory historyOf(const QString &notePath)
{
    return noteHistories().value(historyKey(notePath));
}

QString whyWrittenNow(const NoteHistory &history)
{
    QString why;
    if (history.origin == NoteOrigin::KeptRecording)
        why = QStringLiteral(" from the note of the recording the start kept after the program's end");
    else if (history.origin == NoteOrigin::EarlierRun)
        why = QStringLiteral(" from the note left when the program ended before its row was written");
    if (history.failed)
        why += (why.isEmpty() ? QStringLiteral(" ") : QStringLiteral(", ")) + QStringLiteral("after it had failed");
    return why;
}

bool insertRow(const QSqlDatabase &db, const QString &number)
{
    return Db::exec(db, QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { number });
}

bool stillNew(const QString &messageFile)
{
    return QFile::exists(MessageStore::setFile(messageFile, MessageStore::markerExtension(MessageStore::Marker::New)));
}

// A note whose row is written goes. Where its folder keeps it (read-only), it is emptied
// through the open file instead: an empty note brings no row, so it never brings a second.
void withdrawNote(QFile &note)
{
    const QString path = note.fileName();
    forgetHistory(path);
    if (MessageStore::removeFile(path))
        return;
    if (note.resize(0)) {
        LogError(kLogChannel, 0,
            QStringLiteral("cannot remove ") + path + QStringLiteral(": emptied, so it brings no row"), kPlace);
        return;
    }
    LogError(kLogChannel, 0,
        QStringLiteral("cannot remove or empty ") + path + QStringLiteral(": the next start may queue its row again"),
        kPlace);
}

// Writes the row one note owes; false while it still cannot be written.
bool settleNote(const QSqlDatabase &db, const QString &path)
{
    const QString message = MessageStore::stemOf(path);
    QFile note(path);
    if (!note.open(kOpenNote)) {
        forgetHistory(path);
        LogError(kLogChannel, 0,
            QStringLiteral("no msgwaiting row for ") + message + QStringLiteral(": its note ") + path
                + QStringLiteral(" cannot be read and changed (") + note.errorString() + u')',
            kPlace);
        return true;
    }
    const QString number = QString::fromUtf8(note.readAll()).trimmed();
    if (number.isEmpty()) {
        forgetHistory(path);
        MessageStore::removeFile(path);
        return true;
    }
    if (!stillNew(message)) {
        withdrawNote(note);
        LogError(kLogChannel, 0,
            QStringLiteral("no message-waiting call for ") + message
                + QStringLiteral(": it was heard or deleted before its row could be written"),
            kPlace);
        return true;
    }
    if (!insertRow(db, number)) {
        noteFailure(path);
        return false;
    }
    const NoteHistory history = historyOf(path);
    withdrawNote(note);
    LogError(kLogChannel, 0,
        QStringLiteral("msgwaiting row for ") + message + QStringLiteral(" written") + whyWrittenNow(history), kPlace);
    return true;
}

// The rows the running program holds: each goes to voice.mdb, else at least to its note.
bool settleUnwritten(const QSqlDatabase &db)
{
    QList<Unwritten> &notes = unwrittenNotes();
    while (!notes.isEmpty()) {
        const Unwritten owed = notes.constFirst();
        if (stillNew(owed.messageFile)) {
            if (!insertRow(db, owed.number)) {
                // Its note carries it from now on, across a stop too.
                if (writeNote(owed.messageFile, owed.number)) {
                    noteFailedInsert(noteOf(owed.messageFile));
                    notes.removeFirst();
                }
                return false;
            }
            LogError(kLogChannel, 0,
                QStringLiteral("msgwaiting row for ") + owed.messageFile
                    + QStringLiteral(" written after it had failed"),
                kPlace);
        }
        notes.removeFirst();
    }
    return true;
}

// A row that fails has waited for voice.mdb as long as the connection lets a statement wait:
// the others of the pass would wait as long each, so the pass ends there and its next try
// goes on with it. True when no row is owed any more.
bool writeOwedRows(const QSqlDatabase &db)
{
    if (!settleUnwritten(db))
        return false;
    const QDir root(gMessagesDir);
    for (const QString &box : root.entryList({ QStringLiteral("box*") }, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = root.filePath(box);
        for (const QString &name : MessageStore::listNames(folder, QStringLiteral("v*.") + kNoteExtension)) {
            if (!settleNote(db, folder + u'/' + name))
                return false;
        }
    }
    return true;
}

// The tries while the program runs wait only briefly for another program's hold.
bool writeOwedBriefly()
{
    const QSqlDatabase db = Db::sharedVoice();
    const Db::ShortWait briefly(db, KeptWrites::kLockWaitMs);
    return writeOwedRows(db);
}

void keepOwed()
{
    KeptWrites::keep(KeptWrites::Kind::MessageNotices, &writeOwedBriefly);
}

} // namespace

QString noteOf(const QString &messageFile)
{
    return MessageStore::setFile(messageFile, kNoteExtension);
}

bool writeNote(const QString &messageFile, const QString &number)
{
    if (number.isEmpty())
        return true;
    const QString note = noteOf(messageFile);
    if (!replaceWholeFile(note, number.toUtf8()))
        return false;
    // Until a call queues its row: a message the start kept.
    noteHistories()[historyKey(note)] = { NoteOrigin::KeptRecording, false };
    return true;
}

bool queue(const QSqlDatabase &db, const QString &messageFile, const QString &number, const QString &logChannel)
{
    if (number.isEmpty())
        return true;
    const QFileInfo written(noteOf(messageFile));
    const bool noted = (written.isFile() && written.size() > 0) || writeNote(messageFile, number);
    if (insertRow(db, number)) {
        QFile note(written.filePath());
        if (noted && note.open(kOpenNote))
            withdrawNote(note);
        forgetHistory(written.filePath());
        return true;
    }
    if (!noted) {
        unwrittenNotes().append({ messageFile, number });
        keepOwed();
        LogError(logChannel, 0,
            QStringLiteral("msgwaiting insert failed for ") + messageFile + QStringLiteral(" to ") + number
                + QStringLiteral(" (its note cannot be written either): written once voice.mdb can be while the "
                                 "program runs, else lost"),
            kPlace);
        return false;
    }
    LogError(logChannel, 0,
        QStringLiteral("msgwaiting insert failed for ") + messageFile + QStringLiteral(" to ") + number
            + QStringLiteral(": written once voice.mdb can be"),
        kPlace);
    noteFailedInsert(written.filePath());
    keepOwed();
    return true;
}

void writeOwed()
{
    if (!writeOwedRows(Db::sharedVoice()))
        keepOwed();
}

} // namespace MessageNotices
