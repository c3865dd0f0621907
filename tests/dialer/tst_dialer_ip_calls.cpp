// The IP phone's dialer between two SIP lines of one program on this machine: the notice when
// the far end refuses at once, and the screening of callers by the directory ID their
// identity record carries.

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "dialer/dialer_ring.h"
#include "line_window/line_window.h"
#include "phonebook/phone_book_table.h"
#include "platform/audio/audio_output.h"
#include "platform/telephony/backend.h"
#include "support/dialer_station.h"
#include "support/sim_lines.h"
#include "telephony/call_media.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

using namespace Tel;

namespace {

const int kWaitMs = 15000;
const QString kNotice = QStringLiteral("The other party does not have its IP telephony device turned on.");

quint16 unusedUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

QByteArray sipLine(const char *name, quint16 port)
{
    return QStringLiteral("[address]\nname=%1\nprovider=sip.tsp\nport=%2\npeers=127.0.0.1\n")
        .arg(QLatin1String(name))
        .arg(port)
        .toUtf8();
}

// An identity record as a station sends it: one byte and a zero byte per character.
QByteArray identityBytes(const QString &directoryId)
{
    const QString record = QStringLiteral("<ID>%1</ID><IP>127.0.0.1</IP><SALUTATION></SALUTATION><FIRSTNAME>Visitor"
                                          "</FIRSTNAME><LASTNAME></LASTNAME>")
                               .arg(directoryId);
    QByteArray bytes;
    for (const QChar character : record)
        bytes.append(char(character.toLatin1())).append('\0');
    return bytes;
}

// What the calling side heard of its call: the states, a disconnect as "3 <cause>".
class CallerLog : public QObject {
public:
    explicit CallerLog(TapiObject *object)
    {
        connect(object, &TapiObject::event, this, [this](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE)
                states.append(event.callState == CS_DISCONNECTED ? QStringLiteral("3 %1").arg(event.cause)
                                                                 : QString::number(event.callState));
            if (code == TE_CALLNOTIFICATION)
                offered = event.call;
        });
    }
    QStringList states;
    CallPtr offered;
};

} // namespace

