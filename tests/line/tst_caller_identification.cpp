// Who calls a line: a caller rings the simulated line, and the caller's number, name and
// company and the called number come from the call and the phone book of voice.mdb.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "line/caller_identification.h"
#include "line/line_state.h"
#include "platform/telephony/sim_driver.h"
#include "script/script_model.h"
#include "support/fixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTest>
#include <QVariant>

using namespace Tel;

namespace {

// phone_book rows as "fname|sname|cname|phone|fax|ipaddress"; "-" is Null.
void addEntries(const QStringList &entries)
{
    const QString connection = QStringLiteral("test phone book");
    {
        const QSqlDatabase db = Db::open(connection, Db::voicePath());
        for (const QString &entry : entries) {
            QVariantList values;
            for (const QString &field : entry.split(u'|'))
                values.append(field == QLatin1String("-") ? QVariant() : QVariant(field));
            QVERIFY(Db::exec(db,
                QStringLiteral("INSERT INTO phone_book (fname, sname, cname, phone, fax, ipaddress) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                values));
        }
    }
    Db::close(connection);
}

struct Caller {
    Caller(int edition, const QString &provider)
        : folder(edition)
    {
        createMissingDatabases();
        SimDriver::reset();
        script.LineDevice.ProviderFile = provider;
        script.LineDevice.PortIndex = 1;
    }
    void ring(const QString &number, const QString &name, const QString &called = QString())
    {
        state.CurrentCall = SimDriver::ring(1, number, name, called);
    }
    ProgramFolderFixture folder;
    ScriptModel script;
    LineState state;
    CallerIdentification id { script, state, [] { return QStringLiteral("Index 1"); } };
};

} // namespace

class TestCallerIdentification : public QObject {
    Q_OBJECT
private slots:
    void namesTheCallerFromThePhoneBook_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("callName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        const QString line = QStringLiteral("Line\nTwo");
        QTest::newRow("fax number") << 4 << QStringList { "Ann |Lee|Acme |111|5551234|-" } << line << "Ann Lee"
                                    << "Acme";
        QTest::newRow("surname only") << 4 << QStringList { "-|Lee|-|5551234|-|-" } << line << " Lee"
                                      << "";
        QTest::newRow("first name only") << 4 << QStringList { "Ann|-|-|5551234|-|-" } << line << "Ann"
                                         << "";
        QTest::newRow("first match") << 4 << QStringList { "Ann|-|A|5551234|-|-", "Bob|-|B|5551234|-|-" } << line
                                     << "Ann"
                                     << "A";
        QTest::newRow("no entry") << 4 << QStringList { "Ann|-|A|999|-|-" } << line << "Line@Two"
                                  << "";
        QTest::newRow("IP edition") << 7 << QStringList { "Ip|-|-|-|-|5551234", "Ph|-|Tel|5551234|-|-" } << line << "Ip"
                                    << "Tel";
    }
    void namesTheCallerFromThePhoneBook()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, entries);
        QFETCH(QString, callName);
        QFETCH(QString, name);
        QFETCH(QString, company);
        Caller caller(edition, QStringLiteral("unimdm.tsp"));
        addEntries(entries);
        caller.ring(QStringLiteral(" 5551234 "), callName);

        caller.state.cCallerID = caller.id.TapicallerID();
        QCOMPARE(caller.state.cCallerID, QStringLiteral("5551234"));
        QCOMPARE(caller.id.TapiCallerName(), name);
        QCOMPARE(caller.id.TapiCallerCompany(), company);
        // A ring asks for both at once, which reads the phone book once where it can.
        const CallerDetails details = caller.id.TapiCallerDetails();
        QCOMPARE(details.name, name);
        QCOMPARE(details.company, company);
        QCOMPARE(caller.id.TapiCalledID(), QString());
    }

    // The switchboard feed gives the number: the call's own caller ID is not read, the
    // company still goes by cCallerID and the called number is the line's extension.
    void switchboardModeStandsAside()
    {
        Caller caller(4, QStringLiteral("unimdm.tsp"));
        addEntries({ QStringLiteral("Ann|-|Acme|5551234|-|-") });
        gExternalCallerIdSource = 0;
        Settings::write(QStringLiteral("settings"), QStringLiteral("externalcid1"), QStringLiteral("21"));
        caller.ring(QStringLiteral("5551234"), QStringLiteral("Ann"));
        caller.state.cCallerID = QStringLiteral("5551234");

        QCOMPARE(caller.id.TapicallerID(), QString());
        QCOMPARE(caller.id.TapiCallerName(), QString());
        QCOMPARE(caller.id.TapiCallerCompany(), QStringLiteral("Acme"));
        QCOMPARE(caller.id.TapiCalledID(), QStringLiteral("21"));
    }

    // The line looks callers up on the connection its other statements use and still sees
    // every change to the phone book, also in a voice.mdb put in place of the one it had
    // open; a voice.mdb that has gone finds no one.
    void ringsShareOneConnectionAndSeeChanges()
    {
        Caller caller(4, QStringLiteral("unimdm.tsp"));
        const auto connections = [] { return QSqlDatabase::connectionNames().size(); };
        const QString shared = Db::sharedName(Db::voicePath());
        const qsizetype before = connections();
        caller.ring(QStringLiteral("5551234"), QStringLiteral("Caller ID name"));
        caller.state.cCallerID = caller.id.TapicallerID();
        const auto lookUp = [&caller] { return caller.id.TapiCallerName() + u'/' + caller.id.TapiCallerCompany(); };
        QCOMPARE(lookUp(), QStringLiteral("Caller ID name/"));
        QCOMPARE(connections(), before);
        addEntries({ QStringLiteral("Ann|Lee|Acme|5551234|-|-") });
        QCOMPARE(lookUp(), QStringLiteral("Ann Lee/Acme"));
        {
            const QString connection = QStringLiteral("test phone book");
            QVERIFY(Db::exec(Db::open(connection, Db::voicePath()),
                QStringLiteral("UPDATE phone_book SET cname = 'Zenith' WHERE phone = '5551234'")));
            Db::close(connection);
        }
        QCOMPARE(lookUp(), QStringLiteral("Ann Lee/Zenith"));
        QCOMPARE(connections(), before);

        // A copy put in its place, as a restored backup is (the journal emptied into the file
        // first: one left with pages in it would be read over the new file).
        const QString restored = caller.folder.path(QStringLiteral("restored.mdb"));
        QCOMPARE(Db::scalar(Db::sharedVoice(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).toInt(), 0);
        QVERIFY(Db::exec(Db::sharedVoice(), QStringLiteral("VACUUM INTO ?"), { restored }));
        {
            const QString connection = QStringLiteral("test restored");
            QVERIFY(
                Db::exec(Db::open(connection, restored), QStringLiteral("UPDATE phone_book SET cname = 'Restored'")));
            Db::close(connection);
        }
        QVERIFY(QFile::remove(Db::voicePath()));
        QVERIFY(QFile::rename(restored, Db::voicePath()));
        QCOMPARE(lookUp(), QStringLiteral("Ann Lee/Restored"));
        QCOMPARE(Db::sharedName(Db::voicePath()), shared);

        QVERIFY(QFile::remove(Db::voicePath()));
        QCOMPARE(lookUp(), QStringLiteral("Caller ID name/"));
    }

    // Only ISDN lines report the called number.
    void calledNumberOnIsdnOnly()
    {
        Caller isdn(10, QStringLiteral("avmtapi.tsp"));
        isdn.ring(QStringLiteral("5551234"), QString(), QStringLiteral(" 200 "));
        QCOMPARE(isdn.id.TapiCalledID(), QStringLiteral("200"));
        QCOMPARE(isdn.id.TapiCallerName(), QString());
    }
};

QTEST_MAIN(TestCallerIdentification)
#include "tst_caller_identification.moc"
