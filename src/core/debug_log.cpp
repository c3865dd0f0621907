#include "core/debug_log.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include <QFile>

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

void DebugLog(const QString &Channel, const QString &Text)
{
    const QString line = gDebugTime + u' ' + Text;
    if (gDebugWindowOpen == kTrue && gLogMirror)
        gLogMirror(line);
    QFile file(DebugLogFile(Channel));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((line + QStringLiteral("\r\n")).toUtf8());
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
}
