// The README's first try of an IP line, followed as written against the installed edition 7,
// except the port: a free one in place of 5060, so that runs in parallel hold. sipp plays a
// SIP phone that rings the line and hangs up; the console watches the line, and refuses to
// play the far end of a SIP line.

#include "installed_program.h"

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
        QVERIFY(installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(
            installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);
        QProcess watch;
        QVERIFY(installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray watched;
        QTRY_VERIFY_WITH_TIMEOUT((watched += watch.readAllStandardError()).contains("watching line 1"), 10000);

        QProcess sipp;
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start(QStringLiteral("sipp"),
            { QStringLiteral("-sf"), QStringLiteral(PARLOMAX_SOURCE_DIR "/tests/platform/sip/ring-and-cancel.xml"),
                QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-m"), QStringLiteral("1"),
                QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                QStringLiteral("-timeout"), QStringLiteral("20"), QStringLiteral("-timeout_error"),
                QStringLiteral("-nostdin") });
        QVERIFY(sipp.waitForFinished(30000));
        QVERIFY2(sipp.exitCode() == 0, sipp.readAll().right(2000).constData());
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
