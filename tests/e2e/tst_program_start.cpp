// Starts the real program in a fresh program folder, as a user would after installing it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestProgramStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsInItsOwnFolderAndWritesItsSettings()
    {
        QTemporaryDir root;
        const QString program = root.path() + QStringLiteral("/program/");
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/config")));
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/runtime")));
        QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QFile::copy(QStringLiteral(PARLOMAX_EXECUTABLE), program + QStringLiteral("parlomax")));

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/runtime"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
        process.start(program + QStringLiteral("parlomax"), {});
        QVERIFY(process.waitForStarted());

        const QString settingsFile = root.path() + QStringLiteral("/config/ombreldialogic/settings.ini");
        auto settingsText = [&] {
            QFile file(settingsFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settingsText().contains("book=0"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root.path() + QStringLiteral("/runtime/ombreldialogic.lock")), 15000);
        // Without a display nothing waits for a person: the main window's load runs and lays
        // out the program folder.
        for (const char *folder : { "temp", "logs", "messages", "uservox" })
            QTRY_VERIFY_WITH_TIMEOUT(QDir(program + QString::fromLatin1(folder)).exists(), 15000);
        QVERIFY(QFile::exists(program + QStringLiteral("voice.mdb")));
        // Still running after the splash has gone: the main window holds the program.
        QTest::qWait(2500);
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_program_start.moc"
