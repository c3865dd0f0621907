// The IP phone's dialer between two SIP lines of one program on this machine: the notice when
// the far end refuses at once, the screening of callers by the directory ID their identity
// record carries, what the far end hears of the operator's levels and mute, and a recording of
// the conversation.

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "dialer/dialer_ring.h"
#include "line/line_calls.h"
#include "line_window/line_window.h"
#include "phonebook/phone_book_table.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_media.h"
#include "support/dialer_station.h"
#include "support/sim_lines.h"
#include "support/sip_line_section.h"
#include "support/sip_tones.h"
#include "telephony/avi_wave.h"
#include "telephony/call_media.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>

using namespace Tel;

namespace {

const int kWaitMs = 15000;
const QString kNotice = QStringLiteral("The other party does not have its IP telephony device turned on.");

// A record as a station sends it: one byte and a zero byte per character.
QByteArray onWire(const QString &record)
{
    QByteArray bytes;
    for (const QChar character : record)
        bytes.append(char(character.toLatin1())).append('\0');
    return bytes;
}

QByteArray identityBytes(const QString &directoryId)
{
    return onWire(QStringLiteral("<ID>%1</ID><IP>127.0.0.1</IP><SALUTATION></SALUTATION><FIRSTNAME>Visitor"
                                 "</FIRSTNAME><LASTNAME></LASTNAME>")
                      .arg(directoryId));
}

// How strongly a frequency sounds in 16-bit samples: the amplitude of its sine.
double amplitudeAt(const QByteArray &samples, int frequency)
{
    const qsizetype count = samples.size() / 2;
    double re = 0;
    double im = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double sample = qFromLittleEndian<qint16>(samples.constData() + 2 * i);
        const double phase = 2 * M_PI * frequency * double(i) / 8000;
        re += sample * std::cos(phase);
        im += sample * std::sin(phase);
    }
    return count ? 2 * std::hypot(re, im) / double(count) : 0;
}

int peakOf(const QByteArray &samples)
{
    int peak = 0;
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(samples.constData() + i))));
    return peak;
}

