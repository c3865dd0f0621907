// Two installed programs with office accounts at kamailio as the PBX: edition 8 answering its
// IP line with the message script as 202, the IP phone (edition 7, driven at the keyboard) as
// 201. Both register with digest; the phone dials 202, the PBX finds the answering line's
// registration and relays the call, stays in it, and the caller's hang-up ends the message.
// A PBX that challenges the INVITE as well gets no answer to that challenge from the line yet:
// that row is expected to fail until the line answers it. With a wrong password the answering
// line shows the refusal and no call reaches it. On the wire, where tshark may capture, the
// REGISTER is challenged and sent again with credentials.

#include "support/sip_line_section.h"

#include "answering_ip_line.h"
#include "ip_station.h"
#include "office_pbx.h"
#include "sip_console.h"

#include <QScopeGuard>
#include <QSettings>

using OfficePbx::Account;

Q_DECLARE_METATYPE(OfficePbx::Invites)

namespace {

constexpr int kWaitMs = 60000;
const Account kCaller { QStringLiteral("201"), QStringLiteral("caller-secret") };
const Account kAnswerer { QStringLiteral("202"), QStringLiteral("answerer-secret") };

// A SIP line named "IP Line 1" on its own ports with the office account at the PBX; no direct
// callers: its calls come through the registrar.
QByteArray officeLine(quint16 pbxPort, const QString &user, const QString &password)
{
    const quint16 rtp = SipLineSection::freeRtpPorts();
    return QStringLiteral("[address]\nname=IP Line 1\nprovider=sip.tsp\nport=%1\nrtpports=%2-%3\n"
                          "registrar=127.0.0.1:%4\nuser=%5\npassword=%6\n")
        .arg(SipLineSection::freePort())
        .arg(rtp)
        .arg(rtp + 1)
        .arg(pbxPort)
        .arg(user, password)
        .toUtf8();
}

// What the lines' traces say of their registrations ("registered", "Registration failed: ..."),
// in order, from every line trace of the program folder.
QStringList registrationStates(const InstalledProgram &installed)
{
    const QString marker = QStringLiteral("TE_ADDRESS AE_STATE ");
    QStringList states;
    for (const QString &name : QDir(installed.program()).entryList({ QStringLiteral("debug*.txt") })) {
        for (const QString &line : QString::fromUtf8(E2e::readFile(installed.program() + name)).split(u'\n')) {
            if (const qsizetype at = line.indexOf(marker); at >= 0)
                states.append(line.mid(at + marker.size()).trimmed());
        }
    }
    return states;
}

// Edition 8 answering as 202 with the password given, its line traced, started and watched.
QString startAnswerer(
    InstalledProgram &installed, quint16 pbxPort, const QString &password, QProcess &program, QProcess &watch)
{
    const QString error = AnsweringIpLine::install(installed, officeLine(pbxPort, kAnswerer.user, password));
    if (!error.isEmpty())
        return error;
    QSettings(installed.root() + QStringLiteral("/config/kelmorah323/settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("settings/debuglines"), QStringLiteral("1"));
    return SipConsole::startWatchingLineOne(installed, program, watch)
        ? QString()
        : QStringLiteral("the answering program or its watch does not start");
}

// Kills the watch, then asks the program to stop, so that it takes back its registration.
void stopWatching(QProcess &watch, QProcess *program = nullptr)
{
    watch.kill();
    watch.waitForFinished(10000);
    if (!program)
        return;
    program->terminate();
    if (!program->waitForFinished(kWaitMs))
        program->kill();
}

// A packet of the REGISTER exchange as the test names it: the status of an answer, or the
// request with or without 202's credentials.
QString registerStep(const QString &packet)
{
    const QStringList fields = packet.split(u'|');
    const QString method = fields.value(0);
    const QString authorization = fields.value(2);
    if (method.isEmpty())
        return fields.value(1);
    if (authorization.isEmpty())
        return method;
    return authorization.contains(QStringLiteral("username=\"202\""))
        ? method + QStringLiteral(" with credentials")
        : method + QStringLiteral(" with ") + authorization;
}

} // namespace

class TestOfficePbxCall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!OfficePbx::Pbx::installed())
            QSKIP("kamailio is not installed");
    }

    void thePhoneCallsTheAnsweringLineThroughThePbx_data()
    {
        QTest::addColumn<QString>("answererPassword");
        QTest::addColumn<OfficePbx::Invites>("invites");
        QTest::newRow("INVITE of a registered user trusted")
            << kAnswerer.password << OfficePbx::Invites::TrustedFromRegisteredUsers;
        QTest::newRow("INVITE challenged") << kAnswerer.password << OfficePbx::Invites::Challenged;
        QTest::newRow("a wrong password")
            << QStringLiteral("not-the-secret") << OfficePbx::Invites::TrustedFromRegisteredUsers;
    }

    void thePhoneCallsTheAnsweringLineThroughThePbx()
    {
        QFETCH(QString, answererPassword);
        QFETCH(OfficePbx::Invites, invites);
        const bool accepted = answererPassword == kAnswerer.password;
        OfficePbx::Pbx pbx;
        QVERIFY2(pbx.start(SipConsole::freeUdpPort(), { kCaller, kAnswerer }, invites), qPrintable(pbx.error()));

        InstalledProgram answerer;
        QProcess answering;
        QProcess answererWatch;
        const auto stopAnswerer = qScopeGuard([&] { stopWatching(answererWatch, &answering); });
        const QString error = startAnswerer(answerer, pbx.port(), answererPassword, answering, answererWatch);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (accepted) {
            QVERIFY2(pbx.waitToSee(QStringLiteral("REGISTER 202 registered")), qPrintable(pbx.log()));
            QVERIFY2(QTest::qWaitFor(
                         [&] { return registrationStates(answerer).contains(QStringLiteral("registered")); }, kWaitMs),
                qPrintable(registrationStates(answerer).join(u'\n')));
        } else {
            QVERIFY2(pbx.waitToSee(QStringLiteral("REGISTER 202 refused (-2)")), qPrintable(pbx.log()));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return registrationStates(answerer).contains(
                                 QStringLiteral("Registration failed: 401 Unauthorized"));
                         },
                         kWaitMs),
                qPrintable(registrationStates(answerer).join(u'\n')));
        }

        InstalledProgram caller;
        QVERIFY(IpStation::installStation(caller, SipLineSection::freePort()));
        QVERIFY(E2e::writeFile(caller.program() + QStringLiteral("telephony.ini"),
            officeLine(pbx.port(), kCaller.user, kCaller.password)));
        KeyboardSession phone(caller);
        QVERIFY2(phone.start(), qPrintable(phone.error()));
        const qulonglong dialer = phone.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(dialer, qPrintable(phone.error()));
        QProcess callerWatch;
        const auto stopCallerWatch = qScopeGuard([&] { stopWatching(callerWatch); });
        QVERIFY(IpStation::startWatchOnceActive(caller, callerWatch));
        QVERIFY2(pbx.waitToSee(QStringLiteral("REGISTER 201 registered")), qPrintable(pbx.log()));

        QVERIFY2(IpStation::pressDialButton(phone, dialer, kAnswerer.user), qPrintable(phone.error()));
        QStringList callerSeen;
        QStringList answererSeen;
        QVERIFY2(watchShows(callerWatch, &callerSeen, QStringLiteral("dial 202")), qPrintable(callerSeen.join(u'\n')));
        if (!accepted) {
            QVERIFY2(pbx.waitToSee(QStringLiteral("INVITE 201 to 202 not found")), qPrintable(pbx.log()));
            QVERIFY2(
                watchShows(callerWatch, &callerSeen, QStringLiteral("disconnect")), qPrintable(callerSeen.join(u'\n')));
            answererSeen += QString::fromUtf8(answererWatch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            QVERIFY2(answererSeen.isEmpty(), qPrintable(answererSeen.join(u'\n')));
            return;
        }
        // A challenged INVITE is sent again with the password, or the caller gives up.
        const QString relayed = QStringLiteral("INVITE 201 to 202 relayed");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return pbx.seen().contains(relayed)
                             || watchShows(callerWatch, &callerSeen, QStringLiteral("disconnect"), 0);
                     },
                     kWaitMs),
            qPrintable(pbx.log()));
        QVERIFY2(pbx.seen().contains(relayed), qPrintable(pbx.log() + callerSeen.join(u'\n')));
        // The message script answers, greets and records; the phone hangs up.
        QVERIFY2(
            watchShows(answererWatch, &answererSeen, QStringLiteral("record ")), qPrintable(answererSeen.join(u'\n')));
        QVERIFY2(watchShows(callerWatch, &callerSeen, QStringLiteral("answer")), qPrintable(callerSeen.join(u'\n')));
        QVERIFY2(IpStation::pressDialButton(phone, dialer), qPrintable(phone.error()));
        QVERIFY2(watchShows(answererWatch, &answererSeen, QStringLiteral("disconnect normal")),
            qPrintable(answererSeen.join(u'\n')));
        QVERIFY2(pbx.seen().contains(QStringLiteral("BYE in a dialog relayed")), qPrintable(pbx.log()));
        QVERIFY2(answererSeen.first().startsWith(QStringLiteral("ring")), qPrintable(answererSeen.join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(answerer.program() + QStringLiteral("messages/box100/v11.new")), kWaitMs);
    }

    // The pattern for reading what passed the PBX: its port captured on the loopback interface.
    void theRegisterIsChallengedOnTheWire()
    {
        OfficePbx::Pbx pbx;
        QVERIFY2(pbx.start(SipConsole::freeUdpPort(), { kAnswerer }), qPrintable(pbx.error()));
        OfficePbx::PbxCapture capture;
        if (!capture.start(pbx.port()))
            QSKIP(qPrintable(capture.error()));
        InstalledProgram answerer;
        QProcess answering;
        QProcess answererWatch;
        const auto stopAnswerer = qScopeGuard([&] { stopWatching(answererWatch, &answering); });
        const QString error = startAnswerer(answerer, pbx.port(), kAnswerer.password, answering, answererWatch);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(pbx.waitToSee(QStringLiteral("REGISTER 202 registered")), qPrintable(pbx.log()));
        const QString registers = QStringLiteral("sip.CSeq.method == \"REGISTER\"");
        QVERIFY(capture.waitFor(registers + QStringLiteral(" && sip.Status-Code == 200")));
        capture.stop();

        QStringList exchange;
        for (const QString &packet : capture.packets(registers,
                 { QStringLiteral("sip.Method"), QStringLiteral("sip.Status-Code"),
                     QStringLiteral("sip.Authorization") }))
            exchange.append(registerStep(packet));
        QCOMPARE(exchange.mid(0, 4), QStringList({ "REGISTER", "401", "REGISTER with credentials", "200" }));
    }
};

QTEST_MAIN(TestOfficePbxCall)
#include "tst_office_pbx_call.moc"
