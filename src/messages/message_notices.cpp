#include "messages/message_notices.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/whole_file.h"
#include "messages/message_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QTimer>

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

bool insertRow(const QSqlDatabase &db, const QString &number)
{
    return Db::exec(db, QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { number });
}

bool stillNew(const QString &messageFile)
{
    return QFile::exists(MessageStore::setFile(messageFile, MessageStore::markerExtension(MessageStore::Marker::New)));
}

// The retry while the program runs: one timer, armed while any row is owed.
void armRetry()
{
    static QPointer<QTimer> timer;
    if (!QCoreApplication::instance())
        return;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kRetryMs);
        QObject::connect(timer, &QTimer::timeout, [] { writeOwed(); });
    }
    if (!timer->isActive())
        timer->start();
}

// A note whose row is written goes. Where its folder keeps it (read-only), it is emptied
// through the open file instead: an empty note brings no row, so it never brings a second.
void withdrawNote(QFile &note)
{
    const QString path = note.fileName();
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
        LogError(kLogChannel, 0,
            QStringLiteral("no msgwaiting row for ") + message + QStringLiteral(": its note ") + path
                + QStringLiteral(" cannot be read and changed (") + note.errorString() + u')',
            kPlace);
        return true;
    }
    const QString number = QString::fromUtf8(note.readAll()).trimmed();
    if (number.isEmpty()) {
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
    if (!insertRow(db, number))
        return false;
    withdrawNote(note);
    LogError(kLogChannel, 0,
        QStringLiteral("msgwaiting row for ") + message + QStringLiteral(" written after it had failed"), kPlace);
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
                if (writeNote(owed.messageFile, owed.number))
                    notes.removeFirst();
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

} // namespace

QString noteOf(const QString &messageFile)
{
    return MessageStore::setFile(messageFile, kNoteExtension);
}

bool writeNote(const QString &messageFile, const QString &number)
{
    return number.isEmpty() || replaceWholeFile(noteOf(messageFile), number.toUtf8());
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
        return true;
    }
    if (!noted) {
        unwrittenNotes().append({ messageFile, number });
        armRetry();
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
    armRetry();
    return true;
}

// A row that fails has waited for voice.mdb as long as a statement may: the others of the pass
// would wait as long each, so the pass ends there and the retry goes on with it.
void writeOwed()
{
    const QSqlDatabase db = Db::sharedVoice();
    if (!settleUnwritten(db)) {
        armRetry();
        return;
    }
    const QDir root(gMessagesDir);
    for (const QString &box : root.entryList({ QStringLiteral("box*") }, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = root.filePath(box);
        for (const QString &name : MessageStore::listNames(folder, QStringLiteral("v*.") + kNoteExtension)) {
            if (!settleNote(db, folder + u'/' + name)) {
                armRetry();
                return;
            }
        }
    }
}

} // namespace MessageNotices
