// The README's first try of an IP line, followed as written against the installed edition 7,
// except the port: a free one in place of 5060, so that runs in parallel hold. sipp plays a
// SIP phone that rings the line and hangs up; the console watches the line, and refuses to
// play the far end of a SIP line.

#include "sip_console.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

class TestReadmeSip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSipPhoneRingsTheLineAndHangsUp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram installed;
        QVERIFY(installed.install(7, QStringLiteral("parlomax-edition-7")));
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::AnyIPv4, 0));
        const quint16 port = probe.localPort();
        probe.close();
        QFile file(installed.program() + QStringLiteral("telephony.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[address]\nname=IP Line 1\nprovider=sip.tsp\nport=%1\npeers=127.0.0.1\n")
                       .arg(port)
                       .toUtf8());
        file.close();

        QProcess program;
        QProcess watch;
        QVERIFY(SipConsole::startWatchingLineOne(installed, program, watch));
        const QByteArray failure
            = SipConsole::runSipp(QStringLiteral("tests/platform/sip/ring-and-cancel.xml"), port, 20);
        QVERIFY2(failure.isEmpty(), failure.constData());
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown += watch.readAllStandardOutput()).contains("disconnect cancelled"), 10000);
        QVERIFY2(shown.startsWith("ring"), shown.constData());

        const ConsoleRun ring = installed.console({ QStringLiteral("ring"), QStringLiteral("1") });
        QCOMPARE(ring.exitCode, 1);
        QVERIFY2(ring.err.contains(QStringLiteral("line 1 is a SIP line: call it from a SIP phone or another station")),
            qPrintable(ring.err));

        watch.kill();
        watch.waitForFinished();
        program.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
    }
};

QTEST_MAIN(TestReadmeSip)
#include "tst_readme_sip.moc"
