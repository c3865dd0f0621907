// The installed program on a full disk, followed from outside with the line console: started
// on a full disk, where it cannot write its device descriptions, it answers once space is back and the
// error log says why the call before was not; a message the full disk lost names its caller
// in the error log once space is back.

#include "e2e_support.h"
#include "full_disk.h"

#include <QProcess>
#include <QTest>

class TestFullDisk : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    FullDisk m_disk;
    QString m_box;

    QString errorLog() const
    {
        return QString::fromUtf8(E2e::readFile(m_installed.program() + QStringLiteral("debugerrIndex 1.txt")));
    }

    ConsoleRun ring(const QString &from, const QString &rings = QStringLiteral("10"))
    {
        return m_installed.console({ QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), from,
            QStringLiteral("--rings"), rings });
    }

    bool say(int seconds)
    {
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        return E2e::writeFile(speech, E2e::waveFile(seconds, 9))
            && m_installed.console({ QStringLiteral("say"), QStringLiteral("1"), speech }).exitCode == 0;
    }

    static bool waitForEvent(QProcess &watch, QByteArray &events, const QByteArray &event)
    {
        return QTest::qWaitFor([&] { return (events += watch.readAllStandardOutput()).contains(event); }, 30000);
    }

    bool hangUp(QProcess &watch, QByteArray &events)
    {
        return m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode == 0
            && waitForEvent(watch, events, "disconnect normal");
    }

    // A watch of line 1, started again until the line is there to watch.
    bool watchLineOne(QProcess &watch)
    {
        QByteArray said;
        return QTest::qWaitFor(
            [&] {
                if (watch.state() == QProcess::NotRunning) {
                    said.clear();
                    m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") });
                }
                return (said += watch.readAllStandardError()).contains("watching line 1");
            },
            60000);
    }

    static void stop(QProcess &program, QProcess &watch)
    {
        program.kill();
        program.waitForFinished(30000);
        watch.waitForFinished(10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        QVERIFY(m_disk.prepare(m_installed));
        qInfo("full disk made by %s", m_disk.kind() == FullDisk::Kind::Tmpfs ? "a tmpfs" : "the preloaded library");
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(E2e::writeFile(m_installed.program() + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(1, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(m_installed.program() + QStringLiteral("scripts/messages.cfe"), &error),
            qPrintable(error));
        Settings::write(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("1"));
        m_box = m_installed.program() + QStringLiteral("messages/box100/");
    }

    void startedOnAFullDiskAnswersOnceSpaceIsBack()
    {
        QVERIFY(m_disk.fill());
        QProcess program;
        QVERIFY(m_installed.start(program));
        // Rung until the program listens (5: not running yet); then nobody answers.
        ConsoleRun rang;
        QTRY_VERIFY_WITH_TIMEOUT((rang = ring(QStringLiteral("5550101"), QStringLiteral("2"))).exitCode != 5, 60000);
        QVERIFY2(rang.exitCode != 0, qPrintable(rang.out));

        QVERIFY(m_disk.free());
        // A crowded machine takes a while to write what waited and activate the line: the
        // ring waits for the active line, not for a count of rings.
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 120000);
        QProcess watch;
        QVERIFY(watchLineOne(watch));
        QByteArray events;
        const ConsoleRun answered = ring(QStringLiteral("5550102"));
        QVERIFY2(answered.exitCode == 0, qPrintable(answered.out + answered.err));
        QVERIFY(waitForEvent(watch, events, "record "));
        QVERIFY(say(1));
        QVERIFY(hangUp(watch, events));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_box + QStringLiteral("v11.new")), 30000);
        QCOMPARE(E2e::readFile(m_box + QStringLiteral("v11.txt")), QByteArray("Caller ID: 5550102\r\n"));
        const QString startLog = m_installed.program() + QStringLiteral("debugerrmain.txt");
        QTRY_VERIFY2_WITH_TIMEOUT(E2e::readFile(startLog).contains("telephony.ini could not be written"),
            E2e::readFile(startLog).constData(), 30000);
        stop(program, watch);
    }

    // A disk without a free inode is a full disk as one without a free byte: the program
    // starts, says so, and its line answers once a file can be made again.
    void startedWithNoFreeInodeAnswersOnceThereIsRoom()
    {
        if (m_disk.kind() != FullDisk::Kind::Tmpfs)
            QSKIP("No tmpfs can be mounted here, and the preloaded library fills bytes only");
        QVERIFY(m_disk.fillInodes());
        QProcess program;
        QVERIFY(m_installed.start(program));
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += program.readAllStandardError()).contains("is full: the program starts")
                || program.state() == QProcess::NotRunning,
            said.constData(), 120000);
        QVERIFY2(said.contains("is full: the program starts"), said.constData());
        QVERIFY2(!said.contains("cannot be written."), said.constData());
        QCOMPARE(program.state(), QProcess::Running);

        QVERIFY(m_disk.freeInodes());
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 120000);
        QProcess watch;
        QVERIFY(watchLineOne(watch));
        QByteArray events;
        const ConsoleRun answered = ring(QStringLiteral("5550104"));
        QVERIFY2(answered.exitCode == 0, qPrintable(answered.out + answered.err));
        QVERIFY(waitForEvent(watch, events, "record "));
        QVERIFY(hangUp(watch, events));
        stop(program, watch);
    }

    // The line records the whole call before it writes it: on a full disk nothing of it is
    // written, and the error log names the caller once there is room for the entry.
    void aMessageTheFullDiskLostNamesItsCaller()
    {
        QProcess program;
        QProcess watch;
        QVERIFY(m_installed.start(program));
        QVERIFY(watchLineOne(watch));
        QByteArray events;
        const ConsoleRun answered = ring(QStringLiteral("5550103"));
        QVERIFY2(answered.exitCode == 0, qPrintable(answered.out + answered.err));
        QVERIFY(waitForEvent(watch, events, "record "));
        QVERIFY(say(1));
        QVERIFY(m_disk.fill());
        QVERIFY(say(1));
        QVERIFY(hangUp(watch, events));

        QVERIFY(m_disk.free());
        QTRY_VERIFY2_WITH_TIMEOUT(
            errorLog().contains(QStringLiteral("message not saved: ")), qPrintable(errorLog()), 30000);
        QVERIFY2(errorLog().contains(QStringLiteral("nothing of it could be kept. Caller ID: 5550103")),
            qPrintable(errorLog()));
        // No comment file cut short stands for a recording.
        const QDir unsavedFolder(m_installed.program() + QStringLiteral("unsaved"));
        for (const QFileInfo &comment : unsavedFolder.entryInfoList({ QStringLiteral("*.txt") }, QDir::Files))
            QVERIFY2(comment.size() > 0, qPrintable(comment.fileName()));
        stop(program, watch);
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
