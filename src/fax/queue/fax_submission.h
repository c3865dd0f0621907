#pragma once
// A composed fax made a queue row: the values the compose window's Send Fax inserts for one
// recipient, and the same row as the SEND FAX text that a workstation hands to the fax server.

#include "core/one_based.h"
#include "fax/queue/fax_queue.h"

#include <QString>
#include <QStringList>

// What the compose window holds for one recipient, as the operator left it.
struct ComposedFax {
    QString faxNumber;
    QString faxName;
    QString faxCompany;
    bool fine = false;
    bool asap = true;
    // The send-time boxes of a timed fax, as typed.
    QString sendHour;
    QString sendMinutes;
    QString sendDay;
    QString sendMonth;
    QString sendYear;
    QString subject;
    QString comments;
    QString coverPage; // the cover choice's text; "No Coverpage" for none
    QString fromFax;
    QString fromPhone;
    QString fromName;
    QString fromCompany;
    bool useCallingCard = false;
    QStringList pageFiles; // in list order, without the "Cover Page" item
};

// The SEND FAX texts of the submission in progress, one per recipient, numbered from 1; only
// the station link reads them.
extern OneBasedTable<QString> gSendFaxSql;

namespace FaxSubmission {

// The cover choice that sends no cover page.
QString noCoverChoice();

// The row of one recipient: recipient, subject and comments trimmed, each free text followed
// by one blank, the sender as it stands; "asap" takes every time column from one reading of
// the clock; total_tries is gFaxRetries + 1, the mailbox gUserMailbox, the status "pending".
FaxQueueRow queueRow(const ComposedFax &fax);

// The row as the station protocol's SEND FAX text: an insert into faxes of 29 columns (faxid
// left out), numbers bare and texts in apostrophes with each apostrophe written twice, ending
// right after the apostrophe that opens attachments, since the server adds the page files.
QString sendFaxText(const FaxQueueRow &row);

} // namespace FaxSubmission
