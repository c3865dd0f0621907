#pragma once
// The text, number and date conversions the system relies on, in one place.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

#include "core/number_text.h" // roundHalfEven, and val and isNumeric on UTF-8 texts

namespace Conv {

// The number at the start of a text: blanks skipped, an optional sign, digits and one
// decimal point, an optional exponent; "&H" hexadecimal and "&O" octal; 0 when none.
double val(const QString &text);
// A number as the editor shows and stores it: the text read with every blank, tab and line
// feed dropped (an exponent may follow E or D), then written back in the shortest form with
// a point, no trailing zeros, "0." before a fraction and at most 15 significant digits:
// "" -> "0", "12abc" -> "12", "2.50" -> "2.5", "1D2" -> "100".
QString numberForm(const QString &text);
QString numberForm(double value);
// True when the whole text (outer blanks allowed) reads as one number.
bool isNumeric(const QString &text);
// Removes leading and trailing blanks (spaces only; tabs and line ends stay).
QString trimBlanks(const QString &text);
QString trimLeftBlanks(const QString &text);
QString trimRightBlanks(const QString &text);

// The date and time the system goes by: the real local time unless a test set a clock.
QDateTime now();
// An empty clock goes back to the real time.
void setClock(std::function<QDateTime()> clock);

// "M/d/yyyy h:mm:ss AM": the date-and-time text of this system ("general date"); at exactly
// midnight the date alone, "M/d/yyyy".
QString generalDate(const QDateTime &value);
// The same with the time always written, for time stamps that must show it.
QString generalDateAndTime(const QDateTime &value);
// Reads either form of a general date; the date alone is midnight.
QDateTime parseGeneralDate(const QString &text);
// "yyyy_mm_dd".
QString dateUnderscored(const QDate &value);
// "mmm-dd-yyyy hh:nn:ss", e.g. "Dec-14-2026 09:05:07".
QString dateMonthNameTime(const QDateTime &value);
// "yyyy/mm/dd hh:nn:ss", which sorts as text in time order.
QString sortableDateTime(const QDateTime &value);
// Day of the week with Sunday = 1 ... Saturday = 7.
int weekday(const QDate &value);

// 16-bit booleans: -1 true, 0 false.
inline qint16 toBool16(bool value)
{
    return value ? qint16(-1) : qint16(0);
}

} // namespace Conv
