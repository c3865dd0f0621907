/*
 * Notes what each running recording belongs to and, at the next start, keeps the recordings that
 * such notes or leftover files show were cut off. noteRecording and noteGreetingRecording write
 * the details as key=value lines into temp/, and the forget functions remove them again.
 * keepLeftRecordings reads them back and hands each set to a LeftGreeting or a LeftRecording,
 * whose keep() converts the sound, finds it a place in its mailbox or in unsaved/, and logs the
 * outcome. Writer and reader walk the same field tables, so the two stay in step. A note is
 * removed only after its keep() has returned, so a start that is itself cut short finds the note
 * again.
 */
#include "messages/left_recordings.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "core/whole_file.h"
#include "messages/new_message.h"
#include "platform/telephony/sip/sip_line_config.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace LeftRecordings {

namespace {

const QString kPlace = QStringLiteral("LeftRecordings");
// Three letters, as "avi" has: keepLeftMessages cuts four characters, the dot included, off either
// name to reach the stem they share.
const QString kDetailsExtension = QStringLiteral("msg");
const QString kGreetingExtension = QStringLiteral("grt");
// The conversion refuses shorter files: a recording cut before its first sound.
constexpr qint64 kShortestRecording = 500;

// gProgramDir is joined without a separator, so it has to end in a slash itself. The result ends
// in one too, and callers append bare file names.
QString tempFolder()
{
    return gProgramDir + QStringLiteral("temp/");
}

// Tag "3" with "msg" gives temp/rec3.msg; the desk's empty tag with "grt" gives temp/rec.grt. The
// tag is trimmed just as in recordingPath, because keepLeftMessages pairs a note with its
// recording by their common stem.
QString notePath(const QString &lineTag, const QString &extension)
{
    return tempFolder() + QStringLiteral("rec") + Conv::trimBlanks(lineTag) + u'.' + extension;
}

// A missing note is no error, so forgetting twice, or after a note that could not be written, does
// nothing.
void removeNote(const QString &lineTag, const QString &extension)
{
    const QString path = notePath(lineTag, extension);
    if (QFileInfo::exists(path))
        MessageStore::removeFile(path);
}

// One "key=value" line a field, the value percent-encoded, so no caller's text breaks a line.
using Fields = QList<std::pair<const char *, QString Details::*>>;
// The plain text fields of a message's note, walked by detailsText to write and by readDetails to
// read. The keys are the format on disk: after renaming one, a note left under the old key reads
// as empty for that field. The two message paths are not listed here, because they are stored
// shortened and rebuilt with checks.
const Fields &fields()
{
    static const Fields all {
        { "mailbox", &Details::mailbox },
        { "line", &Details::lineTag },
        { "window", &Details::windowNumber },
        { "notify", &Details::notifyNumber },
        { "provider", &Details::providerFile },
        { "firstnotify", &Details::firstNotifyNumber },
    };
    return all;
}
using CallerFields = QList<std::pair<const char *, QString MessageStore::CallerDetails::*>>;
// A table of its own because these members belong to the nested CallerDetails, which needs another
// pointer type than fields().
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

// The name "Ann & Co" becomes callername=Ann%20%26%20Co. An "=" or a line feed in the value is
// encoded as well, so the first "=" of a line always ends the key. Null and empty values both give
// "key=" and read back as empty.
QByteArray fieldLine(const char *key, const QString &value)
{
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value) + '\n';
}

// Empty for a file that is missing or unreadable.
QHash<QByteArray, QString> readFieldLines(const QString &path)
{
    QHash<QByteArray, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // A line with nothing before its "=", or without one, is skipped; that also drops the
        // empty piece behind the last line feed. Of a key that occurs twice the later value stays.
        if (equals > 0)
            values.insert(line.left(equals), QUrl::fromPercentEncoding(line.mid(equals + 1)));
    }
    return values;
}

// A message named below gMessagesDir ("box100/v11.txt"): what a details file holds of a
// message other than its own.
QString belowMessages(const QString &path)
{
    // A path outside gMessagesDir is written as empty and so reads back as no first message.
    return path.startsWith(gMessagesDir) ? path.mid(gMessagesDir.size()) : QString();
}

