// The installed edition 8 answering an IP line with the message script, called by phones
// played over UDP: one behind a NAT (its description names one port, its sound comes from
// another) that refreshes its session with the same description, then a stranger at
// 127.0.0.9 who knows the line's RTP port; phones that hold the call with 0.0.0.0 or
// a=sendonly and resume; one whose offer names 0.0.0.0.

#include "script/default_scripts.h"
#include "support/fixture.h"
#include "support/sip_hand_phone.h"
#include "support/sip_line_section.h"
#include "support/sip_tones.h"
#include "support/stray_rtp.h"

#include "e2e_support.h"
#include "sip_console.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr int kWaitMs = 30000;

// A 20 ms mu-law frame of the loudest samples, both ways.
QByteArray loudestMuLawFrame()
{
    QByteArray loud(160, char(0));
    for (qsizetype i = 0; i < loud.size(); i += 2)
        loud[i] = char(0x80);
    return loud;
}

} // namespace

class TestIpLineRefreshAndHold : public QObject {
    Q_OBJECT

    InstalledProgram m_installed;
    QProcess m_program;
    QProcess m_watch;
    QStringList m_events;
    quint16 m_port = 0;
    quint16 m_rtpPort = 0;

    HandPhone phoneFrom(const QUdpSocket &signalling)
    {
        HandPhone phone { "e2e-" + QByteArray::number(signalling.localPort()) + "@127.0.0.1", {}, m_port };
        phone.waitMs = kWaitMs;
        return phone;
    }

