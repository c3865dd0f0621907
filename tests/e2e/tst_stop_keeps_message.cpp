// A caller leaving a message on line 1 of the installed edition 2 while the program is
// stopped or voice.mdb is held by another program: the message is kept with what was said,
// and so is its message-waiting row, whichever way the program stops (File > Exit at the
// keyboard, the main window's close box, `kill`, Ctrl+C, the closing of its terminal, the end
// of the desktop session, the end of its display), and once the other program lets go. Every
// stop hangs the call up, as the line console tells, and leaves no journal beside either
// database; a save of the desktop session is no stop and leaves the call going.

#include "console_watch.h"
#include "desktop_session_manager.h"
#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"
#include "main_menu_path.h"
#include "support/held_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

enum class Stop { FileExit, CloseBox, Kill, Interrupt, TerminalClosed, SessionEnd, DisplayEnd };
enum class Save { Checkpoint, CancelledLogout };

} // namespace

Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(Save)

class TestStopKeepsMessage : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    QString m_box;
    MenuPath m_exit;
    std::unique_ptr<DesktopSessionManager> m_desktop;

    // The installed program on a display with a window manager and the desktop's session
    // manager, its main window shown; 0 with the failure recorded otherwise.
    qulonglong startOnDesktop(KeyboardSession &session)
    {
        session.useWindowManager();
        if (!session.start()) {
            QTest::qFail(qPrintable(session.error()), __FILE__, __LINE__);
            return 0;
        }
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, m_exit.title);
        if (!main)
            QTest::qFail(qPrintable(session.error()), __FILE__, __LINE__);
        else if (!QTest::qWaitFor([this] { return m_desktop->clients() == 1; }, 60000))
            QTest::qFail("the program did not register with the session manager", __FILE__, __LINE__);
        return main;
    }

    // The session manager asks the program to save itself and waits for its answer.
    void saveDesktopSession(bool logout)
    {
        const int done = m_desktop->savesDone();
        if (logout)
            m_desktop->startLogout();
        else
            m_desktop->checkpoint();
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop->savesDone() > done, 60000);
    }

    // The caller rings line 1, hears the greetings and speaks for two seconds after the beep,
    // and stays on the line: the message is being recorded.
    void leaveMessageUnfinished(QProcess &watch)
    {
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 120000);
        QVERIFY(startWatch(m_installed, watch));
        const ConsoleRun rang = m_installed.console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550199") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QStringList seen;
        QVERIFY(watchShows(watch, &seen, QStringLiteral("record")));
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(E2e::writeFile(speech, E2e::waveFile(2, 9)));
        const ConsoleRun said = m_installed.console({ QStringLiteral("say"), QStringLiteral("1"), speech });
        QVERIFY2(said.exitCode == 0, qPrintable(said.err));
    }

    // The stopped program wrote every journal back into its database.
    static void verifyNoJournal()
    {
        for (const QString &database : { Db::voicePath(), Db::faxPath() }) {
            for (const char *journal : { "-wal", "-shm" })
                QVERIFY2(!QFile::exists(database + QLatin1String(journal)), qPrintable(database + journal));
        }
    }

    // One message in mailbox 100, unheard, with the two seconds said, its caller and its notice.
    void verifyMessageKept()
    {
        const QStringList markers = QDir(m_box).entryList({ QStringLiteral("v*.new") }, QDir::Files);
        QCOMPARE(markers.size(), 1);
        const QString stem = m_box + markers.first().chopped(4);
        QVERIFY2(E2e::holdsSound(E2e::readFile(stem + QStringLiteral(".wav")), 1.5),
            qPrintable(QDir(m_box).entryList(QDir::Files).join(u' ')));
        QCOMPARE(E2e::readFile(stem + QStringLiteral(".txt")), QByteArray("Caller ID: 5550199\r\n"));
        verifyNoticeKept(stem);
    }

    // Its message-waiting row is queued, or, where the program ended before voice.mdb took it
    // (the display's end leaves the program no time to wait for the database), owed by the note
    // beside the message, which the next start writes.
    static void verifyNoticeKept(const QString &stem)
    {
        const QStringList queued = E2e::queuedMessageWaitingNumbers();
        if (!queued.isEmpty()) {
            QCOMPARE(queued, QStringList { QStringLiteral("7001") });
            const QString note = stem + QStringLiteral(".mwi");
            QVERIFY2(
                !QFile::exists(note) || E2e::readFile(note).trimmed().isEmpty(), "the note of a written row stays");
            return;
        }
        QCOMPARE(E2e::readFile(stem + QStringLiteral(".mwi")).trimmed(), QByteArray("7001"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Measured on a program folder of its own, before this process uses the installed one.
        m_exit = measureMenuPath(2, &MainForm::mFile, &MainForm::CmenuFileExit);
        QVERIFY(m_exit.downs >= 0);
        QVERIFY(m_installed.install(2));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        const QString program = m_installed.program();
        QVERIFY(E2e::writeFile(program + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(1, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(program + QStringLiteral("scripts/messages.cfe"), &error), qPrintable(error));
        // Mailbox 100 notifies its owner at 7001; no line dials the queue out.
        QVERIFY(E2e::execVoice(QStringLiteral(
            "UPDATE UserInfo SET msgwaiting = '7001', leavemessage_enabled = 1 WHERE mailboxnr = '100'")));
        m_box = program + QStringLiteral("messages/box100/");
        m_desktop = std::make_unique<DesktopSessionManager>();
        QVERIFY2(!m_desktop->address().isEmpty(), qPrintable(m_desktop->error()));
        m_installed.setEnvironment(QStringLiteral("SESSION_MANAGER"), m_desktop->address());
    }

    void init()
    {
        QDir(m_box).removeRecursively();
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM msgwaiting")));
    }

    void aStopDuringTheRecordingKeepsTheMessage_data()
    {
        QTest::addColumn<Stop>("stop");
        QTest::newRow("File > Exit") << Stop::FileExit;
        // Refused while the line is active: the caller's hang-up then ends the message.
        QTest::newRow("the main window's close box") << Stop::CloseBox;
        QTest::newRow("kill") << Stop::Kill;
        QTest::newRow("Ctrl+C") << Stop::Interrupt;
        QTest::newRow("the terminal closed") << Stop::TerminalClosed;
        QTest::newRow("the end of the desktop session") << Stop::SessionEnd;
        // Qt itself ends the program when its display goes away.
        QTest::newRow("the end of the display") << Stop::DisplayEnd;
    }
    void aStopDuringTheRecordingKeepsTheMessage()
    {
        QFETCH(Stop, stop);
        KeyboardSession session(m_installed);
        const qulonglong main = startOnDesktop(session);
        if (!main)
            return;
        QProcess watch;
        leaveMessageUnfinished(watch);
        if (QTest::currentTestFailed())
            return;

        QProcess &program = session.program();
        QStringList seen;
        switch (stop) {
        case Stop::FileExit: {
            QStringList keys { QStringLiteral("alt+f") };
            for (int i = 0; i < m_exit.downs; ++i)
                keys << QStringLiteral("Down");
            keys << QStringLiteral("Return");
            QVERIFY2(session.focus(main) && session.key(keys), qPrintable(session.error()));
            break;
        }
        case Stop::CloseBox: {
            QVERIFY2(session.focus(main) && session.key({ QStringLiteral("alt+F4") }), qPrintable(session.error()));
            QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
            QVERIFY(watchShows(watch, &seen, QStringLiteral("disconnect")));
            QVERIFY(program.state() == QProcess::Running);
            program.terminate();
            break;
        }
        case Stop::Kill:
            program.terminate(); // SIGTERM, as `kill PID` sends
            break;
        case Stop::Interrupt:
            ::kill(pid_t(program.processId()), SIGINT);
            break;
        case Stop::TerminalClosed:
            ::kill(pid_t(program.processId()), SIGHUP);
            break;
        case Stop::SessionEnd:
            saveDesktopSession(true);
            m_desktop->endSession();
            break;
        case Stop::DisplayEnd:
            session.endDisplay();
            break;
        }
        QVERIFY2(program.waitForFinished(60000), "the program still runs after the stop");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(watch.waitForFinished(10000));
        // Every end hangs the call up as the signals do, and the console tells so. At the
        // display's end Xlib may end the process at the first window the end changes, before
        // the console has heard; the message is kept all the same.
        if (stop != Stop::DisplayEnd)
            QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect"), 0), qPrintable(seen.join(u'|')));
        verifyNoJournal();
        verifyMessageKept();
    }

    // A save of the desktop session during the message (a checkpoint, or a logout the desktop
    // then cancels) ends nothing: the caller goes on, the message ends at the caller's hang-up
    // and the program still runs.
    void aSaveOfTheDesktopSessionStopsNothing_data()
    {
        QTest::addColumn<Save>("save");
        QTest::newRow("checkpoint") << Save::Checkpoint;
        QTest::newRow("cancelled logout") << Save::CancelledLogout;
    }
    void aSaveOfTheDesktopSessionStopsNothing()
    {
        QFETCH(Save, save);
        KeyboardSession session(m_installed);
        if (!startOnDesktop(session))
            return;
        QProcess watch;
        leaveMessageUnfinished(watch);
        if (QTest::currentTestFailed())
            return;
        saveDesktopSession(save == Save::CancelledLogout);
        if (save == Save::CancelledLogout)
            m_desktop->cancelLogout();

        QProcess &program = session.program();
        QVERIFY(program.state() == QProcess::Running);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QStringList seen;
        QVERIFY(watchShows(watch, &seen, QStringLiteral("disconnect")));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(m_box).entryList({ QStringLiteral("v*.new") }, QDir::Files).isEmpty(), 60000);
        verifyMessageKept();
        QVERIFY(program.state() == QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }

    // The message is left while another program holds voice.mdb: its row is written once the
    // hold ends, while the program runs or, when it was stopped meanwhile, at its next start.
    void aHeldDatabaseDelaysOnlyTheNotice_data()
    {
        QTest::addColumn<bool>("stoppedMeanwhile");
        QTest::newRow("released while the program runs") << false;
        QTest::newRow("released after a stop") << true;
    }
    void aHeldDatabaseDelaysOnlyTheNotice()
    {
        QFETCH(bool, stoppedMeanwhile);
        QProcess program;
        QVERIFY(m_installed.start(program));
        QProcess watch;
        leaveMessageUnfinished(watch);
        if (QTest::currentTestFailed())
            return;
        HeldDatabase another(Db::voicePath());
        QVERIFY(another.held());
        if (stoppedMeanwhile) {
            // The program ends while the other program still holds the file: nothing of its
            // end waits for that lock longer than an answer would.
            program.terminate();
            QVERIFY(program.waitForFinished(120000));
            QVERIFY(another.held());
        } else {
            QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        }
        // The message is kept at once; its row is owed.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(m_box).entryList({ QStringLiteral("v*.mwi") }, QDir::Files).isEmpty(), 120000);
        QVERIFY(!QDir(m_box).entryList({ QStringLiteral("v*.new") }, QDir::Files).isEmpty());
        another.release();
        if (stoppedMeanwhile)
            QVERIFY(m_installed.start(program));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::queuedMessageWaitingNumbers(), QStringList { QStringLiteral("7001") }, 120000);
        QVERIFY(QDir(m_box).entryList({ QStringLiteral("v*.mwi") }, QDir::Files).isEmpty());
        verifyMessageKept();
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }
};

QTEST_MAIN(TestStopKeepsMessage)
#include "tst_stop_keeps_message.moc"
