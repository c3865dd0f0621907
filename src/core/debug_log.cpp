#include "core/debug_log.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/kept_writes.h"
#include "core/program_folder_lock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <utility>

QString gDebugTime;
qint32 gDebugSecond = 0;
qint32 gDebugMillis = 0;
qint16 gDebugWindowOpen = 0;

namespace {

LogMirror gLogMirror;

constexpr qsizetype kMostNamePartChars = 48;

} // namespace

QString safeFileNamePart(const QString &text)
{
    QString name = text.left(kMostNamePartChars);
    if (name.size() == kMostNamePartChars && name.back().isHighSurrogate())
        name.chop(1);
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return name;
}

void setLogMirror(LogMirror mirror)
{
    gLogMirror = std::move(mirror);
}

QString DebugLogFile(const QString &Channel)
{
    return gProgramDir + QStringLiteral("debug") + safeFileNamePart(Channel) + QStringLiteral(".txt");
}

namespace {

// Error entries that could not be appended (a full disk, a log the program may not write), in
// order, each written before the next line of its own channel: an error entry may be the only
// trace of a call or a message. A log that cannot be written holds back its own entries only.
// Kept up to a bound, so a disk that stays full does not fill the memory instead; the entries
// past it are counted where they would have stood, and once there is room one line in their
// log says how many were lost and between which times.
struct UnwrittenLine {
    QString channel;
    QByteArray bytes;
    // A count of entries lost in place of the bytes.
    qsizetype lost = 0;
    QDateTime firstLost {};
    QDateTime lastLost {};
};
QList<UnwrittenLine> gUnwrittenErrors;
qsizetype gUnwrittenBytes = 0;
constexpr qsizetype kMaxUnwrittenBytes = 1024 * 1024;
// The channels whose log was said on standard error to be unwritable, until it is written again.
QSet<QString> gToldUnwritable;
bool gToldFolderLost = false;

QByteArray lostEntriesLine(const UnwrittenLine &lost)
{
    const QString text = QStringLiteral("%1 error entries from %2 to %3 were lost: the log could not be written and no "
                                        "more could wait")
                             .arg(lost.lost)
                             .arg(Conv::generalDateAndTime(lost.firstLost), Conv::generalDateAndTime(lost.lastLost));
    return (gDebugTime + u' ' + text + QStringLiteral("\r\n")).toUtf8();
}

// Counts an entry past the bound. The counts stand after the last entry kept, one for each
// channel, so each log says what it lacks where it lacks it.
void countLost(const QString &channel)
{
    const QDateTime now = Conv::now();
    for (qsizetype i = gUnwrittenErrors.size() - 1; i >= 0 && gUnwrittenErrors.at(i).lost > 0; --i) {
        UnwrittenLine &count = gUnwrittenErrors[i];
        if (count.channel == channel) {
            ++count.lost;
            count.lastLost = now;
            return;
        }
    }
    gUnwrittenErrors.append({ channel, {}, 1, now, now });
}

void tellOnStandardError(const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Appends the bytes whole or not at all: a line cut short would stay cut between the lines
// that follow it.
bool appendWhole(const QString &channel, const QByteArray &bytes, QString *why = nullptr)
{
    QFile file(DebugLogFile(channel));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size())
        return true;
    if (why)
        *why = file.errorString();
    file.resize(before);
    return false;
}

// An error entry's append; the first failure of a log is told on standard error, as the log
// itself cannot tell it.
bool appendError(const QString &channel, const QByteArray &bytes)
{
    QString why;
    if (appendWhole(channel, bytes, &why)) {
        gToldUnwritable.remove(channel);
        return true;
    }
    if (!gToldUnwritable.contains(channel)) {
        gToldUnwritable.insert(channel);
        tellOnStandardError(QStringLiteral("%1 cannot be written (%2): its error entries wait until it can be.")
                                .arg(QDir::toNativeSeparators(DebugLogFile(channel)), why));
    }
    return false;
}

bool hasUnwritten(const QString &channel)
{
    return std::any_of(gUnwrittenErrors.cbegin(), gUnwrittenErrors.cend(),
        [&channel](const UnwrittenLine &entry) { return entry.channel == channel; });
}

// Once the program folder's path names another folder, no log is written there: the error
// entries, those kept among them, go to standard error instead, and the trace is dropped.
void tellErrorOutsideTheFolder(const QString &channel, const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.remove(u'\r');
    tellOnStandardError(QStringLiteral("debug") + safeFileNamePart(channel) + QStringLiteral(": ") + text.trimmed());
}

void logOutsideTheFolder()
{
    if (!gToldFolderLost) {
        gToldFolderLost = true;
        tellOnStandardError(QStringLiteral("The program folder %1 is no longer this program's: its error entries "
                                           "go to standard error from now on.")
                                .arg(QDir::toNativeSeparators(QDir::cleanPath(gProgramDir))));
    }
    for (const UnwrittenLine &entry : std::as_const(gUnwrittenErrors))
        tellErrorOutsideTheFolder(entry.channel, entry.lost > 0 ? lostEntriesLine(entry) : entry.bytes);
    gUnwrittenErrors.clear();
    gUnwrittenBytes = 0;
    gToldUnwritable.clear();
    gToldFolderLost = false;
}

bool writeUnwrittenErrors()
{
    if (!ProgramFolder::isStillOwn()) {
        logOutsideTheFolder();
        return true;
    }
    QSet<QString> heldBack;
    for (qsizetype i = 0; i < gUnwrittenErrors.size();) {
        const UnwrittenLine &entry = gUnwrittenErrors.at(i);
        if (heldBack.contains(entry.channel)) {
            ++i;
        } else if (appendError(entry.channel, entry.lost > 0 ? lostEntriesLine(entry) : entry.bytes)) {
            gUnwrittenBytes -= entry.bytes.size();
            gUnwrittenErrors.removeAt(i);
        } else {
            heldBack.insert(entry.channel);
            ++i;
        }
    }
    return gUnwrittenErrors.isEmpty();
}

void keepUnwritten(const QString &channel, const QByteArray &bytes)
{
    if (gUnwrittenBytes + bytes.size() > kMaxUnwrittenBytes) {
        countLost(channel);
    } else {
        gUnwrittenErrors.append({ channel, bytes });
        gUnwrittenBytes += bytes.size();
    }
    KeptWrites::keep(KeptWrites::Kind::ErrorLogs, writeUnwrittenErrors);
}

} // namespace

