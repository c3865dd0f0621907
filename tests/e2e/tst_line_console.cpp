// Installs the program, starts it offscreen and drives its simulated line 1 with the line
// console, as a person trying the system would.

#include "installed_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

class TestLineConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;
    QProcessEnvironment m_env;

    ConsoleRun console(const QStringList &arguments) const { return m_installed.console(arguments); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install());
        m_program = m_installed.program();
        m_env = m_installed.environment();
    }

    void ringLineOneWhileWatchingIt()
    {
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.setWorkingDirectory(m_installed.root());
        program.start(m_program + QStringLiteral("parlomax"), {});
        QVERIFY(program.waitForStarted());
        // The console reaches the program once its lines are up.
        QTRY_VERIFY_WITH_TIMEOUT(console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 20000);

        QProcess watch;
        watch.setProcessEnvironment(m_env);
        const QString saved = m_installed.root() + QStringLiteral("/saved");
        watch.start(m_program + QStringLiteral("parlomax-line"),
            { QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("--save"), saved });
        QVERIFY(watch.waitForStarted());
        QByteArray watched;
        QTRY_VERIFY_WITH_TIMEOUT((watched += watch.readAllStandardError()).contains("watching line 1"), 10000);

        ConsoleRun run = console({ QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"),
            QStringLiteral("5551234"), QStringLiteral("--name"), QStringLiteral("Alice") });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("ringing line 1"));
        run = console({ QStringLiteral("ring"), QStringLiteral("1") });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("line 1 is busy")), qPrintable(run.err));
        QCOMPARE(console({ QStringLiteral("keys"), QStringLiteral("1"), QStringLiteral("12#") }).exitCode, 0);

        // Bad input gets a clear message and a non-zero exit.
        QFile notWave(m_installed.root() + QStringLiteral("/notes.wav"));
        QVERIFY(notWave.open(QIODevice::WriteOnly));
        notWave.write("plain text");
        notWave.close();
        run = console({ QStringLiteral("say"), QStringLiteral("1"), notWave.fileName() });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is not a wave file")), qPrintable(run.err));
        run = console({ QStringLiteral("hangup"), QStringLiteral("7") });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("there is no line 7")), qPrintable(run.err));
        QCOMPARE(console({ QStringLiteral("keys"), QStringLiteral("1"), QStringLiteral("x") }).exitCode, 1);

        QCOMPARE(console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("hangup")),
            10000);
        QCOMPARE(events.first(), QStringLiteral("ring"));
        QStringList caller; // what the far end did, in order, between whatever the line did
        for (const QString &event : std::as_const(events)) {
            if (event.startsWith(QLatin1String("keys")) || event == QLatin1String("hangup"))
                caller.append(event);
        }
        QCOMPARE(caller, QStringList({ "keys 1", "keys 2", "keys #", "hangup" }));
        run = console({ QStringLiteral("hangup"), QStringLiteral("1") });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("no call on line 1")), qPrintable(run.err));

        program.kill();
        program.waitForFinished();
        QVERIFY(watch.waitForFinished(10000)); // the watch ends with the program
    }

    void noProgramRunningGetsAClearMessage()
    {
        ConsoleRun run = console({ QStringLiteral("ring"), QStringLiteral("1") });
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(QStringLiteral("no program is running in ")), qPrintable(run.err));
        // Another installation's folder names another socket.
        run = console(
            { QStringLiteral("--program-folder"), m_installed.root(), QStringLiteral("ring"), QStringLiteral("1") });
        QCOMPARE(run.exitCode, 3);
    }
};

QTEST_GUILESS_MAIN(TestLineConsole)
#include "tst_line_console.moc"
