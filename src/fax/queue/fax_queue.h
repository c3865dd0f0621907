#pragma once
// The fax queue of fax.mdb: one row per recipient of an outgoing fax in table faxes (a
// workstation keeps the fax server's rows in tempfaxes). Free texts are stored with one blank
// appended and every reader trims them; numbers are stored as numbers. Each function works on
// the connection it is given; values always go in bound.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One queue row, its columns in the table's order.
struct FaxQueueRow {
    qint32 faxid = 0;
    QString tofax;
    QString toname;
    QString tocompany;
    QString resolution; // "fine" or "standard"
    QString send_type; // "asap" or "timed"
    QString send_hour;
    QString send_minutes;
    QString send_day;
    QString send_month;
    QString send_year;
    QString subject;
    QString coverpage; // the cover choice's text, " " for none
    QString comments;
    QString fromfax;
    QString fromphone;
    QString fromname;
    QString fromcompany;
    qint32 use_callingcard = 0;
    QString attachments;
    qint32 total_tries = 0;
    qint32 last_try = 0;
    QString current_status;
    QString pages;
    QString a_send_hour;
    QString a_send_minutes;
    QString a_send_day;
    QString a_send_month;
    QString a_send_year;
    qint32 faxmailbox = 0;
};

namespace FaxQueue {

enum class Table { Faxes, TempFaxes };

// The value of a column of the row, named without regard to case: a QString for a text
// column, a qint32 for a number; invalid for an unknown name.
QVariant columnValue(const FaxQueueRow &row, const QString &column);
// Sets a column named without regard to case from a text (a number column takes its plain
// digits); false for an unknown name.
bool setColumnValue(FaxQueueRow &row, const QString &column, const QString &value);
// The column names in the table's order, faxid first, in lower case.
QStringList columnNames();

// Inserts the row into faxes with every column but faxid, which the database gives. False
// when the database refused it; *error then holds the database's own text.
bool insertRow(const QSqlDatabase &db, const FaxQueueRow &row, QString *error = nullptr);

// The row of this faxid; nothing when there is none or it cannot be read (*ok false then).
std::optional<FaxQueueRow> rowById(
    const QSqlDatabase &db, qint32 faxid, Table table = Table::Faxes, bool *ok = nullptr);
// The rows a mailbox submitted, in the table's order.
QList<FaxQueueRow> rowsOfMailbox(
    const QSqlDatabase &db, qint32 mailbox, Table table = Table::Faxes, bool *ok = nullptr);
// Every row, in the table's order.
QList<FaxQueueRow> allRows(const QSqlDatabase &db, Table table = Table::Faxes, bool *ok = nullptr);

// Deletes the page files of the row of this faxid (only files in faxout: a row may name any
// text), then the row. False when the row could not be read or deleted.
bool deleteRow(const QSqlDatabase &db, qint32 faxid);

// How the sent-fax log shows a status: exactly "send ok" is sent; a status that begins with
// "cancelled" or "send failed" (trimmed, without case) failed; anything else is still queued.
enum class StatusClass { Sent, Failed, Queued };
StatusClass statusClass(const QString &status);

} // namespace FaxQueue
