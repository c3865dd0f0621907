/*
 * Checks how a composed fax becomes a row of the queue, and how that row becomes SEND FAX text or
 * a stored record. FaxSubmission::queueRow takes the typed fields from a ComposedFax but the
 * mailbox, the retries and the time from program-wide state, so a test sets gUserMailbox,
 * gFaxRetries or the clock before calling it. The expected values are written out column by
 * column, because blanks, leading zeros and the doubled time columns are part of what is stored.
 */
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/schema.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "support/fixture.h"

#include <QTest>

namespace {

// A fax as an operator composes it: blanks around the typed texts, a cover and two pages.
ComposedFax typedFax()
{
    ComposedFax fax;
    // Blanks on both sides show the trimming: this is stored as "555-0196 ", trimmed and then
    // given one blank at the end.
    fax.faxNumber = QStringLiteral(" 555-0196 ");
    fax.faxName = QStringLiteral(" O'Brien ");
    // An empty text is stored as a single blank.
    fax.faxCompany = QString();
    fax.fine = true;
    fax.asap = true;
    fax.sendHour = QStringLiteral("23"); // a timed fax's boxes, unused for asap
    fax.subject = QStringLiteral(" Offer ");
    fax.comments = QStringLiteral("Line one\r\nIt's two ");
    fax.coverPage = QStringLiteral("Confidential!");
    // The sender's number keeps its blank in front and only gains one at the end, giving "
    // 555-0100 ", unlike the recipient's number.
    fax.fromFax = QStringLiteral(" 555-0100");
    fax.fromPhone = QStringLiteral("555-0101");
    fax.fromName = QStringLiteral("Pat");
    fax.fromCompany = QString();
    fax.useCallingCard = true;
    fax.pageFiles = QStringList { QStringLiteral("/p/faxout/zrf5.tif"), QStringLiteral("/p/faxout/zrf7.tif") };
    return fax;
}

// The value has the type of the row's field: qint32 for numbers, QString for texts.
struct Expected {
    const char *column;
    QVariant value;
};

// A failed QVERIFY2 returns from this helper only: the test is marked failed, but its function
// goes on after the call. The first differing column ends the comparison.
void compareRow(const FaxQueueRow &row, const QList<Expected> &expected)
{
    for (const Expected &field : expected) {
        const QVariant actual = FaxQueue::columnValue(row, QString::fromLatin1(field.column));
        // The message has to name the column, since the reported source line is the same for all
        // fields.
        QVERIFY2(actual == field.value,
            qPrintable(QStringLiteral("%1: \"%2\" instead of \"%3\"")
                           .arg(QLatin1String(field.column), actual.toString(), field.value.toString())));
    }
}

} // namespace

