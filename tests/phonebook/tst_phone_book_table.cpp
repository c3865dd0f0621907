// The phone book table of voice.mdb: the column table against the schema, a row's way in and
// out, values that look like SQL, and the lookups other windows make.

#include "core/database.h"
#include "core/schema.h"
#include "phonebook/phone_book_table.h"
#include "support/fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using PhoneBook::Field;
using PhoneBook::LookupKey;
using PhoneBook::PhoneBookFile;
using PhoneBook::PhoneEntry;

namespace {

// Checks the phone book table through PhoneBookFile against a real database in a temporary program
// folder. A test makes the folder, has the missing databases created, adds rows with entryWith and
// insert, and reads them back through a book of its own. A field not given to entryWith stays
// Null, which the tests keep apart from an empty text. The last test leaves out the creation step
// to see how a book behaves without its file.
PhoneEntry entryWith(const QString &lastName, std::initializer_list<std::pair<Field, QString>> texts = {})
{
    PhoneEntry entry;
    entry[Field::LastName] = lastName;
    for (const auto &[field, text] : texts)
        entry[field] = text;
    return entry;
}

// The book lives only for this call, so the row is read back later through another one. A failed
// insert gives -1, which the callers that check for an id above 0 catch.
qint64 insert(const PhoneEntry &entry)
{
    PhoneBookFile book;
    const std::optional<qint64> id = book.insert(entry);
    return id.value_or(-1);
}

} // namespace

class TestPhoneBookTable : public QObject {
    Q_OBJECT

private slots:
    void init() { resetAllGlobals(); }

    void everyColumnIsInTheSchemaOnce()
    {
        const Schema::Table *table = Schema::findTable(QStringLiteral("phone_book"));
        QVERIFY(table);
        QStringList named;
        for (const PhoneBook::ColumnInfo &info : PhoneBook::columns()) {
            // A column's position in the table must equal the number of its field, since the names
            // gathered so far give the expected number.
            QCOMPARE(int(info.field), int(named.size()));
            QVERIFY2(Schema::findColumn(*table, QLatin1String(info.column)), info.column);
            named << QLatin1String(info.column);
        }
        // These two columns hold no text field, so they are added by hand. After duplicates are
        // dropped the count must equal the schema's: a column named twice or left out makes it
        // fall short.
        named << QStringLiteral("usehandle") << QStringLiteral("phone_id");
        named.removeDuplicates();
        QCOMPARE(named.size(), qsizetype(table->columns.size()));
        QStringList loaded;
        for (const Field field : PhoneBook::loadOrder())
            loaded << QLatin1String(PhoneBook::column(field).column);
        loaded.removeDuplicates();
        // The load order has to reach each text field; names are made unique first, so this checks
        // coverage and not the order itself.
        QCOMPARE(loaded.size(), qsizetype(PhoneBook::kTextFields));
    }

    void aRowIsInsertedReadUpdatedAndRemoved()
    {
        ProgramFolderFixture folder;
        QVERIFY(createMissingDatabases());
        // The blanks around the name are there to show that the table stores a text untrimmed.
        PhoneEntry entry = entryWith(QStringLiteral(" Lee "), { { Field::Country, QStringLiteral("Wales") } });
        entry.usehandle = 1;
        PhoneBookFile book;
        const std::optional<qint64> id = book.insert(entry);
        QVERIFY(id && *id > 0);

        std::optional<PhoneEntry> read = book.read(*id);
        QVERIFY(read);
        QCOMPARE(read->phoneId, *id);
        QCOMPARE(read->text(Field::LastName), QStringLiteral(" Lee "));
        QCOMPARE(read->text(Field::Country), QStringLiteral("Wales"));
        // FirstName was not set, so it must come back as Null and not as an empty text.
        QVERIFY(!(*read)[Field::FirstName]);
        QCOMPARE(read->usehandle, std::optional<int>(1));

        entry[Field::FirstName] = QString(""); // an empty text, not Null
        QCOMPARE(book.update(*id, entry), PhoneBook::UpdateResult::Updated);
        read = book.read(*id);
        QVERIFY((*read)[Field::FirstName] && read->text(Field::FirstName).isEmpty());

        QVERIFY(book.remove(*id));
        QVERIFY(!book.read(*id));
        // Updating a row that is gone is told apart from a failed statement: NoRow here, Failed
        // when the file cannot be opened.
        QCOMPARE(book.update(*id, entry), PhoneBook::UpdateResult::NoRow);
    }

