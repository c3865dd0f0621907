/*
 * Pins the results of the number, text and date conversions and of the Windows-1252 codec to
 * literal expected values. A slot whose name ends in _data fills a table of cases, and Qt Test
 * then runs the slot of the same name once per row, which fetches its columns by name and compares
 * one or more results. The remaining slots check their few cases directly. No slot leaves anything
 * behind for another, so the cases can be run singly or in any order.
 */
#include "core/conversions.h"
#include "core/cp1252.h"

#include <QTest>

class TestConversions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Reading goes as far as the text makes sense as a number and ignores blanks on the way: "1 2
    // 3" joins to 123, "12:30" stops at the colon and gives 12, and text with no leading number
    // gives 0 rather than an error.
    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "42" << 42.0;
        QTest::newRow("leading blanks") << "   7 rings" << 7.0;
        QTest::newRow("inner blanks") << "1 2 3" << 123.0;
        QTest::newRow("decimal") << "2.5abc" << 2.5;
        QTest::newRow("negative") << "-12" << -12.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("hex") << "&H1F" << 31.0;
        QTest::newRow("octal") << "&O17" << 15.0;
        QTest::newRow("not a number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("time text") << "12:30" << 12.0;
        // U+0663 is a digit to Unicode but not here: it ends the number, so the result is 1 and
        // not 13.
        QTest::newRow("only ASCII digits count") << QString::fromUtf8("1\u0663") << 1.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(Conv::val(text), expected);
    }

    // The text is read as a number and written back in its shortest plain form, without an
    // exponent: "2.50" loses its last zero and "1E20" is spelled out with its twenty zeros.
    void numberForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("trailing letters") << "12abc"
                                          << "12";
        QTest::newRow("trailing zeros") << "2.50"
                                        << "2.5";
        // D marks an exponent just as E does, so 1D2 is 1 times 10 to the power 2, which is 100.
        QTest::newRow("D exponent") << "1D2"
                                    << "100";
        QTest::newRow("blanks, tabs and line feeds dropped") << " 1\t2\n3 "
                                                             << "123";
        QTest::newRow("blank inside the exponent") << "1 E 2"
                                                   << "100";
        QTest::newRow("fraction") << ".5"
                                  << "0.5";
        QTest::newRow("negative fraction") << "-0.25"
                                           << "-0.25";
        QTest::newRow("hex") << "&H10"
                             << "16";
        QTest::newRow("large") << "1E20"
                               << "100000000000000000000";
        // The sixteenth significant digit is a 6, so the fifteenth is rounded up from 5 to 6.
        QTest::newRow("15 significant digits") << "0.1234567890123456789"
                                               << "0.123456789012346";
    }
    void numberForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Conv::numberForm(text), expected);
    }
    // In binary floating point 0.1 + 0.2 comes out slightly above 0.3; limiting the output to 15
    // significant digits hides that. A very small value must be written out in full too, with no
    // exponent.
    void numberFormOfASum()
    {
        QCOMPARE(Conv::numberForm(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(Conv::numberForm(1e-20), QStringLiteral("0.00000000000000000001"));
    }

    // The whole text has to be a number here, unlike val, which takes a numeric start: trailing
    // letters, an empty text and a lone point are refused, while blanks around the number are
    // allowed.
    void isNumeric_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("digits") << "123" << true;
        QTest::newRow("outer blanks") << " 12 " << true;
        QTest::newRow("decimal") << "-1.5" << true;
        QTest::newRow("trailing text") << "12a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("other digits") << QString::fromUtf8("\u0663") << false;
    }
    void isNumeric()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Conv::isNumeric(text), expected);
    }

    // A value exactly halfway goes to the even neighbour, so 1.5 and 2.5 both give 2, and -2.5
    // gives -2. Other values go to the nearest integer.
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("0.5") << 0.5 << qint64(0);
        QTest::newRow("1.5") << 1.5 << qint64(2);
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("2.6") << 2.6 << qint64(3);
        QTest::newRow("2.4") << 2.4 << qint64(2);
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(qint64, expected);
        QCOMPARE(Conv::roundHalfEven(value), expected);
    }

    // Only the space character counts as a blank: tabs, carriage returns and line feeds at either
    // end must survive.
    void trimBlanksOnly()
    {
        QCOMPARE(Conv::trimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
        QCOMPARE(Conv::trimBlanks(QStringLiteral("\ta\r\n")), QStringLiteral("\ta\r\n"));
        QCOMPARE(Conv::trimLeftBlanks(QStringLiteral("  x ")), QStringLiteral("x "));
        QCOMPARE(Conv::trimRightBlanks(QStringLiteral("  x ")), QStringLiteral("  x"));
    }

    void dates()
    {
        const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 7));
        QCOMPARE(Conv::dateUnderscored(when.date()), QStringLiteral("2026_03_07"));
        QCOMPARE(Conv::dateMonthNameTime(when), QStringLiteral("Mar-07-2026 09:05:07"));
        QCOMPARE(Conv::sortableDateTime(when), QStringLiteral("2026/03/07 09:05:07"));
        const QDateTime lastOfYear(QDate(1999, 12, 31), QTime(23, 59, 59));
        QCOMPARE(Conv::dateMonthNameTime(lastOfYear), QStringLiteral("Dec-31-1999 23:59:59"));
        QCOMPARE(Conv::sortableDateTime(lastOfYear), QStringLiteral("1999/12/31 23:59:59"));
        // A year below 1000 is padded to four digits, so 987 is written 0987.
        const QDateTime earlyYear(QDate(987, 1, 2), QTime(3, 4, 5));
        QCOMPARE(Conv::dateMonthNameTime(earlyYear), QStringLiteral("Jan-02-0987 03:04:05"));
    }

    // The two text columns differ only at midnight, where the general form leaves the time out and
    // the form with time writes 12:00:00 AM. One second later both show the time.
    void generalDates_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("withTime");
        QTest::newRow("morning") << QDateTime(QDate(2026, 3, 7), QTime(9, 5, 7)) << "3/7/2026 9:05:07 AM"
                                 << "3/7/2026 9:05:07 AM";
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 14), QTime(13, 0, 0)) << "12/14/2026 1:00:00 PM"
                                   << "12/14/2026 1:00:00 PM";
        QTest::newRow("midnight: the date alone") << QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0)) << "12/14/2026"
                                                  << "12/14/2026 12:00:00 AM";
        QTest::newRow("a second after midnight")
            << QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)) << "12/14/2026 12:00:01 AM"
            << "12/14/2026 12:00:01 AM";
        QTest::newRow("noon") << QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0)) << "12/14/2026 12:00:00 PM"
                              << "12/14/2026 12:00:00 PM";
    }
    // Both texts must also parse back to the same moment, so a date without a time has to be read
    // as midnight.
    void generalDates()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        QFETCH(QString, withTime);
        QCOMPARE(Conv::generalDate(when), text);
        QCOMPARE(Conv::generalDateAndTime(when), withTime);
        QCOMPARE(Conv::parseGeneralDate(text), when);
        QCOMPARE(Conv::parseGeneralDate(withTime), when);
    }

    // Month 13, the year-first order and hour 25 must each give an invalid QDateTime, not a date
    // shifted to fit.
    void unreadableGeneralDatesAreInvalid()
    {
        for (const char *text : { "", "13/1/2026", "2026-12-14", "12/14/2026 25:00:00 AM" })
            QVERIFY2(!Conv::parseGeneralDate(QString::fromLatin1(text)).isValid(), text);
    }

    // Days run from 1 for Sunday to 7 for Saturday, whereas QDate::dayOfWeek counts from Monday.
    void weekdayStartsOnSunday()
    {
        QCOMPARE(Conv::weekday(QDate(2026, 12, 13)), 1); // a Sunday
        QCOMPARE(Conv::weekday(QDate(2026, 12, 14)), 2);
        QCOMPARE(Conv::weekday(QDate(2026, 12, 19)), 7);
    }

    // Windows-1252 assigns no character to a few byte values, such as 0x81. They must still decode
    // to something that encodes back to the same byte, or binary content would change on the way
    // through.
    void cp1252RoundTripsEveryByte()
    {
        QByteArray all;
        for (int byte = 0; byte < 256; ++byte)
            all.append(char(byte));
        bool ok = false;
        QCOMPARE(Cp1252::encode(Cp1252::decode(all), &ok), all);
        QVERIFY(ok);
        // 0x80 and 0x93 are control codes in Latin-1 but the euro sign and an opening quote in
        // Windows-1252, so this tells the two code pages apart.
        QCOMPARE(Cp1252::decode(QByteArray("\x80\x93\xe9")), QString::fromUtf8("€“é"));
        QVERIFY(!Cp1252::canEncode(QString::fromUtf8("Ωmega")));
        // A character outside the code page becomes a question mark and clears the flag, while its
        // neighbours are still encoded.
        QCOMPARE(Cp1252::encode(QString::fromUtf8("aΩb"), &ok), QByteArray("a?b"));
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
