#include "fax/engine/fax_queue_outcome.h"

#include "core/conversions.h"
#include "core/database.h"
#include "core/kept_writes.h"
#include "platform/fax/fax_engine_control.h"

#include <QList>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace FaxQueueOutcome {

namespace {

const QString kConnection = QStringLiteral("faxqueueoutcome");

const QString kEndedDuringTheSend = QStringLiteral("send failed,the program ended during the send");

// Pages that cannot be made now never will be: a retry would only dial the number again.
constexpr qint32 kPagesCannotBeMade = 1001;

QList<Completion> &keptOutcomes()
{
    static QList<Completion> kept;
    return kept;
}

qint16 attemptCount(const QVariant &field)
{
    return qint16(std::clamp(Conv::roundHalfEven(Conv::val(field.toString())), -32768LL, 32767LL));
}

const QString kPending = QStringLiteral("pending");

// The retry text rowUpdate writes, as it writes it: a hand-queued "retry later" or "Retry 1 of 2"
// is the operator's own note. The status column compares without case, so this is matched here.
const QRegularExpression &programRetryText()
{
    static const QRegularExpression retry(QStringLiteral("^retry ([0-9]+) of [0-9]+, "));
    return retry;
}

// Whether a send of this program marked the row as begun: only its own texts, exactly.
bool marksASendBegun(const QVariant &status)
{
    const QString text = status.toString();
    return text == kPending || programRetryText().match(text).hasMatch();
}

// The attempts whose outcome a waiting row's status records: "retry N of M, ..." tells of N; a
// row that waits for its first try tells of none. A row counted beyond that was being sent.
qint16 attemptsTheStatusTellsOf(const QString &status)
{
    const QRegularExpressionMatch match = programRetryText().match(status);
    return match.hasMatch() ? attemptCount(match.captured(1)) : 0;
}

struct RowUpdate {
    qint16 lastTry = 0;
    QString status;
    bool retry = false;
    bool tryOnly = false; // only last_try and the pages confirmed change
};

// `made` counts the attempt that just ended: it was counted before it was dialled.
RowUpdate rowUpdate(qint32 code, qint16 made, qint16 allowed, const QString &result)
{
    // Nothing went wrong with the fax: it goes again as it stands once the program runs.
    if (code == Fax::EngineControl::StoppedByProgram)
        return { qint16(std::max(made - 1, 0)), QString(), false, true };
    if (code == 0)
        return { allowed, QStringLiteral("send ok"), false };
    if (code == 14)
        return { allowed, result, false };
    if (code == kPagesCannotBeMade)
        return { allowed, QStringLiteral("send failed,") + result, false };
    if (made < allowed)
        return { made, QStringLiteral("retry %1 of %2, ").arg(made).arg(allowed - 1) + result, true };
    return { allowed, QStringLiteral("send failed,") + result, false };
}

bool writeRow(const QSqlDatabase &db, const Completion &completion, QString *problem)
{
    bool ok = false;
    QSqlQuery row = Db::select(
        db, QStringLiteral("SELECT last_try, total_tries FROM faxes WHERE faxid = ?"), { completion.faxid }, &ok);
    if (!ok) {
        *problem = QStringLiteral("the queue row cannot be read");
        return false;
    }
    if (!row.next())
        return true;
    const RowUpdate update
        = rowUpdate(completion.code, attemptCount(row.value(0)), attemptCount(row.value(1)), completion.result);
    row = QSqlQuery();
    const QString pages = QString::number(completion.pages);
    bool written = false;
    if (update.tryOnly) {
        written = Db::exec(db, QStringLiteral("UPDATE faxes SET last_try = ?, pages = ? WHERE faxid = ?"),
            { update.lastTry, pages, completion.faxid });
    } else if (update.retry) {
        const QDateTime next = completion.endedAt.addSecs(60);
        written = Db::exec(db,
            QStringLiteral("UPDATE faxes SET last_try = ?, current_status = ?, pages = ?, a_send_hour = ?, "
                           "a_send_minutes = ?, a_send_day = ?, a_send_month = ?, a_send_year = ? WHERE faxid = ?"),
            { update.lastTry, update.status, pages, QString::number(next.time().hour()),
                QString::number(next.time().minute()), QString::number(next.date().day()),
                QString::number(next.date().month()), QString::number(next.date().year()), completion.faxid });
    } else {
        written = Db::exec(db,
            QStringLiteral("UPDATE faxes SET last_try = ?, current_status = ?, pages = ? WHERE faxid = ?"),
            { update.lastTry, update.status, pages, completion.faxid });
    }
    if (!written)
        *problem = QStringLiteral("the queue row cannot be updated");
    return written;
}

enum class LockWait { AsAnyStatement, Briefly };

bool write(const Completion &completion, QString *problem, LockWait lockWait)
{
    bool written = false;
    {
        QString openProblem;
        const QSqlDatabase db = Db::open(kConnection, completion.queueFile, &openProblem);
        std::optional<Db::ShortWait> briefly;
        if (lockWait == LockWait::Briefly)
            briefly.emplace(db, KeptWrites::kLockWaitMs);
        if (db.isOpen())
            written = writeRow(db, completion, problem);
        else
            *problem = QStringLiteral("fax.mdb cannot be opened: ") + openProblem;
    }
    Db::close(kConnection);
    return written;
}

} // namespace

