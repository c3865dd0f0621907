// The variables of a script and the substitution of "~" + name + "~" placeholders.

#include "script/script_model.h"

#include "core/conversions.h"

#include <limits>

int ScriptModel::indexOfVariable(const QString &name) const
{
    for (int i = 1; i <= Variables.count(); ++i) {
        if (Variables[i].Name == name)
            return i;
    }
    return 0;
}

QString ScriptModel::GetVariableValue(const QString &sVariable) const
{
    const int index = indexOfVariable(sVariable);
    return index ? Conv::trimBlanks(Variables[index].Value) : QString();
}

void ScriptModel::SetVariableValue(const QString &sVariable, const QString &sValue)
{
    // An unknown name is ignored; no variable is created for it.
    if (const int index = indexOfVariable(sVariable))
        Variables[index].Value = Conv::trimBlanks(sValue);
}

void ScriptModel::SetVariableUseCount(const QString &sVariable, qint32 sValues)
{
    if (Conv::trimBlanks(sVariable).isEmpty())
        return;
    if (const int index = indexOfVariable(sVariable)) {
        // The argument is added to the count, not stored as the count. The sum is formed in 64
        // bits and then held between 0 and the largest qint32, so 2 with -5 gives 0.
        const qint64 count = qint64(Variables[index].UseCount) + sValues;
        Variables[index].UseCount
            = qint32(qBound<qint64>(qint64(0), count, qint64(std::numeric_limits<qint32>::max())));
    }
}

namespace {

QString escapedForMarkup(const QString &value)
{
    QString escaped = value;
    // "&" has to go first, or the "&" of a fresh "&lt;" would be escaped again.
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    return escaped.replace(u'>', QStringLiteral("&gt;"));
}

QString expand(
    const QString &text, const OneBasedTable<ScriptVariable> &variables, QString (*escaped)(const QString &value))
{
    if (!text.contains(u'~'))
        return text;
    QString expanded = text;
    // Each variable searches the text left by those before it. With a = "~b~" and b = "x", "~a~"
    // gives "x" when a comes first in the table and "~b~" when b does.
    for (const ScriptVariable &variable : variables) {
        const QString placeholder = u'~' + variable.Name + u'~';
        const QString insert = escaped ? escaped(variable.Value) : variable.Value;
        qsizetype from = 0;
        while ((from = expanded.indexOf(placeholder, from)) >= 0) {
            expanded.replace(from, placeholder.size(), insert);
            // Skipping the inserted value keeps a value that contains its own mark from being
            // replaced forever.
            from += insert.size();
        }
    }
    return expanded;
}

} // namespace

QString ScriptModel::ExpandVariables(const QString &sText) const
{
    return expand(sText, Variables, nullptr);
}

QString ScriptModel::ExpandVariablesForSpeech(const QString &sText) const
{
    return expand(sText, Variables, escapedForMarkup);
}
