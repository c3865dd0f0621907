/*
 * Converts between text, numbers and dates by fixed rules that do not depend on the user's locale.
 * val and isNumeric share the scanner decimalLength: val takes the longest number at the start and
 * ignores the rest, while isNumeric demands that the number fill the whole trimmed text. The trim
 * functions remove spaces but leave tabs and line ends. The date functions use the C locale, so
 * month names and AM/PM stay English.
 */
#include "shell/conversions.h"

#include <QLocale>
#include <cmath>

namespace Conv {

namespace {

bool isBlank(QChar c)
{
    return c == u' ';
}

// Gives 0 to 15, or -1 for other characters; readRadix then refuses digits too large for its
// radix, such as 8 in octal.
int digitValue(QChar c)
{
    if (c.isDigit())
        return c.digitValue();
    const char16_t lower = c.toLower().unicode();
    return (lower >= u'a' && lower <= u'f') ? 10 + (lower - u'a') : -1;
}

double readRadix(const QString &text, int pos, int radix)
{
    double result = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text.at(pos));
        if (digit < 0 || digit >= radix)
            break;
        // For "FF" in radix 16: 15, then 15 * 16 + 15 = 255. The sum is a double, so long input
        // loses precision instead of wrapping round. Text without a valid first digit gives 0.
        result = result * radix + digit;
    }
    return result;
}

// Length of the decimal number that starts at pos (sign, digits, point, exponent), 0 if none.
int decimalLength(const QString &text, int pos, bool allowInnerBlanks)
{
    const int start = pos;
    auto skipBlanks = [&] {
        while (allowInnerBlanks && pos < text.size() && isBlank(text.at(pos)))
            ++pos;
    };
    if (pos < text.size() && (text.at(pos) == u'+' || text.at(pos) == u'-'))
        ++pos;
    skipBlanks();
    int digits = 0;
    while (pos < text.size() && (text.at(pos).isDigit() || (allowInnerBlanks && isBlank(text.at(pos))))) {
        if (text.at(pos).isDigit())
            ++digits;
        ++pos;
    }
    if (pos < text.size() && text.at(pos) == u'.') {
        ++pos;
        while (pos < text.size() && text.at(pos).isDigit()) {
            ++digits;
            ++pos;
        }
    }
    // A lone sign or point is no number, though "5." and ".5" are.
    if (digits == 0)
        return 0;
    if (pos < text.size() && (text.at(pos) == u'e' || text.at(pos) == u'E')) {
        // The exponent is looked at with a separate index and counts when a digit follows: "2e+5"
        // has length 4, but "2e" has length 1 and the e is left over.
        int e = pos + 1;
        if (e < text.size() && (text.at(e) == u'+' || text.at(e) == u'-'))
            ++e;
        if (e < text.size() && text.at(e).isDigit()) {
            while (e < text.size() && text.at(e).isDigit())
                ++e;
            pos = e;
        }
    }
    return pos - start;
}

} // namespace

double val(const QString &text)
{
    int pos = 0;
    while (pos < text.size() && (isBlank(text.at(pos)) || text.at(pos) == u'\t'))
        ++pos;
    if (pos + 1 < text.size() && text.at(pos) == u'&') {
        const QChar kind = text.at(pos + 1).toUpper();
        if (kind == u'H')
            return readRadix(text, pos + 2, 16);
        if (kind == u'O')
            return readRadix(text, pos + 2, 8);
    }
    const int length = decimalLength(text, pos, true);
    if (length == 0)
        return 0;
    QString number = text.mid(pos, length);
    number.remove(u' ');
    return QLocale::c().toDouble(number);
}

bool isNumeric(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return false;
    // Stricter than val: "1 2" and "&H10" are refused here, although val reads them as 12 and 16.
    return decimalLength(trimmed, 0, false) == trimmed.size();
}

qint64 roundHalfEven(double value)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // The value must fit into qint64.
    return static_cast<qint64>(std::nearbyint(value));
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
    // The full form is tried first; a text with a date alone then gets midnight as its time. Text
    // that fits neither gives an invalid QDateTime.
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
    // Qt counts Monday as 1 to Sunday as 7; this makes Sunday 7 % 7 + 1 = 1 and Saturday 6 + 1 =
    // 7. An invalid date has day 0 and so gives 1 as well.
    return value.dayOfWeek() % 7 + 1;
}

} // namespace Conv
