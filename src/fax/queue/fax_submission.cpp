/*
 * Builds a queue row from a composed fax, and the station protocol's insert text from a queue row.
 * The row is the link between the two steps: queueRow fills its members, and sendFaxText fetches
 * them by column name through FaxQueue::columnValue, so the protocol's order is kept in
 * kSendFaxColumns alone. queueRow also depends on the globals gUserMailbox and gFaxRetries as they
 * are at the call. Neither function touches the database or stores into gSendFaxSql.
 */
#include "fax/queue/fax_submission.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "fax/queue/fax_page_files.h"

#include <QDateTime>

#include <array>

OneBasedTable<QString> gSendFaxSql;

namespace FaxSubmission {

namespace {

// The columns of the SEND FAX text in the station protocol's order, which differs from the
// table's; all but faxmailbox are written in capitals.
constexpr std::array<const char *, 29> kSendFaxColumns = { "faxmailbox", "TOFAX", "TONAME", "TOCOMPANY", "RESOLUTION",
    "SEND_TYPE", "SEND_HOUR", "A_SEND_HOUR", "SEND_MINUTES", "A_SEND_MINUTES", "SEND_DAY", "A_SEND_DAY", "SEND_MONTH",
    "A_SEND_MONTH", "SEND_YEAR", "A_SEND_YEAR", "SUBJECT", "COVERPAGE", "COMMENTS", "FROMFAX", "FROMPHONE", "FROMNAME",
    "FROMCOMPANY", "USE_CALLINGCARD", "TOTAL_TRIES", "LAST_TRY", "CURRENT_STATUS", "PAGES", "ATTACHMENTS" };

QString withBlank(const QString &text)
{
    return text + QLatin1Char(' ');
}

// Trimming first keeps the blank single: "Ann " stays "Ann " instead of gaining a second one, and
// an empty text becomes " ".
QString trimmedWithBlank(const QString &text)
{
    return withBlank(Conv::trimBlanks(text));
}

// The five time texts of one moment: hour, minute, day, month, year, without leading zeros.
std::array<QString, 5> timeTexts(const QDateTime &moment)
{
    return { QString::number(moment.time().hour()), QString::number(moment.time().minute()),
        QString::number(moment.date().day()), QString::number(moment.date().month()),
        QString::number(moment.date().year()) };
}

// Both branches return hour, minute, day, month, year in this order, which queueRow relies on when
// it picks them by index. The typed texts of a timed fax are only trimmed, not checked as numbers.
std::array<QString, 5> sendTime(const ComposedFax &fax)
{
    if (fax.asap)
        return timeTexts(Conv::now());
    return { Conv::trimBlanks(fax.sendHour), Conv::trimBlanks(fax.sendMinutes), Conv::trimBlanks(fax.sendDay),
        Conv::trimBlanks(fax.sendMonth), Conv::trimBlanks(fax.sendYear) };
}

qint32 mailboxNumber(const QString &mailbox)
{
    return qint32(Conv::roundHalfEven(Conv::val(mailbox)));
}

} // namespace

QString noCoverChoice()
{
    return QStringLiteral("No Coverpage");
}

FaxQueueRow queueRow(const ComposedFax &fax)
{
    FaxQueueRow row;
    row.faxmailbox = mailboxNumber(gUserMailbox);
    row.tofax = trimmedWithBlank(fax.faxNumber);
    row.toname = trimmedWithBlank(fax.faxName);
    row.tocompany = trimmedWithBlank(fax.faxCompany);
    row.resolution = fax.fine ? QStringLiteral("fine") : QStringLiteral("standard");
    row.send_type = fax.asap ? QStringLiteral("asap") : QStringLiteral("timed");
    // Called once and shared by both sets of columns, so an "asap" fax made around midnight cannot
    // pair the old day with the new hour.
    const std::array<QString, 5> time = sendTime(fax);
    row.send_hour = row.a_send_hour = time[0];
    row.send_minutes = row.a_send_minutes = time[1];
    row.send_day = row.a_send_day = time[2];
    row.send_month = row.a_send_month = time[3];
    row.send_year = row.a_send_year = time[4];
    row.subject = trimmedWithBlank(fax.subject);
    // The cover text gets no blank appended, unlike the other free texts, so a chosen name is
    // stored exactly as it was given.
    row.coverpage = fax.coverPage == noCoverChoice() || fax.coverPage.isEmpty() ? QStringLiteral(" ") : fax.coverPage;
    row.comments = trimmedWithBlank(fax.comments);
    row.fromfax = withBlank(fax.fromFax);
    row.fromphone = withBlank(fax.fromPhone);
    row.fromname = withBlank(fax.fromName);
    row.fromcompany = withBlank(fax.fromCompany);
    row.use_callingcard = fax.useCallingCard ? 1 : 0;
    row.attachments = FaxPageFiles::attachmentsText(fax.pageFiles);
    // The first attempt counts as a try: with gFaxRetries at 2 the row gets 3.
    row.total_tries = gFaxRetries + 1;
    row.last_try = 0;
    row.current_status = QStringLiteral("pending");
    row.pages = QStringLiteral("?");
    return row;
}

QString sendFaxText(const FaxQueueRow &row)
{
    QStringList columns;
    QStringList values;
    for (const char *column : kSendFaxColumns) {
        const QString name = QString::fromLatin1(column);
        columns << name;
        const QVariant value = FaxQueue::columnValue(row, name);
        // The type held in the variant decides the form: the text O'Neil becomes 'O''Neil', while
        // the number 1 of USE_CALLINGCARD goes in bare.
        values << (value.typeId() == QMetaType::QString
                ? QLatin1Char('\'') + SqlQuote(value.toString()) + QLatin1Char('\'')
                : QString::number(value.toInt()));
    }
    // The server appends the page files it received to the opened attachments text.
    values.last() = QStringLiteral("'");
    // The text stops without a closing apostrophe or parenthesis. This works only while
    // ATTACHMENTS is the last entry of kSendFaxColumns, because the last value is the one replaced
    // above.
    return QStringLiteral("INSERT INTO faxes (") + columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
        + values.join(QLatin1Char(','));
}

} // namespace FaxSubmission
