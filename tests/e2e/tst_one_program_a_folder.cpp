// One running program a program folder, whoever starts it. The README's "Between two IP
// stations" followed as written: two edition-7 folders started from one login session (one
// runtime folder), the second with its own XDG_CONFIG_HOME; both run, and the first's call
// rings the second. A second start of one folder, from the same session or another (another
// XDG_RUNTIME_DIR), shows the single-instance message and ends, and the first runs on with its
// line active and its console answering.

#include "e2e_support.h"
#include "ip_station.h"

using namespace IpStation;

class TestOneProgramAFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoStationsOfOneSessionRunSideBySide()
    {
        QString error;
        const QString recipe
            = E2e::readmeSection(QStringLiteral("### Call from the dialer"), QStringLiteral("#"), &error);
        QVERIFY2(recipe.contains(QStringLiteral("`~/station-b` the same with `XDG_CONFIG_HOME=~/.config-b` before it")),
            qPrintable(recipe + error));
        InstalledProgram first;
        InstalledProgram second;
        const quint16 secondPort = unusedUdpPort();
        QVERIFY(installStation(first, unusedUdpPort()));
        QVERIFY(installStation(second, secondPort));
        // One session: the second station's settings are its own, its runtime folder is not.
        second.setEnvironment(
            QStringLiteral("XDG_RUNTIME_DIR"), first.environment().value(QStringLiteral("XDG_RUNTIME_DIR")));
        KeyboardSession calling(first);
        KeyboardSession called(second);
        StationPair pair;
        QVERIFY2(
            pair.start(first, calling, second, called, QStringLiteral("Parlomax IP Phone"), &error), qPrintable(error));

        QVERIFY2(pressDialButton(calling, pair.callingDialer, QStringLiteral("127.0.0.1:%1").arg(secondPort)),
            qPrintable(calling.error()));
        QStringList callingSeen;
        QStringList calledSeen;
        QVERIFY2(watchShows(pair.callingWatch, &callingSeen, QStringLiteral("dial 127.0.0.1:%1").arg(secondPort)),
            qPrintable(callingSeen.join(u'\n')));
        QVERIFY2(watchShows(pair.calledWatch, &calledSeen, QStringLiteral("ring")), qPrintable(calledSeen.join(u'\n')));
        QVERIFY(calling.programRunning() && called.programRunning());
        for (QProcess *watch : { &pair.callingWatch, &pair.calledWatch }) {
            watch->kill();
            watch->waitForFinished(10000);
        }
    }

    void aSecondStartOfAFolderIsRefused_data()
    {
        QTest::addColumn<bool>("otherSession");
        QTest::newRow("same session") << false;
        QTest::newRow("another session") << true;
    }
    void aSecondStartOfAFolderIsRefused()
    {
        QFETCH(bool, otherSession);
        InstalledProgram installed;
        QVERIFY(installStation(installed, unusedUdpPort()));
        QProcess program;
        QVERIFY(installed.start(program));
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += program.readAllStandardOutput()).contains("Stop it with")
                || program.state() == QProcess::NotRunning,
            said.constData(), 240000);
        QVERIFY2(said.contains("Stop it with"), said.constData());
        QVERIFY(QTest::qWaitFor([&] { return lineActive(installed); }, kWaitMs));

        QProcessEnvironment environment = installed.environment();
        if (otherSession) {
            const QString runtime = installed.root() + QStringLiteral("/another-runtime");
            QVERIFY(QDir().mkpath(runtime));
            QVERIFY(QFile::setPermissions(
                runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        const ConsoleRun second = runToEnd(installed.program() + QStringLiteral("parlomax"), {}, environment, 240000,
            QStringLiteral("the second start"));
        // A refusal, seen as one by a script or a service manager.
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(QStringLiteral("IP Phone is already started. You can only run 1 instance of IP "
                                                    "Phone at the same time.")),
            qPrintable(second.err));
        QVERIFY2(!second.out.contains(QStringLiteral("Stop it with")), qPrintable(second.out));

        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(lineActive(installed));
        QCOMPARE(installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode, 1);
        program.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!programFolderLocked(installed.program()));
    }
};

QTEST_MAIN(TestOneProgramAFolder)
#include "tst_one_program_a_folder.moc"
