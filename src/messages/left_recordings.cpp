#include "messages/left_recordings.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/whole_file.h"
#include "messages/message_notices.h"
#include "platform/telephony/sip/sip_line_config.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace LeftRecordings {

namespace {

const QString kPlace = QStringLiteral("LeftRecordings");
const QString kDetailsExtension = QStringLiteral("msg");
// The conversion refuses shorter files: a recording cut before its first sound.
constexpr qint64 kShortestRecording = 500;

QString tempFolder()
{
    return gProgramDir + QStringLiteral("temp/");
}

QString detailsPath(const QString &lineTag)
{
    return tempFolder() + QStringLiteral("rec") + Conv::trimBlanks(lineTag) + u'.' + kDetailsExtension;
}

// One "key=value" line a field, the value percent-encoded, so no caller's text breaks a line.
using Fields = QList<std::pair<const char *, QString Details::*>>;
const Fields &fields()
{
    static const Fields all {
        { "mailbox", &Details::mailbox },
        { "line", &Details::lineTag },
        { "window", &Details::windowNumber },
        { "notify", &Details::notifyNumber },
        { "provider", &Details::providerFile },
    };
    return all;
}
using CallerFields = QList<std::pair<const char *, QString MessageStore::CallerDetails::*>>;
const CallerFields &callerFields()
{
    static const CallerFields all {
        { "calledid", &MessageStore::CallerDetails::calledId },
        { "callerid", &MessageStore::CallerDetails::callerId },
        { "callername", &MessageStore::CallerDetails::callerName },
        { "callercompany", &MessageStore::CallerDetails::callerCompany },
    };
    return all;
}

QByteArray fieldLine(const char *key, const QString &value)
{
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value) + '\n';
}

QByteArray detailsText(const Details &details)
{
    QByteArray text = fieldLine("message", QFileInfo(details.messageFile).fileName());
    for (const auto &[key, member] : fields())
        text += fieldLine(key, details.*member);
    for (const auto &[key, member] : callerFields())
        text += fieldLine(key, details.caller.*member);
    return text;
}

// False for a file that is missing, unreadable or names no message.
bool readDetails(const QString &path, Details *details)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QHash<QByteArray, QString> values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), QUrl::fromPercentEncoding(line.mid(equals + 1)));
    }
    for (const auto &[key, member] : fields())
        details->*member = values.value(key);
    for (const auto &[key, member] : callerFields())
        details->caller.*member = values.value(key);
    const QString name = values.value("message");
    const QString folder = MessageStore::mailboxFolder(gMessagesDir, details->mailbox);
    if (folder.isEmpty() || name.isEmpty() || name.contains(u'/'))
        return false;
    details->messageFile = folder + u'/' + name;
    return true;
}

QString commentOf(const Details &details)
{
    return Cp1252::decode(
        MessageStore::commentText(details.caller, details.providerFile, MessageStore::kCalledIdLabelAtHangup));
}

bool hasMarker(const QString &setPath)
{
    for (const MessageStore::Marker marker :
        { MessageStore::Marker::New, MessageStore::Marker::Old, MessageStore::Marker::Del }) {
        if (QFile::exists(MessageStore::setFile(setPath, MessageStore::markerExtension(marker))))
            return true;
    }
    return false;
}

// The message's own name when nothing holds it, else the mailbox's next free one.
QString freeMessageFile(const Details &details)
{
    if (!MessageStore::hasRecording(details.messageFile) && !hasMarker(details.messageFile)
        && !QFileInfo::exists(details.messageFile))
        return details.messageFile;
    return MessageStore::reserveMessageFile(details.mailbox, details.windowNumber);
}

// The caller's part of a left recording: where it came from and what became of it.
class LeftRecording {
public:
    LeftRecording(const QString &stem, const QString &raw, bool known, const Details &details)
        : m_stem(stem)
        , m_raw(raw)
        , m_known(known)
        , m_details(details)
    {
    }

