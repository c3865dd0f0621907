// A SIP line's fax modem: what a dial string reaches, and the result line each end of its dial
// gives, which the fax engine control maps to the queue's texts.

#include "platform/telephony/sip/sip_fax_modem.h"
#include "platform/telephony/telephony.h"

#include <QTest>

using Tel::SipFaxModem;

// Exercises two static functions of SipFaxModem, so no line or call is set up. Each slot ending in
// _data fills a table, and Qt Test runs the slot of the same name once per row. QFETCH finds a
// column by its name and type, so a change to either must be made in both slots.
class TestSipFaxModem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialStrings_data()
    {
        QTest::addColumn<QString>("dialString");
        QTest::addColumn<QString>("destination");
        QTest::newRow("number, tone dialling") << "T5550196"
                                               << "5550196";
        // Only the T and the comma go; the 9 stays as a dialled digit, giving 95550196.
        QTest::newRow("outside line and pauses go") << "T9,5550196"
                                                    << "95550196";
        QTest::newRow("keys stay") << "*72#1"
                                   << "*72#1";
        // The stars are not turned into dots, nor the # into a colon, so this does not become an
        // address with a port.
        QTest::newRow("stars stay keys") << "T127*0*0*1#5062"
                                         << "127*0*0*1#5062";
        QTest::newRow("an address as such") << "192.0.2.10:5062"
                                            << "192.0.2.10:5062";
        QTest::newRow("a sip URI") << "sip:fax@pbx.example.com"
                                   << "sip:fax@pbx.example.com";
        QTest::newRow("a host name starting like a mode letter") << "pbx.example.com"
                                                                 << "pbx.example.com";
        // The outer blanks are trimmed, but the T stays because a host name follows it, not a
        // number.
        QTest::newRow("a host and port") << " Tfaxbox:5062 "
                                         << "Tfaxbox:5062";
        QTest::newRow("a sips URI") << "sips:fax@pbx.example.com"
                                    << "sips:fax@pbx.example.com";
    }
    void dialStrings()
    {
        QFETCH(QString, dialString);
        QFETCH(QString, destination);
        QCOMPARE(SipFaxModem::destinationOfDialString(dialString), destination);
    }

    // Only the answered dial is CONNECT: every other result line ends the engine control's
    // try as one that did not connect.
    void dialOutcomes_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("result");
        // The SIP codes in the row names are labels: only the cause is passed in.
        QTest::newRow("486 or 600 busy") << int(Tel::CEC_DISCONNECT_BUSY) << "BUSY";
        QTest::newRow("408 or 480 no answer") << int(Tel::CEC_DISCONNECT_NOANSWER) << "NO ANSWER";
        QTest::newRow("603 declined") << int(Tel::CEC_DISCONNECT_REJECTED) << "NO CARRIER";
        QTest::newRow("404 unknown") << int(Tel::CEC_DISCONNECT_BADADDRESS) << "NO CARRIER";
        QTest::newRow("403 and other failures") << int(Tel::CEC_DISCONNECT_FAILED) << "NO CARRIER";
        QTest::newRow("cancelled") << int(Tel::CEC_DISCONNECT_CANCELLED) << "NO CARRIER";
    }
    void dialOutcomes()
    {
        QFETCH(int, cause);
        QFETCH(QString, result);
        QCOMPARE(SipFaxModem::resultOfCause(cause), result);
        // Tests the prefix, so a result such as CONNECT with a speed behind it would fail too.
        QVERIFY(!result.startsWith(QLatin1String("CONNECT")));
    }
};

QTEST_MAIN(TestSipFaxModem)
#include "tst_sip_fax_modem.moc"
