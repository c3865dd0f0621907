#include "core/timer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/line_console_protocol.h"
#include "platform/telephony/line_console_server.h"
#include "platform/telephony/line_device.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_media.h"
#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_registration.h"
#include "platform/telephony/telephony.h"
#include "support/fixture.h"
#include "support/sip_hand_calls.h"
#include "support/sip_line_section.h"
#include "support/sip_tones.h"
#include "support/sipp_runner.h"
#include "support/stray_rtp.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>

using namespace Tel;
using namespace SipTones;
using namespace SippRunner;

namespace {

constexpr quint32 kAllEvents = 0x1FF7FFF;
constexpr int kWaitMs = 10000;

QByteArray sipSection(const QString &name, quint16 port, const QString &peers, const QString &transport = {})
{
    QString text
        = QStringLiteral("[address]\nname=%1\nprovider=sip.tsp\nport=%2\npeers=%3\n").arg(name).arg(port).arg(peers);
    if (!transport.isEmpty())
        text += QStringLiteral("transport=%1\n").arg(transport);
    return text.toUtf8();
}

// The call states one address heard, as "4", "2", "3 5" (state and cause for a disconnect).
class StateLog : public QObject {
public:
    explicit StateLog(TapiObject *object)
    {
        connect(object, &TapiObject::event, this, [this](quint32 code, const Event &event) {
            if (code == TE_CALLNOTIFICATION)
                calls[event.address->index()] = event.call;
            if (code == TE_CALLINFOCHANGE && event.infoChange == CIC_USERUSERINFO)
                userUserInfo[event.call->address()->index()].append(event.call->userUserInfo());
            if (code == TE_DIGITEVENT && event.call && event.call->address())
                digits[event.call->address()->index()] += QChar(event.digit);
            if (code == TE_GENERATEEVENT && event.call && event.call->address())
                ++generated[event.call->address()->index()];
            if (code == TE_FILETERMINAL && event.call && event.call->address())
                terminals[event.call->address()->index()].append(
                    QStringLiteral("%1 %2").arg(event.terminalState).arg(event.cause));
            if (code != TE_CALLSTATE || !event.call || !event.call->address())
                return;
            const int address = event.call->address()->index();
            states[address].append(event.callState == CS_DISCONNECTED ? QStringLiteral("3 %1").arg(event.cause)
                                                                      : QString::number(event.callState));
            calls[address] = event.call;
        });
    }
    QMap<int, QStringList> states;
    QMap<int, CallPtr> calls;
    // The user-user information each address was told of, in order.
    QMap<int, QList<QByteArray>> userUserInfo;
    // The file terminal states each address was told of, as "state cause".
    QMap<int, QStringList> terminals;
    QMap<int, QString> digits; // heard
    QMap<int, int> generated; // keys sent to the end
};

// The messages sipp received, from the log it writes with "-trace_msg -message_file path".
QList<QByteArray> messagesSippReceived(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> messages;
    for (const QByteArray &block : file.readAll().split('\n')) {
        if (block.startsWith("-----"))
            messages.append(QByteArray());
        else if (!messages.isEmpty())
            messages.last() += block + '\n';
    }
    QList<QByteArray> received;
    for (const QByteArray &message : std::as_const(messages)) {
        if (message.contains("message received"))
            received.append(message.mid(message.indexOf("\n\n") + 2));
    }
    return received;
}

// The first message sipp received that starts with the text.
QByteArray firstMessage(const QList<QByteArray> &messages, const QByteArray &start)
{
    for (const QByteArray &message : messages) {
        if (message.startsWith(start))
            return message;
    }
    return {};
}

// The addresses a SIP message names for its sender, each as "Via 127.0.0.1": the top Via's
// (of a request), the Contact's, and the description's o= and c=.
QStringList addressesNamedIn(const QByteArray &message)
{
    static const QList<std::pair<QString, QRegularExpression>> fields {
        { QStringLiteral("Via"),
            QRegularExpression(QStringLiteral("\\A[A-Z]+ .*\\r?\\n(?:.*\\n)*?Via: SIP/2\\.0/\\w+ ([0-9.]+)")) },
        { QStringLiteral("Contact"),
            QRegularExpression(
                QStringLiteral("^Contact: *<sip:(?:[^@>]*@)?([0-9.]+)"), QRegularExpression::MultilineOption) },
        { QStringLiteral("o"),
            QRegularExpression(QStringLiteral("^o=.* IN IP4 ([0-9.]+)"), QRegularExpression::MultilineOption) },
        { QStringLiteral("c"),
            QRegularExpression(QStringLiteral("^c=IN IP4 ([0-9.]+)"), QRegularExpression::MultilineOption) },
    };
    const QString text = QString::fromLatin1(message);
    QStringList named;
    for (const auto &[field, pattern] : fields) {
        for (auto match = pattern.globalMatch(text); match.hasNext();)
            named.append(field + u' ' + match.next().captured(1));
    }
    return named;
}

// Starts watching the line through the console; false when the console does not confirm it.
bool startWatching(const LineConsoleServer &server, QLocalSocket &watcher, QByteArray &watched, int line)
{
    watcher.connectToServer(server.socketPath());
    if (!watcher.waitForConnected(5000))
        return false;
    watcher.write(LineConsole::encode(
        { { QStringLiteral("command"), QStringLiteral("watch") }, { QStringLiteral("line"), line } }));
    return QTest::qWaitFor([&] { return (watched += watcher.readAll()).contains("watching line"); }, 5000);
}

// The events a line console watcher was sent, each as the console prints it: "kind detail".
QStringList watchedEvents(const QByteArray &stream)
{
    QStringList events;
    for (const QByteArray &line : stream.split('\n')) {
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (!message.contains(QStringLiteral("event")))
            continue;
        const QString detail = message.value(QStringLiteral("detail")).toString();
        const QString kind = message.value(QStringLiteral("event")).toString();
        events.append(detail.isEmpty() ? kind : kind + u' ' + detail);
    }
    return events;
}

// Text as user-user information carries it: two bytes a character, low byte first.
QByteArray twoByteText(const QString &text)
{
    QByteArray bytes;
    for (const QChar character : text)
        bytes.append(char(character.toLatin1())).append('\0');
    return bytes;
}

// The status line of the final answer to an INVITE sent as a phone on 127.0.0.1 sends it,
// with the description as given (its line ends too); empty when none came.
QByteArray finalAnswerToInvite(quint16 port, const QByteArray &description)
{
    QUdpSocket phone;
    if (!phone.bind(QHostAddress::LocalHost, 0))
        return {};
    const QByteArray me = "127.0.0.1:" + QByteArray::number(phone.localPort());
    const QByteArray request = "INVITE sip:200@127.0.0.1:" + QByteArray::number(port) + " SIP/2.0\r\n"
        + "Via: SIP/2.0/UDP " + me + ";branch=z9hG4bK" + QByteArray::number(phone.localPort()) + "\r\n"
        + "From: <sip:5550199@" + me + ">;tag=caller\r\nTo: <sip:200@127.0.0.1>\r\n" + "Call-ID: raw-"
        + QByteArray::number(phone.localPort()) + "@127.0.0.1\r\nCSeq: 1 INVITE\r\n" + "Contact: <sip:5550199@" + me
        + ">\r\nMax-Forwards: 70\r\nContent-Type: application/sdp\r\n"
        + "Content-Length: " + QByteArray::number(description.size()) + "\r\n\r\n" + description;
    phone.writeDatagram(request, QHostAddress::LocalHost, port);
    QByteArray status;
    (void)QTest::qWaitFor(
        [&] {
            while (phone.hasPendingDatagrams()) {
                const QByteArray answer = phone.receiveDatagram().data();
                const QByteArray line = answer.left(answer.indexOf("\r\n"));
                if (line.mid(8, 3).toInt() >= 200)
                    status = line;
            }
            return !status.isEmpty();
        },
        kWaitMs);
    return status;
}

// The line's registration retry timer, once it is armed.
std::shared_ptr<Timer *> watchRegistrationRetry()
{
    auto retry = std::make_shared<Timer *>(nullptr);
    Timer::setObserver([retry](const Timer &timer, Timer::Happening happening) {
        if (happening == Timer::Happening::Armed && timer.objectName() == QLatin1String("SipRegistrationRetry"))
            *retry = const_cast<Timer *>(&timer);
    });
    return retry;
}

// What the lines tell of their registrations ("registered", "registration failed ..."), in
// order; the watch's number for SimDriver::unwatch.
int watchRegistrations(QStringList &told)
{
    return SimDriver::watch([&told](const SimDriver::LineEvent &event) {
        if (event.kind.startsWith(QLatin1String("registration")) || event.kind == QLatin1String("registered"))
            told.append(event.detail.isEmpty() ? event.kind : event.kind + u' ' + event.detail);
    });
}

// Waits until the socket received `count` packets more, dropping them.
bool receivesPackets(QUdpSocket &socket, int count)
{
    int received = 0;
    return QTest::qWaitFor(
        [&] {
            while (socket.hasPendingDatagrams()) {
                socket.receiveDatagram();
                ++received;
            }
            return received >= count;
        },
        kWaitMs);
}

// Samples as a mono 16-bit recording of 8000 Hz, in a file a playback terminal plays.
bool writeSound(const QString &path, const QByteArray &samples)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(Media::recordingAvi(Media::pcmFormat(1, 8000, 16), samples)) > 0;
}

// A fax machine's calling tone: 1100 Hz for half a second every three and a half, twice.
QByteArray callingFaxTone()
{
    const QByteArray beep = toneSamples(1100, 8000, 500) + QByteArray(3000 * 16, '\0');
    return beep + beep;
}

// Keys as a phone that sends no telephone-events sends them: each key's pair of tones for
// 100 ms, then 100 ms of silence.
QByteArray keysInTheSound(const QString &keys)
{
    static const QString kKeys = QStringLiteral("123A456B789C*0#D");
    static const int kLow[] = { 697, 770, 852, 941 };
    static const int kHigh[] = { 1209, 1336, 1477, 1633 };
    QByteArray samples;
    for (const QChar key : keys) {
        const auto at = kKeys.indexOf(key);
        QByteArray pair = toneSamples(kLow[at / 4], 5000, 100);
        Media::mixInto(&pair, 0, toneSamples(kHigh[at % 4], 5000, 100), Media::pcmFormat(1, 8000, 16));
        samples += pair + QByteArray(100 * 16, '\0');
    }
    return samples;
}

enum class Callee { Answers, AnswersAndHangsUp, Rejects, Busy, CallerCancels, Nobody };

} // namespace

