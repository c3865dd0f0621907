// An office station started with nobody at the screen: while the Tip of the Day waits to be
// closed, the line is already active and answers a call.

#include "e2e_support.h"
#include "keyboard_session.h"

#include <QProcess>
#include <QTest>

class TestUnattendedStart : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        QVERIFY(E2e::useInstalledProgram(m_installed));
    }

    void theLineAnswersWhileTheTipOfTheDayWaits()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Tip of the Day")), qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")), 1, 30000);

        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray said;
        QVERIFY(
            QTest::qWaitFor([&] { return (said += watch.readAllStandardError()).contains("watching line 1"); }, 10000));
        QCOMPARE(m_installed
                     .console({ QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"),
                         QStringLiteral("5550101") })
                     .exitCode,
            0);
        QByteArray events;
        QVERIFY2(QTest::qWaitFor([&] { return (events += watch.readAllStandardOutput()).contains("answer"); }, 30000),
            events.constData());
        // Nobody has closed the tip.
        QVERIFY2(session.waitForWindow(QStringLiteral("Tip of the Day")), qPrintable(session.error()));
        watch.kill();
        watch.waitForFinished(5000);
    }
};

QTEST_MAIN(TestUnattendedStart)
#include "tst_unattended_start.moc"
