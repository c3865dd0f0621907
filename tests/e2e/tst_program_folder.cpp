// `parlomax --program-folder DIR` started as a person starts it: the folder it names is made
// and used for everything the program writes, and a folder it cannot use or a missing value
// ends it at once, before it takes the single-instance lock. The executable's own folder is
// never written once a folder is named.

#include "installed_program.h"

#include <QProcess>
#include <QTest>

namespace {

QString withRoot(QString text, const QString &root)
{
    return text.replace(QStringLiteral("ROOT"), root);
}

} // namespace

class TestProgramFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_installed.install(2)); }

    void folderOption_data()
    {
        QTest::addColumn<QStringList>("arguments"); // ROOT: the test's root, also the working folder
        QTest::addColumn<int>("exitCode"); // -1: the program runs
        QTest::addColumn<QString>("said"); // on standard output while it runs, or standard error at its end
        QTest::addColumn<QString>("folder"); // where voice.mdb and messages/ appear

        QTest::newRow("missing folder is made")
            << QStringList { QStringLiteral("--program-folder"), QStringLiteral("ROOT/mine/deeper") } << -1
            << QStringLiteral("Program folder: ROOT/mine/deeper/\n") << QStringLiteral("ROOT/mine/deeper/");
        QTest::newRow("relative folder is recorded whole")
            << QStringList { QStringLiteral("--program-folder"), QStringLiteral("relative") } << -1
            << QStringLiteral("Program folder: ROOT/relative/\n") << QStringLiteral("ROOT/relative/");
        QTest::newRow("last one counts")
            << QStringList { QStringLiteral("--program-folder"), QStringLiteral("ROOT/first"),
                   QStringLiteral("--program-folder"), QStringLiteral("ROOT/second") }
            << -1 << QStringLiteral("Program folder: ROOT/second/\n") << QStringLiteral("ROOT/second/");
        QTest::newRow("below a regular file")
            << QStringList { QStringLiteral("--program-folder"), QStringLiteral("ROOT/a-file/sub") } << 1
            << QStringLiteral("The program folder ROOT/a-file/sub cannot be written.") << QString();
        QTest::newRow("no value") << QStringList { QStringLiteral("--program-folder") } << 2
                                  << QStringLiteral("usage: parlomax [--program-folder DIR]\n") << QString();
        QTest::newRow("empty value") << QStringList { QStringLiteral("--program-folder"), QString() } << 2
                                     << QStringLiteral("usage: parlomax [--program-folder DIR]\n") << QString();
    }
    void folderOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QString, folder);
        const QString root = m_installed.root();
        for (QString &argument : arguments)
            argument = withRoot(argument, root);
        said = withRoot(said, root);
        folder = withRoot(folder, root);
        QFile aFile(root + QStringLiteral("/a-file"));
        QVERIFY(aFile.open(QIODevice::WriteOnly));
        aFile.close();
        const QStringList shipped = treeSnapshot(m_installed.program());
        const QStringList settings = treeSnapshot(root + QStringLiteral("/config"));
        const QStringList runtime = treeSnapshot(root + QStringLiteral("/runtime"));

        QProcess program;
        QVERIFY(m_installed.start(program, arguments));
        if (exitCode >= 0) {
            QVERIFY(program.waitForFinished(60000));
            const QString err = QString::fromLocal8Bit(program.readAllStandardError());
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), exitCode);
            QVERIFY2(err.contains(said), qPrintable(err));
            QVERIFY(program.readAllStandardOutput().isEmpty()); // no window was ever loaded
            // Ended before the settings and the single-instance lock.
            QCOMPARE(treeSnapshot(root + QStringLiteral("/config")), settings);
            QCOMPARE(treeSnapshot(root + QStringLiteral("/runtime")), runtime);
        } else {
            QByteArray out;
            QTRY_VERIFY2_WITH_TIMEOUT(
                (out += program.readAllStandardOutput()).contains("Stop it with"), out.constData(), 60000);
            QVERIFY2(out.contains(said.toUtf8()), out.constData());
            QVERIFY(QFileInfo(folder + QStringLiteral("voice.mdb")).isFile());
            QVERIFY(QFileInfo(folder + QStringLiteral("messages")).isDir());
            QVERIFY(programFolderLocked(folder));
            program.terminate();
            QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
            QCOMPARE(program.exitCode(), 0);
        }
        QCOMPARE(treeSnapshot(m_installed.program()), shipped);
    }

private:
    InstalledProgram m_installed;
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_program_folder.moc"
