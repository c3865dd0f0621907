// A message whose sound cannot be written, followed from outside: the installed program
// takes a caller's message for mailbox 100 while a folder holds the name of its wave file.
// Nothing is kept or announced and the recording waits in unsaved/ with the caller's details
// beside it; once the name is free the next caller's message is kept and announced. A caller
// gone before the recording began leaves nothing.

#include "e2e_support.h"

#include <QProcess>
#include <QTest>

class TestUnsavedMessage : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_box;

    // A caller rings line 1, speaks after the beep and hangs up; the watch tells when the
    // recording runs.
    bool leaveMessage(QProcess &watch, const QString &from)
    {
        QByteArray events;
        const ConsoleRun rang
            = m_installed.console({ QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), from });
        if (rang.exitCode != 0)
            return false;
        if (!QTest::qWaitFor([&] { return (events += watch.readAllStandardOutput()).contains("record "); }, 30000))
            return false;
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        return E2e::writeFile(speech, E2e::waveFile(1, 9))
            && m_installed.console({ QStringLiteral("say"), QStringLiteral("1"), speech }).exitCode == 0
            && m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode == 0
            && QTest::qWaitFor(
                [&] { return (events += watch.readAllStandardOutput()).contains("disconnect normal"); }, 30000);
    }

    // Starts the program and, once its line is active, a watch of line 1.
    bool startWatching(QProcess &program, QProcess &watch)
    {
        if (!m_installed.start(program)
            || !QTest::qWaitFor([] { return E2e::rowCount(QStringLiteral("tapidevicestack")) == 1; }, 30000)
            || !m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }))
            return false;
        QByteArray said;
        return QTest::qWaitFor(
            [&] { return (said += watch.readAllStandardError()).contains("watching line 1"); }, 10000);
    }

    // The recordings kept aside, each with its comment file beside it.
    QStringList unsaved() const
    {
        return QDir(m_installed.program() + QStringLiteral("unsaved"))
            .entryList({ QStringLiteral("*.avi") }, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(E2e::writeFile(m_installed.program() + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(2, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(m_installed.program() + QStringLiteral("scripts/messages.cfe"), &error),
            qPrintable(error));
        // Mailbox 100 announces its messages to 555.
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM UserInfo WHERE mailboxnr = ?"), { QStringLiteral("100") }));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, "
                                              "retrievemessage_enabled, msgwaiting) VALUES (?, '1234', 1, 1, ?)"),
            { QStringLiteral("100"), QStringLiteral("555") }));
        m_box = m_installed.program() + QStringLiteral("messages/box100/");
    }

    void blockedMessageIsKeptAsideAndTheNextIsKept()
    {
        QVERIFY(QDir().mkpath(m_box + QStringLiteral("v11.wav")));
        QProcess program;
        QProcess watch;
        QVERIFY(startWatching(program, watch));

        QVERIFY(leaveMessage(watch, QStringLiteral("5550101")));
        QTRY_COMPARE_WITH_TIMEOUT(unsaved().size(), 1, 30000);
        QVERIFY2(unsaved().constFirst().startsWith(QStringLiteral("box100-")), qPrintable(unsaved().constFirst()));
        QCOMPARE(E2e::readFile(m_installed.program() + QStringLiteral("unsaved/") + unsaved().constFirst().chopped(3)
                     + QStringLiteral("txt")),
            QByteArray("Caller ID: 5550101\r\n"));
        for (const char *file : { "v11.txt", "v11.new" })
            QVERIFY2(!QFile::exists(m_box + QLatin1String(file)), file);
        QCOMPARE(E2e::rowCount(QStringLiteral("msgwaiting")), 0);

        QVERIFY(QDir(m_box + QStringLiteral("v11.wav")).removeRecursively());
        QVERIFY(leaveMessage(watch, QStringLiteral("5550102")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_box + QStringLiteral("v11.new")), 30000);
        QVERIFY(E2e::readFile(m_box + QStringLiteral("v11.wav")).startsWith("RIFF"));
        QCOMPARE(E2e::readFile(m_box + QStringLiteral("v11.txt")), QByteArray("Caller ID: 5550102\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("msgwaiting")), 1, 10000);
        QCOMPARE(unsaved().size(), 1);

        program.kill();
        program.waitForFinished(30000);
        QVERIFY(watch.waitForFinished(10000));
    }

    // A caller who hangs up while the beep before the recording plays leaves no message and
    // nothing announced. The beep lasts long enough that the hang-up, sent once it starts,
    // lands in it however slowly the console starts.
    void aCallerGoneDuringTheBeepLeavesNoMessage()
    {
        const QByteArray shortTone(800, char(160));
        QVERIFY(E2e::writeFile(m_installed.program() + QStringLiteral("uservox/grt100.wav"),
            waveHeader(pcmFormat(1, 8000, 8), quint32(shortTone.size())) + shortTone));
        QVERIFY(E2e::writeFile(m_installed.program() + QStringLiteral("sysvox/beep.wav"), E2e::waveFile(60, 7)));
        // The row the killed program of the test before left would look like an active line.
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM tapidevicestack")));
        QProcess program;
        QProcess watch;
        QVERIFY(startWatching(program, watch));
        const QStringList before = QDir(m_box).entryList(QDir::Files);
        const int announced = E2e::rowCount(QStringLiteral("msgwaiting"));

        QByteArray events;
        QCOMPARE(m_installed
                     .console({ QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"),
                         QStringLiteral("5550103") })
                     .exitCode,
            0);
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("play beep.wav"), 30000);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("disconnect normal"), 30000);
        QVERIFY2(!events.contains("record "), events.constData());

        QCOMPARE(QDir(m_box).entryList(QDir::Files), before);
        QCOMPARE(E2e::rowCount(QStringLiteral("msgwaiting")), announced);

        program.kill();
        program.waitForFinished(30000);
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestUnsavedMessage)
#include "tst_unsaved_message.moc"
