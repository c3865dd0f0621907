/*
 * Writes trace and error lines to one text file per channel and mirrors them into the debug
 * window. DebugLog does not look at gDebugOn, so callers check it themselves, while LogError
 * writes regardless. The time in front of a line is the one last set by tickDebugClock, so that
 * has to be called regularly for the stamps to advance.
 */
#include "shell/debug_log.h"

#include "shell/app_state.h"
#include "shell/conversions.h"
#include "shell/debug_form.h"
#include "shell/forms.h"

#include <QFile>
#include <QPlainTextEdit>

QString gDebugTime;
qint32 gDebugSecond = 0;
qint32 gDebugMillis = 0;
qint16 gDebugWindowOpen = 0;

namespace {

constexpr int kDebugWindowLimit = 20000;

// The text box holds single line ends; cutting the first line keeps the line end that
// followed it as the first character.
void appendToDebugWindow(const QString &line)
{
    DebugForm *window = loadedForm<DebugForm>();
    if (!window)
        return;
    QString text = window->DebugText->toPlainText() + u'\n' + line;
    if (text.size() > kDebugWindowLimit) {
        const qsizetype lineEnd = text.indexOf(u'\n', 1);
        if (lineEnd > 0)
            text.remove(0, lineEnd);
    }
    window->DebugText->setPlainText(text);
}

} // namespace

QString DebugLogFile(const QString &Channel)
{
    return gProgramDir + QStringLiteral("debug") + Channel + QStringLiteral(".txt");
}

void DebugLog(const QString &Channel, const QString &Text)
{
    const QString line = gDebugTime + u' ' + Text;
    // The window comes first, so it shows the line even when the file can't be opened.
    if (gDebugWindowOpen == kTrue)
        appendToDebugWindow(line);
    QFile file(DebugLogFile(Channel));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((line + QStringLiteral("\r\n")).toUtf8());
}

void LogError(const QString &Channel, qint32 Number, const QString &Description, const QString &Where)
{
    const QString entry = Where + QStringLiteral("\r\nError number:") + QString::number(Number)
        + QStringLiteral("\r\nError Description:") + Description + QString(24, u'-');
    // The channel " 3 " ends up in debugerr3.txt.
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
        // Counts ticks instead of reading the clock: the first tick in a new second gives 0, the
        // next 50, then 100. The cap at 950 keeps extra ticks from reaching 1000 within the same
        // second.
        gDebugMillis = qMin(gDebugMillis + 50, 950);
    }
    gDebugTime = Conv::generalDate(now) + u'.' + QString::number(gDebugMillis);
    return true;
}

void resetDebugLogState()
{
    gDebugTime.clear();
    gDebugSecond = 0;
    gDebugMillis = 0;
    gDebugWindowOpen = 0;
}