    // Whether the watch showed the event since the last call began.
    bool watched(const QString &start)
    {
        m_events += QString::fromUtf8(m_watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return !m_events.filter(QRegularExpression(u'^' + QRegularExpression::escape(start))).isEmpty();
    }

    // The phone hangs up; whether the line saw it.
    bool hangUp(HandPhone &phone, QUdpSocket &signalling)
    {
        phone.bye(signalling);
        const bool ended = QTest::qWaitFor([this] { return watched(QStringLiteral("disconnect")); }, kWaitMs);
        m_events.clear();
        return ended;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(8, QStringLiteral("parlomax-edition-8")));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        m_port = SipConsole::freeUdpPort();
        m_rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(m_port && m_rtpPort);
        QVERIFY(E2e::writeFile(m_installed.program() + QStringLiteral("telephony.ini"),
            QStringLiteral("[address]\nname=IP Line 1\nprovider=sip.tsp\nport=%1\npeers=127.0.0.1\nrtpports=%2-%3\n")
                .arg(m_port)
                .arg(m_rtpPort)
                .arg(m_rtpPort + 1)
                .toUtf8()));
        ScriptModel script;
        DefaultScripts::fillAnswerPhoneFlow(script);
        QString error;
        QVERIFY2(E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/answer.cfe"),
                     &error, QStringLiteral("IP Line 1")),
            qPrintable(error));
        QVERIFY(SipConsole::startWatchingLineOne(m_installed, m_program, m_watch));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 90000);
    }

    void cleanupTestCase()
    {
        m_watch.kill();
        m_watch.waitForFinished(10000);
        m_program.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(m_program.state() == QProcess::NotRunning, 60000);
    }

    // The refresh leaves the phone answered where its sound comes from, and nobody else: the
    // described port gets nothing, the stranger gets nothing and is not in the message.
    void aPhoneBehindANatStaysAnsweredAfterARefresh()
    {
        QUdpSocket signalling, described;
        QVERIFY(signalling.bind(QHostAddress::LocalHost, 0) && described.bind(QHostAddress::LocalHost, 0));
        StrayRtpSender sound(0, loudestMuLawFrame(), 160);
        // A steady level, a sixteenth of the phone's.
        StrayRtpSender stranger(0, QByteArray(160, char(0xc0)), 160);
        QVERIFY(sound.bind() && stranger.bind(QHostAddress(QStringLiteral("127.0.0.9"))));
        HandPhone phone = phoneFrom(signalling);
        QCOMPARE(phone.invite(signalling, described), QByteArray("SIP/2.0 200 OK"));
        sound.start({ m_rtpPort }, 20);
        QTRY_VERIFY_WITH_TIMEOUT(sound.received() >= 10, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(watched(QStringLiteral("record ")), kWaitMs);
        while (described.hasPendingDatagrams())
            described.receiveDatagram();

        QCOMPARE(phone.invite(signalling, described), QByteArray("SIP/2.0 200 OK"));
        const int refreshed = sound.received();
        QTRY_VERIFY_WITH_TIMEOUT(sound.received() >= refreshed + 25, kWaitMs);
        QVERIFY(!described.hasPendingDatagrams());
        stranger.start({ m_rtpPort }, 20);
        QTRY_VERIFY_WITH_TIMEOUT(stranger.sent() >= 100, kWaitMs);
        stranger.stop();
        const int answered = sound.received();
        QTRY_VERIFY_WITH_TIMEOUT(sound.received() >= answered + 10, kWaitMs);
        QCOMPARE(stranger.received(), 0);
        QVERIFY(!described.hasPendingDatagrams());
        QVERIFY(hangUp(phone, signalling));
        sound.stop();
        // The first message of the program folder's mailbox 100.
        const QString message = m_installed.program() + QStringLiteral("messages/box100/v11.wav");
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(m_installed.program() + QStringLiteral("messages/box100/v11.new")), kWaitMs);

        Tel::Media::Wave recording;
        QVERIFY(Tel::Media::readPrompt(message, &recording));
        const QByteArray samples = Tel::Media::convertPcm(recording, Tel::Media::pcmFormat(1, 8000, 16));
        const int peak = SipTones::toneIn(samples, 1).peak;
        constexpr qsizetype kFrameBytes = 320;
        int phoneFrames = 0;
        int strangerFrames = 0;
        for (qsizetype at = 0; at + kFrameBytes <= samples.size(); at += kFrameBytes) {
            const int framePeak = SipTones::toneIn(samples.mid(at, kFrameBytes), 1).peak;
            phoneFrames += framePeak > peak / 2;
            strangerFrames += framePeak > peak / 40 && framePeak <= peak / 4;
        }
        QVERIFY2(phoneFrames > 50, qPrintable(QString::number(phoneFrames)));
        QCOMPARE(strangerFrames, 0);
    }

    // A hold is accepted with the line's description, and nothing is sent until the phone
    // resumes; then the sound comes again.
    void aHeldCallIsSentNothingUntilResumed_data()
    {
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<QByteArray>("direction");
        QTest::addColumn<QByteArray>("answered");
        QTest::addColumn<QByteArray>("resumed");
        QTest::newRow("0.0.0.0") << QByteArray("0.0.0.0") << QByteArray() << QByteArray("a=sendrecv") << QByteArray();
        QTest::newRow("a=sendonly") << QByteArray() << QByteArray("a=sendonly") << QByteArray("a=recvonly")
                                    << QByteArray("a=sendrecv");
    }
    void aHeldCallIsSentNothingUntilResumed()
    {
        QFETCH(QByteArray, connection);
        QFETCH(QByteArray, direction);
        QFETCH(QByteArray, answered);
        QFETCH(QByteArray, resumed);
        QUdpSocket signalling;
        QVERIFY(signalling.bind(QHostAddress::LocalHost, 0));
        StrayRtpSender sound(0, loudestMuLawFrame(), 160);
        QVERIFY(sound.bind());
        HandPhone phone = phoneFrom(signalling);
        QCOMPARE(phone.invite(signalling, "127.0.0.1", sound.port()), QByteArray("SIP/2.0 200 OK"));
        sound.start({ m_rtpPort }, 20);
        QTRY_VERIFY_WITH_TIMEOUT(sound.received() >= 10, kWaitMs);

        phone.connection = connection;
        phone.direction = direction;
        QCOMPARE(phone.invite(signalling, "127.0.0.1", sound.port()), QByteArray("SIP/2.0 200 OK"));
        QVERIFY2(phone.answer.contains(answered + "\r\n"), phone.answer.constData());
        // What was on its way when the hold came, then a second of the phone's sound.
        int sent = sound.sent();
        QTRY_VERIFY_WITH_TIMEOUT(sound.sent() >= sent + 10, kWaitMs);
        const int held = sound.received();
        sent = sound.sent();
        QTRY_VERIFY_WITH_TIMEOUT(sound.sent() >= sent + 50, kWaitMs);
        QCOMPARE(sound.received(), held);

        phone.connection.clear();
        phone.direction = resumed;
        QCOMPARE(phone.invite(signalling, "127.0.0.1", sound.port()), QByteArray("SIP/2.0 200 OK"));
        QVERIFY2(phone.answer.contains("a=sendrecv\r\n"), phone.answer.constData());
        QTRY_VERIFY_WITH_TIMEOUT(sound.received() >= held + 25, kWaitMs);
        QVERIFY(hangUp(phone, signalling));
        sound.stop();
    }

    // An offer naming 0.0.0.0 rings through; the sound goes where the phone's comes from.
    void anOfferNamingNoAddressIsAnswered()
    {
        QUdpSocket signalling;
        QVERIFY(signalling.bind(QHostAddress::LocalHost, 0));
        StrayRtpSender sound(0, loudestMuLawFrame(), 160);
        QVERIFY(sound.bind());
        HandPhone phone = phoneFrom(signalling);
        phone.connection = "0.0.0.0";
        QCOMPARE(phone.invite(signalling, "127.0.0.1", sound.port()), QByteArray("SIP/2.0 200 OK"));
        sound.start({ m_rtpPort }, 20);
        QTRY_VERIFY_WITH_TIMEOUT(sound.received() >= 10, kWaitMs);
        QVERIFY(hangUp(phone, signalling));
        sound.stop();
    }
};

QTEST_MAIN(TestIpLineRefreshAndHold)
#include "tst_ip_line_refresh_and_hold.moc"
