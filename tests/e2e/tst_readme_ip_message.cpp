// The README's "Leave a message on an IP line", followed against the installed edition 8,
// except the port: a free one in place of 5060, so that runs in parallel hold, and an account
// at sipp as registrar. The line registers; its auto-run message script answers sipp's call;
// sipp speaks a tone and presses 5; the watch shows mailbox 100's greeting (its wave file: the
// program folder has no recording of it) and the beep after the answer, the recording and the
// key, the script's end hangs up, and the new message holds the tone. With the greeting's
// recording laid beside its wave, the next call hears that instead. A call from 127.0.0.2
// gets 403.

#include "platform/telephony/sim_media.h"
#include "support/fixture.h"

#include "answering_ip_line.h"
#include "e2e_support.h"
#include "sip_console.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

class TestReadmeIpMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSipPhoneLeavesAMessage()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        QString error;
        const QString section
            = E2e::readmeSection(QStringLiteral("### Leave a message on an IP line"), QStringLiteral("## "), &error);
        QVERIFY2(section.contains(QStringLiteral("sipp -sf tests/platform/sip/caller-speaks.xml 127.0.0.1:5060 -m 1")),
            qPrintable(error + section));
        InstalledProgram installed;
        const quint16 port = SipConsole::freeUdpPort();
        const quint16 registrarPort = SipConsole::freeUdpPort(port);
        QVERIFY(port && registrarPort);
        error = AnsweringIpLine::install(installed, SipConsole::sipLineWithRegistrar(port, registrarPort));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QProcess registrar;
        SipConsole::startSipp(registrar, QStringLiteral("tests/platform/sip/register-digest.xml"),
            { QStringLiteral("-p"), QString::number(registrarPort) }, 60);
        QVERIFY(registrar.waitForStarted());

        QProcess program;
        QProcess watch;
        QVERIFY(SipConsole::startWatchingLineOne(installed, program, watch));
        // The README's restart has the line active before sipp calls.
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 90000);
        const QByteArray registered = SipConsole::sippFailure(registrar, 60);
        QVERIFY2(registered.isEmpty(), registered.constData());
        QVERIFY(!E2e::readFile(installed.program() + QStringLiteral("telephony.ini")).contains("s3cret"));
        // sipp's call as the README runs it, and what the watch shows of it up to its end.
        const auto call = [&watch, port](QStringList *events) {
            const QByteArray failure
                = SipConsole::runSipp(QStringLiteral("tests/platform/sip/caller-speaks.xml"), port, 60);
            QVERIFY2(failure.isEmpty(), failure.constData());
            QTRY_VERIFY_WITH_TIMEOUT(
                (*events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                    .contains(QStringLiteral("disconnect normal")),
                30000);
        };
        QStringList events;
        call(&events);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!events.filter(QRegularExpression(QStringLiteral("^record "))).isEmpty()
                && events.contains(QStringLiteral("keys 5")),
            qPrintable(events.join(u'\n')));
        // The program folder has no recording of mailbox 100's greeting: the line plays its
        // wave, then the beep.
        const qsizetype answered = events.indexOf(QStringLiteral("answer"));
        QVERIFY2(answered >= 0 && events.indexOf(QStringLiteral("play grt100.wav")) == answered + 1
                && events.indexOf(QStringLiteral("play beep.wav")) == answered + 2,
            qPrintable(events.join(u'\n')));

        const QString box = installed.program() + QStringLiteral("messages/box100/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.new")), 30000);
        const QString toneMissing = SipConsole::toneMissingFrom(box + QStringLiteral("v11.wav"), 1500);
        QVERIFY2(toneMissing.isEmpty(), qPrintable(toneMissing + u'\n' + events.join(u'\n')));

        // With the greeting's recording beside its wave, the greeting plays before the beep.
        QVERIFY(E2e::writeFile(installed.program() + QStringLiteral("uservox/grt100.avi"),
            Tel::Media::recordingAvi(Tel::Media::pcmFormat(1, 8000, 16), QByteArray(16000, '\0'))));
        QStringList greetedEvents;
        call(&greetedEvents);
        if (QTest::currentTestFailed())
            return;
        const qsizetype greeting = greetedEvents.indexOf(QStringLiteral("play grt100.avi"));
        QVERIFY2(greeting > greetedEvents.indexOf(QStringLiteral("answer"))
                && greeting < greetedEvents.indexOf(QStringLiteral("play beep.wav"))
                && greeting < greetedEvents.indexOf(QRegularExpression(QStringLiteral("record .*"))),
            qPrintable(greetedEvents.join(u'\n')));

        const QByteArray refused = SipConsole::runSipp(
            QStringLiteral("tests/platform/sip/call-refused.xml"), port, 20, QStringLiteral("127.0.0.2"));
        QVERIFY2(refused.isEmpty(), refused.constData());

        watch.kill();
        watch.waitForFinished(10000);
        program.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
    }
};

QTEST_MAIN(TestReadmeIpMessage)
#include "tst_readme_ip_message.moc"