class TestDialerIpCalls : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DialerStation::Station> m_station;
    std::unique_ptr<TapiObject> m_tapi;
    std::unique_ptr<CallerLog> m_log;
    quint16 m_ports[2] = {};

    // Edition 7 with lines "IP Line 1" and "IP Line 2"; the dialer on the line given, the test's
    // own telephony object listening on both.
    void openStation(int dialerLine)
    {
        for (quint16 &port : m_ports) {
            port = unusedUdpPort();
            QVERIFY(port);
        }
        m_station = std::make_unique<DialerStation::Station>(
            7, sipLine("IP Line 1", m_ports[0]) + sipLine("IP Line 2", m_ports[1]), 1);
        QCOMPARE(gPortTable.count(), 3);
        gDialerPort = gPortTable[dialerLine + 1].PortIndex;
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        m_tapi->setEventFilter(0x1FFFF);
        m_log = std::make_unique<CallerLog>(m_tapi.get());
    }

    QString addressOf(int line) const { return QStringLiteral("127.0.0.1:%1").arg(m_ports[line - 1]); }

    // A line window on the line, ringing many times before it would answer.
    ScriptFrm &lineWindowOn(int lineNumber)
    {
        ScriptFrm &line = m_station->lines().answeringWindow(lineNumber, lineNumber, 20);
        SimLines::leaveMessage(line.script(), QStringLiteral("100"), false);
        return line;
    }

    CallPtr callLineTwo(const QByteArray &identity)
    {
        const CallPtr call
            = m_tapi->address(1)->createCall(addressOf(2), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        if (!call || (!identity.isEmpty() && call->setUserUserInfo(identity) != S_OK) || call->connect(false) != S_OK)
            return nullptr;
        return call;
    }

private Q_SLOTS:
    void cleanup()
    {
        Timer::setObserver({});
        m_log.reset();
        m_tapi.reset();
        m_station.reset();
        stopBackend();
        startBackend({});
        gDialerWindowEnabled = kFalse;
    }

    // A far end that refuses within five seconds of the dial gets the notice 800 ms after the
    // disconnect; a call the operator ends does not.
    void noticeWhenTheFarEndRefusesAtOnce_data()
    {
        QTest::addColumn<bool>("operatorEnds");
        QTest::newRow("far end rejects") << false;
        QTest::newRow("operator hangs up") << true;
    }
    void noticeWhenTheFarEndRefusesAtOnce()
    {
        QFETCH(bool, operatorEnds);
        openStation(1);
        // The line window on the dialer's line hears of the dialer's call and leaves it alone.
        QVERIFY(SimLines::Lines::activate(lineWindowOn(1)));
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        m_station->dial(addressOf(2) + QStringLiteral("\nStation B"));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->offered, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_station->buttonEnabled(), kWaitMs);
        QCOMPARE(m_station->buttonTag(), QStringLiteral("Hangup"));
        if (operatorEnds)
            m_station->press();
        else
            QCOMPARE(m_log->offered->disconnect(DC_REJECTED), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_station->buttonEnabled(), kWaitMs);
        QCOMPARE(m_station->buttonTag(), QStringLiteral("Dial"));
        QCOMPARE(Msg::Hook::shownTexts(), operatorEnds ? QStringList() : QStringList { kNotice });
        // The first line only was dialled.
        QCOMPARE(m_station->numberBox(), addressOf(2) + QStringLiteral("\nStation B"));
    }

    // With screening on a listed caller rings once its identity arrives; an unlisted one is
    // refused (603) at once, one that sends no identity by the timer, and the next waiting
    // report writes the rejected call.
    void screeningByDirectoryId_data()
    {
        QTest::addColumn<QString>("directoryId");
        QTest::addColumn<bool>("rings");
        QTest::newRow("listed") << "carol07" << true;
        QTest::newRow("not listed") << "trudy66" << false;
        QTest::newRow("no identity") << QString() << false;
    }
    void screeningByDirectoryId()
    {
        QFETCH(QString, directoryId);
        QFETCH(bool, rings);
        openStation(2);
        m_station->lines().folder.writeFile(
            QStringLiteral("uservox/default/ring.wav"), SimLines::waveFile(SimLines::toneSamples(800, 3)));
        Settings::write(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("1"));
        {
            PhoneBook::PhoneEntry carol;
            carol[PhoneBook::Field::Handle] = QStringLiteral("carol07");
            carol[PhoneBook::Field::FirstName] = QStringLiteral("Carol");
            PhoneBook::PhoneBookFile phoneBook;
            QVERIFY(phoneBook.insert(carol));
        }
        ScriptFrm &line = lineWindowOn(2);
        QVERIFY(SimLines::Lines::activate(line));
        DialerForm &dialer = m_station->dialer();
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), false, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        bool timerRejected = false;
        Timer::setObserver([&timerRejected](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Fired && timer.objectName() == u"RejectTimer")
                timerRejected = true;
        });
        const CallPtr call = callLineTwo(directoryId.isEmpty() ? QByteArray() : identityBytes(directoryId));
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(m_station->statuses().contains(QStringLiteral("Screening Incoming Call")), kWaitMs);
        if (rings) {
            QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Incoming Call"), kWaitMs);
            QVERIFY(dialer.ring().isRinging());
            QCOMPARE(m_station->numberBox(), QStringLiteral("Carol"));
            QVERIFY(!dialer.RejectTimer->Enabled());
            QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
            QTRY_VERIFY_WITH_TIMEOUT(!dialer.ring().isRinging(), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(dialer.state.ChatHistory.count(QStringLiteral("Missed Call : ")), 1, kWaitMs);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_log->states.last(), QStringLiteral("3 %1").arg(CEC_DISCONNECT_REJECTED), kWaitMs);
        // An unlisted identity is refused at once, not by the timer.
        QCOMPARE(timerRejected, directoryId.isEmpty());
        QVERIFY(!dialer.ring().isRinging());
        QTRY_COMPARE_WITH_TIMEOUT(dialer.state.ChatHistory.count(QStringLiteral("Rejected Call : ")), 1, kWaitMs);
        QVERIFY2(dialer.state.ChatHistory.contains(QStringLiteral("Rejected Call : \\b0 Rejected call on ")),
            qPrintable(dialer.state.ChatHistory));
    }

    // A line that activates shows its sound card's levels on the dialer: at unity "5" and "5",
    // the speaker box ticked and the mute box cleared, whatever the settings held.
    void anActivatedLineShowsItsSoundCardsLevels()
    {
        openStation(1);
        DialerForm &dialer = m_station->dialer();
        dialer.VolumeVolume->setText(QStringLiteral("2"));
        dialer.SpeakerButton->setChecked(false);
        dialer.MuteButton->setChecked(true);
        QVERIFY(SimLines::Lines::activate(lineWindowOn(1)));
        QCOMPARE(dialer.VolumeVolume->text(), QStringLiteral("5"));
        QCOMPARE(dialer.MicVolume->text(), QStringLiteral("5"));
        QVERIFY(dialer.SpeakerButton->isChecked());
        QVERIFY(!dialer.MuteButton->isChecked());
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("mute"), QString()), QStringLiteral("off"));
    }

    // On the dialer's own call the speaker box silences the speaker and ticking restores the
    // label's level; mute takes the microphone off the call with its volume kept, and unmuting
    // puts it back at the microphone label's level.
    void levelsReachTheDialersOwnCall()
    {
        openStation(1);
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        DialerForm &dialer = m_station->dialer();
        dialer.SpeakerButton->setChecked(true);
        dialer.MuteButton->setChecked(false);
        m_station->dial(addressOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->offered, kWaitMs);
        QCOMPARE(m_log->offered->answer(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Connected"), kWaitMs);
        const TerminalPtr speaker = dialer.state.CurrentAddress->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone
            = dialer.state.CurrentAddress->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(speaker && microphone);
        const auto inUse = [&dialer](const TerminalPtr &terminal) {
            QList<TerminalPtr> terminals;
            dialer.Call_GetTerminalsInUse(dialer.state.CurrentCall, terminals);
            return terminals.contains(terminal);
        };
        QVERIFY(inUse(microphone));

        dialer.VolumeVolume->setText(QStringLiteral("7"));
        dialer.SpeakerButton->setChecked(false);
        QCOMPARE(speaker->volume(), 0);
        dialer.SpeakerButton->setChecked(true);
        QCOMPARE(speaker->volume(), CallMedia::terminalVolume(7));

        const int before = microphone->volume();
        dialer.MicVolume->setText(QStringLiteral("2"));
        dialer.MuteButton->setChecked(true);
        // Off the call already: a second unselect is refused.
        QCOMPARE(dialer.state.CurrentCall->unselectTerminal(microphone), int(E_INVALIDARG));
        QCOMPARE(microphone->volume(), before);
        dialer.MuteButton->setChecked(false);
        QCOMPARE(microphone->volume(), CallMedia::terminalVolume(2));
        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
    }
};

QTEST_MAIN(TestDialerIpCalls)
#include "tst_dialer_ip_calls.moc"
