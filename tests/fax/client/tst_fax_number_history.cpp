/*
 * Checks that remembered fax recipients survive a round trip through the settings store in the
 * right order. The cases fill the store through save or by writing its numbered keys directly,
 * then read it back with load and compare numbers, names and companies. Since save takes both the
 * new recipient and the list to put behind it, a run of faxes is played out by passing each save a
 * fresh load.
 */
#include "core/settings.h"
#include "fax/client/fax_number_history.h"
#include "support/fixture.h"

#include <QTest>

namespace {

const QString kSection = QStringLiteral("faxnumberhistory");

QStringList numbers(const QList<RememberedRecipient> &history)
{
    QStringList list;
    for (const RememberedRecipient &entry : history)
        list << entry.number;
    return list;
}

// Name and company are built from the number, so an entry that picked up another's fields shows:
// "B" must carry "name of B".
RememberedRecipient recipient(const QString &number)
{
    return { number, QStringLiteral("name of ") + number, QStringLiteral("company of ") + number };
}

} // namespace

class TestFaxNumberHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A, B, C remembered and a fax to B: B, A, C, each with its own name and company.
    void sentRecipientComesFirst()
    {
        ProgramFolderFixture fixture(4);
        // The first save gets an empty list to start from nothing; saving C, B, A in that order
        // then leaves A in front.
        FaxNumberHistory::save(recipient("C"), {});
        FaxNumberHistory::save(recipient("B"), FaxNumberHistory::load());
        FaxNumberHistory::save(recipient("A"), FaxNumberHistory::load());
        QCOMPARE(numbers(FaxNumberHistory::load()), QStringList({ "A", "B", "C" }));

        FaxNumberHistory::save(recipient("B"), FaxNumberHistory::load());
        const QList<RememberedRecipient> history = FaxNumberHistory::load();
        QCOMPARE(numbers(history), QStringList({ "B", "A", "C" }));
        QCOMPARE(history.at(1).name, QStringLiteral("name of A"));
        QCOMPARE(history.at(2).company, QStringLiteral("company of C"));
        // Read past load, to show that the newest recipient is really stored under number 1.
        QCOMPARE(Settings::read(kSection, QStringLiteral("faxnumber1"), QString()), QStringLiteral("B"));
    }

    // Ten remembered and a new one: the oldest goes to key 11, which is never read.
    void oldestDropsOutAtEleven()
    {
        ProgramFolderFixture fixture(4);
        // With "new" in front, entry k moves to key k + 1: "9" lands on key 10, the last one load
        // returns.
        QList<RememberedRecipient> ten;
        for (int k = 1; k <= 10; ++k)
            ten << recipient(QString::number(k));
        FaxNumberHistory::save(recipient("new"), ten);
        QCOMPARE(Settings::read(kSection, QStringLiteral("faxnumber11"), QString()), QStringLiteral("10"));
        const QList<RememberedRecipient> history = FaxNumberHistory::load();
        QCOMPARE(history.size(), 10);
        QCOMPARE(history.first().number, QStringLiteral("new"));
        QCOMPARE(history.last().number, QStringLiteral("9"));
    }

    // Empty keys are passed over; a typed number finds its entry trimmed; an empty number
    // box writes nothing.
    void packedAndFound()
    {
        ProgramFolderFixture fixture(4);
        // Number 2 is left unset, so the recipient stored under 3 must come back second.
        Settings::write(kSection, QStringLiteral("faxnumber1"), QStringLiteral("555-0196"));
        Settings::write(kSection, QStringLiteral("faxname1"), QStringLiteral("Kim"));
        Settings::write(kSection, QStringLiteral("faxnumber3"), QStringLiteral("555-0100"));
        Settings::write(kSection, QStringLiteral("faxcompany3"), QStringLiteral("Acme"));
        const QList<RememberedRecipient> history = FaxNumberHistory::load();
        QCOMPARE(numbers(history), QStringList({ "555-0196", "555-0100" }));

        const std::optional<RememberedRecipient> found
            = FaxNumberHistory::entryFor(history, QStringLiteral(" 555-0100 "));
        QVERIFY(found);
        QCOMPARE(found->company, QStringLiteral("Acme"));
        QVERIFY(!FaxNumberHistory::entryFor(history, QString()));
        // Both stored numbers begin with 555, yet only a whole number matches.
        QVERIFY(!FaxNumberHistory::entryFor(history, QStringLiteral("555")));

        FaxNumberHistory::save(recipient(QString()), history);
        QCOMPARE(numbers(FaxNumberHistory::load()), QStringList({ "555-0196", "555-0100" }));
    }
};

QTEST_MAIN(TestFaxNumberHistory)
#include "tst_fax_number_history.moc"