// The way back from belowMessages. The joined path counts only when isInsideFolder confirms that
// it lies in gMessagesDir; otherwise the recording is treated as having no first message.
QString messageBelowMessages(const QString &relative)
{
    const QString path = gMessagesDir + relative;
    return !relative.isEmpty() && isInsideFolder(path, gMessagesDir) ? path : QString();
}

QByteArray detailsText(const Details &details)
{
    // Only the bare file name is written; readDetails rebuilds the folder from the mailbox number.
    QByteArray text = fieldLine("message", QFileInfo(details.messageFile).fileName());
    for (const auto &[key, member] : fields())
        text += fieldLine(key, details.*member);
    for (const auto &[key, member] : callerFields())
        text += fieldLine(key, details.caller.*member);
    text += fieldLine("first", belowMessages(details.firstMessage));
    return text;
}

// False for a file that is missing, unreadable or names no message.
bool readDetails(const QString &path, Details *details)
{
    // A missing key gives an empty text, so the details are filled as far as the note goes even
    // where the result is false. keepLeftMessages passes them on either way, with the result
    // beside them.
    const QHash<QByteArray, QString> values = readFieldLines(path);
    for (const auto &[key, member] : fields())
        details->*member = values.value(key);
    for (const auto &[key, member] : callerFields())
        details->caller.*member = values.value(key);
    // The tag names the log and the temporary copies of the recording.
    details->lineTag = safeFileNamePart(details->lineTag);
    details->firstMessage = messageBelowMessages(values.value("first"));
    const QString name = values.value("message");
    const QString folder = MessageStore::mailboxFolder(gMessagesDir, details->mailbox);
    // The message has to lie directly in its mailbox's folder: without a folder or a name, or with
    // a slash in the name, the whole note counts as unknown.
    if (folder.isEmpty() || name.isEmpty() || name.contains(u'/'))
        return false;
    details->messageFile = folder + u'/' + name;
    return true;
}

// The files of a greeting's recording are named by their names in temp/, never by a path: a
// details file moves nothing out of temp/.
struct GreetingField {
    const char *key;
    QString GreetingDetails::*member;
    // True where only the file name is written, and reading puts temp/ in front of it again.
    bool inTemp;
};
constexpr GreetingField kGreetingFields[] = {
    { "greeting", &GreetingDetails::greeting, false },
    { "line", &GreetingDetails::lineTag, false },
    { "recording", &GreetingDetails::recording, true },
    { "format", &GreetingDetails::formatWave, true },
    { "scratch", &GreetingDetails::scratch, true },
    { "provider", &GreetingDetails::providerFile, false },
};

QByteArray greetingText(const GreetingDetails &details)
{
    QByteArray text;
    for (const GreetingField &field : kGreetingFields) {
        const QString &value = details.*field.member;
        text += fieldLine(field.key, field.inTemp ? QFileInfo(value).fileName() : value);
    }
    return text;
}

GreetingDetails readGreetingDetails(const QString &path)
{
    const QHash<QByteArray, QString> values = readFieldLines(path);
    GreetingDetails details;
    for (const GreetingField &field : kGreetingFields) {
        const QString value = values.value(field.key);
        // A name from temp/ that is empty, holds a slash or is ".." leaves the member empty, as if
        // there were no such file.
        if (!field.inTemp)
            details.*field.member = value;
        else if (!value.isEmpty() && !value.contains(u'/') && value != QStringLiteral(".."))
            details.*field.member = tempFolder() + value;
    }
    return details;
}

// commentText gives the text in code page 1252. It is decoded here because the log takes a QString
// and storeMessage appends a line before it encodes the whole again.
QString commentOf(const Details &details)
{
    return Cp1252::decode(
        MessageStore::commentText(details.caller, details.providerFile, MessageStore::kCalledIdLabelAtHangup));
}

// A marker of any of the three states shows that the message was stored before the program ended,
// so its name is taken and it is not stored a second time.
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
    // Recording, marker and text file are tested separately, since one of them alone is enough to
    // show that the name is in use. recordedMessage takes an empty result as no free name.
    if (!MessageStore::hasRecording(details.messageFile) && !hasMarker(details.messageFile)
        && !QFileInfo::exists(details.messageFile))
        return details.messageFile;
    return MessageStore::reserveMessageFile(details.mailbox, details.windowNumber);
}

