// The registry of writes kept until they can be made: each kind is tried on the registry's one
// timer until its owner says nothing is left, and once more when the end asks; a kind that
// still fails then stays kept, and the kinds are tried in their order.
#include "core/kept_writes.h"
#include "support/kept_writes_timer.h"

#include <QList>
#include <QTest>

#include <array>

using Kind = KeptWrites::Kind;

namespace {

constexpr std::array kAllKinds
    = { Kind::WholeFiles, Kind::ErrorLogs, Kind::FaxCompanions, Kind::MessageNotices, Kind::FaxOutcomes };

// An owner as the registry sees one: it writes at once when it can, else keeps its write.
struct Owner {
    Kind kind = Kind::WholeFiles;
    bool writable = false;
    int written = 0;
    QList<Kind> *tries = nullptr;

    bool writeKept()
    {
        if (tries)
            tries->append(kind);
        if (!writable)
            return false;
        ++written;
        return true;
    }
    void write()
    {
        if (writable)
            ++written;
        else
            KeptWrites::keep(kind, [this] { return writeKept(); });
    }
};

// Who tries a kept write: the registry's timer or the end.
enum class Trier { Timer, End };

struct Try {
    Trier by = Trier::Timer;
    bool writable = false;
};

} // namespace

Q_DECLARE_METATYPE(Try)

class TestKeptWrites : public QObject {
    Q_OBJECT

    QList<Owner *> m_owners;

    Owner &owner(Kind kind, QList<Kind> *tries = nullptr)
    {
        m_owners.append(new Owner { kind, false, 0, tries });
        return *m_owners.last();
    }

private Q_SLOTS:
    // Whatever a test left kept is written, so the next starts with nothing kept.
    void cleanup()
    {
        for (Owner *kept : std::as_const(m_owners)) {
            kept->writable = true;
            kept->tries = nullptr;
        }
        QVERIFY(KeptWrites::writeAllNow());
        QVERIFY(!armedKeptWritesTimer());
        qDeleteAll(m_owners);
        m_owners.clear();
    }

    // After each try the kind is kept, and the timer armed, exactly while its write fails.
    void aKindIsTriedUntilItIsWritten_data()
    {
        QTest::addColumn<bool>("writableAtOnce");
        QTest::addColumn<QList<Try>>("tries");
        QTest::newRow("written at once") << true << QList<Try> {};
        QTest::newRow("kept, written by the timer") << false << QList<Try> { { Trier::Timer, true } };
        QTest::newRow("kept past a failing tick")
            << false << QList<Try> { { Trier::Timer, false }, { Trier::Timer, true } };
        QTest::newRow("written by the end's try") << false << QList<Try> { { Trier::End, true } };
        QTest::newRow("still failing at the end, written by the timer after")
            << false << QList<Try> { { Trier::End, false }, { Trier::Timer, false }, { Trier::Timer, true } };
    }
    void aKindIsTriedUntilItIsWritten()
    {
        QFETCH(bool, writableAtOnce);
        QFETCH(QList<Try>, tries);
        Owner &files = owner(Kind::WholeFiles);
        files.writable = writableAtOnce;
        files.write();
        QCOMPARE(KeptWrites::isKept(Kind::WholeFiles), !writableAtOnce);
        QCOMPARE(armedKeptWritesTimer() != nullptr, !writableAtOnce);
        for (const Try &attempt : std::as_const(tries)) {
            files.writable = attempt.writable;
            if (attempt.by == Trier::End)
                QCOMPARE(KeptWrites::writeAllNow(), attempt.writable);
            else
                QVERIFY(fireKeptWritesTimer());
            QCOMPARE(KeptWrites::isKept(Kind::WholeFiles), !attempt.writable);
            QCOMPARE(armedKeptWritesTimer() != nullptr, !attempt.writable);
        }
        QCOMPARE(files.written, 1);
    }

    // Files before the rows that name them: however they were kept, the kinds are tried in
    // their order, and one that fails does not keep the later ones from their try.
    void kindsAreTriedInTheirOrder()
    {
        QList<Kind> tries;
        for (auto it = kAllKinds.rbegin(); it != kAllKinds.rend(); ++it)
            owner(*it, &tries).write();
        m_owners.at(2)->writable = true; // FaxCompanions
        QVERIFY(!KeptWrites::writeAllNow());
        QCOMPARE(tries, QList<Kind>(kAllKinds.begin(), kAllKinds.end()));
        QVERIFY(!KeptWrites::isKept(Kind::FaxCompanions));
        QVERIFY(KeptWrites::isKept(Kind::WholeFiles));

        tries.clear();
        QVERIFY(fireKeptWritesTimer());
        QCOMPARE(tries, QList<Kind>({ Kind::WholeFiles, Kind::ErrorLogs, Kind::MessageNotices, Kind::FaxOutcomes }));
    }

    // A write that keeps more of its own kind while it runs (the error log writing an entry
    // about its own retry) leaves the kind kept: what it kept meanwhile is tried again.
    void aKindKeptAgainWhileItsWriteRanStaysKept()
    {
        Owner &log = owner(Kind::ErrorLogs);
        log.write();
        bool keptAgain = false;
        KeptWrites::keep(Kind::ErrorLogs, [&] {
            if (!keptAgain) {
                keptAgain = true;
                log.write();
            }
            return true;
        });
        QVERIFY(!KeptWrites::writeAllNow());
        QVERIFY(keptAgain);
        QVERIFY(KeptWrites::isKept(Kind::ErrorLogs));
        QVERIFY(armedKeptWritesTimer());

        log.writable = true;
        QVERIFY(fireKeptWritesTimer());
        QVERIFY(!KeptWrites::isKept(Kind::ErrorLogs));
        QCOMPARE(log.written, 1);
    }

    // The timer is armed through Timer like every timer of the program, under the name the
    // tests that drive it look for.
    void theTimerIsArmedOnceForEveryKind()
    {
        int armed = 0;
        Timer::setObserver([&armed](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Armed && timer.objectName() == QLatin1String(KeptWrites::kTimerName))
                ++armed;
        });
        for (const Kind kind : kAllKinds)
            owner(kind).write();
        Timer::setObserver({});
        QCOMPARE(armed, 1);
    }
};

QTEST_GUILESS_MAIN(TestKeptWrites)
#include "tst_kept_writes.moc"
