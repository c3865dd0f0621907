#pragma once
// The bodies of the station link's messages, read and written without state. Texts travel in
// Windows-1252; these functions work on the decoded texts, file bodies stay bytes.

#include "fax/queue/fax_queue.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace StationBody {

// The sender identity a mailbox sends with.
struct Identity {
    QString name;
    QString company;
    QString fax;
    QString phone;
};

// "<FAX_NAME>" + name + "</FAX_NAME>" ... "<FAX_PHONE>" + phone + "</FAX_PHONE>".
QString identityBlock(const Identity &identity);
// The four values of an identity block, each by taggedValue.
Identity readIdentity(const QString &text);
// The text between the first "<name>" and the first "</name>" (both without case), trimmed of
// blanks; empty when either is missing or they stand the wrong way round.
QString taggedValue(const QString &text, const QString &name);

// The LOGIN reply's body for a mailbox that logged in.
QString authorizedBody(const Identity &identity, qint64 retries);

// The digits of the number a text begins with (after blanks), without leading zeros; "0" when
// it begins with no digit. Kept as digits, so a long PIN keeps every one of them.
QString leadingNumber(const QString &text);

struct LoginFields {
    QString mailbox;
    QString password;
    // The password as the workstation sent it, up to the ">" that closes it: a PIN stored
    // with leading zeros matches only in this form.
    QString typedPassword;
};
QString loginBody(const QString &mailbox, const QString &password);
// The mailbox after the first "MAILBOX=" and the password after the first "PASSWORD=", each
// reduced to its leading number.
LoginFields readLogin(const QString &body);

struct FaxLogRequest {
    QString mailbox; // leading number
    bool everyRow = false; // selector "*"
    QString faxid; // leading number of the selector otherwise
};
QString faxLogBody(const QString &mailbox, const QString &selector);
FaxLogRequest readFaxLogRequest(const QString &body);

// The FAX LOG reply's rows: per row 30 fields in the log's column order, each after the
// character 1; "EOF" for none. Numbers plain, texts as stored.
QString logRows(const QList<FaxQueueRow> &rows);
// The workstation's reading of a FAX LOG reply body: the rows, 30 fields each.
QList<QStringList> readLogRows(const QString &body);

// Whether a READ FILE reply's body says the file is missing.
bool isFileNotFound(QByteArrayView body);

// A SEND FAX body as the server takes it: only the queue's columns, each named once, a text
// in apostrophes for a text column and plain digits for a number, as many values as names,
// attachments last with nothing after its opening apostrophe. Columns not named stay empty.
struct QueueRowText {
    FaxQueueRow row;
    QStringList columns; // as named, lower case
};
// Nothing when the body breaks a rule; *why then names it.
std::optional<QueueRowText> readQueueRowText(const QString &body, QString *why = nullptr);

} // namespace StationBody
