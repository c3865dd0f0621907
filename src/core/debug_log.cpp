#include "core/debug_log.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/kept_writes.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <utility>

QString gDebugTime;
qint32 gDebugSecond = 0;
qint32 gDebugMillis = 0;
qint16 gDebugWindowOpen = 0;

namespace {
LogMirror gLogMirror;
}

void setLogMirror(LogMirror mirror)
{
    gLogMirror = std::move(mirror);
}

QString DebugLogFile(const QString &Channel)
{
    return gProgramDir + QStringLiteral("debug") + Channel + QStringLiteral(".txt");
}

namespace {

// Error entries that could not be appended (a full disk), in order, written before the next
// line of any channel: an error entry may be the only trace of a call or a message. Kept up
// to a bound, so a disk that stays full does not fill the memory instead; the entries past it
// are counted where they would have stood, and once there is room one line in their log says
// how many were lost and between which times.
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

// Appends the bytes whole or not at all: a line cut short would stay cut between the lines
// that follow it.
bool appendWhole(const QString &channel, const QByteArray &bytes)
{
    QFile file(DebugLogFile(channel));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size())
        return true;
    file.resize(before);
    return false;
}

bool writeUnwrittenErrors()
{
    while (!gUnwrittenErrors.isEmpty()) {
        const UnwrittenLine &first = gUnwrittenErrors.constFirst();
        if (!appendWhole(first.channel, first.lost > 0 ? lostEntriesLine(first) : first.bytes))
            return false;
        gUnwrittenBytes -= first.bytes.size();
        gUnwrittenErrors.removeFirst();
    }
    return true;
}

} // namespace

void DebugLog(const QString &Channel, const QString &Text)
{
    const QString line = gDebugTime + u' ' + Text;
    if (gDebugWindowOpen == kTrue && gLogMirror)
        gLogMirror(line);
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    const bool error = Channel.startsWith(QStringLiteral("err"));
    // An error entry waits behind the ones before it, so each log keeps its order.
    if (writeUnwrittenErrors() || !error) {
        if (appendWhole(Channel, bytes) || !error)
            return;
    }
    if (gUnwrittenBytes + bytes.size() > kMaxUnwrittenBytes) {
        countLost(Channel);
    } else {
        gUnwrittenErrors.append({ Channel, bytes });
        gUnwrittenBytes += bytes.size();
    }
    KeptWrites::keep(KeptWrites::Kind::ErrorLogs, writeUnwrittenErrors);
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
}
