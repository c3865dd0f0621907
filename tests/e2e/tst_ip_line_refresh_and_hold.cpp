// The installed edition 8 answering an IP line with the message script, called by phones
// played over UDP: one behind a NAT (its description names one port, its sound comes from
// another) that refreshes its session with the same description, then a stranger at
// 127.0.0.9 who knows the line's RTP port; phones that hold the call with 0.0.0.0 or
// a=sendonly and resume; one whose offer names 0.0.0.0.

#include "platform/telephony/sim_media.h"
#include "script/default_scripts.h"
#include "support/fixture.h"
#include "support/sip_hand_calls.h"
#include "support/sip_line_section.h"

#include "e2e_support.h"
#include "sip_console.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr int kWaitMs = 30000;

} // namespace

class TestIpLineRefreshAndHold : public QObject {
    Q_OBJECT

    InstalledProgram m_installed;
    QProcess m_program;
    QProcess m_watch;
    QStringList m_events;
    quint16 m_port = 0;
    quint16 m_rtpPort = 0;

    // Whether the watch showed the event since the last call began.
    bool watched(const QString &start)
    {
        m_events += QString::fromUtf8(m_watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return !m_events.filter(QRegularExpression(u'^' + QRegularExpression::escape(start))).isEmpty();
    }

    // The phone hangs up; whether the line saw it.
    bool hangUp(HandCalls::Call &call)
    {
        call.phone.bye(call.signalling);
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
        HandCalls::Call call;
        QUdpSocket described;
        QVERIFY(call.open(m_port, kWaitMs) && described.bind(QHostAddress::LocalHost, 0));
        const QString failure = HandCalls::refreshFromBehindANat(
            call, described, m_rtpPort, [this] { return watched(QStringLiteral("record ")); });
        // Hung up whatever came, so that the next call finds the line free.
        const bool ended = hangUp(call);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(ended);
        // The first message of mailbox 100.
        const QString box = m_installed.program() + QStringLiteral("messages/box100/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.new")), kWaitMs);
        Tel::Media::Wave message;
        QVERIFY(Tel::Media::readPrompt(box + QStringLiteral("v11.wav"), &message));
        const QString recorded
            = HandCalls::strangerHeardIn(Tel::Media::convertPcm(message, Tel::Media::pcmFormat(1, 8000, 16)));
        QVERIFY2(recorded.isEmpty(), qPrintable(recorded));
    }

    // A hold is accepted with the line's description, and nothing is sent until the phone
    // resumes; then the sound comes again.
    void aHeldCallIsSentNothingUntilResumed_data() { HandCalls::addHoldRows(); }
    void aHeldCallIsSentNothingUntilResumed()
    {
        HandCalls::Call call;
        QVERIFY(call.open(m_port, kWaitMs));
        const QString failure = HandCalls::holdAndResume(call, HandCalls::holdOfRow(), m_rtpPort);
        const bool ended = hangUp(call);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(ended);
    }

    // An offer naming 0.0.0.0 rings through; the sound goes where the phone's comes from.
    void anOfferNamingNoAddressIsAnswered()
    {
        HandCalls::Call call;
        QVERIFY(call.open(m_port, kWaitMs));
        const QString failure = HandCalls::offerNamingNoAddress(call, m_rtpPort);
        const bool ended = hangUp(call);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(ended);
    }
};

QTEST_MAIN(TestIpLineRefreshAndHold)
#include "tst_ip_line_refresh_and_hold.moc"