// The caller's part of a left recording: where it came from and what became of it.
class LeftRecording {
public:
    // With known false the details may be only partly filled, and just the stem and the raw path
    // can be relied on.
    LeftRecording(const QString &stem, const QString &raw, bool known, const Details &details)
        : m_stem(stem)
        , m_raw(raw)
        , m_known(known)
        , m_details(details)
    {
    }

    // Puts the recording behind the call's first message where both exist. If there is only one,
    // or joining fails, each is stored by itself, the first message before the later one. joined()
    // has already stored the result when it returns true.
    void keep()
    {
        const QString later = recordedMessage();
        const QString first = waitingFirstMessage();
        if (!first.isEmpty() && !later.isEmpty() && joined(first, later))
            return;
        if (!first.isEmpty())
            storeMessage(first, m_details.firstNotifyNumber, QStringLiteral(", the call's first message"));
        if (!later.isEmpty())
            storeMessage(later, m_details.notifyNumber);
    }

private:
    // The line's own log is used only when the note was usable; a tag from an unusable note is
    // ignored and "main" is used.
    QString channel() const
    {
        return m_known && !m_details.lineTag.isEmpty() ? m_details.lineTag : QStringLiteral("main");
    }

    void log(const QString &text) const { LogError(channel(), 0, text, kPlace); }

    // The message file whose wave now holds what was recorded, not stored yet; empty when
    // nothing was recorded or it went to unsaved/.
    QString recordedMessage()
    {
        // The folder must exist already. It is not created here, so a recording whose mailbox has
        // been removed goes to unsaved/ instead.
        const bool mailboxThere
            = m_known && QFileInfo(MessageStore::mailboxFolder(gMessagesDir, m_details.mailbox)).isDir();
        if (!QFileInfo::exists(m_raw)) {
            // Recorded and converted, but not stored yet: the wave waits in its mailbox.
            if (m_known && !hasMarker(m_details.messageFile) && MessageStore::hasSound(m_details.messageFile))
                return m_details.messageFile;
            // With a marker the message was stored completely and only its note was left behind,
            // so nothing is logged.
            if (m_known && !hasMarker(m_details.messageFile))
                nothingRecorded();
            return {};
        }
        // Converted in temp/ first, so that only a finished wave is moved into the mailbox.
        const QString scratch = m_stem + QStringLiteral(".wav");
        QString why;
        const bool converted = AviToWave(m_raw, scratch, 0, recordingGain(m_details.providerFile), &why);
        // There are two ways to have recorded nothing: a conversion that gives no sound, or a
        // refused file below 500 bytes. A refused file of 500 bytes or more may still hold speech
        // and goes on to keepUnsaved.
        if ((converted && !MessageStore::hasSound(scratch))
            || (!converted && QFileInfo(m_raw).size() < kShortestRecording)) {
            QFile::remove(scratch);
            QFile::remove(m_raw);
            nothingRecorded();
            return {};
        }
        if (converted && mailboxThere) {
            const QString messageFile = freeMessageFile(m_details);
            // The raw file goes only once the wave has its place in the mailbox. If the move
            // fails, the raw file is still there for keepUnsaved.
            if (!messageFile.isEmpty() && MessageStore::moveNoReplace(scratch, MessageStore::waveOf(messageFile))) {
                QFile::remove(m_raw);
                return messageFile;
            }
            why = QStringLiteral("no free message name in mailbox ") + m_details.mailbox;
        } else if (converted) {
            why = m_known ? QStringLiteral("its mailbox ") + m_details.mailbox + QStringLiteral(" is gone")
                          : QStringLiteral("its mailbox is not known");
        }
        // unsaved/ is filled from the raw recording, so the converted copy is no longer needed.
        QFile::remove(scratch);
        keepUnsaved(why);
        return {};
    }

    // The call's first message, kept in its mailbox but not stored until the call ended.
    QString waitingFirstMessage() const
    {
        const QString &first = m_details.firstMessage;
        // A marker means that the first message was already stored, and without its recording
        // there is nothing to join or store.
        if (!m_known || first.isEmpty() || hasMarker(first) || !MessageStore::hasRecording(first))
            return {};
        return first;
    }

