#include "messages/message_notices.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "messages/message_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace MessageNotices {

namespace {

const QString kNoteExtension = QStringLiteral("mwi");
const QString kLogChannel = QStringLiteral("main");
const QString kPlace = QStringLiteral("MessageNotices");

bool insertRow(const QSqlDatabase &db, const QString &number)
{
    return Db::exec(db, QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { number });
}

QString noteOf(const QString &messageFile)
{
    return MessageStore::setFile(messageFile, kNoteExtension);
}

bool writeNote(const QString &note, const QString &number)
{
    QFile file(note);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(number.toUtf8()) == number.toUtf8().size() && file.flush();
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

// Writes one owed row; false while it still cannot be written.
bool settleNote(const QSqlDatabase &db, const QString &note)
{
    const QString message = MessageStore::stemOf(note);
    if (!QFile::exists(MessageStore::setFile(message, MessageStore::markerExtension(MessageStore::Marker::New)))) {
        if (MessageStore::removeFile(note))
            LogError(kLogChannel, 0,
                QStringLiteral("no message-waiting call for ") + message
                    + QStringLiteral(": it was heard or deleted before its row could be written"),
                kPlace);
        return true;
    }
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString number = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    if (!number.isEmpty() && !insertRow(db, number))
        return false;
    // A note that stays after its row was written would bring a second call at the next try.
    if (!MessageStore::removeFile(note)) {
        LogError(kLogChannel, 0, QStringLiteral("cannot remove ") + note, kPlace);
        return true;
    }
    LogError(kLogChannel, 0,
        QStringLiteral("msgwaiting row for ") + message + QStringLiteral(" written after it had failed"), kPlace);
    return true;
}

} // namespace

bool queue(const QSqlDatabase &db, const QString &messageFile, const QString &number, const QString &logChannel)
{
    if (number.isEmpty() || insertRow(db, number))
        return true;
    const QString note = noteOf(messageFile);
    if (!writeNote(note, number)) {
        LogError(logChannel, 0,
            QStringLiteral("msgwaiting insert failed: no message-waiting call for ") + messageFile
                + QStringLiteral(" to ") + number + QStringLiteral(" (its note cannot be written either)"),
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
