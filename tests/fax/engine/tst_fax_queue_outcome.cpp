// The queue row's side of a send without any line: the mark a send leaves when it begins, the
// outcome written when it ends (or kept, and written by the kept writes' registry, while the
// queue cannot be written), and the start pass that closes the rows a killed program left
// marked.
#include "core/database.h"
#include "core/kept_writes.h"
#include "core/schema.h"
#include "fax/engine/fax_queue_outcome.h"
#include "platform/fax/fax_engine_control.h"
#include "support/fixture.h"
#include "support/held_database.h"
#include "support/kept_writes_timer.h"

#include <QSqlQuery>
#include <QTest>

#include <optional>
#include <utility>

namespace {

const QString kConnection = QStringLiteral("outcome test");
const QString kEnded = QStringLiteral("send failed,the program ended during the send");

struct Row {
    QVariant status; // a null QVariant: no status at all
    int lastTry = 0;
    int totalTries = 1;
};

qint32 queueByHand(const QSqlDatabase &db, const Row &row)
{
    if (!Db::exec(db,
            QStringLiteral("INSERT INTO faxes (tofax, attachments, total_tries, last_try, current_status) "
                           "VALUES ('5550196', 'zrf1.tif+', ?, ?, ?)"),
            { row.totalTries, row.lastTry, row.status }))
        return 0;
    return Db::scalar(db, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
}

std::pair<QVariant, int> stateOf(const QSqlDatabase &db, qint32 faxid)
{
    QSqlQuery row
        = Db::select(db, QStringLiteral("SELECT current_status, last_try FROM faxes WHERE faxid = ?"), { faxid });
    if (!row.next())
        return {};
    return { row.value(0), row.value(1).toInt() };
}

struct Outcome {
    QString status;
    int lastTry = 0;
    QString pages;
    QString retryAt; // "hour:minute" of the next try; empty: none written
};

Outcome outcomeOf(const QSqlDatabase &db, qint32 faxid)
{
    QSqlQuery row = Db::select(db,
        QStringLiteral(
            "SELECT current_status, last_try, pages, a_send_hour, a_send_minutes FROM faxes WHERE faxid = ?"),
        { faxid });
    if (!row.next())
        return {};
    const QString hour = row.value(3).toString();
    return { row.value(0).toString(), row.value(1).toInt(), row.value(2).toString(),
        hour.isEmpty() ? QString() : hour + u':' + row.value(4).toString() };
}

FaxQueueOutcome::Completion completionOf(qint32 faxid, qint32 code, const QString &result, qint32 pages)
{
    return { Db::faxPath(), faxid, code, result, pages, QDateTime(QDate(2026, 12, 14), QTime(13, 59)) };
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestFaxQueueOutcome : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(KeptWrites::writeAllNow()); }

    // The outcome of an attempt counted before it was dialled: every try counted once it ended
    // for good, a retry one minute after the end while tries remain, and a stop by the
    // program giving its try back with its status as it was; every row counts the pages the
    // far end confirmed.
    void theOutcomeIsWrittenIntoItsRow_data()
    {
        QTest::addColumn<int>("lastTry"); // counted, the attempt that ended included
        QTest::addColumn<int>("totalTries");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("sent") << 1 << 3 << 0 << QStringLiteral("Send Ok")
                              << Outcome { QStringLiteral("send ok"), 3, QStringLiteral("4"), {} };
        QTest::newRow("the far end said no (14)")
            << 1 << 3 << 14 << QStringLiteral("Remote refused")
            << Outcome { QStringLiteral("Remote refused"), 3, QStringLiteral("4"), {} };
        QTest::newRow("pages that cannot be made")
            << 1 << 3 << 1001 << QStringLiteral("page 2 unreadable")
            << Outcome { QStringLiteral("send failed,page 2 unreadable"), 3, QStringLiteral("4"), {} };
        QTest::newRow("busy, tries left")
            << 1 << 3 << 13 << QStringLiteral("Busy")
            << Outcome { QStringLiteral("retry 1 of 2, Busy"), 1, QStringLiteral("4"), QStringLiteral("14:0") };
        QTest::newRow("busy, the last try")
            << 3 << 3 << 13 << QStringLiteral("Busy")
            << Outcome { QStringLiteral("send failed,Busy"), 3, QStringLiteral("4"), {} };
        QTest::newRow("stopped by the program")
            << 2 << 3 << int(Fax::EngineControl::StoppedByProgram) << QStringLiteral("Stopped")
            << Outcome { QStringLiteral("retry 1 of 2, Busy"), 1, QStringLiteral("4"), {} };
    }
    void theOutcomeIsWrittenIntoItsRow()
    {
        QFETCH(int, lastTry);
        QFETCH(int, totalTries);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(Outcome, expected);
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        const qint32 faxid = queueByHand(db, { QStringLiteral("retry 1 of 2, Busy"), lastTry, totalTries });
        QVERIFY(Db::exec(db, QStringLiteral("UPDATE faxes SET pages = '7' WHERE faxid = ?"), { faxid }));

        QString problem;
        QVERIFY(FaxQueueOutcome::record(completionOf(faxid, code, result, 4), &problem));
        QVERIFY(problem.isEmpty());
        QVERIFY(!FaxQueueOutcome::unaccounted(faxid));
        const Outcome written = outcomeOf(db, faxid);
        QCOMPARE(written.status, expected.status);
        QCOMPARE(written.lastTry, expected.lastTry);
        QCOMPARE(written.pages, expected.pages);
        if (!expected.retryAt.isEmpty())
            QCOMPARE(written.retryAt, expected.retryAt);
    }

    // While another program holds the queue in a write transaction the outcome is kept: its
    // row is not sent again nor closed by the start pass, and the registry writes it once the
    // hold ends; a row gone meanwhile needs nothing.
    void anOutcomeThatCannotBeWrittenIsKeptUntilTheQueueIsFree()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const int busyTimeout = Db::busyTimeout();
        Db::setBusyTimeout(100);
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        const qint32 sent = queueByHand(db, { QStringLiteral("pending"), 1, 2 });
        const qint32 gone = queueByHand(db, { QStringLiteral("pending"), 1, 2 });
        std::optional<HeldDatabase> another(std::in_place, Db::faxPath());
        QVERIFY(another->held());

        QString problem;
        QVERIFY(!FaxQueueOutcome::record(completionOf(sent, 0, QStringLiteral("Send Ok"), 3), &problem));
        QVERIFY(!problem.isEmpty());
        QVERIFY(!FaxQueueOutcome::record(completionOf(gone, 13, QStringLiteral("Busy"), 0), &problem));
        QVERIFY(FaxQueueOutcome::unaccounted(sent));
        QVERIFY(KeptWrites::isKept(KeptWrites::Kind::FaxOutcomes));
        QVERIFY(fireKeptWritesTimer());
        QVERIFY(FaxQueueOutcome::unaccounted(sent));

        another.reset();
        QVERIFY(Db::exec(db, QStringLiteral("DELETE FROM faxes WHERE faxid = ?"), { gone }));
        QList<qint32> closed;
        QVERIFY(FaxQueueOutcome::closeEndedDuringTheSend(
            db, [](qint32) { return false; }, &closed));
        QVERIFY(closed.isEmpty());
        QCOMPARE(outcomeOf(db, sent).status, QStringLiteral("pending"));

        QVERIFY(fireKeptWritesTimer());
        QVERIFY(!FaxQueueOutcome::unaccounted(sent));
        QVERIFY(!FaxQueueOutcome::unaccounted(gone));
        QVERIFY(!KeptWrites::isKept(KeptWrites::Kind::FaxOutcomes));
        const Outcome written = outcomeOf(db, sent);
        QCOMPARE(written.status, QStringLiteral("send ok"));
        QCOMPARE(written.lastTry, 2);
        QCOMPARE(written.pages, QStringLiteral("3"));
        Db::setBusyTimeout(busyTimeout);
    }