    // On success the set keeps the first message's name and notification number, and the later
    // number is not used. On failure nothing is stored here, and keep() stores the two separately.
    bool joined(const QString &first, const QString &later)
    {
        QString why;
        if (!MessageStore::joinRecording(first, later, channel(), &why)) {
            log(QStringLiteral("the call's recordings stay two messages: ") + why);
            return false;
        }
        storeMessage(first, m_details.firstNotifyNumber, QStringLiteral(", the call's recordings joined"));
        return true;
    }

    // Its comment file, then its notice's note and marker, as a hang-up stores it.
    void storeMessage(const QString &messageFile, const QString &notifyNumber, const QString &what = {})
    {
        const QString comment = commentOf(m_details) + kEndedLine + QStringLiteral("\r\n");
        // Written before NewMessage::store, so the comment is in place when the message becomes
        // visible as new. A failed write is only logged; the message is stored all the same.
        if (!replaceWholeFile(MessageStore::setFile(messageFile, QStringLiteral("txt")), Cp1252::encode(comment)))
            log(QStringLiteral("cannot write ") + messageFile);
        if (NewMessage::store(messageFile, notifyNumber, channel(), kPlace))
            log(QStringLiteral("message kept as ") + messageFile + what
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
        // Without a usable note the line's tag comes from the file name: the stem temp/rec3 has
        // the name "rec3", and mid(3) leaves "3". The file's last change stands for the time of
        // the recording.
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

    // The path in temp/ without its extension, such as temp/rec3; the scratch wave is named from
    // it too.
    QString m_stem;
    QString m_raw;
    // False when readDetails failed; the line tag and the message paths in m_details are then not
    // used.
    bool m_known;
    Details m_details;
};

// The greeting a line or the desk was recording: kept in unsaved/ as a wave file.
class LeftGreeting {
public:
    explicit LeftGreeting(const GreetingDetails &details)
        : m_details(details)
    {
    }

    void keep()
    {
        const QString kept = keptWave();
        // keptWave has already logged why there is nothing, so no second line is written.
        if (kept.isEmpty())
            return;
        // Only now is there a copy in unsaved/, so the files in temp/ can go.
        removeRecordingFiles();
        const QString comment = commentText();
        QString text = QStringLiteral("greeting not saved: the program ended while it was recorded; the recording is "
                                      "kept as ")
            + kept;
        // The kept name ends in "wav" or "avi", so cutting three letters and adding "txt" puts the
        // comment file beside it under the same name.
        if (replaceWholeFile(kept.chopped(3) + QStringLiteral("txt"), Cp1252::encode(comment)))
            text += QStringLiteral(", its comment file saying:\r\n") + comment;
        else
            text += QStringLiteral(", but its comment file cannot be written:\r\n") + comment;
        LogError(channel(), 0, text, kPlace);
    }

private:
    QString channel() const { return m_details.lineTag.isEmpty() ? QStringLiteral("main") : m_details.lineTag; }

    // The mailbox whose greeting it was; empty for another greeting file.
    QString mailbox() const
    {
        static const QRegularExpression name(QStringLiteral("^grt(.+)\\.wav$"));
        const QRegularExpressionMatch match = name.match(QFileInfo(m_details.greeting).fileName());
        if (!match.hasMatch() || !MessageStore::isValidMailboxNumber(match.captured(1)))
            return {};
        // From grt100.wav comes "100", but it counts only if mailbox 100's greeting path is this
        // very file. A file of the same name in another folder is named by its path instead.
        const bool itsGreeting = QDir::cleanPath(MessageStore::mailboxGreetingPath(match.captured(1)))
            == QDir::cleanPath(m_details.greeting);
        return itsGreeting ? match.captured(1) : QString();
    }

    QString commentText() const
    {
        const QString whose = mailbox().isEmpty() ? QStringLiteral("Greeting ") + m_details.greeting
                                                  : QStringLiteral("Greeting of mailbox ") + mailbox();
        const QString where = m_details.lineTag.isEmpty()
            ? QStringLiteral("Recorded at the desk")
            : QStringLiteral("Recorded by telephone on line ") + Conv::trimBlanks(m_details.lineTag);
        return MessageStore::onItsLine(whose) + QStringLiteral("\r\n") + MessageStore::onItsLine(where)
            + QStringLiteral("\r\n") + kGreetingEndedLine + QStringLiteral("\r\n");
    }

    QString unsavedPath(const QString &source, const QString &extension) const
    {
        const QString owner = mailbox().isEmpty() ? QFileInfo(m_details.greeting).completeBaseName()
                                                  : QStringLiteral("grt") + mailbox();
        const QString line = m_details.lineTag.isEmpty() ? QStringLiteral("main") : Conv::trimBlanks(m_details.lineTag);
        return MessageStore::freeUnsavedPath(
            owner + u'-' + QFileInfo(source).lastModified().toString(QStringLiteral("yyyyMMdd-hhmmss")) + u'-' + line,
            extension);
    }

    // Where in unsaved/ the recording went; empty when nothing of it was recorded or it could
    // not be kept (logged).
    QString keptWave() const
    {
        // The raw recording comes first, and the scratch wave is looked at only when the raw file
        // is gone. A name ending in ".avi" is a line's recording; anything else is taken as the
        // desk's bare samples.
        const QString &raw = m_details.recording;
        if (!raw.isEmpty() && QFileInfo::exists(raw))
            return raw.endsWith(QStringLiteral(".avi")) ? convertedRecording(raw) : wavedSamples(raw);
        // Recorded and converted, but neither kept nor dropped yet.
        if (!m_details.scratch.isEmpty() && MessageStore::hasRecording(m_details.scratch)
            && MessageStore::hasSound(m_details.scratch))
            return moved(m_details.scratch, QStringLiteral("wav"));
        nothingRecorded();
        return {};
    }

    // A wave with sound is the result. A wave without sound, or a refused recording below 500
    // bytes, counts as nothing recorded. A larger recording that cannot be converted, or for which
    // no wave name is free, is moved over as ".avi".
    QString convertedRecording(const QString &raw) const
    {
        const QString wave = unsavedPath(raw, QStringLiteral("wav"));
        QString why;
        if (!wave.isEmpty() && AviToWave(raw, wave, 0, recordingGain(m_details.providerFile), &why)) {
            if (MessageStore::hasSound(wave))
                return wave;
            // The conversion wrote straight into unsaved/, so a wave without sound has to be taken
            // out again.
            QFile::remove(wave);
        } else if (QFileInfo(raw).size() >= kShortestRecording) {
            // Not a recording the conversion reads: kept as it is rather than lost.
            return moved(raw, QStringLiteral("avi"));
        }
        nothingRecorded();
        return {};
    }

    // The desk's recording is its samples alone: the wave they belong to gives their format.
    QString wavedSamples(const QString &raw) const
    {
        WaveContents format;
        // Without a readable format wave the samples are taken as mono, 8000 a second, 16 bits,
        // which makes a frame of 2 bytes.
        if (m_details.formatWave.isEmpty() || !readWaveContents(m_details.formatWave, &format))
            format.format = pcmFormat(1, 8000, 16);
        QFile file(raw);
        QByteArray samples = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Bytes 12 and 13 of a wave format hold the size of one frame, low byte first: 4 and 0
        // make 4 bytes. qMax keeps a stored 0 from becoming a division by zero in the next step.
        const int frame = qMax(1, int(quint8(format.format.at(12))) | int(quint8(format.format.at(13))) << 8);
        // Drops a last frame that was cut off: 1003 bytes in frames of 4 leave 1000. This comes
        // before the header is made, because the header states the byte count.
        samples.chop(samples.size() % frame);
        const QString wave = unsavedPath(raw, QStringLiteral("wav"));
        if (samples.isEmpty()) {
            nothingRecorded();
            return {};
        }
        if (wave.isEmpty() || !replaceWholeFile(wave, waveHeader(format.format, quint32(samples.size())) + samples)) {
            logNotKept(QStringLiteral("written"), raw);
            return {};
        }
        return wave;
    }

    void logNotKept(const QString &how, const QString &stays) const
    {
        LogError(channel(), 0,
            QStringLiteral("greeting not saved: the program ended while it was recorded, and its recording cannot be ")
                + how + QStringLiteral(" to unsaved/; it stays as ") + stays,
            kPlace);
    }

    // moveNoReplace leaves an existing file alone. When the move fails, the source stays in temp/
    // and the log names it there.
    QString moved(const QString &from, const QString &extension) const
    {
        const QString to = unsavedPath(from, extension);
        if (to.isEmpty() || !MessageStore::moveNoReplace(from, to)) {
            logNotKept(QStringLiteral("moved"), from);
            return {};
        }
        return to;
    }

    // Either file may be gone already, for instance after moved(). The format wave is not in the
    // list and stays.
    void removeRecordingFiles() const
    {
        for (const QString &left : { m_details.recording, m_details.scratch }) {
            if (!left.isEmpty() && QFileInfo::exists(left))
                MessageStore::removeFile(left);
        }
    }

    // Clears temp/ itself, because keep() returns before its own clean-up when there is no kept
    // wave.
    void nothingRecorded() const
    {
        removeRecordingFiles();
        LogError(channel(), 0,
            QStringLiteral("greeting not saved: the program ended while it was recorded; nothing of it was "
                           "recorded. ")
                + commentText(),
            kPlace);
    }

    GreetingDetails m_details;
};

void keepLeftGreetings()
{
    const QString folder = tempFolder();
    // The star may also stand for nothing, so the desk's rec.grt is found along with the lines'
    // notes.
    for (const QString &name : MessageStore::listNames(folder, QStringLiteral("rec*.") + kGreetingExtension)) {
        LeftGreeting(readGreetingDetails(folder + name)).keep();
        MessageStore::removeFile(folder + name);
    }
}

void keepLeftMessages()
{
    const QString folder = tempFolder();
    // rec3.avi and rec3.msg both give the stem temp/rec3, and the set makes one entry of them.
    // Either is enough by itself: a recording without a note goes to unsaved/, and a note without
    // a recording may name a wave that waits in its mailbox.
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

// No line runs yet: every line's copies go, where a running line removes only its own.
void removePlaybackCopies()
{
    const QString folder = tempFolder();
    for (const QString &name : MessageStore::listNames(folder, QStringLiteral("templay*.wav")))
        MessageStore::removeFile(folder + name);
}

} // namespace

QString recordingPath(const QString &lineTag)
{
    return tempFolder() + QStringLiteral("rec") + Conv::trimBlanks(lineTag) + QStringLiteral(".avi");
}

// The name begins with "templay" and not "rec", so the searches for left recordings pass these
// copies by.
QString playbackCopyPath(const QString &lineTag, qint32 number)
{
    return tempFolder() + QStringLiteral("templay") + Conv::trimBlanks(lineTag) + QString::number(number)
        + QStringLiteral(".wav");
}

// Depends on the provider file alone, which is why both kinds of note store it: the gain can be
// worked out at the next start before any line runs.
qint16 recordingGain(const QString &providerFile)
{
    return Tel::isSipProviderFile(providerFile) ? 100 : 10;
}

bool noteRecording(const Details &details)
{
    return replaceWholeFile(notePath(details.lineTag, kDetailsExtension), detailsText(details));
}

// Removes the note, not the recording. A rec*.avi that is still in temp/ at the next start is
// picked up by its name alone.
void forgetRecording(const QString &lineTag)
{
    removeNote(lineTag, kDetailsExtension);
}

// The extension differs from that of a message's note, so one line's two notes do not overwrite
// each other.
bool noteGreetingRecording(const GreetingDetails &details)
{
    return replaceWholeFile(notePath(details.lineTag, kGreetingExtension), greetingText(details));
}

void forgetGreetingRecording(const QString &lineTag)
{
    removeNote(lineTag, kGreetingExtension);
}

void keepLeftRecordings()
{
    // The greetings first: a line's greeting recording has the name of its message recordings.
    keepLeftGreetings();
    // The greeting recordings kept above are out of temp/ by now; met here first, their ".avi"
    // files would be handled as messages.
    keepLeftMessages();
    removePlaybackCopies();
}

} // namespace LeftRecordings
