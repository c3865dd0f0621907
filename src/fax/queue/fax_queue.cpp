/*
 * Reads, writes and deletes queue rows through one table, kQueueColumns, that pairs each column
 * name with the row member holding it. The SELECT and INSERT lists, the conversion of query
 * results and the access by name are all driven by that table, so they cannot drift apart in
 * order. The three public readers differ only in the WHERE text they pass to selectRows. Reads can
 * go to either queue table, while inserts and deletes go to faxes alone.
 */
#include "fax/queue/fax_queue.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "fax/queue/fax_page_files.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <array>
#include <limits>

namespace FaxQueue {

namespace {

// One column of the row: its name and the member that holds it (a text or a number).
struct QueueColumn {
    const char *name;
    // Exactly one of text and number is set in an entry. The code tests text and otherwise follows
    // number untested, so an entry with neither would dereference a null member pointer.
    QString FaxQueueRow::*text;
    qint32 FaxQueueRow::*number;
};

// In the table's order, which is also the order of the station protocol's fax record.
const std::array<QueueColumn, 30> kQueueColumns = { {
    { "faxid", nullptr, &FaxQueueRow::faxid },
    { "tofax", &FaxQueueRow::tofax, nullptr },
    { "toname", &FaxQueueRow::toname, nullptr },
    { "tocompany", &FaxQueueRow::tocompany, nullptr },
    { "resolution", &FaxQueueRow::resolution, nullptr },
    { "send_type", &FaxQueueRow::send_type, nullptr },
    { "send_hour", &FaxQueueRow::send_hour, nullptr },
    { "send_minutes", &FaxQueueRow::send_minutes, nullptr },
    { "send_day", &FaxQueueRow::send_day, nullptr },
    { "send_month", &FaxQueueRow::send_month, nullptr },
    { "send_year", &FaxQueueRow::send_year, nullptr },
    { "subject", &FaxQueueRow::subject, nullptr },
    { "coverpage", &FaxQueueRow::coverpage, nullptr },
    { "comments", &FaxQueueRow::comments, nullptr },
    { "fromfax", &FaxQueueRow::fromfax, nullptr },
    { "fromphone", &FaxQueueRow::fromphone, nullptr },
    { "fromname", &FaxQueueRow::fromname, nullptr },
    { "fromcompany", &FaxQueueRow::fromcompany, nullptr },
    { "use_callingcard", nullptr, &FaxQueueRow::use_callingcard },
    { "attachments", &FaxQueueRow::attachments, nullptr },
    { "total_tries", nullptr, &FaxQueueRow::total_tries },
    { "last_try", nullptr, &FaxQueueRow::last_try },
    { "current_status", &FaxQueueRow::current_status, nullptr },
    { "pages", &FaxQueueRow::pages, nullptr },
    { "a_send_hour", &FaxQueueRow::a_send_hour, nullptr },
    { "a_send_minutes", &FaxQueueRow::a_send_minutes, nullptr },
    { "a_send_day", &FaxQueueRow::a_send_day, nullptr },
    { "a_send_month", &FaxQueueRow::a_send_month, nullptr },
    { "a_send_year", &FaxQueueRow::a_send_year, nullptr },
    { "faxmailbox", nullptr, &FaxQueueRow::faxmailbox },
} };

QString tableName(Table table)
{
    return table == Table::Faxes ? QStringLiteral("faxes") : QStringLiteral("tempfaxes");
}

// The column names from the given one on, joined by ", ".
QString columnList(qsizetype first)
{
    // From 0 the list holds all 30 columns, as the SELECT needs; from 1 it begins at tofax and
    // leaves out faxid, as the INSERT needs.
    return columnNames().mid(first).join(QStringLiteral(", "));
}

// A stored number as the row holds it; a text that is no number reads as 0, as the queue's
// other readers take it.
qint32 storedNumber(const QVariant &value)
{
    const long long number = Conv::roundHalfEven(Conv::val(value.toString()));
    // The clamp comes before the cast, so a stored 3000000000 reads as 2147483647 instead of
    // wrapping to a negative number.
    return qint32(
        std::clamp<long long>(number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

FaxQueueRow rowOfQuery(const QSqlQuery &query)
{
    FaxQueueRow row;
    // Result column i belongs to entry i of kQueueColumns only because selectRows asks for
    // columnList(0); a query with another column list must not be read with this function.
    for (std::size_t i = 0; i < kQueueColumns.size(); ++i) {
        const QVariant value = query.value(int(i));
        const QueueColumn &column = kQueueColumns[i];
        if (column.text)
            row.*column.text = value.toString();
        else
            row.*column.number = storedNumber(value);
    }
    return row;
}

// The where text is pasted directly behind the table name, so it must be empty or begin with a
// blank, and it carries a "?" for each entry of values. An empty list can mean no match or a
// failed query; only *ok tells which.
QList<FaxQueueRow> selectRows(
    const QSqlDatabase &db, Table table, const QString &where, const QVariantList &values, bool *ok)
{
    bool ran = false;
    QSqlQuery query = Db::select(db,
        QStringLiteral("SELECT ") + columnList(0) + QStringLiteral(" FROM ") + tableName(table) + where
            + QStringLiteral(" ORDER BY rowid"),
        values, &ran);
    QList<FaxQueueRow> rows;
    while (ran && query.next())
        rows.append(rowOfQuery(query));
    if (ok)
        *ok = ran;
    return rows;
}

// An empty text is stored as an empty text, never as NULL: readers expect a text.
QVariant storedText(const QString &text)
{
    // A QString that was never assigned is null, and Qt's SQL drivers bind a null string as NULL;
    // the literal "" is empty but not null.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

} // namespace

QVariant columnValue(const FaxQueueRow &row, const QString &column)
{
    // Ignoring case lets the capital names of the SEND FAX text find their members: "TOFAX"
    // matches "tofax".
    for (const QueueColumn &queueColumn : kQueueColumns) {
        if (column.compare(QLatin1String(queueColumn.name), Qt::CaseInsensitive) == 0)
            return queueColumn.text ? QVariant(row.*queueColumn.text) : QVariant(row.*queueColumn.number);
    }
    return QVariant();
}

bool setColumnValue(FaxQueueRow &row, const QString &column, const QString &value)
{
    for (const QueueColumn &queueColumn : kQueueColumns) {
        if (column.compare(QLatin1String(queueColumn.name), Qt::CaseInsensitive) != 0)
            continue;
        if (queueColumn.text)
            row.*queueColumn.text = value;
        else
            row.*queueColumn.number = storedNumber(value);
        return true;
    }
    return false;
}

QStringList columnNames()
{
    QStringList names;
    for (const QueueColumn &column : kQueueColumns)
        names << QString::fromLatin1(column.name);
    return names;
}

bool insertRow(const QSqlDatabase &db, const FaxQueueRow &row, QString *error)
{
    QVariantList values;
    // Starts behind faxid, which must therefore stay the first entry. The same offset goes to
    // columnList below; if the two differed, each value would land in a neighbouring column.
    for (std::size_t i = 1; i < kQueueColumns.size(); ++i) {
        const QueueColumn &column = kQueueColumns[i];
        values << (column.text ? storedText(row.*column.text) : QVariant(row.*column.number));
    }
    // Only names from the constant table become part of the SQL text. The 29 values yield 29 "?"
    // marks and are bound, so apostrophes in them need no doubling here.
    const QString sql = QStringLiteral("INSERT INTO faxes (") + columnList(1) + QStringLiteral(") VALUES (")
        + QStringList(QList<QString>(values.size(), QStringLiteral("?"))).join(QStringLiteral(", ")) + QLatin1Char(')');
    return Db::exec(db, sql, values, error);
}

std::optional<FaxQueueRow> rowById(const QSqlDatabase &db, qint32 faxid, Table table, bool *ok)
{
    const QList<FaxQueueRow> rows = selectRows(db, table, QStringLiteral(" WHERE faxid = ?"), { faxid }, ok);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<FaxQueueRow> rowsOfMailbox(const QSqlDatabase &db, qint32 mailbox, Table table, bool *ok)
{
    return selectRows(db, table, QStringLiteral(" WHERE faxmailbox = ?"), { mailbox }, ok);
}

QList<FaxQueueRow> allRows(const QSqlDatabase &db, Table table, bool *ok)
{
    return selectRows(db, table, QString(), {}, ok);
}

bool deleteRow(const QSqlDatabase &db, qint32 faxid)
{
    bool ok = false;
    const std::optional<FaxQueueRow> row = rowById(db, faxid, Table::Faxes, &ok);
    // A failed read stops here, since deleting the row without knowing its attachments would leave
    // page files that it no longer names.
    if (!ok)
        return false;
    // A missing row is no failure: the DELETE below then matches nothing, and its result is
    // returned. The results of the file removals are ignored, so a page already gone does not keep
    // the row in the queue.
    if (row) {
        for (const QString &page : FaxPageFiles::pageFilesOf(row->attachments, gProgramDir))
            QFile::remove(page);
    }
    return Db::exec(db, QStringLiteral("DELETE FROM faxes WHERE faxid = ?"), { faxid });
}

StatusClass statusClass(const QString &status)
{
    // Compared as it stands, before any trimming: "send ok " with a blank at the end, or "Send
    // OK", falls through to Queued.
    if (status == u"send ok")
        return StatusClass::Sent;
    static const std::array<const char *, 2> failedStarts = { "cancelled", "send failed" };
    // Lowered once, so the entries of failedStarts must be in lower case. " Send Failed: busy"
    // becomes "send failed: busy" and counts as Failed because only the beginning is compared.
    const QString plain = Conv::trimBlanks(status).toLower();
    for (const char *start : failedStarts) {
        if (plain.startsWith(QLatin1String(start)))
            return StatusClass::Failed;
    }
    return StatusClass::Queued;
}

} // namespace FaxQueue