    // The start pass closes a row only where a send marked it as begun and counted a try its
    // status has no outcome for; every try is counted then. Rows queued by hand without the
    // mark wait for their try whatever their last_try says, and rows that ended or wait for
    // their next retry stay as they are.
    void onlyRowsASendMarkedAreClosed()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        const struct {
            const char *name;
            Row row;
            QVariant after; // the status afterwards; kEnded: closed
        } cases[] = {
            { "pending, first try cut", { QStringLiteral("pending"), 1, 1 }, kEnded },
            { "pending, tries left", { QStringLiteral("pending"), 1, 3 }, kEnded },
            { "retry cut", { QStringLiteral("retry 1 of 2, Busy"), 2, 3 }, kEnded },
            { "last retry cut", { QStringLiteral("retry 2 of 2, Call dropped"), 3, 3 }, kEnded },
            { "by hand, no status, two more tries", { QVariant(), 1, 3 }, QVariant() },
            { "by hand, no status, no try left", { QVariant(), 1, 1 }, QVariant() },
            { "by hand, empty status", { QStringLiteral(""), 2, 2 }, QStringLiteral("") },
            { "by hand, a note of its own", { QStringLiteral("queued by Ann"), 1, 3 },
                QStringLiteral("queued by Ann") },
            { "by hand, retry later", { QStringLiteral("retry later"), 1, 3 }, QStringLiteral("retry later") },
            { "by hand, Pending", { QStringLiteral("Pending"), 1, 3 }, QStringLiteral("Pending") },
            { "by hand, PENDING", { QStringLiteral("PENDING"), 2, 2 }, QStringLiteral("PENDING") },
            { "by hand, the retry text in another case", { QStringLiteral("Retry 1 of 2, Busy"), 2, 3 },
                QStringLiteral("Retry 1 of 2, Busy") },
            { "by hand, retry with no count", { QStringLiteral("retry 1 of many"), 2, 3 },
                QStringLiteral("retry 1 of many") },
            { "waiting for a fax device", { QStringLiteral("pending: no active line is the fax device"), 1, 3 },
                QStringLiteral("pending: no active line is the fax device") },
            { "pending, first try due", { QStringLiteral("pending"), 0, 3 }, QStringLiteral("pending") },
            { "retry due", { QStringLiteral("retry 1 of 2, Busy"), 1, 3 }, QStringLiteral("retry 1 of 2, Busy") },
            { "sent", { QStringLiteral("send ok"), 1, 1 }, QStringLiteral("send ok") },
            { "failed", { QStringLiteral("send failed,No answer"), 2, 2 }, QStringLiteral("send failed,No answer") },
            { "cancelled", { QStringLiteral("Cancelled by operator"), 1, 1 }, QStringLiteral("Cancelled by operator") },
        };
        QList<qint32> ids;
        for (const auto &c : cases) {
            ids.append(queueByHand(db, c.row));
            QVERIFY(ids.last() > 0);
        }
        QList<qint32> closed;
        QVERIFY(FaxQueueOutcome::closeEndedDuringTheSend(
            db, [](qint32) { return false; }, &closed));
        QList<qint32> expectedClosed;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const auto &c = cases[i];
            const bool ends = c.after == kEnded;
            if (ends)
                expectedClosed.append(ids.at(i));
            const auto [status, lastTry] = stateOf(db, ids.at(i));
            QVERIFY2(status.toString() == c.after.toString() && status.isNull() == c.after.isNull(), c.name);
            QVERIFY2(lastTry == (ends ? c.row.totalTries : c.row.lastTry), c.name);
        }
        QCOMPARE(closed, expectedClosed);
    }

    // A hand-queued note that only resembles the mark is not the mark: the send's beginning
    // writes the mark over it, so a kill during that send leaves a row the start closes. The
    // program's own retry text stays as it is, telling of its tries.
    void aSendWritesItsMarkOverANoteLikeIt_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("marked");
        QTest::newRow("retry later") << QStringLiteral("retry later") << QStringLiteral("pending");
        QTest::newRow("Pending") << QStringLiteral("Pending") << QStringLiteral("pending");
        QTest::newRow("pending with a blank") << QStringLiteral("pending ") << QStringLiteral("pending");
        QTest::newRow("Retry 1 of 2, Busy") << QStringLiteral("Retry 1 of 2, Busy") << QStringLiteral("pending");
        QTest::newRow("the program's retry")
            << QStringLiteral("retry 1 of 2, Busy") << QStringLiteral("retry 1 of 2, Busy");
    }
    void aSendWritesItsMarkOverANoteLikeIt()
    {
        QFETCH(QString, status);
        QFETCH(QString, marked);
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        const qint32 faxid = queueByHand(db, { status, 1, 3 });
        QVERIFY(FaxQueueOutcome::countAttempt(db, faxid));
        QCOMPARE(stateOf(db, faxid), std::make_pair(QVariant(marked), 2));

        QList<qint32> closed;
        QVERIFY(FaxQueueOutcome::closeEndedDuringTheSend(
            db, [](qint32) { return false; }, &closed));
        QCOMPARE(closed, QList<qint32> { faxid });
        QCOMPARE(stateOf(db, faxid), std::make_pair(QVariant(kEnded), 3));
    }

    // The mark is what a send writes as it begins: a row queued by hand with no status is
    // dialled, and only once its send began does a kill leave it to be closed. A row a line
    // sends now is left to that line.
    void aSendMarksItsRowAsItBegins()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        const qint32 begun = queueByHand(db, { QVariant(), 1, 3 });
        const qint32 waiting = queueByHand(db, { QVariant(), 1, 3 });
        const qint32 beingSent = queueByHand(db, { QStringLiteral("queued by Ann"), 0, 2 });
        QVERIFY(FaxQueueOutcome::countAttempt(db, begun));
        QVERIFY(FaxQueueOutcome::countAttempt(db, beingSent));
        QCOMPARE(stateOf(db, begun), std::make_pair(QVariant(QStringLiteral("pending")), 2));
        QCOMPARE(stateOf(db, beingSent), std::make_pair(QVariant(QStringLiteral("pending")), 1));

        QList<qint32> closed;
        QVERIFY(FaxQueueOutcome::closeEndedDuringTheSend(
            db, [beingSent](qint32 faxid) { return faxid == beingSent; }, &closed));
        QCOMPARE(closed, QList<qint32> { begun });
        QCOMPARE(stateOf(db, begun), std::make_pair(QVariant(kEnded), 3));
        QCOMPARE(stateOf(db, waiting).second, 1);
        QVERIFY(stateOf(db, waiting).first.isNull());
        QCOMPARE(stateOf(db, beingSent), std::make_pair(QVariant(QStringLiteral("pending")), 1));
    }
};

QTEST_MAIN(TestFaxQueueOutcome)
#include "tst_fax_queue_outcome.moc"