class TestSipLines : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<TapiObject> m_tapi;
    std::unique_ptr<StateLog> m_log;
    quint16 m_ports[4] = {};
    quint16 m_closedPort = 0;

    // One SIP line with an account at a registrar on this machine.
    void openAccountLine(quint16 registrarPort, const QString &password, const QString &moreKeys = {})
    {
        m_folder = std::make_unique<ProgramFolderFixture>(7);
        m_ports[0] = SipLineSection::freePort();
        QVERIFY(m_ports[0]);
        m_folder->writeFile(QStringLiteral("telephony.ini"),
            sipSection(QStringLiteral("Office"), m_ports[0], QStringLiteral("127.0.0.1"))
                + QStringLiteral("registrar=127.0.0.1:%1\nuser=alice\npassword=%2\n%3")
                      .arg(registrarPort)
                      .arg(password, moreKeys)
                      .toUtf8());
        QVERIFY(startBackend({ m_folder->programDir(), 7, false }));
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        m_tapi->setEventFilter(kAllEvents);
        m_log = std::make_unique<StateLog>(m_tapi.get());
    }

    // Line 1 calls, line 2 takes calls from this machine, line 3 from another address only,
    // line 4 calls over TCP.
    void openLines(const QByteArray &calleeKeys = {})
    {
        m_folder = std::make_unique<ProgramFolderFixture>(7);
        for (quint16 &port : m_ports) {
            port = SipLineSection::freePort();
            QVERIFY(port);
        }
        m_closedPort = SipLineSection::freePort();
        m_folder->writeFile(QStringLiteral("telephony.ini"),
            sipSection(QStringLiteral("Caller"), m_ports[0], QStringLiteral("127.0.0.1"))
                + sipSection(QStringLiteral("Callee"), m_ports[1], QStringLiteral("127.0.0.1, 10.0.0.0/8")) + calleeKeys
                + sipSection(QStringLiteral("Stranger"), m_ports[2], QStringLiteral("192.0.2.99"))
                + sipSection(
                    QStringLiteral("TCP caller"), m_ports[3], QStringLiteral("127.0.0.1"), QStringLiteral("tcp")));
        QVERIFY(startBackend({ m_folder->programDir(), 7, false }));
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        QCOMPARE(m_tapi->addressCount(), 4);
        m_tapi->setEventFilter(kAllEvents);
        m_log = std::make_unique<StateLog>(m_tapi.get());
        for (int address = 1; address <= 4; ++address)
            QVERIFY(
                m_tapi->registerCallNotifications(m_tapi->address(address), true, true, TAPIMEDIATYPE_AUDIO, address)
                > 0);
    }

    // Each call offered is answered and recorded, as a message is, into the file; keys are
    // heard. Then the step given, if any.
    void answerAndRecordMessages(const QString &path, const std::function<void()> &connected = {})
    {
        m_tapi->setEventFilter(kAllEvents | TE_DIGITEVENT);
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [path, connected](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING) {
                event.call->answer();
            } else if (code == TE_CALLSTATE && event.callState == CS_CONNECTED) {
                event.call->detectDigits(LINEDIGITMODE_DTMF);
                const TerminalPtr recorder = event.call->requestTerminal(
                    QString::fromLatin1(kFileRecordingTerminalClass), TAPIMEDIATYPE_AUDIO, TD_RENDER);
                event.call->streams()[1]->selectTerminal(recorder);
                recorder->setFileName(path);
                recorder->start();
                if (connected)
                    connected();
            }
        });
    }

    // Line 2 on one pair of RTP ports, answering and recording as answerAndRecordMessages, for
    // the hand-played call; the pair's first port, 0 when something failed.
    quint16 answerHandCall(HandCalls::Call &call, const QString &heard)
    {
        const quint16 rtpPort = SipLineSection::freeRtpPorts();
        if (!rtpPort)
            return 0;
        openLines(QStringLiteral("rtpports=%1-%2\n").arg(rtpPort).arg(rtpPort + 1).toUtf8());
        answerAndRecordMessages(heard);
        return !QTest::currentTestFailed() && call.open(m_ports[1], kWaitMs) ? rtpPort : 0;
    }

    CallPtr dial(int from, const QString &destination)
    {
        int error = S_OK;
        const CallPtr call
            = m_tapi->address(from)->createCall(destination, LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO, &error);
        if (!call || error != S_OK || call->connect(false) != S_OK)
            return nullptr;
        return call;
    }