void DebugLog(const QString &Channel, const QString &Text)
{
    const QString line = gDebugTime + u' ' + Text;
    if (gDebugWindowOpen == kTrue && gLogMirror)
        gLogMirror(line);
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    const bool error = Channel.startsWith(QStringLiteral("err"));
    if (!ProgramFolder::isStillOwn()) {
        logOutsideTheFolder();
        if (error)
            tellErrorOutsideTheFolder(Channel, bytes);
        return;
    }
    writeUnwrittenErrors();
    if (!error) {
        appendWhole(Channel, bytes);
        return;
    }
    // An error entry waits behind the ones of its log before it, so each log keeps its order.
    if (!hasUnwritten(Channel) && appendError(Channel, bytes))
        return;
    keepUnwritten(Channel, bytes);
}

void LogError(const QString &Channel, qint32 Number, const QString &Description, const QString &Where)
{
    const QString entry = Where + QStringLiteral("\r\nError number:") + QString::number(Number)
        + QStringLiteral("\r\nError Description:") + Description + QString(24, u'-');
    DebugLog(QStringLiteral("err") + Conv::trimBlanks(Channel), entry);
}

bool tickDebugClock()
{
    if (gDebugOn == 0)
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const int second = now.time().second();
    if (second != gDebugSecond) {
        gDebugSecond = second;
        gDebugMillis = 0;
    } else {
        gDebugMillis = qMin(gDebugMillis + 50, 950);
    }
    gDebugTime = Conv::generalDateAndTime(now) + u'.' + QString::number(gDebugMillis);
    return true;
}

void resetDebugLogState()
{
    gDebugTime.clear();
    gDebugSecond = 0;
    gDebugMillis = 0;
    gDebugWindowOpen = 0;
    gUnwrittenErrors.clear();
    gUnwrittenBytes = 0;
    gToldUnwritable.clear();
    gToldFolderLost = false;
}