bool countAttempt(const QSqlDatabase &db, qint32 faxid)
{
    bool ok = false;
    QSqlQuery row
        = Db::select(db, QStringLiteral("SELECT last_try, current_status FROM faxes WHERE faxid = ?"), { faxid }, &ok);
    if (!ok || !row.next())
        return false;
    const qint16 made = attemptCount(row.value(0));
    const bool marked = marksASendBegun(row.value(1));
    row = QSqlQuery();
    // A row queued by hand may carry no status, or one of its own: while the send runs it reads
    // pending, so a program killed meanwhile leaves a row the fax line closes once it runs again.
    if (!marked
        && !Db::exec(db, QStringLiteral("UPDATE faxes SET current_status = ? WHERE faxid = ?"), { kPending, faxid }))
        return false;
    return Db::exec(db, QStringLiteral("UPDATE faxes SET last_try = ? WHERE faxid = ?"), { made + 1, faxid });
}

bool record(const Completion &completion, QString *problem)
{
    if (write(completion, problem, LockWait::AsAnyStatement))
        return true;
    keptOutcomes().append(completion);
    KeptWrites::keep(KeptWrites::Kind::FaxOutcomes, &writeKept);
    return false;
}

bool writeKept()
{
    QList<Completion> &kept = keptOutcomes();
    QString problem;
    kept.removeIf([&problem](const Completion &completion) { return write(completion, &problem, LockWait::Briefly); });
    return kept.isEmpty();
}

bool unaccounted(qint32 faxid)
{
    const QList<Completion> &kept = keptOutcomes();
    return std::any_of(
        kept.cbegin(), kept.cend(), [faxid](const Completion &outcome) { return outcome.faxid == faxid; });
}

bool closeEndedDuringTheSend(
    const QSqlDatabase &db, const std::function<bool(qint32)> &beingSent, QList<qint32> *closed)
{
    bool ok = false;
    QList<qint32> found;
    {
        // The column compares without case: the query only narrows, the text itself decides.
        QSqlQuery rows = Db::select(db,
            QStringLiteral("SELECT faxid, last_try, current_status FROM faxes WHERE current_status = 'pending' "
                           "OR current_status LIKE 'retry %'"),
            {}, &ok);
        while (ok && rows.next()) {
            if (marksASendBegun(rows.value(2))
                && attemptCount(rows.value(1)) > attemptsTheStatusTellsOf(rows.value(2).toString()))
                found.append(rows.value(0).toInt());
        }
    }
    if (!ok)
        return false;
    for (const qint32 faxid : std::as_const(found)) {
        if (beingSent(faxid) || unaccounted(faxid))
            continue;
        // Every try counted, as for any row that ended: the queue never takes it up again.
        if (!Db::exec(db,
                QStringLiteral(
                    "UPDATE faxes SET current_status = ?, last_try = max(last_try, total_tries) WHERE faxid = ?"),
                { kEndedDuringTheSend, faxid }))
            return false;
        closed->append(faxid);
    }
    return true;
}

} // namespace FaxQueueOutcome