    // The SIP lines take direct calls from these; a station with two adapters gives both.
    void stationAddressesAreEveryAddressOfTheEntries()
    {
        ProgramFolderFixture folder;
        QVERIFY(createMissingDatabases());
        // Two blanks separate the addresses, so splitting must not yield an empty address between
        // them. The entries with a Null or blank address add nothing to the list either.
        QVERIFY(insert(entryWith(
                    QStringLiteral("Two adapters"), { { Field::IpAddress, QStringLiteral("192.0.2.7  10.1.1.1") } }))
            > 0);
        QVERIFY(insert(entryWith(QStringLiteral("No address"))) > 0);
        QVERIFY(insert(entryWith(QStringLiteral("Blank"), { { Field::IpAddress, QStringLiteral(" ") } })) > 0);
        QVERIFY(insert(entryWith(QStringLiteral("One"), { { Field::IpAddress, QStringLiteral("198.51.100.3") } })) > 0);
        PhoneBookFile book;
        QCOMPARE(book.stationAddresses(), (QStringList { "192.0.2.7", "10.1.1.1", "198.51.100.3" }));
    }

    void textsThatLookLikeSqlAreStoredVerbatim()
    {
        ProgramFolderFixture folder;
        QVERIFY(createMissingDatabases());
        const QStringList texts = { QStringLiteral("O'Brien"), QStringLiteral("say \"hi\""), QStringLiteral("a; b"),
            QStringLiteral("x -- y"), QStringLiteral("'); DROP TABLE phone_book; --") };
        PhoneEntry entry;
        // The five texts are dealt out in turn, field 0 and field 5 both getting the first one, so
        // every text column is written with one of them.
        for (int i = 0; i < PhoneBook::kTextFields; ++i)
            entry.texts[size_t(i)] = texts.at(i % texts.size());
        const qint64 id = insert(entry);
        QVERIFY(id > 0);
        PhoneBookFile book;
        const std::optional<PhoneEntry> read = book.read(id);
        QVERIFY(read);
        QCOMPARE(read->texts, entry.texts);
        // The lookup value passes through SQL as well, so the phone text with its special
        // characters must also find its own row.
        QCOMPARE(book.findByKey(LookupKey::PhoneOrFax, entry.text(Field::Phone))->phoneId, id);
    }

    void eachLookupComparesItsOwnColumns_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("found"); // last name of the row found, "" none