// What a call hears for a while: a file recording terminal on its render stream, stopped once
// it has kept the milliseconds given.
QByteArray hearFor(const CallPtr &call, const QString &path, int ms)
{
    const TerminalPtr recorder
        = call->requestTerminal(QString::fromLatin1(kFileRecordingTerminalClass), TAPIMEDIATYPE_AUDIO, TD_RENDER);
    if (!recorder || call->streams().at(1)->selectTerminal(recorder) != S_OK || recorder->setFileName(path) != S_OK
        || recorder->start() != S_OK)
        return {};
    const bool kept = QTest::qWaitFor([&] { return QFileInfo(path).size() > 1024 + 16 * ms; }, kWaitMs);
    recorder->stop();
    call->unselectTerminal(recorder);
    Media::Wave wave;
    return kept && Media::readPrompt(path, &wave) ? wave.samples : QByteArray();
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

    // The edition (7 unless given) with lines "IP Line 1" (with more keys of its section, if
    // given) and "IP Line 2"; the dialer on the line given, the test's own telephony object
    // listening on both.
    void openStation(int dialerLine, int edition = 7, const QString &lineOneKeys = QString())
    {
        for (quint16 &port : m_ports) {
            port = SipLineSection::freePort();
            QVERIFY(port);
        }
        m_station = std::make_unique<DialerStation::Station>(edition,
            SipLineSection::section(QStringLiteral("IP Line 1"), m_ports[0], lineOneKeys)
                + SipLineSection::section(QStringLiteral("IP Line 2"), m_ports[1]),
            1);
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

    // The null microphone of the station says a tone of the frequency for a long while.
    void microphoneSays(int frequency)
    {
        m_station->lines().folder.writeFile(
            QStringLiteral("microphone.wav"), SipTones::toneWave(frequency, 12000, 30000, 0));
        Audio::NullDevice::setRecordingInput(m_station->lines().folder.path(QStringLiteral("microphone.wav")));
    }

    // The dialer calls line 2, where the test's own object answers.
    CallPtr dialerCallsLineTwo()
    {
        if (m_tapi->registerCallNotifications(m_tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2) <= 0)
            return nullptr;
        m_station->dial(addressOf(2));
        if (!QTest::qWaitFor([this] { return m_log->offered != nullptr; }, kWaitMs) || m_log->offered->answer() != S_OK)
            return nullptr;
        if (!QTest::qWaitFor([this] { return m_station->status() == u"Connected"; }, kWaitMs))
            return nullptr;
        return m_log->offered;
    }

    // sipp as a registrar on the port of 127.0.0.1, for one registration attempt.
    static bool startRegistrar(QProcess &sipp, const QString &scenario, quint16 port)
    {
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start(QStringLiteral("sipp"),
            { QStringLiteral("-sf"), QStringLiteral(PARLOMAX_SIP_SCENARIOS "/") + scenario, QStringLiteral("-i"),
                QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-m"),
                QStringLiteral("1"), QStringLiteral("-timeout"), QStringLiteral("30"), QStringLiteral("-timeout_error"),
                QStringLiteral("-nostdin"), QStringLiteral("-nd") });
        return sipp.waitForStarted();
    }

    QString folderPath(const QString &relative) const { return m_station->lines().folder.path(relative); }

    // A far end played by hand answers the INVITE that comes to the socket with the final status.
    static bool answerInvite(QUdpSocket &farEnd, int status)
    {
        QNetworkDatagram invite;
        if (!QTest::qWaitFor(
                [&] {
                    while (farEnd.hasPendingDatagrams() && invite.data().isEmpty()) {
                        const QNetworkDatagram datagram = farEnd.receiveDatagram();
                        if (datagram.data().startsWith("INVITE "))
                            invite = datagram;
                    }
                    return !invite.data().isEmpty();
                },
                kWaitMs))
            return false;
        QByteArray answer = "SIP/2.0 " + QByteArray::number(status) + " Final\r\n";
        for (const QByteArray &line : invite.data().split('\n')) {
            const QByteArray header = line.trimmed();
            for (const char *name : { "Via:", "From:", "Call-ID:", "CSeq:" }) {
                if (header.startsWith(name))
                    answer += header + "\r\n";
            }
            if (header.startsWith("To:"))
                answer += header + ";tag=farend\r\n";
        }
        answer += "Content-Length: 0\r\n\r\n";
        return farEnd.writeDatagram(answer, invite.senderAddress(), quint16(invite.senderPort())) == answer.size();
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
        Audio::NullDevice::setRecordingInput({});
        VoiceFileForm::setTestDriver(nullptr);
        Timer::setObserver({});
        m_log.reset();
        m_tapi.reset();
        m_station.reset();
        stopBackend();
        startBackend({});
        gDialerWindowEnabled = kFalse;
    }

    // A far end that refuses within five seconds of the dial gets the notice 800 ms after the
    // disconnect, and the status keeps the reason; a call the operator ends does not, and the
    // window waits again.
    void noticeWhenTheFarEndRefusesAtOnce_data()
    {
        QTest::addColumn<bool>("operatorEnds");
        QTest::addColumn<QString>("endStatus");
        QTest::newRow("far end rejects") << false << "Disconnected, Call Rejected";
        QTest::newRow("operator hangs up") << true << "Waiting for Incoming Call";
    }
    void noticeWhenTheFarEndRefusesAtOnce()
    {
        QFETCH(bool, operatorEnds);
        QFETCH(QString, endStatus);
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
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), endStatus, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_station->buttonEnabled(), kWaitMs);
        QCOMPARE(m_station->buttonTag(), QStringLiteral("Dial"));
        QCOMPARE(Msg::Hook::shownTexts(), operatorEnds ? QStringList() : QStringList { kNotice });
        QCOMPARE(m_station->status(), endStatus);
        // The first line only was dialled.
        QCOMPARE(m_station->numberBox(), addressOf(2) + QStringLiteral("\nStation B"));
    }

    // The number box dials the address it shows whatever blank lines stand around it; a box
    // whose text is no address says so, and never speaks of a modem.
    void theNumberBoxDialsTheAddressItShows_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("blank line before") << "\n"
                                           << "";
        QTest::newRow("blank lines around") << "\r\n  \r\n  "
                                            << "  \n\n";
        QTest::newRow("name after a blank line") << ""
                                                 << "\n\nStation B";
    }
    void theNumberBoxDialsTheAddressItShows()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        openStation(1);
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        m_station->dial(before + addressOf(2) + after);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->offered, kWaitMs);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(m_station->buttonTag(), QStringLiteral("Hangup"), kWaitMs);
    }

    // A host name is looked up without holding the window, and the address it stands for is
    // called.
    void aHostNameIsCalled_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("localhost") << "localhost";
        QTest::newRow("in capitals") << "LOCALHOST";
    }
    void aHostNameIsCalled()
    {
        QFETCH(QString, host);
        openStation(1);
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(2), false, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        m_station->dial(QStringLiteral("%1:%2").arg(host).arg(m_ports[1]));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->offered, kWaitMs);
        QCOMPARE(m_log->offered->answer(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Connected"), kWaitMs);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

    // A dial that ends before anyone answers says why in the status line, and keeps saying it
    // once the window waits for calls again: a host name that stands for no address, a far end
    // that gives up on the call unanswered (as the dial's own time limit does) or is busy.
    void aDialThatEndsUnansweredSaysWhy_data()
    {
        QTest::addColumn<int>("farEndAnswer"); // 0: the host name cannot be resolved
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such host") << 0 << "Disconnected, Address Not Found";
        QTest::newRow("no answer") << 408 << "Disconnected, No Answer";
        QTest::newRow("busy") << 486 << "Disconnected, Line Busy";
    }
    void aDialThatEndsUnansweredSaysWhy()
    {
        QFETCH(int, farEndAnswer);
        QFETCH(QString, reason);
        openStation(1);
        bool relaxed = false;
        Timer::setObserver([&relaxed](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Fired && timer.objectName() == u"RelaxTimer")
                relaxed = true;
        });
        QUdpSocket farEnd;
        QVERIFY(farEnd.bind(QHostAddress::LocalHost, 0));
        m_station->dial(farEndAnswer ? QStringLiteral("127.0.0.1:%1").arg(farEnd.localPort())
                                     : QStringLiteral("nohost.invalid:5060"));
        if (farEndAnswer)
            QVERIFY(answerInvite(farEnd, farEndAnswer));
        QTRY_VERIFY_WITH_TIMEOUT(relaxed, kWaitMs);
        QCOMPARE(m_station->status(), reason);
        QVERIFY(m_station->statuses().contains(reason));
        QVERIFY(m_station->buttonEnabled());
        QCOMPARE(m_station->buttonTag(), QStringLiteral("Dial"));
        if (!farEndAnswer)
            QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

    // A far end that never answers at all (not even a provisional answer): the dial is under
    // way, so the person can hang it up at once instead of waiting for the SIP timeout.
    void aDialNobodyAnswersCanBeHungUp()
    {
        openStation(1);
        QUdpSocket farEnd;
        QVERIFY(farEnd.bind(QHostAddress::LocalHost, 0));
        m_station->dial(QStringLiteral("127.0.0.1:%1").arg(farEnd.localPort()));
        QTRY_VERIFY_WITH_TIMEOUT(farEnd.hasPendingDatagrams(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_station->buttonEnabled(), kWaitMs);
        QCOMPARE(m_station->buttonTag(), QStringLiteral("Hangup"));
        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(m_station->buttonTag(), QStringLiteral("Dial"), kWaitMs);
        QVERIFY(!m_station->status().startsWith(QStringLiteral("Dialing")));
    }

    void aBoxWithNoAddressSaysSo()
    {
        openStation(1);
        m_station->dial(QStringLiteral("\nno address here\n"));
        QTRY_COMPARE_WITH_TIMEOUT(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("Could not Dial Number\n\"no address here\" is not an address to call") },
            kWaitMs);
        QCOMPARE(m_station->buttonTag(), QStringLiteral("Dial"));
    }

    // The button's caption says what a press does, as its picture shows it: "Pickup" while a
    // call rings, "Hangup" while one is up, placed or taken, and "Dial" again after it.
    void theButtonSaysWhatAPressDoes_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("placed");
        for (const int edition : { 6, 7 }) {
            QTest::addRow("edition %d, placed", edition) << edition << true;
            QTest::addRow("edition %d, taken", edition) << edition << false;
        }
    }
    void theButtonSaysWhatAPressDoes()
    {
        QFETCH(int, edition);
        QFETCH(bool, placed);
        openStation(placed ? 1 : 2, edition);
        const QPushButton *button = m_station->dialer().DialHangupButton;
        const auto shows = [button](const char *caption, const char *picture) {
            return button->text() == QLatin1String(caption)
                && button->property("imageKey").toString() == QLatin1String(picture);
        };
        QVERIFY(shows("Dial", "dial"));
        CallPtr farEnd;
        if (placed) {
            farEnd = dialerCallsLineTwo();
        } else {
            QVERIFY(SimLines::Lines::activate(lineWindowOn(2)));
            QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), false, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
            farEnd = callLineTwo({});
            QTRY_VERIFY_WITH_TIMEOUT(shows("Pickup", "dial"), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(m_station->buttonEnabled(), kWaitMs);
            m_station->press();
        }
        QVERIFY(farEnd);
        QTRY_VERIFY_WITH_TIMEOUT(shows("Hangup", "hangup"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_station->buttonEnabled(), kWaitMs);
        QCOMPARE(button->text(), QStringLiteral("Hangup"));
        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(farEnd->state(), int(CS_DISCONNECTED), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shows("Dial", "dial"), kWaitMs);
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
        // An entry saved without a directory ID does not take in a caller who sends none.
        QTest::newRow("empty ID") << " " << false;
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
            PhoneBook::PhoneEntry dave;
            dave[PhoneBook::Field::Handle] = QStringLiteral("");
            dave[PhoneBook::Field::FirstName] = QStringLiteral("Dave");
            QVERIFY(phoneBook.insert(dave));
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
        QTRY_COMPARE_WITH_TIMEOUT(m_log->states.value(m_log->states.size() - 1),
            QStringLiteral("3 %1").arg(CEC_DISCONNECT_REJECTED), kWaitMs);
        // An unlisted identity is refused at once, not by the timer.
        QCOMPARE(timerRejected, directoryId.isEmpty());
        QVERIFY(!dialer.ring().isRinging());
        QVERIFY(!m_station->numberBox().contains(QStringLiteral("Dave")));
        QTRY_COMPARE_WITH_TIMEOUT(dialer.state.ChatHistory.count(QStringLiteral("Rejected Call : ")), 1, kWaitMs);
        QVERIFY2(dialer.state.ChatHistory.contains(QStringLiteral("Rejected Call : \\b0 Rejected call on ")),
            qPrintable(dialer.state.ChatHistory));
    }

    // The caller's identity names the caller in the number box once it arrives; one that names
    // nobody leaves the address the ring showed, and the caption of the answered call names it.
    void anIdentityThatNamesNobodyLeavesTheAddress_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown"); // empty: the caller's address
        QTest::newRow("names nobody") << "<IP></IP><ID></ID><SALUTATION></SALUTATION><FIRSTNAME></FIRSTNAME>"
                                         "<LASTNAME></LASTNAME>"
                                      << "";
        QTest::newRow("blanks only") << "<IP> </IP><ID>  </ID><SALUTATION> </SALUTATION><FIRSTNAME></FIRSTNAME>"
                                        "<LASTNAME> </LASTNAME>"
                                     << "";
        QTest::newRow("directory ID") << "<IP></IP><ID>dan0042</ID><SALUTATION></SALUTATION><FIRSTNAME></FIRSTNAME>"
                                         "<LASTNAME></LASTNAME>"
                                      << "dan0042";
        QTest::newRow("name") << "<IP></IP><ID></ID><SALUTATION>Dr.</SALUTATION><FIRSTNAME>Dana</FIRSTNAME>"
                                 "<LASTNAME>Fox</LASTNAME>"
                              << "Dr. Dana Fox";
    }
    void anIdentityThatNamesNobodyLeavesTheAddress()
    {
        QFETCH(QString, record);
        QFETCH(QString, shown);
        openStation(2);
        ScriptFrm &line = lineWindowOn(2);
        QVERIFY(SimLines::Lines::activate(line));
        DialerForm &dialer = m_station->dialer();
        const CallPtr call = callLineTwo(onWire(record));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Incoming Call"), kWaitMs);
        // The calling line's address, as the ring gave it.
        const QString address = m_station->numberBox();
        QVERIFY(!address.isEmpty() && address != u"unknown caller");
        QTRY_VERIFY_WITH_TIMEOUT(line.UpdateIPDialerTimer->Enabled(), kWaitMs);
        line.UpdateIPDialerTimer->fire();
        QCOMPARE(m_station->numberBox(), shown.isEmpty() ? address : shown);

        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_CONNECTED), kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(
            dialer.OtherPartyFrame->title().startsWith(address), qPrintable(dialer.OtherPartyFrame->title()), kWaitMs);
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(!line.state().CurrentCall, kWaitMs);
    }

    // A line its registrar refuses says why in the status line, also after a call came and went
    // directly, until the registrar takes it.
    void aRefusedAccountShowsUntilTheRegistrarTakesIt()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        QVERIFY(registrar);
        QProcess refusing;
        QVERIFY(startRegistrar(refusing, QStringLiteral("register-always-challenged.xml"), registrar));
        openStation(1, 7, QStringLiteral("registrar=127.0.0.1:%1\nuser=alice\npassword=wrong\n").arg(registrar));
        DialerForm &dialer = m_station->dialer();
        QVERIFY(SimLines::Lines::activate(lineWindowOn(1)));
        const QString refused = QStringLiteral("Registration failed: 401 Unauthorized");
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), refused, kWaitMs);

        // A station calls the line directly: it rings, the caller gives up, the line waits again.
        const CallPtr caller
            = m_tapi->address(2)->createCall(addressOf(1), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        QVERIFY(caller);
        QCOMPARE(caller->connect(false), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Incoming Call"), kWaitMs);
        QCOMPARE(caller->disconnect(DC_NORMAL), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(dialer.state.ChatHistory.count(QStringLiteral("Missed Call : ")), 1, kWaitMs);
        QCOMPARE(m_station->status(), refused);
        QCOMPARE(dialer.DialStatus->toolTip(), refused);

        QTRY_VERIFY2_WITH_TIMEOUT(refusing.state() == QProcess::NotRunning, "sipp did not end its scenario", 30000);
        QVERIFY2(refusing.exitCode() == 0, refusing.readAll().constData());
        QProcess accepting;
        QVERIFY(startRegistrar(accepting, QStringLiteral("register-accepted.xml"), registrar));
        // The minute until the line tries again passes in a tenth of a second.
        Timer::setTimeScale(600);
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(accepting.state() == QProcess::NotRunning, "sipp did not end its scenario", 30000);
        QVERIFY2(accepting.exitCode() == 0, accepting.readAll().constData());
    }

    // While the line's first REGISTER waits for the registrar's answer the status line says the
    // line is registering rather than waiting for calls; the registrar's grant clears it.
    void aLineShowsItIsRegisteringUntilTheRegistrarAnswers()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        QVERIFY(registrar);
        QProcess granting;
        QVERIFY(startRegistrar(granting, QStringLiteral("register-granted-late.xml"), registrar));
        openStation(1, 7, QStringLiteral("registrar=127.0.0.1:%1\nuser=alice\npassword=s3cret\n").arg(registrar));
        const AddressPtr address = m_tapi->address(1);
        QVERIFY(SimLines::Lines::activate(lineWindowOn(1)));
        // The registrar answers six seconds after the REGISTER.
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Registering..."), kWaitMs);
        QVERIFY(address->registrationPending());
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
        QVERIFY(!address->registrationPending());
        QVERIFY(address->registrationFailure().isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(granting.state() == QProcess::NotRunning, "sipp did not end its scenario", 30000);
        QVERIFY2(granting.exitCode() == 0, granting.readAll().constData());
    }

    // A refusal shows in the status line whether the registrar answers before the line
    // activates or after, and stays there while the line waits for calls.
    void aRefusalShowsWhateverComesFirst_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("answerFirst");
        const QString nothing = QStringLiteral("register-granted-nothing-late.xml");
        const QString forbidden = QStringLiteral("register-forbidden-late.xml");
        const QString noTime = QStringLiteral("200 OK granting 0 seconds");
        QTest::newRow("0 s granted, then activated") << nothing << noTime << true;
        QTest::newRow("activated, then 0 s granted") << nothing << noTime << false;
        QTest::newRow("403, then activated") << forbidden << "403 Forbidden" << true;
        QTest::newRow("activated, then 403") << forbidden << "403 Forbidden" << false;
    }

    void aRefusalShowsWhateverComesFirst()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, failure);
        QFETCH(bool, answerFirst);
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        QVERIFY(registrar);
        QProcess refusing;
        QVERIFY(startRegistrar(refusing, scenario, registrar));
        openStation(1, 7, QStringLiteral("registrar=127.0.0.1:%1\nuser=alice\npassword=s3cret\n").arg(registrar));
        const AddressPtr address = m_tapi->address(1);
        if (answerFirst)
            QTRY_VERIFY_WITH_TIMEOUT(!address->registrationFailure().isEmpty(), kWaitMs);
        QVERIFY(SimLines::Lines::activate(lineWindowOn(1)));
        // The registrar answers six seconds after the REGISTER: long after the activation.
        QCOMPARE(address->registrationFailure().isEmpty(), !answerFirst);
        const QString refused = QStringLiteral("Registration failed: ") + failure;
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), refused, kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(refusing.state() == QProcess::NotRunning, "sipp did not end its scenario", 30000);
        QVERIFY2(refusing.exitCode() == 0, refusing.readAll().constData());
        QCOMPARE(m_station->status(), refused);
    }

    // A line that activates shows its sound card's levels on the dialer (at unity "5" and "5",
    // the speaker box ticked, the mute box cleared) only where the person saved none: the
    // levels and boxes of the last run, which the dialer's load read, stand, stay saved as
    // they were, and reach the first call from its first frame.
    void savedLevelsOutlastTheLinesActivationAndReachTheFirstCall_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("nothing saved") << false;
        QTest::newRow("speaker 7, microphone 3, muted") << true;
    }
    void savedLevelsOutlastTheLinesActivationAndReachTheFirstCall()
    {
        QFETCH(bool, saved);
        openStation(1);
        DialerForm &dialer = m_station->dialer();
        if (saved) {
            for (const auto &[key, value] : { std::pair { "volume", "7" }, { "mike", "3" }, { "mute", "on" } })
                Settings::write(QStringLiteral("settings"), QLatin1String(key), QLatin1String(value));
            dialer.AddPorts();
        }
        QVERIFY(SimLines::Lines::activate(lineWindowOn(1)));
        QCOMPARE(dialer.VolumeVolume->text(), QLatin1String(saved ? "7" : "5"));
        QCOMPARE(dialer.MicVolume->text(), QLatin1String(saved ? "3" : "5"));
        QVERIFY(dialer.SpeakerButton->isChecked());
        QCOMPARE(dialer.MuteButton->isChecked(), saved);
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("mute"), QStringLiteral("unset")),
            QLatin1String(saved ? "on" : "unset"));

        const CallPtr farEnd = dialerCallsLineTwo();
        QVERIFY(farEnd);
        const AddressPtr address = dialer.ownCall().address();
        const TerminalPtr speaker = address->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone = address->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(speaker && microphone);
        QCOMPARE(speaker->volume(), saved ? CallMedia::terminalVolume(7) : int(Terminal::kStartVolume));
        QList<TerminalPtr> inUse;
        dialer.Call_GetTerminalsInUse(dialer.ownCall().call(), inUse);
        QCOMPARE(inUse.contains(microphone), !saved);
        QCOMPARE(farEnd->disconnect(DC_NORMAL), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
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
        const TerminalPtr speaker = dialer.ownCall().address()->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone
            = dialer.ownCall().address()->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(speaker && microphone);
        const auto inUse = [&dialer](const TerminalPtr &terminal) {
            QList<TerminalPtr> terminals;
            dialer.Call_GetTerminalsInUse(dialer.ownCall().call(), terminals);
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
        QCOMPARE(dialer.ownCall().call()->unselectTerminal(microphone), int(E_INVALIDARG));
        QCOMPARE(microphone->volume(), before);
        dialer.MuteButton->setChecked(false);
        QCOMPARE(microphone->volume(), CallMedia::terminalVolume(2));
        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
    }

    // The far end hears the operator's microphone, at first at its start volume (half the full
    // level, which its label shows as 5); muted, it hears silence once the frames on their way
    // have passed, and unmuted the microphone again, at its label's level (10: as it is).
    void muteSilencesWhatTheFarEndHears()
    {
        openStation(1);
        microphoneSays(600);
        DialerForm &dialer = m_station->dialer();
        dialer.MuteButton->setChecked(false);
        dialer.MicVolume->setText(QStringLiteral("5"));
        const CallPtr farEnd = dialerCallsLineTwo();
        QVERIFY(farEnd);
        const auto peakOfLastHalf = [](const QByteArray &samples) { return peakOf(samples.mid(samples.size() / 2)); };
        const auto near = [](int peak, int expected) { return std::abs(peak - expected) <= expected / 20; };

        const int talking = peakOfLastHalf(hearFor(farEnd, folderPath(QStringLiteral("talking.avi")), 1000));
        QVERIFY2(near(talking, 6000), qPrintable(QString::number(talking)));
        dialer.MuteButton->setChecked(true);
        const QByteArray muted = hearFor(farEnd, folderPath(QStringLiteral("muted.avi")), 1000);
        QVERIFY(!muted.isEmpty());
        QVERIFY2(peakOfLastHalf(muted) <= 16, qPrintable(QString::number(peakOfLastHalf(muted))));
        dialer.MicVolume->setText(QStringLiteral("10"));
        dialer.MuteButton->setChecked(false);
        const int unmuted = peakOfLastHalf(hearFor(farEnd, folderPath(QStringLiteral("unmuted.avi")), 1000));
        QVERIFY2(near(unmuted, 12000), qPrintable(QString::number(unmuted)));
        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
    }

    // The boxes set while no call is up are what the next call gets from its first frame, on the
    // dialer's own call and on a line call it talks through, in both IP editions: the far end
    // hears no microphone at all while Mute is ticked, and the speaker plays at its label's
    // level (nothing while its box is cleared).
    void theNextCallGetsWhatTheBoxesShow_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("throughLine");
        QTest::addColumn<bool>("speakerOn");
        QTest::newRow("own call, 7") << 7 << false << true;
        QTest::newRow("own call, 6, speaker off") << 6 << false << false;
        QTest::newRow("line call, 7, speaker off") << 7 << true << false;
        QTest::newRow("line call, 6") << 6 << true << true;
    }

    void theNextCallGetsWhatTheBoxesShow()
    {
        QFETCH(int, edition);
        QFETCH(bool, throughLine);
        QFETCH(bool, speakerOn);
        openStation(1, edition);
        microphoneSays(600);
        DialerForm &dialer = m_station->dialer();
        ScriptFrm *line = throughLine ? &lineWindowOn(1) : nullptr;
        // An activating line shows its terminals' levels: the operator sets the boxes after.
        if (line)
            QVERIFY(SimLines::Lines::activate(*line));
        dialer.SpeakerButton->setChecked(speakerOn);
        dialer.VolumeVolume->setText(QStringLiteral("8"));
        dialer.MicVolume->setText(QStringLiteral("10"));
        dialer.MuteButton->setChecked(true);

        CallPtr farEnd;
        if (line) {
            farEnd = m_tapi->address(2)->createCall(addressOf(1), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
            QVERIFY(farEnd);
            QCOMPARE(farEnd->connect(false), int(S_OK));
            QTRY_VERIFY_WITH_TIMEOUT(line->state().CurrentCall, kWaitMs);
            line->lineCalls().TapiAnswer();
            QTRY_COMPARE_WITH_TIMEOUT(farEnd->state(), int(CS_CONNECTED), kWaitMs);
        } else {
            farEnd = dialerCallsLineTwo();
            QVERIFY(farEnd);
        }
        const QByteArray heard = hearFor(farEnd, folderPath(QStringLiteral("heard.avi")), 1000);
        QVERIFY(!heard.isEmpty());
        QVERIFY2(peakOf(heard) <= 16, qPrintable(QString::number(peakOf(heard))));
        const AddressPtr address = line ? line->state().CurrentCall->address() : dialer.ownCall().address();
        const TerminalPtr speaker = address->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        QVERIFY(speaker);
        QCOMPARE(speaker->volume(), speakerOn ? CallMedia::terminalVolume(8) : 0);
        QVERIFY(dialer.MuteButton->isChecked());
        QCOMPARE(farEnd->disconnect(DC_NORMAL), int(S_OK));
    }

    // While the dialer talks through a line window, its levels, mute and echo cancellation
    // reach that window's call: the window's own sound terminals and audio capture stream.
    void levelsReachTheLineWindowTheDialerTalksThrough()
    {
        openStation(1);
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("enableechocancellation"), QStringLiteral("1"));
        ScriptFrm &line = lineWindowOn(1);
        QVERIFY(SimLines::Lines::activate(line));
        DialerForm &dialer = m_station->dialer();
        const CallPtr caller
            = m_tapi->address(2)->createCall(addressOf(1), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO);
        QVERIFY(caller);
        QCOMPARE(caller->connect(false), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(line.state().CurrentCall, kWaitMs);
        line.lineCalls().TapiAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(caller->state(), int(CS_CONNECTED), kWaitMs);
        dialer.state.talkThrough(&line.session());
        const CallPtr call = line.state().CurrentCall;
        const AddressPtr address = call->address();
        const TerminalPtr speaker = address->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        const TerminalPtr microphone = address->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        const auto inUse = [&line, &call](const TerminalPtr &terminal) {
            QList<TerminalPtr> terminals;
            line.lineCalls().terminalsInUse(call, terminals);
            return terminals.contains(terminal);
        };
        QVERIFY(inUse(speaker) && inUse(microphone));
        SimDriver::clearLog();

        QCOMPARE(dialer.VolumeVolume->text(), QStringLiteral("5"));
        dialer.VolumeUpButton->click();
        QCOMPARE(speaker->volume(), CallMedia::terminalVolume(6));
        dialer.MuteButton->setChecked(true);
        QVERIFY(!inUse(microphone));
        QVERIFY(inUse(speaker));
        dialer.MuteButton->setChecked(false);
        QVERIFY(inUse(microphone));
        // Each application switched the canceller of the window's call on.
        const QList<SimDriver::StreamSetting> settings = SimDriver::log().audioDeviceSettings;
        QCOMPARE(settings.size(), 3);
        for (const SimDriver::StreamSetting &setting : settings) {
            QCOMPARE(setting.address, 1);
            QCOMPARE(setting.property, int(ADP_ECHOCANCELLATION));
            QCOMPARE(setting.value, 1L);
        }
        // The dialer's own call is none of this.
        QVERIFY(!dialer.ownCall().call());
        QCOMPARE(caller->disconnect(DC_NORMAL), int(S_OK));
    }

    // The dialer records its conversation with the far end: the wave holds the operator's
    // tone, which its microphone at its start volume halves (its label showing 5), and the far
    // end's, each at a tenth of its level.
    void aRecordingHoldsBothSidesOfTheConversation()
    {
        openStation(1);
        microphoneSays(500);
        DialerForm &dialer = m_station->dialer();
        dialer.MuteButton->setChecked(false);
        dialer.MicVolume->setText(QStringLiteral("5"));
        const CallPtr farEnd = dialerCallsLineTwo();
        QVERIFY(farEnd);
        m_station->lines().folder.writeFile(QStringLiteral("far.wav"), SipTones::toneWave(1500, 12000, 30000, 0));
        const TerminalPtr player
            = farEnd->requestTerminal(QString::fromLatin1(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(player);
        QCOMPARE(farEnd->streams().at(0)->selectTerminal(player), int(S_OK));
        QCOMPARE(player->setPlayList({ folderPath(QStringLiteral("far.wav")) }), int(S_OK));
        QCOMPARE(player->start(), int(S_OK));

        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            chooser.typeName(QStringLiteral("talk"));
            chooser.pressOk();
        });
        dialer.RecordConversationButton->setEnabled(true);
        dialer.RecordConversationButton->click();
        QCOMPARE(dialer.RecordConversationButton->property("tag").toString(), QStringLiteral("recording"));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(folderPath(QStringLiteral("temp/dialer.avi"))).size() > 1024 + 16 * 1500, kWaitMs);
        dialer.RecordConversationButton->click();
        QCOMPARE(dialer.RecordConversationButton->property("tag").toString(), QStringLiteral("stopped"));

        WaveContents wave;
        QVERIFY(readWaveContents(folderPath(QStringLiteral("recorded calls/talk.wav")), &wave));
        // The last second: both tones sound all through it.
        const QByteArray second = wave.samples.right(16000);
        const double operatorTone = amplitudeAt(second, 500);
        const double farTone = amplitudeAt(second, 1500);
        const QByteArray amplitudes = QStringLiteral("500 Hz %1, 1500 Hz %2, 1000 Hz %3")
                                          .arg(operatorTone)
                                          .arg(farTone)
                                          .arg(amplitudeAt(second, 1000))
                                          .toUtf8();
        QVERIFY2(operatorTone > 500 && operatorTone < 650, amplitudes.constData());
        QVERIFY2(farTone > 1000 && farTone < 1300, amplitudes.constData());
        QVERIFY2(amplitudeAt(second, 1000) < 50, amplitudes.constData());
        m_station->press();
        QTRY_COMPARE_WITH_TIMEOUT(m_station->status(), QStringLiteral("Waiting for Incoming Call"), kWaitMs);
    }
};

QTEST_MAIN(TestDialerIpCalls)
#include "tst_dialer_ip_calls.moc"
