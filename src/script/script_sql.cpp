/*
 * Turns a statement with variable marks into SQL text with placeholders and a matching list of
 * values, in one walk over the text. takeNext picks a routine by the characters at m_pos; the
 * routine adds to the result and moves m_pos past what it took, or sets a refusal, which ends the
 * walk. Quotes and comments are recognised before bare marks, because the same mark is treated
 * differently in each place.
 */
#include "script/script_sql.h"

#include <QRegularExpression>
#include <QVariant>

namespace {

// A plain decimal number as a whole: an optional sign, digits and at most one point.
// Hexadecimal, octal and exponent forms are left to bind as text.
QVariant unquotedValue(const QString &value)
{
    // "12", "12.", ".5" and "-3.25" pass; "0x1F" and "1e5" stay text. A bare "007" binds as the
    // number 7, so leading zeros survive only when the mark stands in a quoted literal.
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!plainNumber.match(value).hasMatch())
        return value;
    bool ok = false;
    if (!value.contains(u'.')) {
        const qint64 whole = value.toLongLong(&ok);
        // A whole number beyond 64 bits keeps all its digits as text.
        return ok ? QVariant(whole) : QVariant(value);
    }
    const double real = value.toDouble(&ok);
    return ok ? QVariant(real) : QVariant(value);
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// One left-to-right pass over the author's statement.
class StatementScanner {
public:
    StatementScanner(const QString &text, const OneBasedTable<ScriptVariable> &variables)
        : m_text(text)
        , m_variables(variables)
    {
    }

    BoundStatement bind()
    {
        while (m_pos < m_text.size() && m_bound.isUsable())
            takeNext();
        // A refused statement comes back without text or values, so the half already built cannot
        // be run by mistake.
        if (!m_bound.isUsable()) {
            m_bound.statement.clear();
            m_bound.values.clear();
        }
        return m_bound;
    }

private:
    // Past the end this gives a null character, which equals none of the characters tested, so
    // looking one ahead needs no bounds check.
    QChar at(qsizetype pos) const { return pos < m_text.size() ? m_text.at(pos) : QChar(); }
    bool startsHere(const char *two) const
    {
        return at(m_pos) == QLatin1Char(two[0]) && at(m_pos + 1) == QLatin1Char(two[1]);
    }

    void takeNext()
    {
        const QChar c = at(m_pos);
        // An N counts as a prefix only when it does not end a longer word: in IN'a' it is copied
        // as plain text and the literal starts at the quote.
        if (c == u'\'')
            takeLiteral(m_pos);
        else if ((c == u'N' || c == u'n') && at(m_pos + 1) == u'\'' && !(m_pos > 0 && isNameCharacter(at(m_pos - 1))))
            takeLiteral(m_pos + 1);
        else if (c == u'"')
            takeQuotedName(u'"');
        else if (c == u'[')
            takeQuotedName(u']');
        else if (startsHere("--"))
            takeComment(QStringLiteral("\n"));
        else if (startsHere("/*"))
            takeComment(QStringLiteral("*/"));
        else if (c == u'~')
            takeBareMark();
        else
            m_bound.statement += m_text.at(m_pos++);
    }

    // The variable whose mark begins at pos, first in table order; null when none fits.
    const ScriptVariable *markAt(qsizetype pos) const
    {
        if (at(pos) != u'~')
            return nullptr;
        // The closing "~" is checked at the place the name's length predicts, so a variable with
        // an empty name fits "~~".
        for (const ScriptVariable &variable : m_variables) {
            const qsizetype close = pos + 1 + variable.Name.size();
            if (at(close) == u'~' && QStringView(m_text).mid(pos + 1, variable.Name.size()) == variable.Name)
                return &variable;
        }
        return nullptr;
    }

    static qsizetype markLength(const ScriptVariable &variable) { return variable.Name.size() + 2; }

    void refuse(const QString &reason) { m_bound.refusal = reason; }

