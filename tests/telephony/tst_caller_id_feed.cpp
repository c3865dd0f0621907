/*
 * Checks how a caller ID feed handles incoming bytes and how serial port names turn into device
 * paths. The feed's bytes are handed straight to consume(), so the port it is built on is never
 * opened here; what it shows is collected through its signal. The port names run as a table of
 * rows, with and without a map file in the program folder.
 */
#include "switchboard_record.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "support/fixture.h"
#include "telephony/caller_id_feed.h"
#include "telephony/serial_port_name.h"

#include <QSerialPort>
#include <QTest>

#include <memory>

class TestCallerIdFeed : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

private Q_SLOTS:
    // Runs before each test function and each data row, so a serialports.ini written for one row
    // is gone by the "no file" row.
    void init() { m_fixture = std::make_unique<ProgramFolderFixture>(2); }
    void cleanup() { m_fixture.reset(); }

    // The receive buffer on its own, as a port that never sends a line end would fill it.
    void textWithoutLineEndsIsBounded()
    {
        gDebugOn = 1;
        QSerialPort port;
        CallerIdFeed feed(&port);
        QStringList shown;
        connect(&feed, &CallerIdFeed::callShown, [&](const QString &text) { shown << text; });
        QByteArray noise;
        // Counting numbers make the text differ along its length, so a trim that kept the wrong
        // part would fail the comparison below.
        for (int i = 0; noise.size() < CallerIdFeed::kMaxBufferLength; ++i)
            noise += QByteArray::number(i) + ' ';
        feed.consume(noise.left(CallerIdFeed::kMaxBufferLength));
        QCOMPARE(feed.pendingText().size(), CallerIdFeed::kMaxBufferLength);
        // The buffer is exactly full, so these three characters push it over, and only the newest
        // kTrimmedBufferLength characters stay, the "\r" among them.
        feed.consume("xy\r");
        QCOMPARE(feed.pendingText(),
            QString::fromLatin1(noise.left(CallerIdFeed::kMaxBufferLength) + "xy\r")
                .right(CallerIdFeed::kTrimmedBufferLength));
        QVERIFY(m_fixture->readFile(QStringLiteral("debugmain.txt")).contains("without a line end"));
        // The next record after the kept text is read as usual.
        feed.consume("\n" + recordLine("305", "0201234567"));
        // The leading "\n" completes the line end begun by the kept "\r", so the noise ends as a
        // line of its own and the record starts clean.
        QCOMPARE(feed.pendingText(), QString());
        QVERIFY(shown.last().endsWith(QStringLiteral(" Extension: 305 Caller ID: 0201234567")));
        // A short line reports nothing, whatever its columns hold.
        shown.clear();
        feed.consume(recordLine("305", "0201234567", 85));
        QVERIFY(shown.isEmpty());
    }

    void serialPortNames_data()
    {
        QTest::addColumn<QByteArray>("mapFile");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        const QByteArray map
            = "; serial ports of this machine\r\n[ports]\r\nCOM1=/dev/pts/7\r\ncom2 = /dev/ttyUSB0\r\n";
        QTest::newRow("mapped") << map << "COM1"
                                << "/dev/pts/7";
        QTest::newRow("key without case, blanks around") << map << "COM2"
                                                         << "/dev/ttyUSB0";
        // A port missing from the map falls back to its number less one: COM3 gives ttyS2.
        QTest::newRow("not mapped") << map << "COM3"
                                    << "/dev/ttyS2";
        QTest::newRow("no file") << QByteArray() << "COM1"
                                 << "/dev/ttyS0";
        QTest::newRow("port 16") << QByteArray() << "COM16"
                                 << "/dev/ttyS15";
        QTest::newRow("no number") << map << "NONE"
                                   << "";
        QTest::newRow("empty") << map << ""
                               << "";
    }
    void serialPortNames()
    {
        QFETCH(QByteArray, mapFile);
        QFETCH(QString, port);
        QFETCH(QString, device);
        if (!mapFile.isEmpty())
            m_fixture->writeFile(QStringLiteral("serialports.ini"), mapFile);
        QCOMPARE(SerialPorts::deviceNameOf(port), device);
        // The same lookup by number: "COM16" is passed as 16. Rows without a number have nothing
        // to pass.
        if (port.startsWith(QStringLiteral("COM")))
            QCOMPARE(SerialPorts::deviceName(int(Conv::val(port.mid(3)))), device);
        // The lookup must leave the map as it was; without one, the read has to come back empty.
        QCOMPARE(m_fixture->readFile(QStringLiteral("serialports.ini")), mapFile);
    }
};

QTEST_MAIN(TestCallerIdFeed)
#include "tst_caller_id_feed.moc"
