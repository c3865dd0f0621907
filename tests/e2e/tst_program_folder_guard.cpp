// The installed program guards the folder it works in: a folder it cannot write is refused at
// the start with a message that names it, and a folder put in place of its own while it runs
// (the folder moved and a copy made under its name, as a restore or a sync tool does) stops its
// lines, with the reason on standard error, and leaves the copy as it was.

#include "e2e_support.h"
#include "read_only_folder.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

constexpr int kStartMs = 240000;

} // namespace

class TestProgramFolderGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Refused, whether the folder is the executable's own or named on the command line, with
    // the status of a failure.
    void aFolderItCannotWriteIsRefused_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("its own folder") << false;
        QTest::newRow("named by --program-folder") << true;
    }
    void aFolderItCannotWriteIsRefused()
    {
        QFETCH(bool, named);
        InstalledProgram installed;
        QVERIFY(installed.install(2));
        const QString folder = QDir::cleanPath(installed.program());
        ReadOnlyFolder readOnly(folder);
        if (!readOnly.made())
            QSKIP("No read-only folder can be made here: a bind mount is refused and the test runs as root");
        const QStringList arguments
            = named ? QStringList { QStringLiteral("--program-folder"), folder } : QStringList();
        const ConsoleRun start = runToEnd(installed.program() + QStringLiteral("parlomax"), arguments,
            installed.environment(), kStartMs, QStringLiteral("the start"));
        QCOMPARE(start.exitCode, 1);
        QVERIFY2(start.err.contains(QStringLiteral("The program folder %1 cannot be written.").arg(folder)),
            qPrintable(start.err));
        QVERIFY2(!start.out.contains(QStringLiteral("Stop it with")), qPrintable(start.out));
    }

    void aFolderPutInPlaceOfItsOwnStopsTheLines()
    {
        InstalledProgram installed;
        QVERIFY(installed.install(2));
        QVERIFY(E2e::useInstalledProgram(installed));
        QVERIFY(E2e::writeFile(installed.program() + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(1, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(installed.program() + QStringLiteral("scripts/messages.cfe"), &error),
            qPrintable(error));
        Settings::write(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("1"));
        QProcess program;
        QVERIFY(installed.start(program));
        QProcess watch;
        const auto stop = qScopeGuard([&program, &watch] {
            program.kill();
            program.waitForFinished(30000);
            watch.waitForFinished(10000);
        });
        QByteArray watching;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (watch.state() == QProcess::NotRunning) {
                    watching.clear();
                    installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") });
                }
                return (watching += watch.readAllStandardError()).contains("watching line 1");
            },
            kStartMs));
        const ConsoleRun answered = installed.console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550101") });
        QVERIFY2(answered.exitCode == 0,
            qPrintable(answered.out + answered.err
                + E2e::readFile(installed.program() + QStringLiteral("debugerrIndex 1.txt"))
                + E2e::readFile(installed.program() + QStringLiteral("debugIndex 1.txt")).right(3000)));
        QCOMPARE(installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QByteArray events;
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("disconnect normal"), 30000);

        const QString folder = QDir::cleanPath(installed.program());
        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                     { QStringLiteral("-c"), QStringLiteral("mv \"$0\" \"$0.moved\" && cp -a \"$0.moved\" \"$0\""),
                         folder }),
            0);
        QCOMPARE(E2e::rowCount(QStringLiteral("tapidevicestack")), 1);
        const QString errorLog = installed.program() + QStringLiteral("debugerrmain.txt");
        const QByteArray copiedLog = E2e::readFile(errorLog);
        // Told on standard error: the folder in its place is not the program's to write.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += program.readAllStandardError())
                .contains("The program folder " + folder.toUtf8() + " is no longer the folder this program started on"),
            60000);
        const ConsoleRun ring = installed.console({ QStringLiteral("ring"), QStringLiteral("1"),
            QStringLiteral("--from"), QStringLiteral("5550101"), QStringLiteral("--rings"), QStringLiteral("2") });
        QVERIFY2(ring.out.contains(QStringLiteral("no answer")), qPrintable(ring.out + ring.err));
        QCOMPARE(program.state(), QProcess::Running);
        // The lines stopped without a change to the copy: its line's row and its log stay.
        QCOMPARE(E2e::rowCount(QStringLiteral("tapidevicestack")), 1);
        QCOMPARE(E2e::readFile(errorLog), copiedLog);
        QVERIFY(!said.contains("reopened"));
    }
};

QTEST_MAIN(TestProgramFolderGuard)
#include "tst_program_folder_guard.moc"