    // From the prefix (an N, or the quote itself) to the closing quote.
    void takeLiteral(qsizetype quote)
    {
        // Two forms grow side by side, the literal as written and its plain content, since only
        // the closing quote settles which is used.
        QString written = m_text.mid(m_pos, quote - m_pos + 1);
        QString value;
        bool marked = false;
        qsizetype i = quote + 1;
        for (;;) {
            if (i >= m_text.size()) {
                refuse(QStringLiteral("a quoted text is not closed"));
                return;
            }
            const QChar c = m_text.at(i);
            // The doubled quote has to be tested before the single one, or it would end the
            // literal early.
            if (c == u'\'' && at(i + 1) == u'\'') {
                value += u'\'';
                written += QStringLiteral("''");
                i += 2;
            } else if (c == u'\'') {
                written += c;
                ++i;
                break;
            } else if (const ScriptVariable *variable = markAt(i)) {
                value += variable->Value;
                // "~~" leaves the literal as written without it and makes no parameter.
                if (!variable->Name.isEmpty()) {
                    marked = true;
                    written += QStringView(m_text).mid(i, markLength(*variable));
                }
                i += markLength(*variable);
            } else {
                value += c;
                written += c;
                ++i;
            }
        }
        m_pos = i;
        // With x holding "Jr", N'O''Brien ~x~' becomes one "?" bound to O'Brien Jr, prefix and
        // quotes dropped. An empty value is accepted here, unlike at a bare mark.
        if (marked) {
            m_bound.statement += u'?';
            m_bound.values.append(value);
        } else {
            m_bound.statement += written;
        }
    }

    // A double-quoted or bracketed name; the closing character doubled stands for itself.
    void takeQuotedName(QChar close)
    {
        QString written = m_text.at(m_pos);
        qsizetype i = m_pos + 1;
        for (;;) {
            if (i >= m_text.size()) {
                refuse(QStringLiteral("a quoted name is not closed"));
                return;
            }
            const QChar c = m_text.at(i);
            if (c == close && at(i + 1) == close) {
                written += QStringView(m_text).mid(i, 2);
                i += 2;
            } else if (c == close) {
                written += c;
                ++i;
                break;
            } else if (const ScriptVariable *variable = markAt(i)) {
                // A placeholder can stand for a value but not for a table or column name, so a
                // named variable here cannot be bound.
                if (!variable->Name.isEmpty()) {
                    refuse(QStringLiteral("the variable %1 stands inside a quoted name").arg(variable->Name));
                    return;
                }
                i += markLength(*variable);
            } else {
                written += c;
                ++i;
            }
        }
        m_pos = i;
        m_bound.statement += written;
    }

    // A comment is copied as written, marks and all, up to and with its end.
    void takeComment(const QString &end)
    {
        const qsizetype found = m_text.indexOf(end, m_pos + 2);
        const qsizetype stop = found < 0 ? m_text.size() : found + end.size();
        m_bound.statement += QStringView(m_text).mid(m_pos, stop - m_pos);
        m_pos = stop;
    }

    void takeBareMark()
    {
        const ScriptVariable *variable = markAt(m_pos);
        if (!variable) {
            // Only the "~" is taken, so a later one can still open a mark: in "~5~x~", with x the
            // only variable, "~5" is copied and "~x~" is bound.
            m_bound.statement += m_text.at(m_pos++);
            return;
        }
        m_pos += markLength(*variable);
        // This comes before the test for an empty value, which would otherwise refuse a "~~" that
        // only has to vanish.
        if (variable->Name.isEmpty())
            return;
        if (variable->Value.isEmpty()) {
            refuse(QStringLiteral("the variable %1 is empty where the statement needs a value").arg(variable->Name));
            return;
        }
        m_bound.statement += u'?';
        m_bound.values.append(unquotedValue(variable->Value));
    }

    // The scanner refers to its arguments without copying them, so it must not outlive them;
    // bindScriptVariables builds and uses it within one expression.
    const QString &m_text;
    const OneBasedTable<ScriptVariable> &m_variables;
    qsizetype m_pos = 0;
    BoundStatement m_bound;
};

} // namespace

BoundStatement bindScriptVariables(const QString &text, const OneBasedTable<ScriptVariable> &variables)
{
    return StatementScanner(text, variables).bind();
}
