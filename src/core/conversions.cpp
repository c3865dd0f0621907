#include "core/conversions.h"

#include <QLocale>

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

QString generalDate(const QDateTime &value)
{
    return QLocale::c().toString(value, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

QDateTime parseGeneralDate(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    for (const QString &format : { QStringLiteral("M/d/yyyy h:mm:ss AP"), QStringLiteral("M/d/yyyy") }) {
        const QDateTime parsed = QLocale::c().toDateTime(trimmed, format);
        if (parsed.isValid())
            return parsed;
    }
    return {};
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
