// The README's "Set up and run" command, run as written from the source folder, on this build
// folder (PARLOMAX_RELEASE_BUILD_DIR) instead of a release folder of its own. The first start
// installs the program folder and starts the program there; a second start, with nothing to
// build, asks dpkg nothing, configures nothing and runs the program within a minute.

#include "installed_program.h"
#include "read_only_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The README's own bound is seconds; a sanitizer build on a crowded machine gets a minute.
constexpr int kSecondStartMs = 60000;
// A first start may still have to install the program folder on a crowded machine.
constexpr int kFirstStartMs = 300000;

QString readmeRunCommand(QString *error)
{
    QFile file(qEnvironmentVariable("PARLOMAX_SOURCE_DIR") + QStringLiteral("/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read README.md");
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("\n## Set up and run\n"));
    const qsizetype command = text.indexOf(QStringLiteral("\n    bash scripts/run.sh"), section);
    if (section < 0 || command < 0) {
        *error = QStringLiteral("no run command under \"Set up and run\"");
        return {};
    }
    return text.mid(command + 5, text.indexOf(u'\n', command + 1) - command - 5);
}

// What the executable of a running process is, as the kernel tells it.
QString executableOf(const QProcess &process)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(process.processId())).symLinkTarget();
}

} // namespace

class TestReadmeRun : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;

    QString folder() const { return m_root.path() + QStringLiteral("/program"); }

    // The environment of a person at a terminal without a display: run.sh itself picks the
    // offscreen platform. The build folder is this one, configured for the edition given.
    QProcessEnvironment environment(const QString &path = QString()) const
    {
        QProcessEnvironment environment = offscreenEnvironment(m_root.path());
        for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("PARLOMAX_RELEASE_BUILD_DIR"), QStringLiteral(PARLOMAX_BUILD_DIR));
        if (!path.isEmpty())
            environment.insert(QStringLiteral("PATH"), path + u':' + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    void start(QProcess &run, const QProcessEnvironment &environment) const
    {
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(qEnvironmentVariable("PARLOMAX_SOURCE_DIR"));
        run.start(QStringLiteral("bash"),
            { QStringLiteral("scripts/run.sh"), QStringLiteral("--edition"),
                QString::number(PARLOMAX_CONFIGURED_EDITION), folder() });
    }

private Q_SLOTS:
    void secondStartWithNothingToBuildTakesSeconds()
    {
        QString error;
        QCOMPARE(readmeRunCommand(&error), QStringLiteral("bash scripts/run.sh [--edition N] [PROGRAM_FOLDER]"));
        const QByteArray announced = "Program folder: " + folder().toUtf8() + '/';

        QProcess first;
        start(first, environment());
        QByteArray said;
        QByteArray steps;
        QTRY_VERIFY_WITH_TIMEOUT(
            ((steps += first.readAllStandardError()),
                (said += first.readAllStandardOutput()).contains(announced) || first.state() == QProcess::NotRunning),
            kFirstStartMs);
        QVERIFY2(said.contains(announced), (steps + first.readAllStandardError()).constData());
        first.terminate();
        QVERIFY(first.waitForFinished(60000));

        // A dpkg-query ahead of the real one tells whether the packages were checked.
        const QString bin = m_root.path() + QStringLiteral("/bin");
        const QString asked = m_root.path() + QStringLiteral("/dpkg-asked");
        QVERIFY(writeRecordingCommand(bin, QStringLiteral("dpkg-query"), asked, QStringLiteral("/usr/bin/dpkg-query")));

        QProcess second;
        start(second, environment(bin));
        QVERIFY(second.waitForStarted());
        const QString program = folder() + QStringLiteral("/parlomax");
        QTRY_VERIFY2_WITH_TIMEOUT(executableOf(second) == program || second.state() == QProcess::NotRunning,
            "the second start did not run the program within a minute", kSecondStartMs);
        if (second.state() != QProcess::Running)
            QFAIL(second.readAllStandardError().constData());
        said.clear();
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += second.readAllStandardOutput()).contains(announced) || second.state() == QProcess::NotRunning,
            kFirstStartMs);
        QVERIFY2(said.contains(announced), said.constData());
        // What the scripts did before the program ran, written long before it announced itself.
        const QString done = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(done.contains(QStringLiteral("ninja: no work to do")), qPrintable(done));
        QVERIFY2(!done.contains(QStringLiteral("-- Configuring")), qPrintable(done));
        QVERIFY2(!QFile::exists(asked), "the second start checked the packages again");
        second.terminate();
        QVERIFY(second.waitForFinished(60000));
    }

    // A program folder that cannot be written, or cannot be made inside a folder that cannot,
    // is refused by run.sh itself, in the program's words and with a failing status, before it
    // builds or installs anything.
    void aFolderItCannotWriteIsRefusedBeforeTheBuild_data()
    {
        QTest::addColumn<QString>("below");
        QTest::newRow("the folder itself") << QString();
        QTest::newRow("a folder to be made in it") << QStringLiteral("/program");
    }
    void aFolderItCannotWriteIsRefusedBeforeTheBuild()
    {
        QFETCH(QString, below);
        const QString locked = m_root.path() + QStringLiteral("/locked");
        QVERIFY(QDir().mkpath(locked));
        ReadOnlyFolder readOnly(locked);
        if (!readOnly.made())
            QSKIP("No read-only folder can be made here: a bind mount is refused and the test runs as root");
        const QString target = locked + below;
        const ConsoleRun run = runToEnd(QStringLiteral("bash"),
            { qEnvironmentVariable("PARLOMAX_SOURCE_DIR") + QStringLiteral("/scripts/run.sh"),
                QStringLiteral("--edition"), QString::number(PARLOMAX_CONFIGURED_EDITION), target },
            environment(), kSecondStartMs, QStringLiteral("run.sh"));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("run.sh: The program folder %1 cannot be written.\n").arg(target));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReadmeRun)
#include "tst_readme_run.moc"
