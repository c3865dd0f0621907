// The installed edition 2 killed (SIGKILL: nothing of it runs on the way out) during or just
// after a caller's message on line 1, then started again: the message cut short is kept in
// its mailbox with its caller, and the notice a kept message owes is queued once, whether
// another program held voice.mdb at the kill, the disk filled meanwhile, or the mailbox
// folder keeps the notice's note. A call's later message is joined onto its first one as the
// call would have joined them; a greeting cut short by the kill is kept in unsaved/.

#include "console_watch.h"
#include "e2e_support.h"
#include "full_disk.h"
#include "messages/left_recordings.h"
#include "support/held_database.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Meanwhile { Nothing, DiskFull, FolderReadOnly };

// Makes a folder read-only for this process too, root included (the immutable attribute);
// false when neither way keeps a file from being made there.
bool makeReadOnly(const QString &folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), folder });
    QFile probe(folder + QStringLiteral("/probe"));
    return !probe.open(QIODevice::WriteOnly);
}

void makeWritable(const QString &folder)
{
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), folder });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class TestKilledMessage : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    FullDisk m_disk;
    QString m_box;

    // Starts the program once its last run's line rows are gone, with a watch of line 1.
    void startWatching(QProcess &program, QProcess &watch)
    {
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM tapidevicestack")));
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 120000);
        QVERIFY(startWatch(m_installed, watch));
    }

    // The caller rings line 1 and speaks for some seconds after the beep; the call goes on.
    void speak(QProcess &watch, int seconds = 2)
    {
        const ConsoleRun rang = m_installed.console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550199") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QStringList seen;
        QVERIFY(watchShows(watch, &seen, QStringLiteral("record")));
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(E2e::writeFile(speech, E2e::waveFile(seconds, 9)));
        const ConsoleRun said = m_installed.console({ QStringLiteral("say"), QStringLiteral("1"), speech });
        QVERIFY2(said.exitCode == 0, qPrintable(said.err));
    }

    static void kill(QProcess &program, QProcess &watch)
    {
        program.kill();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }

    QStringList boxFiles(const QString &pattern) const { return QDir(m_box).entryList({ pattern }, QDir::Files); }

    // Line 1 runs this script from its next start on.
    void useScript(const ScriptModel &script)
    {
        QString error;
        QVERIFY2(
            E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/messages.cfe"), &error),
            qPrintable(error));
    }

    // Until what was said reaches the line's recording: the file follows the call by a second at most.
    static void waitForRecorded(qint64 bytes)
    {
        const QString recording = LeftRecordings::recordingPath(QStringLiteral("Index 1"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recording).size() > bytes, 60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        // The preloaded library, not a tmpfs: a folder of the program's must be able to turn
        // read-only, which a tmpfs cannot do for root.
        qputenv("PARLOMAX_TEST_FULL_DISK", "preload");
        QVERIFY(m_disk.prepare(m_installed));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        const QString program = m_installed.program();
        QVERIFY(E2e::writeFile(program + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(1, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(program + QStringLiteral("scripts/messages.cfe"), &error), qPrintable(error));
        // Mailbox 100 notifies its owner at 7001; no line dials the queue out.
        QVERIFY(E2e::execVoice(QStringLiteral(
            "UPDATE UserInfo SET msgwaiting = '7001', leavemessage_enabled = 1 WHERE mailboxnr = '100'")));
        m_box = program + QStringLiteral("messages/box100/");
    }

    void init()
    {
        QString error;
        QVERIFY2(E2e::saveMessageScript(m_installed.program() + QStringLiteral("scripts/messages.cfe"), &error),
            qPrintable(error));
        QDir(m_box).removeRecursively();
        QDir(m_installed.program() + QStringLiteral("unsaved")).removeRecursively();
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM msgwaiting")));
    }

    void cleanup()
    {
        makeWritable(m_box);
        m_disk.free();
    }

    // Killed while the caller speaks: the next start keeps what was said until then as the
    // caller's message, says so in its comment file, and queues its notice.
    void aMessageCutByAKillIsKeptAtTheNextStart()
    {
        QProcess program;
        QProcess watch;
        startWatching(program, watch);
        speak(watch);
        if (QTest::currentTestFailed())
            return;
        // The line's recording reaches its file as it goes: two seconds of it are there.
        const QString recording = LeftRecordings::recordingPath(QStringLiteral("Index 1"));
        // Until what was said is there: the file follows the call by a second at most.
        const qint64 said = QFileInfo(recording).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recording).size() > said + 2 * 16000, 60000);
        kill(program, watch);
        QVERIFY(boxFiles(QStringLiteral("v*.new")).isEmpty());

        startWatching(program, watch);
        QTRY_COMPARE_WITH_TIMEOUT(boxFiles(QStringLiteral("v*.new")).size(), 1, 60000);
        const QString stem = m_box + boxFiles(QStringLiteral("v*.new")).constFirst().chopped(4);
        QVERIFY(E2e::holdsSound(E2e::readFile(stem + QStringLiteral(".wav")), 1.5));
        QCOMPARE(E2e::readFile(stem + QStringLiteral(".txt")),
            "Caller ID: 5550199\r\n" + LeftRecordings::kEndedLine.toLatin1() + "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(E2e::queuedMessageWaitingNumbers(), QStringList { QStringLiteral("7001") }, 60000);
        QVERIFY(boxFiles(QStringLiteral("v*.mwi")).isEmpty());
        QVERIFY(!QFile::exists(recording));
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }

    // The message is kept while another program holds voice.mdb, so its row waits; the
    // program is killed then. After the hold the next start queues the row, and a second
    // start queues no other.
    void aNoticeOwedAtAKillIsQueuedOnce_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::newRow("killed") << Meanwhile::Nothing;
        QTest::newRow("the disk full before the kill") << Meanwhile::DiskFull;
        QTest::newRow("its folder read-only after the kill") << Meanwhile::FolderReadOnly;
    }
    void aNoticeOwedAtAKillIsQueuedOnce()
    {
        QFETCH(Meanwhile, meanwhile);
        QProcess program;
        QProcess watch;
        startWatching(program, watch);
        speak(watch);
        if (QTest::currentTestFailed())
            return;
        HeldDatabase another(Db::voicePath());
        QVERIFY(another.held());
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        // Kept: its row now waits for voice.mdb.
        QTRY_COMPARE_WITH_TIMEOUT(boxFiles(QStringLiteral("v*.new")).size(), 1, 60000);
        if (meanwhile == Meanwhile::DiskFull)
            QVERIFY(m_disk.fill());
        kill(program, watch);
        if (meanwhile == Meanwhile::DiskFull)
            QVERIFY(m_disk.free());
        if (meanwhile == Meanwhile::FolderReadOnly && !makeReadOnly(m_box))
            QSKIP("the mailbox folder cannot be made read-only here");
        another.release();

        for (int start = 1; start <= 2; ++start) {
            startWatching(program, watch);
            QTRY_COMPARE_WITH_TIMEOUT(
                E2e::queuedMessageWaitingNumbers(), QStringList { QStringLiteral("7001") }, 60000);
            // A note left behind is one no start takes for an owed row.
            for (const QFileInfo &note : QDir(m_box).entryInfoList({ QStringLiteral("v*.mwi") }, QDir::Files))
                QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(note.filePath()).size(), 0, 30000);
            program.terminate();
            QVERIFY(program.waitForFinished(60000));
            QVERIFY(watch.waitForFinished(10000));
        }
        QCOMPARE(E2e::queuedMessageWaitingNumbers(), QStringList { QStringLiteral("7001") });
        QCOMPARE(boxFiles(QStringLiteral("v*.new")).size(), 1);
    }
    // Killed during the second recording of a call that joins its messages: the next start
    // joins it onto the call's first message, one message with one notice.
    void aJoinedCallCutByAKillIsJoinedAtTheNextStart()
    {
        ScriptModel script = E2e::firstRingScript();
        const int first = E2e::addLeaveMessage(script, 1, QStringLiteral("100"));
        script.Actions[first].Param[2] = QStringLiteral("2");
        script.Actions[first].Param[7] = QStringLiteral("yes");
        const int later = E2e::addLeaveMessage(script, first, QStringLiteral("100"));
        script.Actions[later].Param[7] = QStringLiteral("yes");
        useScript(script);
        QProcess program;
        QProcess watch;
        startWatching(program, watch);
        speak(watch, 6);
        if (QTest::currentTestFailed())
            return;
        // The later recording has begun once its details name the call's first message.
        const QString details = m_installed.program() + QStringLiteral("temp/recIndex 1.msg");
        QTRY_VERIFY_WITH_TIMEOUT(E2e::readFile(details).contains("first=box100"), 60000);
        waitForRecorded(2 * 16000);
        kill(program, watch);
        QVERIFY(boxFiles(QStringLiteral("v*.new")).isEmpty());

        startWatching(program, watch);
        QTRY_COMPARE_WITH_TIMEOUT(boxFiles(QStringLiteral("v*.new")).size(), 1, 60000);
        QCOMPARE(boxFiles(QStringLiteral("v*.wav")).size(), 1);
        const QString stem = m_box + boxFiles(QStringLiteral("v*.new")).constFirst().chopped(4);
        QVERIFY(E2e::holdsSound(E2e::readFile(stem + QStringLiteral(".wav")), 2.5));
        QCOMPARE(E2e::readFile(stem + QStringLiteral(".txt")),
            "Caller ID: 5550199\r\n" + LeftRecordings::kEndedLine.toLatin1() + "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(E2e::queuedMessageWaitingNumbers(), QStringList { QStringLiteral("7001") }, 60000);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }

    // Killed while a caller records a greeting by telephone: the next start keeps what was
    // said in unsaved/ as a wave file saying whose greeting it was; the greeting in use stays.
    void aGreetingCutByAKillIsKeptInUnsaved()
    {
        const QString folder = m_installed.program();
        const QByteArray inUse = E2e::waveFile(1, 3);
        QVERIFY(E2e::writeFile(folder + QStringLiteral("uservox/custom.wav"), inUse));
        ScriptModel script = E2e::firstRingScript();
        const int greeting = ActionBuilders::buildAction(script, ActionRecordGreeting, 1, QString());
        script.Actions[greeting].Param[1] = QStringLiteral("file");
        script.Actions[greeting].Param[2] = QStringLiteral("custom.wav");
        useScript(script);
        QProcess program;
        QProcess watch;
        startWatching(program, watch);
        speak(watch);
        if (QTest::currentTestFailed())
            return;
        waitForRecorded(2 * 16000);
        kill(program, watch);

        startWatching(program, watch);
        const QDir unsaved(folder + QStringLiteral("unsaved"));
        const QStringList waves { QStringLiteral("custom-*-Index 1.wav") };
        QTRY_COMPARE_WITH_TIMEOUT(unsaved.entryList(waves, QDir::Files).size(), 1, 60000);
        const QString kept = unsaved.filePath(unsaved.entryList(waves, QDir::Files).constFirst());
        QVERIFY(E2e::holdsSound(E2e::readFile(kept), 1.5));
        const QByteArray comment = "Greeting " + QFile::encodeName(folder) + "uservox/custom.wav\r\n"
            + "Recorded by telephone on line Index 1\r\n" + LeftRecordings::kGreetingEndedLine.toLatin1() + "\r\n";
        QCOMPARE(E2e::readFile(kept.chopped(3) + QStringLiteral("txt")), comment);
        QVERIFY(E2e::readFile(folder + QStringLiteral("debugerrIndex 1.txt")).contains(comment));
        QCOMPARE(E2e::readFile(folder + QStringLiteral("uservox/custom.wav")), inUse);
        QVERIFY(!QFile::exists(LeftRecordings::recordingPath(QStringLiteral("Index 1"))));
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }
};

QTEST_GUILESS_MAIN(TestKilledMessage)
#include "tst_killed_message.moc"
