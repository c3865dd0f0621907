// An office IP station started with nobody at the screen: installed edition 8 on an X display
// of its own, the Tip of the Day left open. Its line registers and its auto-run message script
// answers a phone whose description names 127.0.0.9 while its sound and its key come from
// 127.0.0.1, as a phone on a machine with two addresses or behind a NAT does: the message holds
// the phone's tone and the key reaches the line, all while the tip still waits. A stop then
// takes the registration back.

#include "core/settings.h"
#include "platform/telephony/sim_media.h"

#include "answering_ip_line.h"
#include "e2e_support.h"
#include "keyboard_session.h"
#include "sip_console.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestUnattendedIpStation : public QObject {
    Q_OBJECT
    // The registrar waits out the install and a start that, in a sanitizer build beside a busy
    // suite, takes minutes before the line's first REGISTER.
    static constexpr int kRegistrarSeconds = 300;
private Q_SLOTS:
    void answersWhileTheTipOfTheDayWaits()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram installed;
        const quint16 port = SipConsole::freeUdpPort();
        const quint16 registrarPort = SipConsole::freeUdpPort(port);
        QVERIFY(port && registrarPort);
        const QString error
            = AnsweringIpLine::install(installed, SipConsole::sipLineWithRegistrar(port, registrarPort));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("1"));
        // Mailbox 100's greeting is a tenth of a second, so the phone's two seconds of tone and
        // its key, sent from the answer on, come after the beep.
        QVERIFY(E2e::writeFile(installed.program() + QStringLiteral("uservox/grt100.avi"),
            Tel::Media::recordingAvi(Tel::Media::pcmFormat(1, 8000, 16), QByteArray(1600, '\0'))));
        QProcess registrar;
        SipConsole::startSipp(registrar, QStringLiteral("tests/platform/sip/register-digest.xml"),
            { QStringLiteral("-p"), QString::number(registrarPort) }, kRegistrarSeconds);
        QVERIFY(registrar.waitForStarted());

        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Tip of the Day")), qPrintable(session.error()));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 90000);
        const QByteArray registered = SipConsole::sippFailure(registrar, kRegistrarSeconds);
        QVERIFY2(registered.isEmpty(), registered.constData());

        QProcess watch;
        QVERIFY(installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray said;
        QVERIFY(
            QTest::qWaitFor([&] { return (said += watch.readAllStandardError()).contains("watching line 1"); }, 30000));
        // The key ends the message and the script hangs up before this phone's own BYE, which
        // sipp reports as a failed call: what the line heard is checked instead.
        QProcess phone;
        SipConsole::startSipp(phone, QStringLiteral("tests/platform/sip/caller-elsewhere.xml"),
            { QStringLiteral("127.0.0.1:%1").arg(port) }, 60);
        QVERIFY(phone.waitForFinished(70000));
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("disconnect normal")),
            30000);
        QVERIFY2(events.contains(QStringLiteral("keys 5")), qPrintable(events.join(u'\n')));

        const QString box = installed.program() + QStringLiteral("messages/box100/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.new")), 30000);
        // The phone sends two seconds of tone from the moment it is answered.
        const QString toneMissing = SipConsole::toneMissingFrom(box + QStringLiteral("v11.wav"), 1000);
        QVERIFY2(toneMissing.isEmpty(), qPrintable(toneMissing + u'\n' + events.join(u'\n')));

        // Nobody has closed the tip.
        QVERIFY2(session.waitForWindow(QStringLiteral("Tip of the Day"), 10000), qPrintable(session.error()));
        watch.kill();
        watch.waitForFinished(10000);

        // A stop takes the registration back, answering the registrar's challenge.
        QProcess takenBack;
        SipConsole::startSipp(takenBack, QStringLiteral("tests/platform/sip/register-taken-back.xml"),
            { QStringLiteral("-p"), QString::number(registrarPort) }, 120);
        QVERIFY(takenBack.waitForStarted());
        session.program().terminate();
        QVERIFY(session.program().waitForFinished(120000));
        const QByteArray gone = SipConsole::sippFailure(takenBack, 120);
        QVERIFY2(gone.isEmpty(), gone.constData());
    }
};

QTEST_MAIN(TestUnattendedIpStation)
#include "tst_unattended_ip_station.moc"
