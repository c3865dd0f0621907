// The installed edition 8 answering an IP line with the message script, called by phones
// played over UDP: one behind a NAT (its description names one port, its sound comes from
// another) that refreshes its session with the same description, then a stranger at
// 127.0.0.9 who knows the line's RTP port; phones that hold the call with 0.0.0.0 or
// a=sendonly and resume; one whose offer names 0.0.0.0; phones that keep their call through a
// new NAT port after a hold, a stranger, a move and a pause, each judged on its message.

#include "platform/telephony/sim_media.h"
#include "support/fixture.h"
#include "support/sip_hand_calls.h"
#include "support/sip_line_section.h"

#include "answering_ip_line.h"
#include "e2e_support.h"
#include "sip_console.h"

#include <QDir>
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
        m_port = SipConsole::freeUdpPort();
        m_rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(m_port && m_rtpPort);
        const QString error = AnsweringIpLine::install(m_installed,
            SipLineSection::section(QStringLiteral("IP Line 1"), m_port,
                QStringLiteral("rtpports=%1-%2\n").arg(m_rtpPort).arg(m_rtpPort + 1)));
        QVERIFY2(error.isEmpty(), qPrintable(error));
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

    // The phone keeps its call and its message holds what it said: followed to the new port
    // its NAT gives it after a hold, its seconds after the resume are in the message; a stranger
    // sending first or after the phone's re-INVITE moved its port is sent nothing and is not in
    // it; a pause during a hold is silence where it was, marker bit or not.
    void aPhoneKeepsItsCall_data() { HandCalls::addKeptCallRows(); }
    void aPhoneKeepsItsCall()
    {
        QFETCH(QString, scenario);
        const QString box = m_installed.program() + QStringLiteral("messages/box100/");
        const QStringList before = QDir(box).entryList({ QStringLiteral("v*.new") });
        HandCalls::Call call;
        QVERIFY(call.open(m_port, kWaitMs));
        HandCalls::KeptCall kept;
        const QString failure = HandCalls::keepCall(
            scenario, call, m_rtpPort, [this] { return watched(QStringLiteral("record ")); }, &kept);
        const bool ended = hangUp(call);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(ended);
        QStringList left;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(left = QDir(box).entryList({ QStringLiteral("v*.new") })).isEmpty() && left != before, kWaitMs);
        for (const QString &marker : std::as_const(before))
            left.removeOne(marker);
        QCOMPARE(left.size(), 1);
        Tel::Media::Wave message;
        QVERIFY(Tel::Media::readPrompt(
            box + QString(left.front()).replace(QStringLiteral(".new"), QStringLiteral(".wav")), &message));
        const QByteArray samples = Tel::Media::convertPcm(message, Tel::Media::pcmFormat(1, 8000, 16));
        const QString heard = HandCalls::keptCallHeardIn(kept, samples);
        QVERIFY2(heard.isEmpty(), qPrintable(heard + u'\n' + HandCalls::framesHeardIn(samples)));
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