        // The key travels through the data table as an int and is cast back to LookupKey in the
        // test.
        const auto row = [](const char *name, LookupKey key, const char *value, const char *found) {
            QTest::newRow(name) << int(key) << QString::fromUtf8(value) << QString::fromUtf8(found);
        };
        row("phone", LookupKey::PhoneOrFax, "4420", "Phone");
        row("fax", LookupKey::PhoneOrFax, "4421", "Fax");
        // First holds 555 as its fax and Second holds it as its phone. The lower id wins,
        // whichever of the two columns matched.
        row("first of two in id order", LookupKey::PhoneOrFax, "555", "First");
        row("phone alone", LookupKey::Phone, "4421", "");
        row("fax alone", LookupKey::Fax, "4421", "Fax");
        row("ip address", LookupKey::IpAddress, "10.0.0.7", "Ip");
        row("ip is not a phone", LookupKey::PhoneOrFax, "10.0.0.7", "");
        row("handle", LookupKey::Handle, "ann42", "Handle");
        row("handle is not an ip address", LookupKey::IpAddress, "ann42", "");
        // Several rows could be mistaken for this one: the row named Null has no handle at all and
        // comes first, so it would be found if Null counted as equal to an empty text.
        row("an empty text is not Null", LookupKey::Handle, "", "EmptyHandle");
        row("no partial match", LookupKey::Phone, "442", "");
    }

    void eachLookupComparesItsOwnColumns()
    {
        QFETCH(int, key);
        QFETCH(QString, value);
        QFETCH(QString, found);
        ProgramFolderFixture folder;
        QVERIFY(createMissingDatabases());
        insert(entryWith(QStringLiteral("Null")));
        insert(entryWith(QStringLiteral("Phone"), { { Field::Phone, "4420" }, { Field::Handle, "h1" } }));
        insert(entryWith(QStringLiteral("Fax"), { { Field::Fax, "4421" }, { Field::Handle, "h2" } }));
        insert(entryWith(QStringLiteral("First"), { { Field::Fax, "555" }, { Field::Handle, "h3" } }));
        insert(entryWith(QStringLiteral("Second"), { { Field::Phone, "555" }, { Field::Handle, "h4" } }));
        insert(entryWith(QStringLiteral("Ip"), { { Field::IpAddress, "10.0.0.7" }, { Field::Handle, "h5" } }));
        // The handle and the address are of the wrong kind for each other on purpose, so a lookup
        // that compared the other column would find this row.
        insert(entryWith(QStringLiteral("Handle"), { { Field::Handle, "ann42" }, { Field::IpAddress, "h6" } }));
        insert(entryWith(QStringLiteral("EmptyHandle"), { { Field::Handle, "" } }));

        PhoneBookFile book;
        const std::optional<PhoneEntry> entry = book.findByKey(LookupKey(key), value);
        // No row gives a null string, which Qt compares as equal to the empty text that stands for
        // "none".
        QCOMPARE(entry ? entry->text(Field::LastName) : QString(), found);
    }

    // A ring reads the caller's name and company alone; a file without one of their columns
    // is read whole, the column Null.
    void aLookupOfSomeFieldsReadsThoseAlone()
    {
        ProgramFolderFixture folder;
        QVERIFY(createMissingDatabases());
        const qint64 id = insert(entryWith(QStringLiteral("Lee"),
            { { Field::FirstName, "Ann" }, { Field::Company, "Acme" }, { Field::Phone, "4420" } }));
        const Field named[] = { Field::FirstName, Field::Company };
        {
            PhoneBookFile book;
            const std::optional<PhoneEntry> entry
                = book.findByKey(LookupKey::PhoneOrFax, QStringLiteral("4420"), named);
            QVERIFY(entry);
            QCOMPARE(entry->phoneId, id);
            QCOMPARE(entry->text(Field::FirstName), QStringLiteral("Ann"));
            QCOMPARE(entry->text(Field::Company), QStringLiteral("Acme"));
            // The row has a last name and a phone in the file. They are Null here because they
            // were not asked for, even though the phone is the column that matched.
            QVERIFY(!(*entry)[Field::LastName]);
            QVERIFY(!(*entry)[Field::Phone]);
            QVERIFY(!book.findByKey(LookupKey::PhoneOrFax, QStringLiteral("4421"), named));
        }
        QVERIFY(QSqlQuery(Db::sharedVoice()).exec(QStringLiteral("ALTER TABLE phone_book DROP COLUMN cname")));
        // The shared connection is closed first, so the next book opens the file afresh and meets
        // the table without the column.
        Db::closeShared();
        PhoneBookFile book;
        const std::optional<PhoneEntry> entry = book.findByKey(LookupKey::PhoneOrFax, QStringLiteral("4420"), named);
        QVERIFY(entry);
        QCOMPARE(entry->text(Field::FirstName), QStringLiteral("Ann"));
        // The last name was not asked for; finding it filled shows that the whole row was read
        // this time.
        QCOMPARE(entry->text(Field::LastName), QStringLiteral("Lee"));
        QVERIFY(!(*entry)[Field::Company]);
    }

    // The lookups run on every ring: each must reach its rows through the column's index,
    // without building a temporary table.
    void eachLookupUsesAnIndex()
    {
        ProgramFolderFixture folder;
        QVERIFY(createMissingDatabases());
        PhoneBookFile book;
        for (const LookupKey key :
            { LookupKey::PhoneOrFax, LookupKey::Phone, LookupKey::Fax, LookupKey::IpAddress, LookupKey::Handle }) {
            QSqlQuery plan(book.database());
            const QString sql = PhoneBook::lookupStatement(key);
            QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
            // Qt's SQLite driver refuses to run a statement whose placeholders are not all bound,
            // and the number of placeholders can differ between the keys. The value does not
            // matter, as only the plan is asked for.
            for (qsizetype i = 0; i < sql.count(u'?'); ++i)
                plan.addBindValue(QStringLiteral("1"));
            QVERIFY(plan.exec());
            QStringList steps;
            // The fourth column of SQLite's query plan holds the readable description of the step.
            while (plan.next())
                steps << plan.value(3).toString();
            const QString shown = steps.join(u'\n');
            // The three checks belong together: an index must be used, the table must not be
            // walked row by row, and no temporary tree may be built for sorting or removing
            // duplicates.
            QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("USING (COVERING )?INDEX"))), qPrintable(shown));
            QVERIFY2(!shown.contains(QLatin1String("SCAN phone_book")), qPrintable(shown));
            QVERIFY2(!shown.contains(QLatin1String("TEMP B-TREE")), qPrintable(shown));
        }
    }

    void aMissingFileStoresNothingAndSaysWhy()
    {
        // The databases are not created here, so the folder has no voice.mdb.
        ProgramFolderFixture folder;
        PhoneBookFile book;
        QVERIFY(!book.isOpen());
        QCOMPARE(book.error(), QStringLiteral("the file voice.mdb does not exist"));
        QVERIFY(!book.insert(entryWith(QStringLiteral("Lee"))));
        QCOMPARE(book.update(1, entryWith(QStringLiteral("Lee"))), PhoneBook::UpdateResult::Failed);
        QVERIFY(!book.findByKey(LookupKey::Phone, QStringLiteral("1")));
        QCOMPARE(book.error(), QStringLiteral("the file voice.mdb does not exist"));
        // SQLite by default creates a file it is asked to open, so a failed open, insert or lookup
        // must not leave an empty database behind.
        QVERIFY(!QFile::exists(folder.path("voice.mdb")));
    }
};

QTEST_MAIN(TestPhoneBookTable)
#include "tst_phone_book_table.moc"