    void keep()
    {
        const bool mailboxThere
            = m_known && QFileInfo(MessageStore::mailboxFolder(gMessagesDir, m_details.mailbox)).isDir();
        if (!QFileInfo::exists(m_raw)) {
            // Recorded and converted, but not stored yet: the wave waits in its mailbox.
            if (m_known && !hasMarker(m_details.messageFile) && MessageStore::hasSound(m_details.messageFile))
                storeMessage(m_details.messageFile);
            else if (m_known && !hasMarker(m_details.messageFile))
                nothingRecorded();
            return;
        }
        const QString scratch = m_stem + QStringLiteral(".wav");
        QString why;
        const bool converted = AviToWave(m_raw, scratch, 0, recordingGain(m_details.providerFile), &why);
        if (converted && !MessageStore::hasSound(scratch)) {
            QFile::remove(scratch);
            QFile::remove(m_raw);
            nothingRecorded();
            return;
        }
        if (!converted && QFileInfo(m_raw).size() < kShortestRecording) {
            QFile::remove(m_raw);
            nothingRecorded();
            return;
        }
        if (converted && mailboxThere) {
            const QString messageFile = freeMessageFile(m_details);
            if (!messageFile.isEmpty() && MessageStore::moveNoReplace(scratch, MessageStore::waveOf(messageFile))) {
                QFile::remove(m_raw);
                storeMessage(messageFile);
                return;
            }
            why = QStringLiteral("no free message name in mailbox ") + m_details.mailbox;
        } else if (converted) {
            why = m_known ? QStringLiteral("its mailbox ") + m_details.mailbox + QStringLiteral(" is gone")
                          : QStringLiteral("its mailbox is not known");
        }
        QFile::remove(scratch);
        keepUnsaved(why);
    }

private:
    QString channel() const
    {
        return m_known && !m_details.lineTag.isEmpty() ? m_details.lineTag : QStringLiteral("main");
    }

    void log(const QString &text) const { LogError(channel(), 0, text, kPlace); }

    // Its comment file, its notice's note and last its marker, as a hang-up stores it.
    void storeMessage(const QString &messageFile)
    {
        const QString comment = commentOf(m_details) + kEndedLine + QStringLiteral("\r\n");
        if (!replaceWholeFile(MessageStore::setFile(messageFile, QStringLiteral("txt")), Cp1252::encode(comment)))
            log(QStringLiteral("cannot write ") + messageFile);
        MessageNotices::writeNote(messageFile, m_details.notifyNumber);
        if (!MessageStore::createMarker(messageFile, MessageStore::Marker::New)) {
            MessageStore::removeFile(MessageNotices::noteOf(messageFile));
            log(QStringLiteral("message not counted: cannot mark it new: ") + messageFile);
            return;
        }
        log(QStringLiteral("message kept as ") + messageFile
            + QStringLiteral(": the program ended while it was recorded. ") + comment);
    }

    void nothingRecorded() const
    {
        log(QStringLiteral("message not saved: the program ended while it was recorded; nothing of it was "
                           "recorded. ")
            + commentOf(m_details));
    }

    void keepUnsaved(const QString &why) const
    {
        const MessageStore::UnsavedRecording kept = MessageStore::keepUnsavedRecording(m_raw, m_details.mailbox,
            m_known ? m_details.lineTag : QFileInfo(m_stem).fileName().mid(3), QFileInfo(m_raw).lastModified(),
            m_details.caller, m_details.providerFile, kEndedLine);
        QString text = QStringLiteral("message not saved: the program ended while it was recorded");
        if (!why.isEmpty())
            text += QStringLiteral(", and ") + why;
        if (kept.path.isEmpty())
            text += QStringLiteral("; the recording stays as ") + m_raw;
        else
            text += QStringLiteral("; the recording is kept as ") + kept.path
                + QStringLiteral(", its comment file saying:\r\n") + kept.comment;
        log(text);
    }

    QString m_stem;
    QString m_raw;
    bool m_known;
    Details m_details;
};

} // namespace

QString recordingPath(const QString &lineTag)
{
    return tempFolder() + QStringLiteral("rec") + Conv::trimBlanks(lineTag) + QStringLiteral(".avi");
}

qint16 recordingGain(const QString &providerFile)
{
    return Tel::isSipProviderFile(providerFile) ? 100 : 10;
}

bool noteRecording(const Details &details)
{
    return replaceWholeFile(detailsPath(details.lineTag), detailsText(details));
}

void forgetRecording(const QString &lineTag)
{
    const QString path = detailsPath(lineTag);
    if (QFileInfo::exists(path))
        MessageStore::removeFile(path);
}

void keepLeftRecordings()
{
    const QString folder = tempFolder();
    QSet<QString> stems;
    for (const QString &name : MessageStore::listNames(folder, QStringLiteral("rec*.avi;rec*.") + kDetailsExtension))
        stems.insert(folder + name.chopped(4));
    for (const QString &stem : std::as_const(stems)) {
        const QString detailsFile = stem + u'.' + kDetailsExtension;
        Details details;
        const bool known = readDetails(detailsFile, &details);
        LeftRecording(stem, stem + QStringLiteral(".avi"), known, details).keep();
        if (QFileInfo::exists(detailsFile))
            MessageStore::removeFile(detailsFile);
    }
}

} // namespace LeftRecordings
