// Another program changes the phone book table while the statements that read it are kept
// prepared: each reader gives the same row after a column is added, the table is rebuilt with
// its columns in another order, or a column is removed, and nothing reads past a row; nor while
// the other program adds and drops a column of the phone book and of the fax queue over and
// over as the readers, the phone book window and the fax queue read and write.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "fax/queue/fax_queue.h"
#include "line/caller_identification.h"
#include "line/line_state.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phonebook_form.h"
#include "platform/telephony/sim_driver.h"
#include "script/script_model.h"
#include "support/fixture.h"

#include <QProcess>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

using PhoneBook::Field;
using PhoneBook::LookupKey;
using PhoneBook::PhoneBookFile;

namespace {

const QString kNumber = QStringLiteral("5551234");

// As the office's own tools read and change the file: another process, while the program has
// it open. Its output, or "failed: <its message>".
QString elsewhere(const QString &sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { Db::voicePath(), sql });
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(sqlite.readAllStandardError());
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QString byName(const QSqlQuery &row, const char *column)
{
    return row.value(row.record().indexOf(QLatin1String(column))).toString();
}

QString fieldsOf(const std::optional<PhoneBook::PhoneEntry> &entry)
{
    return entry ? entry->text(Field::FirstName) + u'|' + entry->text(Field::LastName) + u'|'
            + entry->text(Field::Company) + u'|' + entry->text(Field::Handle)
                 : QStringLiteral("none");
}

// A reader that keeps what it prepared between two reads, as the program's own do.
struct Reader {
    std::function<QString()> read;
    std::shared_ptr<void> keeps; // what the reader holds on to between reads
};

using MakeReader = std::function<Reader()>;

Reader keptSelectAll()
{
    return { [] {
                QString fields = QStringLiteral("none");
                Db::readAtOnce(Db::sharedVoice(), QStringLiteral("SELECT * FROM phone_book WHERE phone = ?"),
                    { kNumber }, [&fields](QSqlQuery &row) {
                        if (row.next())
                            fields = byName(row, "fname") + u'|' + byName(row, "sname") + u'|' + byName(row, "cname")
                                + u'|' + byName(row, "handle");
                    });
                return fields;
            },
        nullptr };
}

// A statement prepared afresh on the long-lived connection, after the connection last read the
// table's old form.
Reader freshSelectAll()
{
    return { [] {
                QSqlQuery row = Db::select(
                    Db::sharedVoice(), QStringLiteral("SELECT * FROM phone_book WHERE phone = ?"), { kNumber });
                if (!row.next())
                    return QStringLiteral("none");
                return byName(row, "fname") + u'|' + byName(row, "sname") + u'|' + byName(row, "cname") + u'|'
                    + byName(row, "handle");
            },
        nullptr };
}

// The phone book window's entry read by its phone_id (the one entry's, 1) on a file it keeps open.
Reader ownFileRead()
{
    auto book = std::make_shared<PhoneBookFile>();
    return { [book] { return fieldsOf(book->read(1)); }, book };
}

Reader keptRowCheck()
{
    return { [] {
                bool ran = false;
                const bool found = Db::hasRow(
                    Db::sharedVoice(), QStringLiteral("SELECT * FROM phone_book WHERE phone = ?"), { kNumber }, &ran);
                return ran && found ? QStringLiteral("Ann|Lee|Acme|ann.lee") : QStringLiteral("none");
            },
        nullptr };
}

Reader keptNamedColumns()
{
    return { [] {
                const QString surname = Db::scalar(
                    Db::sharedVoice(), QStringLiteral("SELECT sname FROM phone_book WHERE phone = ?"), { kNumber })
                                            .toString();
                return surname == QLatin1String("Lee") ? QStringLiteral("Ann|Lee|Acme|ann.lee") : surname;
            },
        nullptr };
}

// The dialer's and the phone book window's lookups, on a connection of the file's own.
Reader ownFileLookup(std::vector<Field> fields)
{
    auto book = std::make_shared<PhoneBookFile>();
    return { [book, fields] {
                const auto entry = book->findByKey(LookupKey::Phone, kNumber, fields);
                return fieldsOf(entry);
            },
        book };
}

Reader sharedLookup(std::vector<Field> fields)
{
    auto book = std::make_shared<PhoneBookFile>(PhoneBookFile::OnSharedConnection {});
    return { [book, fields] { return fieldsOf(book->findByKey(LookupKey::PhoneOrFax, kNumber, fields)); }, book };
}

// A line naming the caller who rings.
struct Line {
    Line()
    {
        Tel::SimDriver::reset();
        script.LineDevice.ProviderFile = QStringLiteral("unimdm.tsp");
        script.LineDevice.PortIndex = 1;
    }
    ScriptModel script;
    LineState state;
    CallerIdentification id { script, state, [] { return QStringLiteral("Index 1"); } };
};

Reader lineCallerLookup()
{
    auto line = std::make_shared<Line>();
    return { [line] {
                line->state.CurrentCall = Tel::SimDriver::ring(1, kNumber, QStringLiteral("Caller ID name"), QString());
                line->state.cCallerID = line->id.TapicallerID();
                const CallerDetails details = line->id.TapiCallerDetails();
                return QString(details.name).replace(u' ', u'|') + u'|' + details.company + QStringLiteral("|ann.lee");
            },
        line };
}

// Reads inside a transaction the program opened itself, before and after a statement of its own.
Reader readsInATransaction()
{
    return { [] {
                const QSqlDatabase db = Db::sharedVoice();
                Db::exec(db, QStringLiteral("BEGIN"));
                const QString first = keptSelectAll().read();
                const QString second = freshSelectAll().read();
                Db::exec(db, QStringLiteral("COMMIT"));
                return first == second ? first : first + QStringLiteral(" then ") + second;
            },
        nullptr };
}

// The phone book window's list, kept open and filled again at each read, as its tabs do.
Reader phoneBookWindowList()
{
    auto window = std::make_shared<PhonebookForm>();
    return { [window] {
                window->FillPhoneList(QStringLiteral("*"));
                if (window->model().rowCount() != 1)
                    return QStringLiteral("%1 rows").arg(window->model().rowCount());
                const PhoneListRow row = window->model().row(0);
                const QString read = row.text + u'|' + QStringList(row.cells.begin(), row.cells.end()).join(u'|');
                return read == QStringLiteral("Lee, Ann|Acme||5551234|5551234|ann.lee")
                    ? QStringLiteral("Ann|Lee|Acme|ann.lee")
                    : read;
            },
        window };
}

// Every column of a queue row but its faxid, which the file gives.
QString queueRowText(const FaxQueueRow &row)
{
    QStringList values;
    for (const QString &column : FaxQueue::columnNames().mid(1))
        values << FaxQueue::columnValue(row, column).toString();
    return values.join(u'|');
}

// A queue row with a value of its own in each column.
FaxQueueRow queuedFax()
{
    FaxQueueRow row;
    const QStringList columns = FaxQueue::columnNames();
    for (qsizetype i = 1; i < columns.size(); ++i)
        FaxQueue::setColumnValue(row, columns.at(i), QString::number(i) + QStringLiteral(" ") + columns.at(i));
    return row;
}

QString wholeQueueRow(const std::optional<FaxQueueRow> &row)
{
    if (!row)
        return QStringLiteral("no row");
    return queueRowText(*row) == queueRowText(queuedFax()) ? QStringLiteral("Ann|Lee|Acme|ann.lee")
                                                           : queueRowText(*row);
}

// The fax line's and the fax log's reads of the first queued fax, on the long-lived connection.
Reader faxQueueRowRead()
{
    return { [] { return wholeQueueRow(FaxQueue::rowById(Db::sharedFax(), 1)); }, nullptr };
}

// Send a Fax's queueing and a withdrawal: a row written, read back whole and deleted.
Reader faxQueueWrite()
{
    return { [] {
                const QSqlDatabase db = Db::sharedFax();
                QString error;
                if (!FaxQueue::insertRow(db, queuedFax(), &error))
                    return QStringLiteral("not queued: ") + error;
                const qint32 faxid = Db::scalar(db, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
                const QString read = wholeQueueRow(FaxQueue::rowById(db, faxid));
                return FaxQueue::deleteRow(db, faxid) ? read : QStringLiteral("not deleted");
            },
        nullptr };
}

const std::vector<Field> kNamedFields = { Field::Handle, Field::FirstName, Field::LastName, Field::Company };

// Rebuilt as a tool that sorts columns by name does it: same rows, every column moved.
const QString kRebuildReordered = QStringLiteral(
    "BEGIN;"
    "CREATE TABLE rebuilt AS SELECT website, usehandle, town, sname, salutation, postcode, phone, pager, mobilephone,"
    " jobtitle, ipaddress, homephone, handle, fname, fax, email, directphone, county, country, comment, cname,"
    " address2, address1, phone_id FROM phone_book;"
    "DROP TABLE phone_book; ALTER TABLE rebuilt RENAME TO phone_book; COMMIT;");

} // namespace

Q_DECLARE_METATYPE(MakeReader)

class TestTableChangedElsewhere : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is not installed");
    }
    void init() { resetAllGlobals(); }
    void cleanup() { Db::closeShared(); }

    void keptReadersGiveTheSameRowAfterTheTableChanged_data()
    {
        QTest::addColumn<MakeReader>("makeReader");
        QTest::addColumn<QString>("change");
        const std::pair<const char *, MakeReader> readers[] = {
            { "kept SELECT *", keptSelectAll },
            { "fresh SELECT *", freshSelectAll },
            { "kept row check", keptRowCheck },
            { "kept named columns", keptNamedColumns },
            { "dialer lookup", [] { return ownFileLookup({}); } },
            { "dialer lookup of fields", [] { return ownFileLookup(kNamedFields); } },
            { "phone book entry read", ownFileRead },
            { "shared lookup", [] { return sharedLookup({}); } },
            { "shared lookup of fields", [] { return sharedLookup(kNamedFields); } },
            { "line's caller", lineCallerLookup },
            { "reads in a transaction", readsInATransaction },
            { "phone book window", phoneBookWindowList },
        };
        const std::pair<const char *, QString> changes[] = {
            { "column added", QStringLiteral("ALTER TABLE phone_book ADD COLUMN x") },
            { "rebuilt reordered", kRebuildReordered },
            { "column removed", QStringLiteral("ALTER TABLE phone_book DROP COLUMN pager") },
        };
        for (const auto &[changeName, change] : changes) {
            for (const auto &[readerName, make] : readers)
                QTest::addRow("%s, %s", readerName, changeName) << make << change;
        }
    }
    void keptReadersGiveTheSameRowAfterTheTableChanged()
    {
        QFETCH(MakeReader, makeReader);
        QFETCH(QString, change);
        ProgramFolderFixture folder(7);
        QVERIFY(createMissingDatabases());
        QVERIFY(Db::exec(Db::sharedVoice(),
            QStringLiteral("INSERT INTO phone_book (fname, sname, cname, phone, handle, pager, ipaddress) "
                           "VALUES ('Ann', 'Lee', 'Acme', ?, 'ann.lee', '77', ?)"),
            { kNumber, kNumber }));
        const QString columns = QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('phone_book')");
        const QString columnsBefore = elsewhere(columns);

        const Reader reader = makeReader();
        QCOMPARE(reader.read(), QStringLiteral("Ann|Lee|Acme|ann.lee"));
        QCOMPARE(elsewhere(change), QString());
        QVERIFY(elsewhere(columns) != columnsBefore);
        QCOMPARE(reader.read(), QStringLiteral("Ann|Lee|Acme|ann.lee"));
        QCOMPARE(reader.read(), QStringLiteral("Ann|Lee|Acme|ann.lee"));
    }

    // The change may land at any moment of a read: between a check of the tables and the
    // statement, or between a statement's preparing and its first row.
    void readersHoldWhileAnotherProgramChangesTheTableOverAndOver()
    {
        ProgramFolderFixture folder(7);
        QVERIFY(createMissingDatabases());
        QVERIFY(Db::exec(Db::sharedVoice(),
            QStringLiteral("INSERT INTO phone_book (fname, sname, cname, phone, handle, ipaddress) "
                           "VALUES ('Ann', 'Lee', 'Acme', ?, 'ann.lee', ?)"),
            { kNumber, kNumber }));
        QVERIFY(FaxQueue::insertRow(Db::sharedFax(), queuedFax()));
        const std::vector<Reader> readers = { keptSelectAll(), freshSelectAll(), keptRowCheck(), keptNamedColumns(),
            ownFileLookup({}), ownFileLookup(kNamedFields), ownFileRead(), sharedLookup({}), sharedLookup(kNamedFields),
            lineCallerLookup(), readsInATransaction(), phoneBookWindowList(), faxQueueRowRead(), faxQueueWrite() };

        constexpr int kRounds = 2500;
        QByteArray changes
            = ".timeout 10000\nPRAGMA synchronous=OFF;\nATTACH '" + QFile::encodeName(Db::faxPath()) + "' AS queue;\n";
        for (int round = 0; round < kRounds; ++round)
            changes += "ALTER TABLE phone_book ADD COLUMN x; ALTER TABLE phone_book DROP COLUMN x;\n"
                       "ALTER TABLE queue.faxes ADD COLUMN x; ALTER TABLE queue.faxes DROP COLUMN x;\n";
        QProcess changer;
        changer.start(QStringLiteral("sqlite3"), { Db::voicePath() });
        QVERIFY(changer.waitForStarted());
        changer.write(changes);
        changer.closeWriteChannel();

        qint64 reads = 0;
        while (!changer.waitForFinished(0)) {
            for (const Reader &reader : readers) {
                const QString row = reader.read();
                if (row != QLatin1String("Ann|Lee|Acme|ann.lee"))
                    QFAIL(qPrintable(QStringLiteral("read %1 after %2 reads").arg(row).arg(reads)));
                ++reads;
            }
        }
        QCOMPARE(changer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(changer.readAllStandardError()), QString());
        QVERIFY(reads > 0);
        qInfo("%lld reads beside %d changes", reads, 4 * kRounds);
    }
};

QTEST_MAIN(TestTableChangedElsewhere)
#include "tst_table_changed_elsewhere.moc"
