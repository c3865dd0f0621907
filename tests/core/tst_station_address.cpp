// Which destinations are a station's address and which are numbers to dial: the one rule the
// fax window, the queue, the fax engine and the SIP fax modem share.

#include "core/station_address.h"

#include <QTest>

class TestStationAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addressOrNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");
        // A host name without a port needs a dot, so faxbox is no address but faxbox:5062 is. An
        // all-digit last label rules a name out: fax.example.c0m counts, example.2 does not.
        // 1.800.555.1212 has four groups, but 800 is over 255.
        const struct {
            const char *text;
            bool address;
        } cases[] = {
            { "5550166", false },
            { "9,5550166", false },
            { "555-0166", false },
            { "(555) 555.0166", false },
            { "1.800.555.1212", false },
            { "W5550166", false },
            { "T9W555.0166", false },
            { "*72#1", false },
            { "ABCD", false },
            { "5550166@", false },
            { "192.0.2.10", true },
            { " 192.0.2.10:5062 ", true },
            { "127.0.0.1:65535", true },
            { "192.0.2.256", false },
            { "192.0.2", false },
            { "192.0.2.10.7", false },
            { "192.0.2.10:0", false },
            { "192.0.2.10:65536", false },
            { "192.0.2.10:", false },
            { "fax.example.com", true },
            { "fax-2.example.com:5062", true },
            { "faxbox:5062", true },
            { "faxbox", false },
            { "fax.example.c0m", true },
            { "example.2", false },
            { "-fax.example.com", false },
            { "fax..example.com", false },
            { "fax.example.com.", false },
            { "sip:fax@pbx.example.com", true },
            { "SIP:201@pbx.example.com;transport=tls", true },
            { "sips:201@pbx.example.com", false },
            { "sip:", false },
            { "sip:fax @pbx", false },
            { "fax@pbx.example.com", false },
            { "5550166.", false },
            { ":", false },
            { "", false },
        };
        // Each row is named by its own text, so a failure prints the input that caused it.
        for (const auto &c : cases)
            QTest::newRow(c.text) << QString::fromLatin1(c.text) << c.address;
    }
    void addressOrNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, address);
        QCOMPARE(StationAddress::isAddress(text), address);
    }
};

QTEST_MAIN(TestStationAddress)
#include "tst_station_address.moc"
