#include "core/conversions.h"

#include <QLocale>

#include <cmath>

namespace Conv {

namespace {

bool isBlank(QChar c)
{
    return c == u' ';
}

} // namespace

double val(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return valUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

QString numberForm(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            compact.append(c);
    }
    // An exponent written with D reads as one written with E.
    int pos = (compact.startsWith(u'+') || compact.startsWith(u'-')) ? 1 : 0;
    while (pos < compact.size() && (compact.at(pos).isDigit() || compact.at(pos) == u'.'))
        ++pos;
    if (pos < compact.size() && (compact.at(pos) == u'D' || compact.at(pos) == u'd'))
        compact[pos] = u'E';
    return numberForm(val(compact));
}

QString numberForm(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'e'))
        return text;
    // Very large and very small numbers are written out in full, never with an exponent.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    text = QString::number(value, 'f', qMax(0, 14 - exponent));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

bool isNumeric(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return isNumericUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

QString trimLeftBlanks(const QString &text)
{
    int start = 0;
    while (start < text.size() && isBlank(text.at(start)))
        ++start;
    return text.mid(start);
}

QString trimRightBlanks(const QString &text)
{
    int end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

QString trimBlanks(const QString &text)
{
    return trimRightBlanks(trimLeftBlanks(text));
}

namespace {

std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> setClock;
    return setClock;
}

} // namespace

QDateTime now()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> newClock)
{
    clock() = std::move(newClock);
}

QString generalDate(const QDateTime &value)
{
    if (value.time() == QTime(0, 0))
        return QLocale::c().toString(value.date(), QStringLiteral("M/d/yyyy"));
    return generalDateAndTime(value);
}

QString generalDateAndTime(const QDateTime &value)
{
    return QLocale::c().toString(value, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

QDateTime parseGeneralDate(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    const QDateTime parsed = QLocale::c().toDateTime(trimmed, QStringLiteral("M/d/yyyy h:mm:ss AP"));
    if (parsed.isValid())
        return parsed;
    // The date alone is midnight of that day.
    const QDate date = QLocale::c().toDate(trimmed, QStringLiteral("M/d/yyyy"));
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

QString dateUnderscored(const QDate &value)
{
    return QLocale::c().toString(value, QStringLiteral("yyyy_MM_dd"));
}

QString dateMonthNameTime(const QDateTime &value)
{
    return QLocale::c().toString(value, QStringLiteral("MMM-dd-yyyy HH:mm:ss"));
}

int weekday(const QDate &value)
{
    return value.dayOfWeek() % 7 + 1;
}

} // namespace Conv