private Q_SLOTS:
    void cleanup()
    {
        Timer::setObserver({});
        setKnownStations({});
        m_log.reset();
        m_tapi.reset();
        stopBackend();
        startBackend({});
        m_folder.reset();
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("callee");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("caller");
        QTest::addColumn<QStringList>("called");

        const auto disconnected = [](int cause) { return QStringLiteral("3 %1").arg(cause); };
        QTest::newRow("answered, caller hangs up (BYE)")
            << int(Callee::Answers) << 2 << QStringList { "1", "2", disconnected(CEC_DISCONNECT_NORMAL) }
            << QStringList { "4", "2", disconnected(CEC_DISCONNECT_NORMAL) };
        QTest::newRow("answered, callee hangs up (BYE)")
            << int(Callee::AnswersAndHangsUp) << 2 << QStringList { "1", "2", disconnected(CEC_DISCONNECT_NORMAL) }
            << QStringList { "4", "2", disconnected(CEC_DISCONNECT_NORMAL) };
        QTest::newRow("rejected (603)") << int(Callee::Rejects) << 2
                                        << QStringList { "1", disconnected(CEC_DISCONNECT_REJECTED) }
                                        << QStringList { "4", disconnected(CEC_DISCONNECT_REJECTED) };
        QTest::newRow("busy (486)") << int(Callee::Busy) << 2 << QStringList { "1", disconnected(CEC_DISCONNECT_BUSY) }
                                    << QStringList { "4", disconnected(CEC_DISCONNECT_NORMAL) };
        QTest::newRow("cancelled") << int(Callee::CallerCancels) << 2
                                   << QStringList { "1", disconnected(CEC_DISCONNECT_NORMAL) }
                                   << QStringList { "4", disconnected(CEC_DISCONNECT_CANCELLED) };
        QTest::newRow("unlisted source (403), nothing rings")
            << int(Callee::Nobody) << 3 << QStringList { "1", disconnected(CEC_DISCONNECT_FAILED) } << QStringList {};
    }

    void outcomes()
    {
        QFETCH(int, callee);
        QFETCH(int, to);
        QFETCH(QStringList, caller);
        QFETCH(QStringList, called);
        openLines();
        const CallPtr call = dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[to - 1]));
        QVERIFY(call);
        if (Callee(callee) != Callee::Nobody) {
            QTRY_VERIFY_WITH_TIMEOUT(m_log->states[to].contains(QStringLiteral("4")), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("1")), kWaitMs);
            const CallPtr offered = m_log->calls[to];
            // A station calling directly is known by its address.
            QVERIFY2(!QHostAddress(offered->callerIdNumber()).isNull(), qPrintable(offered->callerIdNumber()));
            switch (Callee(callee)) {
            case Callee::Answers:
            case Callee::AnswersAndHangsUp:
                QCOMPARE(offered->answer(), int(S_OK));
                QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
                QCOMPARE((Callee(callee) == Callee::Answers ? call : offered)->disconnect(DC_NORMAL), int(S_OK));
                break;
            case Callee::Rejects:
                QCOMPARE(offered->disconnect(DC_REJECTED), int(S_OK));
                break;
            case Callee::Busy:
                QCOMPARE(offered->disconnect(DC_NORMAL), int(S_OK));
                break;
            case Callee::CallerCancels:
                QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
                break;
            case Callee::Nobody:
                break;
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_log->states[1], caller, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->states[to], called, kWaitMs);
    }

    void unreachableAddressFails()
    {
        openLines();
        const CallPtr call = dial(4, QStringLiteral("127.0.0.1:%1").arg(m_closedPort));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->states[4], (QStringList { QStringLiteral("1"), QStringLiteral("3 %1").arg(CEC_DISCONNECT_FAILED) }),
            kWaitMs);
    }

    void destinationsTheLineRefuses_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("URI with headers") << "sip:alice@192.0.2.7?Subject=x";
        QTest::newRow("angle brackets") << "<sip:alice@192.0.2.7>";
        QTest::newRow("line break") << "192.0.2.7\r\nVia: x";
        QTest::newRow("number without an account") << "5550144";
        QTest::newRow("blank inside a name") << "station two";
    }

    void destinationsTheLineRefuses()
    {
        QFETCH(QString, destination);
        openLines();
        int error = S_OK;
        QVERIFY(!m_tapi->address(1)->createCall(destination, LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO, &error));
        QCOMPARE(error, int(E_INVALIDARG));
    }

    void userUserInfoRidesOnTheInviteAndArrivesWithTheOffer()
    {
        openLines();
        int error = S_OK;
        const CallPtr call = m_tapi->address(1)->createCall(
            QStringLiteral("127.0.0.1:%1").arg(m_ports[1]), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->setUserUserInfo("caller id;1<\r\n"), int(S_OK));
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->userUserInfo[2], QList<QByteArray> { "caller id;1<\r\n" }, kWaitMs);
        QCOMPARE(m_log->states[2], QStringList { "4" });
    }

    // After the answer each buffer goes in its own INFO; the far end hears the next after it
    // released the one before. A buffer set again that the INVITE carried, while the far end
    // rings or after it answered, is not sent again.
    void userUserInfoAfterTheAnswerGoesOnePerRelease()
    {
        openLines();
        int error = S_OK;
        const CallPtr call = m_tapi->address(1)->createCall(
            QStringLiteral("127.0.0.1:%1").arg(m_ports[1]), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->setUserUserInfo("identity"), int(S_OK));
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("4")), kWaitMs);
        QCOMPARE(call->setUserUserInfo("identity"), int(S_OK));
        QCOMPARE(call->setUserUserInfo("first"), int(S_OK));
        QCOMPARE(call->setUserUserInfo("second"), int(S_OK));
        const CallPtr answered = m_log->calls[2];
        QCOMPARE(answered->answer(), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QCOMPARE(m_log->userUserInfo[2], QList<QByteArray> { "identity" });
        QCOMPARE(call->setUserUserInfo("identity"), int(S_OK));
        for (const QByteArray &next : { QByteArray("first"), QByteArray("second") }) {
            QCOMPARE(answered->releaseUserUserInfo(), int(S_OK));
            QTRY_COMPARE_WITH_TIMEOUT(m_log->userUserInfo[2].constLast(), next, kWaitMs);
        }
        // A last buffer behind them shows that nothing came in between.
        QCOMPARE(call->setUserUserInfo("last"), int(S_OK));
        QCOMPARE(answered->releaseUserUserInfo(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->userUserInfo[2].constLast(), QByteArray("last"), kWaitMs);
        QCOMPARE(m_log->userUserInfo[2], (QList<QByteArray> { "identity", "first", "second", "last" }));
        QCOMPARE(call->setUserUserInfo(QByteArray(8193, 'x')), int(E_INVALIDARG));
    }

    void registersWithDigestAndSealsThePassword()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        const auto sipp = startSipp(QStringLiteral("register-digest.xml"), registrar, 1);
        QVERIFY(sipp);
        openAccountLine(registrar, QStringLiteral("s3cret"));
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        const QByteArray file = m_folder->readFile(QStringLiteral("telephony.ini"));
        QVERIFY(!file.contains("s3cret"));
        QVERIFY(file.contains("password=$sbox1$"));
        QCOMPARE(QFile::permissions(m_folder->path(QStringLiteral("telephony.ini")))
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
    }

    // A registrar that challenges every REGISTER gets one answer to its challenge per attempt
    // (sipp fails on a third REGISTER); the line tells the failure and its reason, and once the
    // registrar takes the retry, that it is registered.
    void aRefusedAccountShowsWhyAndIsNotHammered()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        const auto refusing = startSipp(QStringLiteral("register-always-challenged.xml"), registrar, 2);
        QVERIFY(refusing);
        openAccountLine(registrar, QStringLiteral("wrong"));
        // The failure is handled on this thread's event loop, after the watch starts.
        const std::shared_ptr<Timer *> armed = watchRegistrationRetry();
        Timer *&retry = *armed;
        QList<int> stateEvents;
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [&stateEvents](quint32 code, const Event &event) {
            if (code == TE_ADDRESS && event.addressEvent == AE_STATE && event.address)
                stateEvents.append(event.address->index());
        });
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(retry, kWaitMs);
        QCOMPARE(retry->Interval(), 60000);
        QCOMPARE(m_tapi->address(1)->registrationFailure(), QStringLiteral("401 Unauthorized"));

        LineConsoleServer server(m_folder->programDir());
        QVERIFY(server.listen());
        QLocalSocket watcher;
        QByteArray watched;
        QVERIFY(startWatching(server, watcher, watched, 1));

        retry->fire();
        QTRY_VERIFY_WITH_TIMEOUT(watchedEvents(watched += watcher.readAll())
                                     .contains(QStringLiteral("registration failed 401 Unauthorized")),
            kWaitMs);
        QVERIFY2(sippSucceeded(*refusing), refusing->readAll().constData());
        QCOMPARE(m_tapi->address(1)->registrationFailure(), QStringLiteral("401 Unauthorized"));

        const auto accepting = startSipp(QStringLiteral("register-accepted.xml"), registrar, 1);
        QVERIFY(accepting);
        retry->fire();
        QTRY_VERIFY_WITH_TIMEOUT(
            watchedEvents(watched += watcher.readAll()).contains(QStringLiteral("registered")), kWaitMs);
        QVERIFY2(sippSucceeded(*accepting), accepting->readAll().constData());
        QCOMPARE(m_tapi->address(1)->registrationFailure(), QString());
        // Told at least when the failure went (the first REGISTER going out and its refusal may
        // have come before the registration); the attempts in between tell nothing.
        QTRY_VERIFY(stateEvents.contains(1));
        QVERIFY2(stateEvents.size() <= 3, qPrintable(QString::number(stateEvents.size())));
    }

    // A registrar that challenges every REGISTER with a new nonce, and once calls the answer
    // stale, keeps the line registered over three refreshes; no failure is shown, and at the
    // end the line takes its registration back answering that challenge too (sipp checks each
    // REGISTER's credentials and expiry).
    void challengedRefreshesKeepTheLineRegistered()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        const auto sipp = startSipp(QStringLiteral("register-refreshed-challenged.xml"), registrar, 1);
        QVERIFY(sipp);
        openAccountLine(registrar, QStringLiteral("s3cret"));
        QStringList told;
        const int watch = watchRegistrations(told);
        QTRY_COMPARE_WITH_TIMEOUT(told.count(QStringLiteral("registered")), 4, 3 * kWaitMs);
        SimDriver::unwatch(watch);
        QCOMPARE(told, QStringList(4, QStringLiteral("registered")));
        QCOMPARE(m_tapi->address(1)->registrationFailure(), QString());
        // The lines stop as the program's telephony is set up anew.
        QVERIFY(startBackend({}));
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
    }

    // A 200 that grants no time, in our Contact or in its Expires, is a refusal: the line says
    // so and tries again a minute later. The registrar sees no REGISTER in the four seconds
    // after its 200.
    void aRegistrationIsWhatTheRegistrarGranted_data()
    {
        QTest::addColumn<QString>("contactParameter");
        QTest::addColumn<QString>("expires");
        QTest::addColumn<QString>("failure");
        const QString refused = QStringLiteral("200 OK granting 0 seconds");
        QTest::newRow("0 s in our Contact") << ";expires=0"
                                            << "600" << refused;
        QTest::newRow("0 s in its Expires") << ";q=1"
                                            << "0" << refused;
    }

    void aRegistrationIsWhatTheRegistrarGranted()
    {
        QFETCH(QString, contactParameter);
        QFETCH(QString, expires);
        QFETCH(QString, failure);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        const auto sipp
            = startSipp(QStringLiteral("register-granted.xml"), registrar, 1, QStringLiteral("127.0.0.1"), {},
                { QStringLiteral("-key"), QStringLiteral("contact_param"), contactParameter, QStringLiteral("-key"),
                    QStringLiteral("expires"), expires });
        QVERIFY(sipp);
        openAccountLine(registrar, QStringLiteral("s3cret"));
        // What the line tells is handled on this thread's event loop, after the watches start.
        const std::shared_ptr<Timer *> retry = watchRegistrationRetry();
        const auto forget = qScopeGuard([] { Timer::setObserver({}); });
        QStringList told;
        const int watch = watchRegistrations(told);
        const auto unwatch = qScopeGuard([watch] { SimDriver::unwatch(watch); });
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(*retry, kWaitMs);
        QCOMPARE((*retry)->Interval(), 60000);
        QCOMPARE(m_tapi->address(1)->registrationFailure(), failure);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QCOMPARE(told.size(), 1);
    }

    // A grant of 4 s is refreshed before it runs out, though the registrar's 200 names a
    // Min-Expires of 60 (sipp fails without the refresh within the 4 s). A grant of 2 s whose
    // refresh the registrar leaves unanswered ends the registration when it runs out, long
    // before the refresh's own transaction would give up.
    void aGrantIsRefreshedBeforeItRunsOut_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Min-Expires above the grant")
            << "register-granted-briefly.xml" << QStringList(2, QStringLiteral("registered"));
        QTest::newRow("refresh unanswered")
            << "register-refresh-unanswered.xml"
            << QStringList { QStringLiteral("registered"),
                   QStringLiteral("registration failed the registration ran out unrefreshed") };
    }

    void aGrantIsRefreshedBeforeItRunsOut()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 registrar = SipLineSection::freePort();
        const auto sipp = startSipp(scenario, registrar, 1);
        QVERIFY(sipp);
        openAccountLine(registrar, QStringLiteral("s3cret"));
        QStringList told;
        const int watch = watchRegistrations(told);
        const auto unwatch = qScopeGuard([watch] { SimDriver::unwatch(watch); });
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), expected.size(), kWaitMs);
        QCOMPARE(told, expected);
        QCOMPARE(m_tapi->address(1)->registrationFailure().isEmpty(), expected.constLast() == u"registered");
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
    }

    // Everything the line tells a peer names the address its packets to that peer leave from:
    // the REGISTER's Via and Contact, a call's INVITE and description, the description of a
    // call that comes to the address it registered, and the address its sound comes from. The
    // PBX is on 127.0.0.1, reached from 127.0.0.1 on a machine whose default route leaves from
    // another address; a line given "localaddress=127.0.0.2" uses that address for everything.
    void everyAddressNamesTheRouteTowardThePeer_data()
    {
        QTest::addColumn<QString>("localAddress");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the route toward the PBX") << QString() << "127.0.0.1";
        QTest::newRow("the line's configured address") << "127.0.0.2"
                                                       << "127.0.0.2";
    }

    void everyAddressNamesTheRouteTowardThePeer()
    {
        QFETCH(QString, localAddress);
        QFETCH(QString, expected);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        QUdpSocket sound; // where the PBX's description has the line send its sound
        QVERIFY(sound.bind(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        const QString pbxLog = dir.filePath(QStringLiteral("pbx.log"));
        const quint16 pbx = SipLineSection::freePort();
        const auto sipp = startSipp(QStringLiteral("pbx-on-this-machine.xml"), pbx, 2, QStringLiteral("127.0.0.1"), {},
            { QStringLiteral("-key"), QStringLiteral("rtp_port"), QString::number(sound.localPort()),
                QStringLiteral("-trace_msg"), QStringLiteral("-message_file"), pbxLog });
        QVERIFY(sipp);
        openAccountLine(pbx, QStringLiteral("s3cret"),
            localAddress.isEmpty() ? QString() : QStringLiteral("localaddress=%1\n").arg(localAddress));
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        int error = S_OK;
        const CallPtr call = m_tapi->address(1)->createCall(
            QStringLiteral("5550144"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(sound.hasPendingDatagrams(), kWaitMs);
        QCOMPARE(sound.receiveDatagram().senderAddress().toString(), expected);
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());

        const QList<QByteArray> atPbx = messagesSippReceived(pbxLog);
        const QByteArray registration = firstMessage(atPbx, "REGISTER ");
        QCOMPARE(addressesNamedIn(registration), (QStringList { "Via " + expected, "Contact " + expected }));
        QCOMPARE(addressesNamedIn(firstMessage(atPbx, "INVITE ")),
            (QStringList { "Via " + expected, "Contact " + expected, "o " + expected, "c " + expected }));

        // A call the PBX puts through to the registered Contact.
        const QRegularExpressionMatch contact = QRegularExpression(QStringLiteral("Contact: *<sip:[^@>]*@([0-9.:]+)"))
                                                    .match(QString::fromLatin1(registration));
        QVERIFY(contact.hasMatch());
        const QString phoneLog = dir.filePath(QStringLiteral("phone.log"));
        const auto phone = startSipp(QStringLiteral("ring-and-cancel.xml"), SipLineSection::freePort(), 1,
            QStringLiteral("127.0.0.1"), contact.captured(1),
            { QStringLiteral("-trace_msg"), QStringLiteral("-message_file"), phoneLog });
        QVERIFY(phone);
        QVERIFY2(sippSucceeded(*phone), phone->readAll().constData());
        QCOMPARE(addressesNamedIn(firstMessage(messagesSippReceived(phoneLog), "SIP/2.0 180")),
            (QStringList { "Contact " + expected, "o " + expected, "c " + expected }));
    }

    // A typed number never becomes SIP syntax: it goes percent-encoded as the user part.
    void numberOnAnAccountLineGoesEncoded()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 pbx = SipLineSection::freePort();
        const auto sipp = startSipp(QStringLiteral("account-call.xml"), pbx, 2);
        QVERIFY(sipp);
        openAccountLine(pbx, QStringLiteral("s3cret"));
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        int error = S_OK;
        const CallPtr call = m_tapi->address(1)->createCall(
            QStringLiteral("5550144;x=1<"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("3 %1").arg(CEC_DISCONNECT_BUSY)), kWaitMs);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
    }

    // The account's password answers a challenge only from the line's own PBX: a station the
    // line calls directly that asks for it gets nothing, and the call ends.
    void challengesAreAnsweredOnlyForTheLinesPbx_data()
    {
        QTest::addColumn<bool>("throughThePbx");
        QTest::newRow("a number through the PBX") << true;
        QTest::newRow("a station by its address") << false;
    }

    void challengesAreAnsweredOnlyForTheLinesPbx()
    {
        QFETCH(bool, throughThePbx);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 pbx = SipLineSection::freePort();
        const quint16 station = SipLineSection::freePort();
        QVERIFY(pbx && station && pbx != station);
        const auto registrar = throughThePbx ? startSipp(QStringLiteral("invite-challenged-by-the-pbx.xml"), pbx, 2)
                                             : startSipp(QStringLiteral("register-accepted.xml"), pbx, 1);
        QVERIFY(registrar);
        const auto stranger
            = throughThePbx ? nullptr : startSipp(QStringLiteral("invite-challenged-by-a-stranger.xml"), station, 1);
        QVERIFY(throughThePbx || stranger);
        openAccountLine(pbx, QStringLiteral("s3cret"));
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        const QString destination
            = throughThePbx ? QStringLiteral("5550144") : QStringLiteral("127.0.0.1:%1").arg(station);
        int error = S_OK;
        const CallPtr call
            = m_tapi->address(1)->createCall(destination, LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->connect(false), int(S_OK));
        if (throughThePbx)
            QTRY_VERIFY_WITH_TIMEOUT(
                m_log->states[1].contains(QStringLiteral("3 %1").arg(CEC_DISCONNECT_BUSY)), kWaitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                !m_log->states[1].filter(QRegularExpression(QStringLiteral("^3 "))).isEmpty(), kWaitMs);
        QVERIFY2(sippSucceeded(*registrar), registrar->readAll().constData());
        if (stranger)
            QVERIFY2(sippSucceeded(*stranger), stranger->readAll().constData());
    }

    // libre itself would talk to any TLS server; the line checks the certificate and the name.
    void tlsRegistersOnlyWithAServerItCanVerify_data()
    {
        QTest::addColumn<QString>("name"); // the certificate's subject alternative name
        QTest::addColumn<bool>("cafile");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("self-signed certificate unknown to the line") << "IP:127.0.0.1" << false << false;
        QTest::newRow("the certificate given as cafile") << "IP:127.0.0.1" << true << true;
        QTest::newRow("a known certificate for another name") << "DNS:elsewhere.example" << true << false;
    }

    void tlsRegistersOnlyWithAServerItCanVerify()
    {
        QFETCH(QString, name);
        QFETCH(bool, cafile);
        QFETCH(bool, trusted);
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir certificates;
        const QString certificate = certificates.filePath(QStringLiteral("cert.pem"));
        const QString key = certificates.filePath(QStringLiteral("key.pem"));
        QProcess make;
        make.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + name.section(u':', 1), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=") + name });
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        const quint16 port = SipLineSection::freePort();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray heard;
        connect(&server, &QProcess::readyRead, &server, [&server, &heard] { heard += server.readAll(); });
        server.start(QStringLiteral("openssl"),
            { QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(port),
                QStringLiteral("-cert"), certificate, QStringLiteral("-key"), key });
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains("ACCEPT"), kWaitMs);

        openAccountLine(port, QStringLiteral("s3cret"),
            QStringLiteral("transport=tls\n") + (cafile ? QStringLiteral("cafile=%1\n").arg(certificate) : QString()));
        if (trusted) {
            QTRY_VERIFY_WITH_TIMEOUT(heard.contains("REGISTER sip:127.0.0.1"), kWaitMs);
        } else {
            bool failed = false;
            Timer::setObserver([&failed](const Timer &timer, Timer::Happening) {
                failed = failed || timer.objectName() == QLatin1String("SipRegistrationRetry");
            });
            QTRY_VERIFY_WITH_TIMEOUT(failed, kWaitMs);
            QVERIFY2(!heard.contains("REGISTER"), heard.constData());
        }
        server.kill();
        server.waitForFinished();
    }

    // A SIP phone rings a line and hangs up; one at an address the line does not list is refused,
    // and so is one that offers no codec the line speaks. A key a PBX relays in an INFO is heard.
    void callsFromASipPhone_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("keys");
        QTest::newRow("rings, then cancelled")
            << "ring-and-cancel.xml"
            << "127.0.0.1" << false << QStringList { "4", QStringLiteral("3 %1").arg(CEC_DISCONNECT_CANCELLED) }
            << QString();
        QTest::newRow("unlisted address: 403, nothing rings") << "call-refused.xml"
                                                              << "127.0.0.2" << false << QStringList {} << QString();
        QTest::newRow("no common codec: 488, nothing rings") << "offer-without-common-codec.xml"
                                                             << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("IPv6 address only: 488 with a Warning, nothing rings")
            << "offer-ipv6-only.xml"
            << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("IPv6 address under an IP4 label: 488 with a Warning, nothing rings")
            << "offer-ipv6-under-ip4-label.xml"
            << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("IPv6 audio line inside another word: 488 with a Warning, nothing rings")
            << "offer-audio-inside-another-word.xml"
            << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("IPv4 only in the video section: 488 with a Warning, nothing rings")
            << "offer-ipv4-in-video-section-only.xml"
            << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("audio port 99999: 488 with a Warning, nothing rings")
            << "offer-port-out-of-range.xml"
            << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("body shorter than its Content-Length: 400, nothing rings")
            << "request-cut-short.xml"
            << "127.0.0.1" << false << QStringList {} << QString();
        QTest::newRow("A-law first: the answer takes it")
            << "answered-in-a-law.xml"
            << "127.0.0.1" << true << QStringList { "4", "2", QStringLiteral("3 %1").arg(CEC_DISCONNECT_NORMAL) }
            << QString();
        QTest::newRow("key relayed in an INFO")
            << "key-in-info.xml"
            << "127.0.0.1" << true << QStringList { "4", "2", QStringLiteral("3 %1").arg(CEC_DISCONNECT_NORMAL) }
            << "5";
        QTest::newRow("key as telephone-events, recorded by sipp")
            << "key-as-telephone-event.xml"
            << "127.0.0.1" << true << QStringList { "4", "2", QStringLiteral("3 %1").arg(CEC_DISCONNECT_NORMAL) }
            << "5";
    }

    void callsFromASipPhone()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, source);
        QFETCH(bool, answered);
        QFETCH(QStringList, states);
        QFETCH(QString, keys);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        openLines();
        if (answered) {
            m_tapi->setEventFilter(kAllEvents | TE_DIGITEVENT);
            connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
                if (code == TE_CALLSTATE && event.callState == CS_OFFERING) {
                    event.call->answer();
                    event.call->detectDigits(LINEDIGITMODE_DTMF);
                }
            });
        }
        const auto sipp = startSipp(
            scenario, SipLineSection::freePort(), 1, source, QStringLiteral("127.0.0.1:%1").arg(m_ports[1]));
        QVERIFY(sipp);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_COMPARE_WITH_TIMEOUT(m_log->states[2], states, kWaitMs);
        if (!states.isEmpty())
            QCOMPARE(m_log->calls[2]->callerIdNumber(), QStringLiteral("5550199"));
        QCOMPARE(m_log->digits[2], keys);
    }

    // The README's caller: sipp streams a mu-law tone and relays the key 5; the line records
    // the tone from its answer on and hears the key once. A phone whose description names
    // 127.0.0.9 while its tone and key (as telephone-events) come from 127.0.0.1 is heard the
    // same: the line learns where it is from its first packet.
    void aSipPhoneSpeaksAndPressesAKey_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("mediaSource");
        QTest::addColumn<int>("shortestMs");
        QTest::addColumn<int>("longestMs");
        QTest::newRow("the README's caller") << "caller-speaks.xml" << QString() << 7000 << 8100;
        // A phone behind a NAT or a signalling-only PBX: its packets come from neither the
        // address its description names nor the dialog's. The source is taken after its first
        // packets in a row, which are not heard: on the dialog's host 60 ms of the two seconds;
        // on a third host, which a stranger might be, 480 ms.
        QTest::newRow("sending from the dialog's address, not the described one")
            << "caller-elsewhere.xml" << QString() << 1900 << 1980;
        QTest::newRow("sending from a third address")
            << "caller-elsewhere.xml" << QStringLiteral("127.0.0.2") << 1480 << 1560;
        // A re-INVITE names the source from then on: heard at once, as described.
        QTest::newRow("moved by a re-INVITE") << "caller-moves.xml" << QString() << 1960 << 2040;
    }

    void aSipPhoneSpeaksAndPressesAKey()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, mediaSource);
        QFETCH(int, shortestMs);
        QFETCH(int, longestMs);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        openLines();
        QTemporaryDir dir;
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        answerAndRecordMessages(heard);
        const auto sipp = startSipp(scenario, SipLineSection::freePort(), 1, QStringLiteral("127.0.0.1"),
            QStringLiteral("127.0.0.1:%1").arg(m_ports[1]),
            mediaSource.isEmpty() ? QStringList() : QStringList { QStringLiteral("-mi"), mediaSource });
        QVERIFY(sipp);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->terminals[2], (QStringList { QStringLiteral("1 0"), QStringLiteral("0 0") }), kWaitMs);
        QCOMPARE(m_log->digits[2], QStringLiteral("5"));

        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        const int peak = toneIn(recording.samples, 1).peak;
        QVERIFY2(std::abs(peak - 13107) <= 13107 / 30, qPrintable(QString::number(peak)));
        const int ms = soundingMs(recording.samples, peak);
        QVERIFY2(ms >= shortestMs && ms <= longestMs, qPrintable(QString::number(ms)));
        QVERIFY2(std::abs(frequencyOf(recording.samples, peak) - 440) <= 10,
            qPrintable(QString::number(frequencyOf(recording.samples, peak))));
    }

    // Someone else sends to the line's port first, from another port of the caller's address,
    // in order and loud: taken for the far end while the caller says nothing, it is given up
    // both ways the moment the source the caller's description names speaks. From then on the
    // message holds the caller's tone alone, to its end, whether the caller's sequence numbers
    // lie beyond the stranger's or behind them; and the stranger is sent nothing more.
    void theDescribedSourceWinsOverAStrangerWhoSentFirst_data()
    {
        QTest::addColumn<int>("strangerFrom");
        // The caller's numbers start at 1000.
        QTest::newRow("the stranger's numbers lower") << 0;
        QTest::newRow("the stranger's numbers higher") << 5000;
    }
    void theDescribedSourceWinsOverAStrangerWhoSentFirst()
    {
        QFETCH(int, strangerFrom);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(rtpPort);
        openLines(QStringLiteral("rtpports=%1-%2\n").arg(rtpPort).arg(rtpPort + 1).toUtf8());
        QTemporaryDir dir;
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        const QByteArray loud = HandCalls::loudestMuLawFrame();
        StrayRtpSender stranger(0, loud, 160);
        QVERIFY(stranger.bind());
        stranger.setStream(0x5eed, quint16(strangerFrom));
        answerAndRecordMessages(heard, [&stranger, rtpPort] { stranger.start({ rtpPort }, 20); });
        const auto sipp = startSipp(QStringLiteral("caller-after-a-stranger.xml"), SipLineSection::freePort(), 1,
            QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:%1").arg(m_ports[1]));
        QVERIFY(sipp);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->terminals[2], (QStringList { QStringLiteral("1 0"), QStringLiteral("0 0") }), kWaitMs);
        stranger.stop();
        QCOMPARE(m_log->digits[2], QStringLiteral("5"));

        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        // The frames from the caller's first on.
        constexpr qsizetype kFrameBytes = 320;
        qsizetype callerFrom = -1;
        for (qsizetype at = 0; at + kFrameBytes <= recording.samples.size() && callerFrom < 0; at += kFrameBytes) {
            const int peak = toneIn(recording.samples.mid(at, kFrameBytes), 1).peak;
            if (peak > 10000 && peak < 16000)
                callerFrom = at;
        }
        QVERIFY2(callerFrom >= 0, "the caller is not heard");
        const QByteArray callers = recording.samples.mid(callerFrom);
        const int peak = toneIn(callers, 1).peak;
        QVERIFY2(std::abs(peak - 13107) <= 13107 / 30, qPrintable(QString::number(peak)));
        const int ms = soundingMs(callers, peak);
        QVERIFY2(ms >= 1960 && ms <= 2040, qPrintable(QString::number(ms)));
        // Sent to the stranger only until the caller spoke (with half a second's room for the ticks
        // the recording started late or early).
        QVERIFY2(stranger.received() <= callerFrom / kFrameBytes + 25,
            qPrintable(QStringLiteral("%1 packets to the stranger, the caller heard from frame %2")
                           .arg(stranger.received())
                           .arg(callerFrom / kFrameBytes)));
    }

    // A caller's stream that starts again from lower sequence numbers is heard to its end: a new
    // SSRC taking over (a PBX switching from early media to the phone, to music on hold, after
    // a transfer), or a re-INVITE moving it to a port that goes on from lower numbers. The
    // message holds every packet sent, the last ones before the hang-up too, and no silence
    // where every packet came, whenever the line's thread woke.
    void aStreamThatStartsAgainIsHeardToItsEnd_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("moves");
        QTest::newRow("a new SSRC from lower numbers") << "caller-restarts-its-stream.xml" << false;
        QTest::newRow("moved by a re-INVITE to lower numbers") << "caller-moves-its-stream-back.xml" << true;
    }
    void aStreamThatStartsAgainIsHeardToItsEnd()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, moves);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(rtpPort);
        openLines(QStringLiteral("rtpports=%1-%2\n").arg(rtpPort).arg(rtpPort + 1).toUtf8());
        QTemporaryDir dir;
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        // 100 packets before the change and 100 after.
        const QByteArray loud = HandCalls::loudestMuLawFrame();
        constexpr int kPackets = 100;
        StrayRtpSender stream(0, loud, 160);
        StrayRtpSender movedStream(0, loud, 160);
        QVERIFY(stream.bind());
        QVERIFY(movedStream.bind());
        if (moves) {
            stream.setStream(0x5eed, 30000, kPackets);
            movedStream.setStream(0x5eed, 100, kPackets);
            movedStream.startWhenSentTo({ rtpPort }, 20);
        } else {
            stream.setStream(0x5eed, 30000, 2 * kPackets);
            stream.setNextStream(kPackets, 0xbeef, 100);
        }
        answerAndRecordMessages(heard, [&stream, rtpPort] { stream.start({ rtpPort }, 20); });
        const auto sipp = startSipp(scenario, SipLineSection::freePort(), 1, QStringLiteral("127.0.0.1"),
            QStringLiteral("127.0.0.1:%1").arg(m_ports[1]),
            { QStringLiteral("-key"), QStringLiteral("stream_port"), QString::number(stream.port()),
                QStringLiteral("-key"), QStringLiteral("moved_port"), QString::number(movedStream.port()) });
        QVERIFY(sipp);
        const QByteArray endOfStream = QByteArrayLiteral("the stream ends");
        if (moves) {
            QTRY_COMPARE_WITH_TIMEOUT(stream.sent(), kPackets, kWaitMs);
            QCOMPARE(m_log->calls[2]->setUserUserInfo(QByteArrayLiteral("move it")), int(S_OK));
            QTRY_COMPARE_WITH_TIMEOUT(movedStream.sent(), kPackets, kWaitMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(stream.sent(), 2 * kPackets, kWaitMs);
        }
        QCOMPARE(m_log->calls[2]->setUserUserInfo(endOfStream), int(S_OK));
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->terminals[2], (QStringList { QStringLiteral("1 0"), QStringLiteral("0 0") }), kWaitMs);

        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        constexpr qsizetype kFrameBytes = 320;
        QString frames; // L loud, s silent
        for (qsizetype at = 0; at + kFrameBytes <= recording.samples.size(); at += kFrameBytes)
            frames += toneIn(recording.samples.mid(at, kFrameBytes), 16000).peak >= 16000 ? u'L' : u's';
        QCOMPARE(frames.count(u'L'), 2 * kPackets);
        // The moved stream pauses between its two ports.
        if (!moves) {
            const QString loud = frames.mid(frames.indexOf(u'L'), frames.lastIndexOf(u'L') - frames.indexOf(u'L') + 1);
            QVERIFY2(!loud.contains(u's'), qPrintable(loud));
        }
    }

    // One RTCP report from another port of the caller's address takes nothing: the line's
    // reports go on to the RTCP port the caller's description names.
    void anRtcpReportFromAStrangerTakesNothing()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        const quint16 rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(rtpPort);
        openLines(QStringLiteral("rtpports=%1-%2\n").arg(rtpPort).arg(rtpPort + 1).toUtf8());
        QTemporaryDir dir;
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        // The caller's stream, and its RTCP on the port after, as its description has it.
        std::unique_ptr<StrayRtpSender> stream;
        QUdpSocket callersRtcp;
        for (int tries = 0; tries < 20 && callersRtcp.state() != QAbstractSocket::BoundState; ++tries) {
            stream = std::make_unique<StrayRtpSender>(0, QByteArray(160, char(0xff)), 160);
            QVERIFY(stream->bind());
            callersRtcp.bind(QHostAddress::LocalHost, quint16(stream->port() + 1));
        }
        QVERIFY(callersRtcp.state() == QAbstractSocket::BoundState);
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        // A receiver report with no blocks.
        const QByteArray report = QByteArray::fromHex("80c9000112345678");
        answerAndRecordMessages(heard, [&stream, rtpPort] { stream->start({ rtpPort }, 20); });
        const auto sipp = startSipp(QStringLiteral("caller-restarts-its-stream.xml"), SipLineSection::freePort(), 1,
            QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:%1").arg(m_ports[1]),
            { QStringLiteral("-key"), QStringLiteral("stream_port"), QString::number(stream->port()) });
        QVERIFY(sipp);
        // Once the line hears the caller, the report; then the line's next one.
        QTRY_VERIFY_WITH_TIMEOUT(stream->sent() >= 10, kWaitMs);
        QCOMPARE(stranger.writeDatagram(report, QHostAddress::LocalHost, quint16(rtpPort + 1)), qint64(report.size()));
        while (callersRtcp.hasPendingDatagrams())
            callersRtcp.receiveDatagram();
        QTRY_VERIFY_WITH_TIMEOUT(callersRtcp.hasPendingDatagrams(), 3 * kWaitMs);
        stream->stop();
        QCOMPARE(m_log->calls[2]->setUserUserInfo(QByteArrayLiteral("the stream ends")), int(S_OK));
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QVERIFY(!stranger.hasPendingDatagrams());
    }

    // The console prints user-user information as text, one event a line, on both ends.
    void consoleShowsUserUserInfoAsText()
    {
        openLines();
        LineConsoleServer server(m_folder->programDir());
        QVERIFY(server.listen());
        QLocalSocket watchers[2];
        QByteArray watched[2];
        for (int line = 1; line <= 2; ++line)
            QVERIFY(startWatching(server, watchers[line - 1], watched[line - 1], line));
        int error = S_OK;
        const CallPtr call = m_tapi->address(1)->createCall(
            QStringLiteral("127.0.0.1:%1").arg(m_ports[1]), LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO, &error);
        QVERIFY(call);
        QCOMPARE(call->setUserUserInfo(twoByteText(QStringLiteral("<CHAT>hi</CHAT>"))), int(S_OK));
        QCOMPARE(call->connect(false), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(
            watchedEvents(watched[1] += watchers[1].readAll()).contains(QStringLiteral("uui <CHAT>hi</CHAT>")),
            kWaitMs);
        QTRY_VERIFY(
            watchedEvents(watched[0] += watchers[0].readAll()).contains(QStringLiteral("line-uui <CHAT>hi</CHAT>")));
    }

    // A call made with video offers VP8 with picture loss feedback beside the audio (sipp checks
    // the offer and is busy).
    void aCallMadeWithVideoOffersVp8()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        openLines();
        const quint16 phonePort = SipLineSection::freePort();
        const auto sipp = startSipp(QStringLiteral("video-offered.xml"), phonePort, 1);
        QVERIFY(sipp);
        int error = E_FAIL;
        const CallPtr call = m_tapi->address(1)->createCall(QStringLiteral("127.0.0.1:%1").arg(phonePort),
            LINEADDRESSTYPE_IPADDRESS, TAPIMEDIATYPE_AUDIO | TAPIMEDIATYPE_VIDEO, &error);
        QVERIFY(call);
        QCOMPARE(call->connect(false), int(S_OK));
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("3 %1").arg(CEC_DISCONNECT_BUSY)), kWaitMs);
    }

    // A video phone calls a line that takes video and hangs up after the answer (sipp checks the
    // answer): VP8 is taken on a port with picture loss feedback; H.264 alone is declined and the
    // call goes on with its sound.
    void aVideoPhoneCallsALineThatTakesVideo_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("VP8") << "video-phone-vp8.xml";
        QTest::newRow("H.264 alone") << "video-phone-h264.xml";
    }

    void aVideoPhoneCallsALineThatTakesVideo()
    {
        QFETCH(QString, scenario);
        if (!haveSipp())
            QSKIP("sipp is not installed");
        openLines("video=1\n");
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        const auto sipp = startSipp(scenario, SipLineSection::freePort(), 1, QStringLiteral("127.0.0.1"),
            QStringLiteral("127.0.0.1:%1").arg(m_ports[1]));
        QVERIFY(sipp);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->states[2], (QStringList { "4", "2", QStringLiteral("3 %1").arg(CEC_DISCONNECT_NORMAL) }), kWaitMs);
    }

    // A far end's user-user information beyond the limits: a buffer above 8 KiB gets 413 (over
    // TCP: UDP does not carry it), and with one delivered and 16 waiting, the next gets 503.
    void userUserInfoBeyondTheLimitsIsRefused()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        openLines();
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        const auto request = [](const QString &method, int sequence, const QByteArray &body) {
            return QStringLiteral("  <send>\n    <![CDATA[\n\n      %1 [next_url] SIP/2.0\n"
                                  "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
                                  "      From: <sip:5550199@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]\n"
                                  "      [last_To:]\n      Call-ID: [call_id]\n      CSeq: %2 %1\n"
                                  "      Max-Forwards: 70\n%3      Content-Length: [len]\n\n%4\n    ]]>\n  </send>\n")
                .arg(method)
                .arg(sequence)
                .arg(body.isEmpty() ? QString() : QStringLiteral("      Content-Type: application/vnd.parlomax.uui\n"))
                .arg(body.isEmpty() ? QString() : QStringLiteral("      ") + QString::fromLatin1(body) + u'\n');
        };
        const auto answer
            = [](int status) { return QStringLiteral("  <recv response=\"%1\" timeout=\"10000\" />\n").arg(status); };
        QString scenario = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"uui limits\">\n"
            "  <send>\n    <![CDATA[\n\n      INVITE sip:[service]@[remote_ip]:[remote_port];transport=tcp SIP/2.0\n"
            "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
            "      From: <sip:5550199@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]\n"
            "      To: <sip:[service]@[remote_ip]:[remote_port]>\n      Call-ID: [call_id]\n      CSeq: 1 INVITE\n"
            "      Contact: <sip:5550199@[local_ip]:[local_port];transport=tcp>\n      Max-Forwards: 70\n"
            "      Content-Type: application/sdp\n      Content-Length: [len]\n\n      v=0\n"
            "      o=user1 1 1 IN IP[local_ip_type] [local_ip]\n      s=-\n      c=IN IP[media_ip_type] [media_ip]\n"
            "      t=0 0\n      m=audio [media_port] RTP/AVP 0\n      a=rtpmap:0 PCMU/8000\n\n    ]]>\n  </send>\n"
            "  <recv response=\"100\" optional=\"true\" />\n  <recv response=\"180\" timeout=\"10000\" />\n"
            "  <recv response=\"200\" timeout=\"10000\" rrs=\"true\" />\n");
        scenario += request(QStringLiteral("ACK"), 1, {});
        int sequence = 2;
        scenario += request(QStringLiteral("INFO"), sequence++, QByteArray(2 * 8193, 'a')) + answer(413);
        for (int accepted = 0; accepted < 17; ++accepted)
            scenario += request(QStringLiteral("INFO"), sequence++, "0102") + answer(200);
        scenario += request(QStringLiteral("INFO"), sequence++, "0102") + answer(503);
        scenario += request(QStringLiteral("BYE"), sequence, {}) + answer(200) + QStringLiteral("</scenario>\n");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("uui-limits.xml"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(scenario.toLatin1());
        }
        QProcess sipp;
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start(QStringLiteral("sipp"),
            { QStringLiteral("-sf"), path, QStringLiteral("-t"), QStringLiteral("t1"), QStringLiteral("-i"),
                QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(SipLineSection::freePort()),
                QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-timeout"), QStringLiteral("20"),
                QStringLiteral("-timeout_error"), QStringLiteral("-nostdin"), QStringLiteral("-nd"),
                QStringLiteral("127.0.0.1:%1").arg(m_ports[3]) });
        QVERIFY(sipp.waitForStarted());
        QVERIFY2(sippSucceeded(sipp), sipp.readAll().left(3000).constData());
        QTRY_COMPARE_WITH_TIMEOUT(m_log->userUserInfo[4].size(), 1, kWaitMs);
    }

    // The stations of the phone book may call directly, as the peers may.
    void stationsOfThePhoneBookMayCall()
    {
        openLines();
        setKnownStations([] { return QStringList { "127.0.0.1" }; });
        QVERIFY(startBackend({ m_folder->programDir(), 7, false }));
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        m_tapi->setEventFilter(kAllEvents);
        m_log = std::make_unique<StateLog>(m_tapi.get());
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(3), true, true, TAPIMEDIATYPE_AUDIO, 3) > 0);
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[2])));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->states[3], QStringList { "4" }, kWaitMs);
    }

    // The console watches a SIP line; its far-end commands are for simulated lines only.
    void consoleWatchesASipLineAndLeavesItsFarEndAlone()
    {
        openLines();
        LineConsoleServer server(m_folder->programDir());
        QVERIFY(server.listen());
        QLocalSocket watcher;
        QByteArray watched;
        QVERIFY(startWatching(server, watcher, watched, 2));

        const CallPtr call = dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1]));
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT((watched += watcher.readAll()).contains("\"ring\""), kWaitMs);
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT((watched += watcher.readAll()).contains("cancelled"), kWaitMs);
        QVERIFY(watched.indexOf("\"ring\"") < watched.indexOf("cancelled"));

        QLocalSocket console;
        console.connectToServer(server.socketPath());
        QVERIFY(console.waitForConnected(5000));
        console.write(LineConsole::encode(
            { { QStringLiteral("command"), QStringLiteral("ring") }, { QStringLiteral("line"), 2 } }));
        QByteArray reply;
        QTRY_VERIFY((reply += console.readAll()).contains("\n"));
        QJsonObject answer;
        QVERIFY(LineConsole::decode(reply, &answer));
        QCOMPARE(answer.value(QStringLiteral("error")).toString(),
            QStringLiteral("line 2 is a SIP line: call it from a SIP phone or another station"));
        QCOMPARE(answer.value(QStringLiteral("exit")).toInt(), 1);
    }

    // Line 2 answers line 1 and waits for keys; each key line 1 sends arrives once, however
    // many packets carry it.
    void keysTravelAsTelephoneEvents()
    {
        openLines();
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
            if (code == TE_CALLSTATE && event.callState == CS_CONNECTED && event.call->address()->index() == 2)
                event.call->detectDigits(LINEDIGITMODE_DTMF);
        });
        LineConsoleServer server(m_folder->programDir());
        QVERIFY(server.listen());
        QLocalSocket watchers[2];
        QByteArray watched[2];
        for (int line = 1; line <= 2; ++line)
            QVERIFY(startWatching(server, watchers[line - 1], watched[line - 1], line));
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("2")), kWaitMs);
        const CallPtr caller = m_log->calls[1];
        m_tapi->setEventFilter(kAllEvents | TE_DIGITEVENT);
        QCOMPARE(caller->generateDigits(QStringLiteral("12!"), LINEDIGITMODE_DTMF), int(E_INVALIDARG));
        QCOMPARE(caller->generateDigits(QStringLiteral("0123456789*#"), LINEDIGITMODE_DTMF), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->generated[1], 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->digits[2], QStringLiteral("0123456789*#"), kWaitMs);
        QTRY_VERIFY((watched[0] += watchers[0].readAll()).contains("\"digits\""));
        QVERIFY(watched[0].contains("0123456789*#"));
        QTRY_VERIFY((watched[1] += watchers[1].readAll()).contains("\"keys\""));
    }

    // Line 1 plays a sound into its call to line 2, whose call monitors G3 fax and detects
    // digits: a fax's calling tone is reported once, though it beeps twice; keys pressed in the
    // sound (line 1 sends them as no telephone-event) are heard once each.
    void whatTheSoundCarriesIsHeard_data()
    {
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("faxTones");
        QTest::newRow("a calling fax's tone") << callingFaxTone() << QString() << 1;
        QTest::newRow("keys in the sound") << keysInTheSound(QStringLiteral("2580#*D")) << "2580#*D" << 0;
    }
    void whatTheSoundCarriesIsHeard()
    {
        QFETCH(QByteArray, samples);
        QFETCH(QString, keys);
        QFETCH(int, faxTones);
        openLines();
        m_tapi->setEventFilter(kAllEvents | TE_DIGITEVENT);
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        LineConsoleServer server(m_folder->programDir());
        QVERIFY(server.listen());
        QLocalSocket watcher;
        QByteArray watched;
        QVERIFY(startWatching(server, watcher, watched, 2));
        QTemporaryDir dir;
        const QString sound = dir.filePath(QStringLiteral("sound.avi"));
        QVERIFY(writeSound(sound, samples));
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("2")), kWaitMs);
        const CallPtr callee = m_log->calls[2];
        QCOMPARE(callee->detectDigits(LINEDIGITMODE_DTMF), int(S_OK));
        QCOMPARE(lineMonitorMedia(callee->handle(), LINEMEDIAMODE_G3FAX), 0);

        const TerminalPtr player = m_log->calls[1]->requestTerminal(
            QString::fromLatin1(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QVERIFY(player);
        QCOMPARE(m_log->calls[1]->streams()[0]->selectTerminal(player), int(S_OK));
        QCOMPARE(player->setPlayList({ sound }), int(S_OK));
        QCOMPARE(player->start(), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->terminals[1].contains(QStringLiteral("0 %1").arg(FTEC_END_OF_FILE)), kWaitMs);
        const auto faxTonesWatched
            = [&] { return watchedEvents(watched += watcher.readAll()).count(QStringLiteral("fax-tone")); };
        QTRY_COMPARE_WITH_TIMEOUT(m_log->digits[2], keys, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(faxTonesWatched(), faxTones, kWaitMs);
        // What was still on its way when the file ended has been heard by now.
        QCOMPARE(callee->disconnect(DC_NORMAL), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("3 %1").arg(CEC_DISCONNECT_NORMAL)), kWaitMs);
        QCOMPARE(m_log->digits[2], keys);
        QCOMPARE(faxTonesWatched(), faxTones);
    }

    // Line 2 answers line 1 and plays a tone; line 1 records it until line 2 hangs up. A play
    // list with a wave that cannot be read ends with a read error and sends nothing.
    void playbackOnOneLineIsRecordedOnTheOther()
    {
        openLines();
        QTemporaryDir dir;
        const QString tone = dir.filePath(QStringLiteral("tone.wav"));
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        {
            QFile file(tone);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(toneWave(440, 12000, 600, 300));
        }
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("2")), kWaitMs);
        const CallPtr caller = m_log->calls[1];
        const CallPtr callee = m_log->calls[2];

        int error = E_FAIL;
        const TerminalPtr recorder = caller->requestTerminal(
            QString::fromLatin1(kFileRecordingTerminalClass), TAPIMEDIATYPE_AUDIO, TD_RENDER, &error);
        QCOMPARE(error, int(S_OK));
        const QList<StreamPtr> streams = caller->streams();
        QCOMPARE(streams.size(), 2);
        QCOMPARE(streams[0]->name(), QStringLiteral("Audio Capture Stream"));
        QCOMPARE(streams[0]->selectTerminal(recorder), int(E_INVALIDARG));
        QCOMPARE(streams[1]->selectTerminal(recorder), int(S_OK));
        QCOMPARE(recorder->setFileName(heard), int(S_OK));
        QCOMPARE(recorder->start(), int(S_OK));

        const TerminalPtr player = callee->requestTerminal(
            QString::fromLatin1(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE, &error);
        QVERIFY(player);
        QCOMPARE(callee->streams()[0]->selectTerminal(player), int(S_OK));
        QCOMPARE(player->setPlayList({ tone, dir.filePath(QStringLiteral("missing.wav")) }), int(S_OK));
        QCOMPARE(player->start(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->terminals[2], QStringList { QStringLiteral("0 %1").arg(FTEC_READ_ERROR) }, kWaitMs);
        QCOMPARE(player->setPlayList({ tone }), int(S_OK));
        QCOMPARE(player->start(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->terminals[2].constLast(), QStringLiteral("0 %1").arg(FTEC_END_OF_FILE), kWaitMs);
        QCOMPARE(callee->disconnect(DC_NORMAL), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_log->terminals[1], (QStringList { QStringLiteral("1 0"), QStringLiteral("0 0") }), kWaitMs);

        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        QCOMPARE(recording.format, Media::pcmFormat(1, 8000, 16));
        const HeardTone heardTone = toneIn(recording.samples, 3000);
        const int ms = soundingMs(recording.samples, 12000);
        QVERIFY2(std::abs(ms - 600) <= 10, qPrintable(QString::number(ms)));
        QVERIFY2(std::abs(heardTone.peak - 12000) <= 12000 / 30, qPrintable(QString::number(heardTone.peak)));
        const int frequency = frequencyOf(recording.samples, 12000);
        QVERIFY2(std::abs(frequency - 440) <= 10, qPrintable(QString::number(frequency)));
    }

    // A line whose sound ports are one pair answers call after call: the port it keeps open for
    // the next call is the one an INVITE takes, and the call's end frees it again.
    void aLineWithOnePortPairAnswersCallAfterCall()
    {
        const quint16 rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(rtpPort);
        openLines(QStringLiteral("rtpports=%1-%2\n").arg(rtpPort).arg(rtpPort + 1).toUtf8());
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        const QString ended = QStringLiteral("3 %1").arg(CEC_DISCONNECT_NORMAL);
        for (int call = 1; call <= 3; ++call) {
            const CallPtr caller = dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1]));
            QVERIFY(caller);
            QTRY_COMPARE_WITH_TIMEOUT(m_log->states[1].count(QStringLiteral("2")), call, kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(m_log->states[2].count(QStringLiteral("2")), call, kWaitMs);
            QCOMPARE(caller->disconnect(DC_NORMAL), int(S_OK));
            QTRY_COMPARE_WITH_TIMEOUT(m_log->states[2].count(ended), call, kWaitMs);
        }
    }

    // Descriptions are judged as libre decodes them (a line ends at CRLF, LF or a lone CR), each
    // stream with its own connection address or else the session's, every stream the line uses
    // checked: the address family libre makes of the text, whatever its label, the media line
    // its pattern finds, the port it keeps and the RTCP address.
    void descriptionsAreCheckedAsLibreReadsThem_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<bool>("takesVideo");
        QTest::addColumn<int>("kind");
        const auto lines = [](const QByteArrayList &list, const QByteArray &end) { return list.join(end) + end; };
        const QByteArrayList ipv4 { "v=0", "c=IN IP4 192.0.2.1", "t=0 0", "m=audio 4000 RTP/AVP 0" };
        const QByteArrayList port99999 { "v=0", "c=IN IP4 192.0.2.1", "t=0 0", "m=audio 99999 RTP/AVP 0" };
        const QByteArrayList ipv6 { "v=0", "c=IN IP6 ::1", "t=0 0", "m=audio 4000 RTP/AVP 0" };
        const QByteArrayList ipv4InVideoFirst { "v=0", "c=IN IP6 ::1", "t=0 0", "m=video 4002 RTP/AVP 96",
            "c=IN IP4 192.0.2.1", "m=audio 4000 RTP/AVP 0" };
        const QByteArrayList audioOwnIpv4 { "v=0", "c=IN IP6 ::1", "t=0 0", "m=audio 4000 RTP/AVP 0",
            "c=IN IP4 192.0.2.1" };
        const QByteArrayList videoIpv6 { "v=0", "c=IN IP4 192.0.2.1", "t=0 0", "m=audio 4000 RTP/AVP 0",
            "m=video 4002 RTP/AVP 96", "c=IN IP6 ::1" };
        const QByteArrayList videoDeclined { "v=0", "c=IN IP4 192.0.2.1", "t=0 0", "m=audio 4000 RTP/AVP 0",
            "m=video 0 RTP/AVP 96", "c=IN IP6 ::1" };
        const auto withAudio = [](QByteArrayList list, const QByteArray &connection, const QByteArray &media) {
            list[1] = connection;
            list[3] = media;
            return list;
        };
        const QByteArray ipv4Connection = "c=IN IP4 192.0.2.1";
        const QByteArray ipv6Connection = "c=IN IP6 ::1";
        const QByteArray audio = "m=audio 4000 RTP/AVP 0";
        const QByteArray audioInAWord = "m=videm=audio 27200 RTP/AVP 0";
        using Kind = Unservable::Kind;
        QTest::newRow("IPv6 address under an IP4 label")
            << lines(withAudio(ipv4, "c=IN IP4 ::1", audio), "\r\n") << false << int(Kind::Address);
        QTest::newRow("audio found inside another word, IPv6")
            << lines(withAudio(ipv4, ipv6Connection, audioInAWord), "\r\n") << false << int(Kind::Address);
        QTest::newRow("audio found inside another word, IPv4")
            << lines(withAudio(ipv4, ipv4Connection, audioInAWord), "\r\n") << false << int(Kind::None);
        QTest::newRow("audio found inside another word, port 99999")
            << lines(withAudio(ipv4, ipv4Connection, "m=videm=audio 99999 RTP/AVP 0"), "\r\n") << false
            << int(Kind::Port);
        QTest::newRow("audio port 0") << lines(withAudio(ipv4, ipv4Connection, "m=audio 0 RTP/AVP 0"), "\r\n") << false
                                      << int(Kind::Port);
        QTest::newRow("port with a count, which libre reads as 0")
            << lines(withAudio(ipv4, ipv4Connection, "m=audio 4000/2 RTP/AVP 0"), "\r\n") << false << int(Kind::Port);
        QTest::newRow("host name for an address")
            << lines(withAudio(ipv4, "c=IN IP4 pbx.example.com", audio), "\r\n") << false << int(Kind::Address);
        QTest::newRow("RTCP at an IPv6 address")
            << lines(ipv4 + QByteArrayList { "a=rtcp:4001 IN IP6 ::1" }, "\r\n") << false << int(Kind::Address);
        QTest::newRow("RTCP at its own IPv4 address")
            << lines(ipv4 + QByteArrayList { "a=rtcp:4001 IN IP4 192.0.2.2" }, "\r\n") << false << int(Kind::None);
        QTest::newRow("CRLF, IPv4") << lines(ipv4, "\r\n") << false << int(Kind::None);
        QTest::newRow("lone CR, IPv4") << lines(ipv4, "\r") << false << int(Kind::None);
        QTest::newRow("CRLF, port 99999") << lines(port99999, "\r\n") << false << int(Kind::Port);
        QTest::newRow("LF, port 99999") << lines(port99999, "\n") << false << int(Kind::Port);
        QTest::newRow("lone CR, port 99999") << lines(port99999, "\r") << false << int(Kind::Port);
        QTest::newRow("lone CR, IPv6") << lines(ipv6, "\r") << false << int(Kind::Address);
        QTest::newRow("IPv4 only in the video section before the audio")
            << lines(ipv4InVideoFirst, "\r\n") << false << int(Kind::Address);
        QTest::newRow("audio's own IPv4 under an IPv6 session")
            << lines(audioOwnIpv4, "\r\n") << false << int(Kind::None);
        QTest::newRow("IPv6 video, the line takes video") << lines(videoIpv6, "\r\n") << true << int(Kind::Address);
        QTest::newRow("IPv6 video, the line takes none") << lines(videoIpv6, "\r\n") << false << int(Kind::None);
        QTest::newRow("IPv6 video declined") << lines(videoDeclined, "\r\n") << true << int(Kind::None);
        // 0.0.0.0 holds the call (or names no address yet): libre reads it as it reads no address.
        QTest::newRow("0.0.0.0") << lines(withAudio(ipv4, "c=IN IP4 0.0.0.0", audio), "\r\n") << false
                                 << int(Kind::None);
        QTest::newRow("the audio's own 0.0.0.0 under an address")
            << lines(ipv4 + QByteArrayList { "c=IN IP4 0.0.0.0" }, "\r\n") << false << int(Kind::None);
        QTest::newRow("0.0.0.0, then a connection line libre cannot read, which it passes over") << lines(
            ipv4 + QByteArrayList { "c=IN IP4 0.0.0.0", "c=IN IP4 192.1" }, "\r\n") << false << int(Kind::None);
        QTest::newRow("no connection line") << lines({ "v=0", "t=0 0", audio }, "\r\n") << false << int(Kind::Address);
        QTest::newRow("0.0.0.0 in the video section only")
            << lines({ "v=0", "t=0 0", audio, "m=video 4002 RTP/AVP 96", "c=IN IP4 0.0.0.0" }, "\r\n") << false
            << int(Kind::Address);
        QTest::newRow("RTCP at 0.0.0.0 beside an address: libre takes the stream's")
            << lines(ipv4 + QByteArrayList { "a=rtcp:4001 IN IP4 0.0.0.0" }, "\r\n") << false << int(Kind::None);
    }

    void descriptionsAreCheckedAsLibreReadsThem()
    {
        QFETCH(QByteArray, description);
        QFETCH(bool, takesVideo);
        QFETCH(int, kind);
        const Unservable unservable = unservableOffer(description, takesVideo);
        QVERIFY2(int(unservable.kind) == kind, qPrintable(unservable.why));
    }

    // An offer whose lines end in a lone CR is refused as the same offer with CRLF: port 99999
    // is not taken for the port libre would make of it.
    void anOfferWithLoneCrLineEndsIsCheckedToo()
    {
        openLines();
        const QByteArray status = finalAnswerToInvite(m_ports[1],
            "v=0\ro=- 1 1 IN IP4 127.0.0.1\rs=-\rc=IN IP4 127.0.0.1\rt=0 0\rm=audio 99999 RTP/AVP 0\r"
            "a=rtpmap:0 PCMU/8000\r");
        QCOMPARE(status, QByteArray("SIP/2.0 488 Not Acceptable Here"));
        QVERIFY(m_log->states[2].isEmpty());
    }

    // A call to a line whose call is up, turned away as the program turns it away, is told the
    // line is busy (486); the call that is up goes on.
    void aCallToALineWhoseCallIsUpIsBusy()
    {
        if (!haveSipp())
            QSKIP("sipp is not installed");
        openLines();
        auto up = std::make_shared<CallPtr>();
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [up](quint32 code, const Event &event) {
            if (code != TE_CALLSTATE || event.callState != CS_OFFERING)
                return;
            if (*up) {
                event.call->disconnect(DC_REJECTED);
                return;
            }
            *up = event.call;
            (*up)->answer();
        });
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        const auto sipp = startSipp(QStringLiteral("second-call-busy.xml"), SipLineSection::freePort(), 1,
            QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:%1").arg(m_ports[1]));
        QVERIFY(sipp);
        QVERIFY2(sippSucceeded(*sipp), sipp->readAll().constData());
        QCOMPARE((*up)->state(), int(CS_CONNECTED));
        QCOMPARE(m_log->calls[1]->state(), int(CS_CONNECTED));
    }

    // A re-INVITE in the call's dialog from an address that is neither the call's far end nor a
    // peer of the line is refused (403) and moves nothing: the sound goes on to the caller. The
    // same re-INVITE from the caller moves the sound.
    void onlyTheFarEndMovesTheStream()
    {
        openLines();
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        QUdpSocket signalling, sound, stranger, strangerSound, movedSound;
        QVERIFY(signalling.bind(QHostAddress::LocalHost, 0) && sound.bind(QHostAddress::LocalHost, 0)
            && movedSound.bind(QHostAddress::LocalHost, 0));
        QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0)
            && strangerSound.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        HandPhone phone { "moved-" + QByteArray::number(signalling.localPort()) + "@127.0.0.1", {}, m_ports[1] };
        QCOMPARE(phone.invite(signalling, sound), QByteArray("SIP/2.0 200 OK"));
        QVERIFY(!phone.lineTag.isEmpty());
        QVERIFY(receivesPackets(sound, 5));

        QCOMPARE(phone.invite(stranger, strangerSound), QByteArray("SIP/2.0 403 Forbidden"));
        QVERIFY(receivesPackets(sound, 25));
        QVERIFY(!strangerSound.hasPendingDatagrams());
        QCOMPARE(m_log->calls[2]->state(), int(CS_CONNECTED));

        QCOMPARE(phone.invite(signalling, movedSound), QByteArray("SIP/2.0 200 OK"));
        QVERIFY(receivesPackets(movedSound, 5));
        QVERIFY(!strangerSound.hasPendingDatagrams());
    }

    // A BYE in the call's dialog from an address that is neither the call's far end nor a peer
    // of the line is refused (403) and the call goes on, its sound still going to the caller;
    // the caller's own BYE ends it.
    void onlyTheFarEndEndsTheCall()
    {
        openLines();
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        QUdpSocket signalling, sound, stranger;
        QVERIFY(signalling.bind(QHostAddress::LocalHost, 0) && sound.bind(QHostAddress::LocalHost, 0));
        QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
        HandPhone phone { "ended-" + QByteArray::number(signalling.localPort()) + "@127.0.0.1", {}, m_ports[1] };
        QCOMPARE(phone.invite(signalling, sound), QByteArray("SIP/2.0 200 OK"));
        QVERIFY(receivesPackets(sound, 5));

        QCOMPARE(phone.byeAnswered(stranger), QByteArray("SIP/2.0 403 Forbidden"));
        QVERIFY(receivesPackets(sound, 25));
        QCOMPARE(m_log->calls[2]->state(), int(CS_CONNECTED));

        QCOMPARE(phone.byeAnswered(signalling), QByteArray("SIP/2.0 200 OK"));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->calls[2]->state(), int(CS_DISCONNECTED), kWaitMs);
    }

    // A phone whose INVITE a proxy passed on without staying in the dialog sends its re-INVITE
    // from its own address, the one its Contact named: that moves the sound; a stranger still
    // moves nothing.
    void theDialogsRemoteTargetMovesTheStream()
    {
        openLines();
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        QUdpSocket proxy, phoneSignalling, sound, movedSound, stranger, strangerSound;
        const QHostAddress phoneAddress(QStringLiteral("127.0.0.3"));
        QVERIFY(proxy.bind(QHostAddress::LocalHost, 0) && sound.bind(QHostAddress::LocalHost, 0));
        QVERIFY(phoneSignalling.bind(phoneAddress, 0) && movedSound.bind(phoneAddress, 0));
        QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0)
            && strangerSound.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        HandPhone phone { "target-" + QByteArray::number(proxy.localPort()) + "@127.0.0.1", {}, m_ports[1], 0,
            "127.0.0.3:" + QByteArray::number(phoneSignalling.localPort()) };
        QCOMPARE(phone.invite(proxy, sound), QByteArray("SIP/2.0 200 OK"));
        QVERIFY(receivesPackets(sound, 5));

        QCOMPARE(phone.invite(stranger, strangerSound), QByteArray("SIP/2.0 403 Forbidden"));
        QCOMPARE(phone.invite(phoneSignalling, movedSound), QByteArray("SIP/2.0 200 OK"));
        QVERIFY(receivesPackets(movedSound, 5));
        QVERIFY(!strangerSound.hasPendingDatagrams());
    }

    // A phone behind a NAT, whose description names one port while its sound comes from
    // another, refreshes its session with the same description: the line answers the sound's
    // port and nobody else, and records the phone alone.
    void aPhoneBehindANatStaysAnsweredAfterARefresh()
    {
        QTemporaryDir dir;
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        HandCalls::Call call;
        const quint16 rtpPort = answerHandCall(call, heard);
        QUdpSocket described;
        QVERIFY(rtpPort && described.bind(QHostAddress::LocalHost, 0));
        const QString failure = HandCalls::refreshFromBehindANat(call, described, rtpPort);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_log->calls[2]->disconnect(DC_NORMAL), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->terminals[2].size(), 2, kWaitMs);
        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        const QString recorded = HandCalls::strangerHeardIn(recording.samples);
        QVERIFY2(recorded.isEmpty(), qPrintable(recorded));
    }

    // A phone keeps its call: behind a NAT that gives it a new port after a hold, it is
    // followed there; a stranger who knows only the line's RTP port, sending before it or after
    // its re-INVITE moved its described port, is sent nothing and not heard; a pause during a
    // hold is recorded where it was, whether or not the phone marks the talkspurt after it.
    void aPhoneKeepsItsCall_data() { HandCalls::addKeptCallRows(); }
    void aPhoneKeepsItsCall()
    {
        QFETCH(QString, scenario);
        QTemporaryDir dir;
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        HandCalls::Call call;
        const quint16 rtpPort = answerHandCall(call, heard);
        QVERIFY(rtpPort);
        HandCalls::KeptCall kept;
        const QString failure = HandCalls::keepCall(scenario, call, rtpPort, {}, &kept);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_log->calls[2]->disconnect(DC_NORMAL), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(m_log->terminals[2].size(), 2, kWaitMs);
        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        const QString recorded = HandCalls::keptCallHeardIn(kept, recording.samples);
        QVERIFY2(recorded.isEmpty(), qPrintable(recorded + u'\n' + HandCalls::framesHeardIn(recording.samples)));
    }

    // A phone holds the call, the old way (its description names 0.0.0.0) or as RFC 3264 asks
    // (a=sendonly, answered a=recvonly; a=inactive), and resumes: the line accepts both
    // re-INVITEs and sends nothing while the phone holds.
    void aHeldCallIsSentNothingUntilResumed_data() { HandCalls::addHoldRows(); }
    void aHeldCallIsSentNothingUntilResumed()
    {
        QTemporaryDir dir;
        HandCalls::Call call;
        const quint16 rtpPort = answerHandCall(call, dir.filePath(QStringLiteral("heard.avi")));
        QVERIFY(rtpPort);
        const QString failure = HandCalls::holdAndResume(call, HandCalls::holdOfRow(), rtpPort);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // An offer naming 0.0.0.0 (a phone that knows no address yet) rings through and is
    // answered; the line sends the phone's sound once it took its source from its packets.
    void anOfferNamingNoAddressIsAnswered()
    {
        QTemporaryDir dir;
        HandCalls::Call call;
        const quint16 rtpPort = answerHandCall(call, dir.filePath(QStringLiteral("heard.avi")));
        QVERIFY(rtpPort);
        const QString failure = HandCalls::offerNamingNoAddress(call, rtpPort);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_log->states[2], (QStringList { "4", "2" }));
    }

    // Loud packets sent to line 2's RTP port from another port of line 1's address, once line 2
    // has heard line 1, are not heard: the recording holds line 1's tone and nothing louder.
    void rtpFromAnotherPortIsDropped()
    {
        const quint16 rtpPort = SipLineSection::freeRtpPorts();
        QVERIFY(rtpPort);
        openLines(QStringLiteral("rtpports=%1-%2\n").arg(rtpPort).arg(rtpPort + 1).toUtf8());
        QTemporaryDir dir;
        const QString tone = dir.filePath(QStringLiteral("tone.wav"));
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        {
            QFile file(tone);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(toneWave(440, 12000, 300, 300));
        }
        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("2")), kWaitMs);
        const CallPtr caller = m_log->calls[1];
        const CallPtr callee = m_log->calls[2];
        const TerminalPtr recorder
            = callee->requestTerminal(QString::fromLatin1(kFileRecordingTerminalClass), TAPIMEDIATYPE_AUDIO, TD_RENDER);
        QCOMPARE(callee->streams()[1]->selectTerminal(recorder), int(S_OK));
        QCOMPARE(recorder->setFileName(heard), int(S_OK));
        QCOMPARE(recorder->start(), int(S_OK));

        const TerminalPtr player
            = caller->requestTerminal(QString::fromLatin1(kFilePlaybackTerminalClass), TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        QCOMPARE(caller->streams()[0]->selectTerminal(player), int(S_OK));
        QCOMPARE(player->setPlayList({ tone }), int(S_OK));
        QCOMPARE(player->start(), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->terminals[1].contains(QStringLiteral("0 %1").arg(FTEC_END_OF_FILE)), kWaitMs);
        const qint64 recorded = QFileInfo(heard).size();
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        for (quint16 sequence = 0; sequence < 25; ++sequence) {
            QByteArray packet(12 + 160, char(0x80)); // the loudest mu-law sample
            packet[0] = char(0x80);
            packet[1] = 0; // PCMU
            qToBigEndian(quint16(40000 + sequence), packet.data() + 2);
            qToBigEndian(quint32(sequence * 160), packet.data() + 4);
            qToBigEndian(quint32(0x5eed), packet.data() + 8);
            QCOMPARE(stranger.writeDatagram(packet, QHostAddress::LocalHost, rtpPort), qint64(packet.size()));
        }
        // A second of the call after them: they had their chance to be heard.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > recorded + 16000, kWaitMs);
        QCOMPARE(recorder->stop(), int(S_OK));

        Media::Wave recording;
        QVERIFY(Media::readPrompt(heard, &recording));
        const int ms = soundingMs(recording.samples, 12000);
        QVERIFY2(std::abs(ms - 300) <= 10, qPrintable(QString::number(ms)));
        const int peak = toneIn(recording.samples, 3000).peak;
        QVERIFY2(peak <= 12400, qPrintable(QString::number(peak)));
    }

    void microphoneAndSpeakerCarryTheCall_data()
    {
        QTest::addColumn<int>("toneAmplitude");
        QTest::addColumn<int>("microphoneVolume");
        QTest::addColumn<int>("speakerVolume");
        QTest::addColumn<int>("peak");
        QTest::newRow("as spoken") << 12000 << 65535 << 65535 << 12000;
        QTest::newRow("speaker at half") << 12000 << 65535 << 32768 << 6000;
        QTest::newRow("both at their start volume") << 12000 << 32768 << 32768 << 3000;
        // The dialer's speaker level 5 (log10(5) of the full volume): a loud tone, not clipped.
        QTest::newRow("a loud tone at speaker level 5") << 30000 << 65535 << 45808 << 20969;
        QTest::newRow("microphone at 0") << 12000 << 0 << 65535 << 0;
        QTest::newRow("speaker at 0") << 12000 << 65535 << 0 << 0;
    }

    // Line 1's null microphone says a tone; line 2's null speaker plays what it hears, at the
    // levels of the two terminals (a share of the full level each), and writes it to the file
    // the environment names.
    void microphoneAndSpeakerCarryTheCall()
    {
        QFETCH(int, toneAmplitude);
        QFETCH(int, microphoneVolume);
        QFETCH(int, speakerVolume);
        QFETCH(int, peak);
        QTemporaryDir dir;
        const QString tone = dir.filePath(QStringLiteral("tone.wav"));
        const QString heard = dir.filePath(QStringLiteral("heard.avi"));
        const QString played = dir.filePath(QStringLiteral("played.wav"));
        {
            QFile file(tone);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(toneWave(440, toneAmplitude, 600, 300));
        }
        Audio::setNullDevice(true);
        Audio::NullDevice::setRecordingInput(tone);
        Audio::NullDevice::clearPlayedCalls();
        qputenv("PARLOMAX_NULL_SOUND_PLAYED", QFile::encodeName(played));
        const auto restore = qScopeGuard([] {
            qunsetenv("PARLOMAX_NULL_SOUND_PLAYED");
            Audio::NullDevice::setRecordingInput({});
            Audio::setNullDevice(false);
        });
        openLines();
        const TerminalPtr microphone = m_tapi->address(1)->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE);
        const TerminalPtr speaker = m_tapi->address(2)->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        QVERIFY(microphone && speaker);
        QCOMPARE(speaker->volume(), 32768);
        QCOMPARE(speaker->setVolume(65536), int(E_INVALIDARG));
        QCOMPARE(microphone->setVolume(microphoneVolume), int(S_OK));
        QCOMPARE(speaker->setVolume(speakerVolume), int(S_OK));
        // One object for the address: the level holds from call to call.
        QCOMPARE(m_tapi->address(2)->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER), speaker);
        QCOMPARE(m_tapi->address(2)->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER)->volume(), speakerVolume);

        connect(m_tapi.get(), &TapiObject::event, m_log.get(), [](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE && event.callState == CS_OFFERING)
                event.call->answer();
        });
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[1].contains(QStringLiteral("2")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("2")), kWaitMs);
        const CallPtr caller = m_log->calls[1];
        const CallPtr callee = m_log->calls[2];
        QCOMPARE(callee->streams()[0]->selectTerminal(speaker), int(E_INVALIDARG));
        QCOMPARE(callee->streams()[1]->selectTerminal(speaker), int(S_OK));
        QCOMPARE(speaker->state(), int(TMS_ACTIVE));
        // A recording of the same sound tells when the tone has passed.
        const TerminalPtr recorder
            = callee->requestTerminal(QString::fromLatin1(kFileRecordingTerminalClass), TAPIMEDIATYPE_AUDIO, TD_RENDER);
        QCOMPARE(callee->streams()[1]->selectTerminal(recorder), int(S_OK));
        QCOMPARE(recorder->setFileName(heard), int(S_OK));
        QCOMPARE(recorder->start(), int(S_OK));
        QCOMPARE(caller->streams()[0]->selectTerminal(microphone), int(S_OK));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 16000 * 3 / 2, kWaitMs);
        QCOMPARE(callee->disconnect(DC_NORMAL), int(S_OK));
        QCOMPARE(speaker->state(), int(TMS_IDLE));
        QTRY_COMPARE_WITH_TIMEOUT(Audio::NullDevice::playedCalls().size(), 2, kWaitMs);

        Media::Wave wave;
        QVERIFY(Media::readWave(played, &wave));
        QCOMPARE(wave.format, Media::pcmFormat(1, 8000, 16));
        QVERIFY(Audio::NullDevice::playedCalls().contains(wave.samples));
        QVERIFY(wave.samples.size() > 16000);
        const HeardTone heardTone = toneIn(wave.samples, peak == 0 ? 1 : 1500);
        if (peak == 0) {
            QVERIFY2(heardTone.peak <= 16, qPrintable(QString::number(heardTone.peak)));
            return;
        }
        const int ms = soundingMs(wave.samples, peak);
        QVERIFY2(std::abs(ms - 600) <= 10, qPrintable(QString::number(ms)));
        QVERIFY2(std::abs(heardTone.peak - peak) <= peak / 30, qPrintable(QString::number(heardTone.peak)));
        const int frequency = frequencyOf(wave.samples, peak);
        QVERIFY2(std::abs(frequency - 440) <= 10, qPrintable(QString::number(frequency)));
    }

    // A directory entry of a station with two adapters holds both addresses: the first is called.
    void severalAddressesCallTheFirst()
    {
        openLines();
        QVERIFY(dial(1, QStringLiteral("127.0.0.1:%1 192.0.2.200:%1").arg(m_ports[1])));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->states[2].contains(QStringLiteral("4")), kWaitMs);
    }
};

QTEST_MAIN(TestSipLines)
#include "tst_sip_lines.moc"