class TestFaxSubmission : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Puts the clock back even after a failed test. One test's clock captures a local counter by
    // reference and must not be called once that test has returned.
    void cleanup() { Conv::setClock(nullptr); }

    // An "asap" fax at 09:05 on 7 March 2024 with two retries, every column as stored.
    void asapRowFieldByField()
    {
        ProgramFolderFixture fixture(4);
        gUserMailbox = QStringLiteral("100");
        // Two retries and the first try make total_tries 3.
        gFaxRetries = 2;
        // Hour and minute are stored without leading zeros, "9" and "5", and the seconds are
        // dropped. The composed sendHour of "23" must not show up.
        Conv::setClock([] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 42)); });
        const FaxQueueRow row = FaxSubmission::queueRow(typedFax());
        // faxid is 0 because the row is not in a table yet. The a_send columns start out equal to
        // the requested time.
        compareRow(row,
            {
                { "faxid", qint32(0) },
                { "tofax", QStringLiteral("555-0196 ") },
                { "toname", QStringLiteral("O'Brien ") },
                { "tocompany", QStringLiteral(" ") },
                { "resolution", QStringLiteral("fine") },
                { "send_type", QStringLiteral("asap") },
                { "send_hour", QStringLiteral("9") },
                { "send_minutes", QStringLiteral("5") },
                { "send_day", QStringLiteral("7") },
                { "send_month", QStringLiteral("3") },
                { "send_year", QStringLiteral("2024") },
                { "subject", QStringLiteral("Offer ") },
                { "coverpage", QStringLiteral("Confidential!") },
                { "comments", QStringLiteral("Line one\r\nIt's two ") },
                { "fromfax", QStringLiteral(" 555-0100 ") },
                { "fromphone", QStringLiteral("555-0101 ") },
                { "fromname", QStringLiteral("Pat ") },
                { "fromcompany", QStringLiteral(" ") },
                { "use_callingcard", qint32(1) },
                { "attachments", QStringLiteral("/p/faxout/zrf5.tif+/p/faxout/zrf7.tif+ ") },
                { "total_tries", qint32(3) },
                { "last_try", qint32(0) },
                { "current_status", QStringLiteral("pending") },
                { "pages", QStringLiteral("?") },
                { "a_send_hour", QStringLiteral("9") },
                { "a_send_minutes", QStringLiteral("5") },
                { "a_send_day", QStringLiteral("7") },
                { "a_send_month", QStringLiteral("3") },
                { "a_send_year", QStringLiteral("2024") },
                { "faxmailbox", qint32(100) },
            });
    }

    // A timed fax keeps its boxes as typed (trimmed, unchecked); no cover and no pages are one
    // blank each.
    void timedRowWithoutCoverOrPages()
    {
        ProgramFolderFixture fixture(4);
        gUserMailbox = QStringLiteral("205");
        ComposedFax fax = typedFax();
        fax.asap = false;
        fax.fine = false;
        fax.useCallingCard = false;
        // Trimmed to "07": a typed leading zero stays, while an asap fax's hour is stored without
        // one.
        fax.sendHour = QStringLiteral(" 07 ");
        // Minute 75 and 31 February are no valid time, yet they go into the row as typed.
        fax.sendMinutes = QStringLiteral("75");
        fax.sendDay = QStringLiteral("31");
        fax.sendMonth = QStringLiteral("02");
        fax.sendYear = QStringLiteral("2025 ");
        // The choice that stands for no cover is stored as a blank, not under its own text.
        fax.coverPage = FaxSubmission::noCoverChoice();
        fax.pageFiles.clear();
        const FaxQueueRow row = FaxSubmission::queueRow(fax);
        // total_tries of 1 is the first try with no retries.
        compareRow(row,
            {
                { "resolution", QStringLiteral("standard") },
                { "send_type", QStringLiteral("timed") },
                { "send_hour", QStringLiteral("07") },
                { "a_send_hour", QStringLiteral("07") },
                { "send_minutes", QStringLiteral("75") },
                { "a_send_minutes", QStringLiteral("75") },
                { "send_day", QStringLiteral("31") },
                { "send_month", QStringLiteral("02") },
                { "a_send_month", QStringLiteral("02") },
                { "send_year", QStringLiteral("2025") },
                { "a_send_year", QStringLiteral("2025") },
                { "coverpage", QStringLiteral(" ") },
                { "attachments", QStringLiteral(" ") },
                { "use_callingcard", qint32(0) },
                { "total_tries", qint32(1) },
                { "faxmailbox", qint32(205) },
            });
    }

    // Submitted as a minute turns: the clock is read once, so both time groups agree.
    void asapReadsTheClockOnce()
    {
        ProgramFolderFixture fixture(4);
        int readings = 0;
        // The first reading is the last millisecond of 2024, and a later one falls into 2025. A
        // second reading would therefore change year, month, day, hour and minute at once, so
        // mixed times could not go unnoticed.
        Conv::setClock([&readings] {
            ++readings;
            return QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)).addMSecs(readings > 1 ? 1 : 0);
        });
        const FaxQueueRow row = FaxSubmission::queueRow(typedFax());
        QCOMPARE(readings, 1);
        // Both lists run from year to minute, so one comparison covers the whole time group.
        const QStringList requested { row.send_year, row.send_month, row.send_day, row.send_hour, row.send_minutes };
        const QStringList next { row.a_send_year, row.a_send_month, row.a_send_day, row.a_send_hour,
            row.a_send_minutes };
        QCOMPARE(requested, QStringList({ "2024", "12", "31", "23", "59" }));
        QCOMPARE(next, requested);
    }

    // The SEND FAX text: apostrophes doubled, the comments' line breaks kept inside their
    // value, the attachments value only opened.
    void sendFaxTextOfARow()
    {
        ProgramFolderFixture fixture(4);
        gUserMailbox = QStringLiteral("100");
        Conv::setClock([] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5)); });
        // Changed so that the text shows an apostrophe in the company name, "standard" and an
        // unused calling card.
        ComposedFax fax = typedFax();
        fax.faxCompany = QStringLiteral("Kelly's & Sons");
        fax.fine = false;
        fax.useCallingCard = false;
        fax.coverPage = QStringLiteral("Urgent!");
        const QString text = FaxSubmission::sendFaxText(FaxSubmission::queueRow(fax));
        // Each requested time value stands next to its a_send twin, hence '9','9' and '5','5'.
        // Numbers go in without quotes. ATTACHMENTS is last in the column list, so the text can
        // end with the opening quote of its value; the two page paths of the row do not appear.
        QCOMPARE(text,
            QStringLiteral("INSERT INTO faxes (faxmailbox,TOFAX,TONAME,TOCOMPANY,RESOLUTION,SEND_TYPE,SEND_HOUR,"
                           "A_SEND_HOUR,SEND_MINUTES,A_SEND_MINUTES,SEND_DAY,A_SEND_DAY,SEND_MONTH,A_SEND_MONTH,"
                           "SEND_YEAR,A_SEND_YEAR,SUBJECT,COVERPAGE,COMMENTS,FROMFAX,FROMPHONE,FROMNAME,FROMCOMPANY,"
                           "USE_CALLINGCARD,TOTAL_TRIES,LAST_TRY,CURRENT_STATUS,PAGES,ATTACHMENTS) VALUES ("
                           "100,'555-0196 ','O''Brien ','Kelly''s & Sons ','standard','asap','9','9','5','5','7','7',"
                           "'3','3','2024','2024','Offer ','Urgent!','Line one\r\nIt''s two ',' 555-0100 ',"
                           "'555-0101 ','Pat ',' ',0,1,0,'pending','?','"));
    }

    // The built row goes into faxes as it is and reads back the same.
    void builtRowIsQueued()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        gUserMailbox = QStringLiteral("100");
        // The clock is not fixed here, so the stored time is compared with the row and not with
        // written-out values.
        const FaxQueueRow row = FaxSubmission::queueRow(typedFax());
        // The block below ends the life of db before Db::close, as Qt expects no QSqlDatabase
        // object to hold a connection that is being removed.
        const QString connection = QStringLiteral("submission test");
        {
            const QSqlDatabase db = Db::open(connection, Db::faxPath());
            QVERIFY(FaxQueue::insertRow(db, row));
            // The mailbox number comes from gUserMailbox, which queueRow turned from text into
            // 100.
            const QList<FaxQueueRow> rows = FaxQueue::rowsOfMailbox(db, 100);
            QCOMPARE(rows.size(), 1);
            // Name and comments hold apostrophes and a line break. They must come back single and
            // unchanged, not doubled as in the SEND FAX text.
            QCOMPARE(rows.first().toname, row.toname);
            QCOMPARE(rows.first().comments, row.comments);
            QCOMPARE(rows.first().attachments, row.attachments);
            QCOMPARE(rows.first().send_minutes, row.send_minutes);
        }
        Db::close(connection);
    }
};

QTEST_MAIN(TestFaxSubmission)
#include "tst_fax_submission.moc"
