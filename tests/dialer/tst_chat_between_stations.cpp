// Two stations of one program on SIP lines: station A calls from its own telephony object as
// the dialer's call does, station B takes the call in a line window the dialer talks through.
// The identity rides on the invitation, chat goes both ways once the call is connected.

#include "core/app_state.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/chat_boxes.h"
#include "dialer/dialer_form.h"
#include "line/line_calls.h"
#include "line_window/line_window.h"
#include "platform/telephony/backend.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "support/sim_lines.h"
#include "support/sip_line_section.h"
#include "telephony/user_user_info.h"
#include "widgets/message_box.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace Tel;

namespace {

constexpr int kWaitMs = 10000;

QByteArray onWire(const QString &text)
{
    QByteArray wire;
    for (const QChar character : text)
        wire.append(char(character.unicode())).append('\0');
    return wire;
}

const QString kRecord = QStringLiteral("<IP>198.51.100.4</IP><ID>dan0042</ID><SALUTATION>Dr.</SALUTATION>"
                                       "<FIRSTNAME>Dana</FIRSTNAME><LASTNAME>Fox</LASTNAME>");
const QString kNameRecord
    = QStringLiteral("<SALUTATION>Dr.</SALUTATION><FIRSTNAME>Dana</FIRSTNAME><LASTNAME>Fox</LASTNAME>");

} // namespace

class TestChatBetweenStations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identityOnTheInviteAndChatBothWays()
    {
        const quint16 portA = SipLineSection::freePort();
        const quint16 portB = SipLineSection::freePort();
        QVERIFY(portA && portB && portA != portB);
        SimLines::Lines lines(7,
            SipLineSection::section(QStringLiteral("Station A"), portA)
                + SipLineSection::section(QStringLiteral("Station B"), portB));
        const std::pair<const char *, const char *> identity[]
            = { { "lastlocalip", "198.51.100.4" }, { "kelmoraid", "dan0042" }, { "kelmorasalutation", "Dr." },
                  { "kelmorafirstname", "Dana" }, { "kelmoralastname", "Fox" } };
        for (const auto &[key, value] : identity)
            Settings::write(QStringLiteral("ipdialer"), QLatin1String(key), QLatin1String(value));
        gDialerWindowEnabled = kTrue;
        Msg::Hook::setEnabled(true);
        DialerForm dialer;
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QStringLiteral("1"));
        ScriptFrm &stationB = lines.answeringWindow(1, 2, 4);
        lines.folder.writeFile(QStringLiteral("uservox/menu.wav"), SimLines::waveFile(SimLines::toneSamples(80000, 1)));
        ScriptModel &script = stationB.script();
        const int greeting = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
        script.Actions[greeting].Param[1] = QStringLiteral("file");
        script.Actions[greeting].Param[2] = QStringLiteral("menu.wav");
        QVERIFY2(SimLines::Lines::activate(stationB), qPrintable(Msg::Hook::shownTexts().join(u'|')));

        // Station A: its identity set on the new call before it connects.
        const std::unique_ptr<TapiObject> tapi = createTapiObject();
        QCOMPARE(tapi->initialize(), int(S_OK));
        tapi->setEventFilter(0x1FF7FFF);
        QList<QByteArray> heardByA;
        connect(tapi.get(), &TapiObject::event, this, [&heardByA](quint32 code, const Event &event) {
            if (code == TE_CALLINFOCHANGE && event.infoChange == CIC_USERUSERINFO) {
                heardByA.append(event.call->userUserInfo());
                event.call->releaseUserUserInfo();
            }
        });
        int error = S_OK;
        const CallPtr call = tapi->address(1)->createCall(
            QStringLiteral("127.0.0.1:%1").arg(portB), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->setUserUserInfo(UserUserInfo::encodeIdentity()), int(S_OK));
        QCOMPARE(call->connect(false), int(S_OK));

        // B knows the caller while it still rings, and hands the identity on a second later.
        QTRY_VERIFY_WITH_TIMEOUT(stationB.UpdateIPDialerTimer->Enabled(), kWaitMs);
        // A learns of the ringing from B's answer, which may come after B has heard the INVITE.
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_INPROGRESS), kWaitMs);
        QCOMPARE(stationB.lineCalls().ipCaller(),
            (UserUserInfo::Identity { QStringLiteral("198.51.100.4"), kNameRecord, QStringLiteral("dan0042") }));
        stationB.UpdateIPDialerTimer->fire();
        QCOMPARE(stationB.lineCalls().ipCaller(), UserUserInfo::Identity {});

        // A's identity timer sets the same record again: the far end does not hear it twice.
        QCOMPARE(call->setUserUserInfo(UserUserInfo::encodeIdentity()), int(S_OK));
        // A SIP line rings once; the operator answers.
        stationB.lineCalls().TapiAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_CONNECTED), kWaitMs);
        QCOMPARE(call->setUserUserInfo(UserUserInfo::encodeChat(QStringLiteral("hello {B}"))), int(S_OK));
        // B's dialer names the caller from the identity that came with the call.
        const QString heard = QStringLiteral("\\b \\cf1 Dr. Dana Fox : \\cf0 \\b0 hello \\{B\\}\\par");
        QTRY_COMPARE_WITH_TIMEOUT(dialer.state.ChatHistory, heard, kWaitMs);
        QVERIFY(!stationB.UpdateIPDialerTimer->Enabled());
        QVERIFY(dialer.ResultBox->toPlainText().contains(u"hello {B}"));
        QVERIFY(dialer.ChatFrame->isVisibleTo(&dialer));

        // The dialer talks through B's window: what it types reaches A under B's own name.
        dialer.state.talkThrough(&stationB.session());
        dialer.TextBoxIn->setPlainText(QStringLiteral("see you"));
        dialer.TransmitButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            heardByA, QList<QByteArray> { UserUserInfo::encodeChat(QStringLiteral("see you")) }, kWaitMs);
        QVERIFY(dialer.state.ChatHistory.endsWith(QStringLiteral("\\b Dr. Dana Fox :\\b0 see you\\par")));
        QVERIFY(dialer.TextBoxIn->toPlainText().isEmpty());

        // One buffer with identity and chat gives both; one without "<IP>" still names the
        // caller by ID and name record.
        const QString noAddress = kRecord.mid(kRecord.indexOf(u"<ID>"));
        QCOMPARE(call->setUserUserInfo(onWire(noAddress + QStringLiteral("<CHAT>both</CHAT>"))), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(dialer.state.ChatHistory.endsWith(QStringLiteral("both\\par")), kWaitMs);
        QVERIFY(stationB.UpdateIPDialerTimer->Enabled());
        QCOMPARE(stationB.lineCalls().ipCaller(),
            (UserUserInfo::Identity { QString(), kNameRecord, QStringLiteral("dan0042") }));

        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(!stationB.state().CurrentCall, kWaitMs);
        gDialerWindowEnabled = 0;
    }
};

QTEST_MAIN(TestChatBetweenStations)
#include "tst_chat_between_stations.moc"
