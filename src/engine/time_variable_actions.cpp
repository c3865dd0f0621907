// The actions that decide by the clock or a variable, change variables or write a time
// stamp. All of them move on within the step.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "engine/call_engine.h"
#include "line/line_state.h"
#include "script/script_model.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// Minutes after midnight of a 24-hour "h:mm" or "hh:mm"; none for any other text.
std::optional<int> minutesOfDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

// Appends one line; any failure is silent.
void appendLine(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

} // namespace

// A time that is not a 24-hour time of day matches nothing; the window does not wrap past
// midnight.
void CallEngine::dateTimeSelect(ScriptAction &action)
{
    const QDateTime now = Conv::now();
    const bool dayMatches = action.Param[1].contains(QString::number(Conv::weekday(now.date())));
    const int minute = now.time().hour() * 60 + now.time().minute();
    const std::optional<int> from = minutesOfDay(action.Param[2]);
    const std::optional<int> to = minutesOfDay(action.Param[3]);
    const bool matches = dayMatches && from && to && *from <= minute && minute <= *to;
    SetStatus(StateIdle);
    jumpTo(matches ? firstBranchStart() : nextNodeAfter(m_state.CurrentNodeKey));
}

void CallEngine::timeStamp(ScriptAction &action)
{
    const QDateTime now = Conv::now();
    const QString text = Conv::generalDate(now) + QLatin1Char(',') + action.Description + QLatin1Char(',')
        + action.Param[1] + QLatin1Char(',') + m_script.GetVariableValue(action.Param[1]) + QStringLiteral("\r\n");
    const QByteArray line = Cp1252::encode(text);
    if (action.Param[2] == QStringLiteral("write to log")) {
        const QString folder = gProgramDir + QStringLiteral("logs");
        if (QFileInfo(folder).isDir())
            appendLine(folder + QStringLiteral("/Line ") + tag().mid(5) + QLatin1Char(' ')
                    + Conv::dateUnderscored(now.date()) + QStringLiteral(".zrl"),
                line);
    } else if (m_state.Call->MessageFile.size() >= 3) {
        const QString textFile = m_state.Call->MessageFile.chopped(3) + QStringLiteral("txt");
        if (QFileInfo(textFile).isFile())
            appendLine(textFile, line);
    }
    DoNext();
}

void CallEngine::setVariableValue(ScriptAction &action)
{
    m_script.SetVariableValue(action.Param[2], action.Param[1]);
    DoNext();
}

void CallEngine::changeVariableValue(ScriptAction &action)
{
    const double sum = Conv::val(action.Param[1]) + Conv::val(m_script.GetVariableValue(action.Param[2]));
    m_script.SetVariableValue(action.Param[2], Conv::numberForm(sum));
    DoNext();
}

void CallEngine::variableSelect(ScriptAction &action)
{
    const double value = Conv::val(m_script.GetVariableValue(action.Param[3]));
    const bool matches = Conv::val(action.Param[1]) <= value && value <= Conv::val(action.Param[2]);
    jumpTo(matches ? firstBranchStart() : nextNodeAfter(m_state.CurrentNodeKey));
}
