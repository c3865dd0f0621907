/*
 * Turns numbers, dates and blanks into the texts the system shows and stores, and reads them back.
 * Number reading is left to the UTF-8 functions of number_text.h; the QString versions here only
 * convert and pass on. Dates are written and read in the C locale, so the user's regional settings
 * never change them. The current time comes from now(), which a clock set through setClock
 * replaces for the whole program.
 */
#include "core/conversions.h"

#include <QLocale>

#include <cmath>
#include <cstring>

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
    // The view only points into utf8, so that array has to stay a named local until the call
    // returns.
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
    // Passes over the sign, digits and points, so only a D right behind the number is changed.
    // "1D2" becomes "1E2" and gives "100", while the D in "&H1D" stays a hexadecimal digit because
    // the scan stops at the "&".
    while (pos < compact.size() && (compact.at(pos).isDigit() || compact.at(pos) == u'.'))
        ++pos;
    if (pos < compact.size() && (compact.at(pos) == u'D' || compact.at(pos) == u'd'))
        compact[pos] = u'E';
    return numberForm(val(compact));
}

QString numberForm(double value)
{
    // Zero must leave here because log10 below has no finite result for it; infinities and NaN are
    // written as "0" too.
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // With 15 digits the 'g' form changes to an exponent below 0.0001 and from 1e15 upwards;
    // anything between is finished here.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'e'))
        return text;
    // Very large and very small numbers are written out in full, never with an exponent.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    // Keeps 15 significant digits: 0.00001234 has exponent -5, so 19 decimals are written and the
    // zeros then cut. For 1e20 the count would be -6 and is held at 0.
    text = QString::number(value, 'f', qMax(0, 14 - exponent));
    // Only zeros behind a point may go; without this test 1e20 would shrink to "1".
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

// Returned by reference so that setClock can replace the stored function; it starts empty, which
// now() takes as the real time.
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
    // The comparison includes milliseconds, so half a second past midnight is still written with
    // its time, as "12:00:00 AM".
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
    // The long form is tried first; a text that fits neither form gives an invalid QDateTime,
    // which callers can test with isValid().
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

namespace {

// Writes the last two digits with a leading zero and returns the place behind them, so calls can
// be chained. No terminator is written.
char *putTwoDigits(char *at, int value)
{
    at[0] = char('0' + value / 10 % 10);
    at[1] = char('0' + value % 10);
    return at + 2;
}

// The pattern formatter takes about a microsecond a date, which a list of thousands of
// messages feels: dates of four-digit years are written digit by digit.
bool hasFourDigitYear(const QDateTime &value)
{
    // Other years would not fit the fixed buffers below, so they and invalid values go to the
    // pattern formatter.
    return value.isValid() && value.date().year() >= 1000 && value.date().year() <= 9999;
}

char *putTime(char *at, const QTime &time)
{
    at = putTwoDigits(at, time.hour());
    *at++ = ':';
    at = putTwoDigits(at, time.minute());
    *at++ = ':';
    return putTwoDigits(at, time.second());
}

} // namespace

QString dateMonthNameTime(const QDateTime &value)
{
    if (!hasFourDigitYear(value))
        return QLocale::c().toString(value, QStringLiteral("MMM-dd-yyyy HH:mm:ss"));
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const QDate date = value.date();
    // Exactly 20 characters with no room for a terminator, which is why the length is passed to
    // fromLatin1.
    char text[20];
    // Each name takes three letters: December starts at 3 * 11 = 33.
    std::memcpy(text, kMonths + 3 * (date.month() - 1), 3);
    text[3] = '-';
    putTwoDigits(text + 4, date.day());
    text[6] = '-';
    // The inner call writes the century and the outer one the rest: 2026 as 20, then 26.
    putTwoDigits(putTwoDigits(text + 7, date.year() / 100), date.year() % 100);
    text[11] = ' ';
    putTime(text + 12, value.time());
    return QString::fromLatin1(text, sizeof text);
}

QString sortableDateTime(const QDateTime &value)
{
    if (!hasFourDigitYear(value))
        return QLocale::c().toString(value, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    const QDate date = value.date();
    // The leading zeros and fixed 19 characters are what make text order equal time order.
    char text[19];
    putTwoDigits(putTwoDigits(text, date.year() / 100), date.year() % 100);
    text[4] = '/';
    putTwoDigits(text + 5, date.month());
    text[7] = '/';
    putTwoDigits(text + 8, date.day());
    text[10] = ' ';
    putTime(text + 11, value.time());
    return QString::fromLatin1(text, sizeof text);
}

int weekday(const QDate &value)
{
    // Qt counts Monday as 1 to Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7.
    return value.dayOfWeek() % 7 + 1;
}

} // namespace Conv
