// The dialer window beside a line's calls: chat on an IP phone's call reaches its chat box,
// the operator takes over a prompt or a ringing call through it, and its own call keeps the
// line free.

#include "support/fixture.h"
#include "support/session_lines.h"
#include "support/sim_program.h"

#include "board/program_board.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "line/call_state.h"
#include "line/line_calls.h"
#include "line/line_state.h"
#include "platform/telephony/sim_driver.h"
#include "session/line_session.h"
#include "telephony/user_user_info.h"
#include "widgets/forms.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using SimLines::address;
using Tel::SimDriver;

namespace {

const char *const kBoard = "d41mt.tsp";

} // namespace

class TestDialerLineCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Chat lines both ways on an IP phone's call: sent only while connected, two bytes per
    // character; a received one reaches the dialer's chat box.
    void chatTravelsOnTheConnectedCall()
    {
        SessionLines lines(7, address("IP Line", "h323.tsp", 0));
        DialerForm *dialer = form<DialerForm>();
        LineSession &line = lines.newSession(1, 1);
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY2(lines.activate(), qPrintable(SessionLines::shownTexts().join(u'|')));
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("10.0.0.7"));
        QTRY_VERIFY_WITH_TIMEOUT(line.state().CurrentCall == call && call->state() == Tel::CS_OFFERING, 5000);
        line.lineCalls().TransmitUserData(QStringLiteral("early"));
        line.lineCalls().TapiAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(Tel::CS_CONNECTED), 5000);
        QTRY_COMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("hangup"));
        QCOMPARE(dialer->OtherPartyFrame->title(), QStringLiteral("10.0.0.7,"));
        QCOMPARE(dialer->DialStatus->text(), QStringLiteral("Connected"));

        line.lineCalls().TransmitUserData(QStringLiteral("hi"));
        QCOMPARE(SimDriver::log().userUserInfoSent.size(), 1);
        const QByteArray sent = SimDriver::log().userUserInfoSent.first();
        QCOMPARE(sent.size(), 30);
        QCOMPARE(UserUserInfo::decode(sent), QStringLiteral("<CHAT>hi</CHAT>"));

        SimDriver::sendUserUserInfo(call, UserUserInfo::encodeChat(QStringLiteral("hello")));
        // The number box names the caller by its address, so the entry does too.
        const QString chatEntry = QStringLiteral("\\b \\cf1 10.0.0.7 : \\cf0 \\b0 hello\\par");
        QTRY_COMPARE(dialer->state.ChatHistory, chatEntry);
        QVERIFY(!line.timers().UpdateIPDialerTimer->Enabled());

        // The caller's identity goes to the dialer a second later and is then forgotten.
        const QString record = QStringLiteral("<IP>10.0.0.7</IP><ID> 4711 </ID><SALUTATION>Ms</SALUTATION>"
                                              "<FIRSTNAME>Ann</FIRSTNAME><LASTNAME>Lee</LASTNAME>");
        QByteArray wire;
        for (const QChar c : record)
            wire.append(char(c.unicode())).append('\0');
        SimDriver::sendUserUserInfo(call, wire);
        QTRY_VERIFY(line.timers().UpdateIPDialerTimer->Enabled());
        QCOMPARE(line.lineCalls().ipCaller().directoryId, QStringLiteral("4711"));
        QCOMPARE(dialer->state.ChatHistory, chatEntry);
        line.timers().UpdateIPDialerTimer->fire();
        QVERIFY(line.lineCalls().ipCaller().directoryId.isEmpty() && line.lineCalls().ipCaller().address.isEmpty());

        // The call's end resets the dialer's button.
        SimDriver::hangUp(call);
        QTRY_COMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("Dial"));
        QVERIFY(!dialer->DialHangupButton->isEnabled());
        QVERIFY(!line.state().CurrentCall);
        unloadForm<DialerForm>();
    }

    // The operator takes over during a prompt: the prompt stops and the dialer has the call
    // instead of the script's next step.
    void operatorTakesOverDuringThePrompt()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        DialerForm *dialer = form<DialerForm>();
        LineSession &line = lines.newSession(1, 1);
        const Tel::CallPtr call = lines.callInStalledGreeting();
        QVERIFY(call);
        line.lineCalls().StopProcess();
        QTRY_COMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("Hangup"));
        QVERIFY(!line.state().DialerTalk);
        QCOMPARE(line.GetStatus(), qint32(StatePlayingGreeting));
        QCOMPARE(call->state(), int(Tel::CS_CONNECTED));
        QVERIFY(disconnectCodes().isEmpty());
        QVERIFY(lines.hangUp(call));
        unloadForm<DialerForm>();
    }

    // While the IP phone's operator talks on the dialer's own call, a call on the line is
    // rejected.
    void dialerCallKeepsTheLineFree()
    {
        SessionLines lines(7, address("IP Line", "h323.tsp", 0));
        form<DialerForm>();
        // The dialer's own call exists, as the dialer tells the board.
        board().setDialerOwnCallCount(1);
        LineSession &line = lines.newSession(1, 1);
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY(lines.activate());
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("10.0.0.7"));
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(Tel::CS_DISCONNECTED), 5000);
        QCOMPARE(disconnectCodes(), QList<int> { Tel::DC_REJECTED });
        QVERIFY(!line.state().CurrentCall);
        unloadForm<DialerForm>();
    }

    // The operator picks up a ringing call: it is answered, and the dialer has it instead of
    // the script's first step.
    void operatorPicksUpARingingCall()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        DialerForm *dialer = form<DialerForm>();
        LineSession &line = lines.newSession(1, 1);
        line.script().Actions[1].Param[1] = QStringLiteral("99");
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY(lines.activate());
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateRinging), 10000);
        line.lineCalls().StopProcess();
        QTRY_COMPARE_WITH_TIMEOUT(
            dialer->DialHangupButton->property("tag").toString(), QStringLiteral("Hangup"), 10000);
        QCOMPARE(call->state(), int(Tel::CS_CONNECTED));
        QVERIFY(!line.state().DialerTalk);
        QVERIFY(SimDriver::log().played.isEmpty());
        QVERIFY(lines.hangUp(call));
        unloadForm<DialerForm>();
    }
};

QTEST_MAIN(TestDialerLineCalls)
#include "tst_dialer_line_calls.moc"
