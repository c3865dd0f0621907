// Broadcast list files: how a line is read (the loose form people type), the bytes written,
// and a file written and read again.

#include "fax/client/broadcast_list.h"
#include "support/fixture.h"

#include <QTest>

namespace {

QString repeated(char letter, int count)
{
    return QString(count, QLatin1Char(letter));
}

} // namespace

// All calls under test are static. The first three tests work on byte arrays in memory, and only
// the last one touches the disk.
class TestBroadcastList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsALine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::newRow("written form") << R"("5550147","Lee","Lee Co")"
                                      << "5550147"
                                      << "Lee"
                                      << "Lee Co";
        // Quotes do not protect a comma. The line splits at its first two commas into "5550147",
        // "Lee and K","Lee Co", and once the quotes and outer blanks are gone the company reads
        // K,Lee Co.
        QTest::newRow("comma in a name") << R"("5550147","Lee, K","Lee Co")"
                                         << "5550147"
                                         << "Lee"
                                         << "K,Lee Co";
        QTest::newRow("number alone") << "5550147"
                                      << "5550147"
                                      << ""
                                      << "";
        QTest::newRow("number and name") << "555-0147 , Kim"
                                         << "555-0147"
                                         << "Kim"
                                         << "";
        // Only the first two commas separate fields. The rest is one company field that loses its
        // leading blank but keeps the one before the inner comma.
        QTest::newRow("commas stay in the company") << "1,a, b ,c,d"
                                                    << "1"
                                                    << "a"
                                                    << "b ,c,d";
        // Outer blanks are trimmed before the quotes are taken off, so the blanks around the 1
        // survive because they stand inside the quotes.
        QTest::newRow("blanks inside quotes stay") << R"( " 1 " ,  "a b"  )"
                                                   << " 1 "
                                                   << "a b"
                                                   << "";
        // With its two quotes this field is exactly 50 characters long, the most a field may have,
        // so nothing is cut.
        QTest::newRow("48 quoted characters") << "1,\"" + repeated('n', 48) + "\",x"
                                              << "1" << repeated('n', 48) << "x";
        // The cut to 50 characters comes before the quotes go: the opening quote and 49 letters
        // are kept, then the quote is dropped, which leaves 49.
        QTest::newRow("60 quoted characters") << "1,\"" + repeated('n', 60) + "\",x"
                                              << "1" << repeated('n', 49) << "x";
        // Without quotes all 50 kept characters are part of the value.
        QTest::newRow("60 bare characters") << repeated('7', 60) << repeated('7', 50) << ""
                                            << "";
        // Doubled quotes are not read as an escaped quote; every quote in the field is removed.
        QTest::newRow("inner quotes go") << R"(1,"K ""Kay"" Lee")"
                                         << "1"
                                         << "K Kay Lee"
                                         << "";
    }

    void readsALine()
    {
        QFETCH(QString, line);
        const QList<BroadcastRecipient> read = BroadcastList::read(line.toLatin1());
        QCOMPARE(read.size(), 1);
        QTEST(read.first().number, "number");
        QTEST(read.first().name, "name");
        QTEST(read.first().company, "company");
    }

    // Empty and blank lines are skipped; CR LF, LF and CR each end a line; no last line end
    // is needed.
    void linesAndBlankLines()
    {
        // The pieces in order are an empty line, a line of blanks, the quoted row, another empty
        // line, 2 ended by a lone CR, and 3,c ended by the end of the data.
        const QList<BroadcastRecipient> read = BroadcastList::read("\r\n   \r\n\"1\",\"a\",\"b\"\r\n\n2\r3,c");
        QCOMPARE(read, (QList<BroadcastRecipient> { { "1", "a", "b" }, { "2", "", "" }, { "3", "c", "" } }));
        QVERIFY(BroadcastList::read("").isEmpty());
    }

    // Quoted lines with CR LF in Windows-1252; a character the code page lacks is "?".
    void writtenBytes()
    {
        const QByteArray bytes = BroadcastList::write({ { "5550147", "Lee", "Lee Co" },
            { QStringLiteral("555-0196"), QStringLiteral("Zo\u00eb"), QStringLiteral("\u20ac \u6f22") },
            { "7", "", "" } });
        // In Windows-1252 the e with diaeresis is byte EB and the euro sign is byte 80. Empty
        // fields still get their quotes and commas.
        QCOMPARE(bytes,
            QByteArray("\"5550147\",\"Lee\",\"Lee Co\"\r\n"
                       "\"555-0196\",\"Zo\xeb\",\"\x80 ?\"\r\n"
                       "\"7\",\"\",\"\"\r\n"));
        QVERIFY(BroadcastList::write({}).isEmpty());
    }

    // A file written and read again gives its rows, appended to those already read; a file
    // that cannot be read appends nothing.
    void fileRoundTrip()
    {
        ProgramFolderFixture fixture(4);
        const QList<BroadcastRecipient> rows
            = { { "5550147", "Lee", "Lee Co" }, { "555-0196", QStringLiteral("Zo\u00eb"), "" } };
        const QString path = fixture.path(QStringLiteral("list.txt"));
        QVERIFY(BroadcastList::writeFile(path, rows));
        // The list starts with one row so that a read which replaced the contents would be
        // noticed.
        QList<BroadcastRecipient> read = { { "1", "", "" } };
        QVERIFY(BroadcastList::readFile(path, &read));
        QCOMPARE(read, QList<BroadcastRecipient>({ { "1", "", "" } }) + rows);
        QVERIFY(!BroadcastList::readFile(fixture.path(QStringLiteral("missing.txt")), &read));
        // One starting row and two from the file: the failed read neither added rows nor cleared
        // the list.
        QCOMPARE(read.size(), 3);
        // Missing parent folders are not created, so the write reports failure.
        QVERIFY(!BroadcastList::writeFile(fixture.path(QStringLiteral("no/such/list.txt")), rows));
    }
};

QTEST_MAIN(TestBroadcastList)
#include "tst_broadcast_list.moc"
