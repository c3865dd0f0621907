#pragma once
// The queue row's record of a send attempt: the attempt is counted in the row before the fax
// is dialled and its outcome written when it ends. An outcome that cannot be written is kept
// and tried again by the kept writes' registry (core/kept_writes.h), the end's last try too;
// until it is written its row is not sent again, since the far machine may have had the fax
// already.

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace FaxQueueOutcome {

// What the end of a send attempt reports for its row.
struct Completion {
    QString queueFile; // the fax.mdb of the row
    qint32 faxid = 0;
    qint32 code = 0;
    QString result; // the result text of the code
    qint32 pages = 0; // the pages the far end confirmed
    QDateTime endedAt; // a retry is due one minute later
};

// Raises the row's last_try by one, so the attempt counts whatever becomes of its outcome,
// and makes its status "pending" unless it already carries this program's mark of a send:
// exactly "pending", or the retry text "retry N of M, ..." that record() writes. False when
// the row cannot be read or written: the fax must not be dialled then.
bool countAttempt(const QSqlDatabase &db, qint32 faxid);

// Writes the outcome and its pages into its row: "send ok", the code 14 text, a stop's try
// given back (the status as it was), a retry one minute later while attempts remain, else
// "send failed,". When it cannot be written it is kept, *problem says why and the result is
// false. A row that no longer exists needs nothing.
bool record(const Completion &completion, QString *problem);

// Writes the kept outcomes again, waiting only briefly for another program's hold on the
// queue; those that still cannot be written stay kept. True when none is left.
bool writeKept();

// True while the row's last attempt has an outcome that is kept, not written.
bool unaccounted(qint32 faxid);

// Rows a send marked as begun (countAttempt's mark, letter for letter) whose last_try counts an
// attempt the status has no outcome for were being sent when the program ended without stopping
// them (killed, or ended at once). The far machine may have had the fax, so it does not go
// again, whatever tries it had left: each is closed as "send failed,the program ended during the
// send", every try counted. A row without that mark (queued by hand with no status or one of its
// own such as "Pending" or "retry later", whatever its last_try) was never sent by this program
// and waits for its try. Rows a line sends now and rows whose outcome is kept are left as they are. The faxids
// closed; false when the queue cannot be read or written.
bool closeEndedDuringTheSend(
    const QSqlDatabase &db, const std::function<bool(qint32)> &beingSent, QList<qint32> *closed);

} // namespace FaxQueueOutcome
