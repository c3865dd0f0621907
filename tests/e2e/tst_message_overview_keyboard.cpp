// The message overview at the keyboard of the installed program: a person leaves a message
// for mailbox 205 on line 1; the operator opens Messages > View Messages, plays the message,
// writes a comment under it and closes with Escape; opens the overview again and deletes the
// message into the recycle bin.

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

const QString kMainTitle = QStringLiteral("Parlomax Pro   0 Voice");

// Answer at the first ring, then take a message for mailbox 205; auto-activated on line 1.
bool saveMessageScript(const QString &path, QString *error)
{
    ScriptModel script = E2e::firstRingScript();
    E2e::addLeaveMessage(script, 1, QStringLiteral("205"));
    return E2e::autoActivateOnLineOne(script, path, error);
}

} // namespace

class TestMessageOverviewKeyboard : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;

    // A person rings line 1, speaks a three-second wave after the beep and hangs up.
    void leaveMessage()
    {
        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QByteArray events;
        const ConsoleRun rang = m_installed.console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550199") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QTRY_VERIFY2_WITH_TIMEOUT(
            (events += watch.readAllStandardOutput()).contains("record "), events.constData(), 30000);
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(E2e::writeFile(speech, E2e::waveFile(3, 9)));
        QCOMPARE(m_installed.console({ QStringLiteral("say"), QStringLiteral("1"), speech }).exitCode, 0);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(
            (events += watch.readAllStandardOutput()).contains("disconnect"), events.constData(), 30000);
        watch.kill();
        watch.waitForFinished();
    }

    // Messages > View Messages from the main window; the overview, shown.
    qulonglong openOverview(KeyboardSession &session, qulonglong main)
    {
        if (!session.focus(main) || !session.key({ QStringLiteral("alt+m"), QStringLiteral("Return") }))
            return 0;
        const qulonglong overview = session.waitForWindow(QStringLiteral("Message Overview"));
        return overview && session.focus(overview) ? overview : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(E2e::execVoice(
            QStringLiteral("INSERT INTO UserInfo (mailboxnr, Firstname, Lastname, pasword, leavemessage_enabled, "
                           "retrievemessage_enabled) VALUES ('205', 'Ann', 'Lind', '', 1, 1)")));
        // Playing a message makes it old; deleting puts it into the recycle bin.
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO make_played_old (how) VALUES ('yes')")));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO delete_messages (how) VALUES ('save')")));
        QString error;
        QVERIFY2(saveMessageScript(m_program + QStringLiteral("scripts/overview.cfe"), &error), qPrintable(error));
    }

    void aMessageIsPlayedCommentedAndRecycled()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, kMainTitle);
        QVERIFY2(main, qPrintable(session.error()));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);

        leaveMessage();
        if (QTest::currentTestFailed())
            return;
        const QString box = m_program + QStringLiteral("messages/box205/");
        // The sound, the caller's text and the marker are written one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.wav"))
                && QFile::exists(box + QStringLiteral("v11.txt")) && QFile::exists(box + QStringLiteral("v11.new")),
            30000);
        const QByteArray wave = E2e::readFile(box + QStringLiteral("v11.wav"));
        QCOMPARE(E2e::readFile(box + QStringLiteral("v11.txt")), QByteArray("Caller ID: 5550199\r\n"));

        // The overview opens on the message: Messages > Play Current hears it, so it is old.
        qulonglong overview = openOverview(session, main);
        QVERIFY2(overview, qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.old")), 30000);
        QVERIFY(!QFile::exists(box + QStringLiteral("v11.new")));

        // Tab from the list into the comment, a line below the caller's, then Escape.
        QVERIFY(session.key({ QStringLiteral("Tab"), QStringLiteral("ctrl+End") }));
        QVERIFY(session.type(QStringLiteral("Call back")));
        QVERIFY(session.key({ QStringLiteral("Escape") }));
        QVERIFY(session.waitUntilGone(overview));
        const QByteArray comment("Caller ID: 5550199\r\nCall back\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(box + QStringLiteral("v11.txt")), comment, 30000);

        // Again: Delete > Delete Selected, and Yes to the question (No is its default).
        overview = openOverview(session, main);
        QVERIFY2(overview, qPrintable(session.error()));
        QVERIFY(session.key(
            { QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Return") }));
        const qulonglong question = session.waitForWindow(QStringLiteral("Parlomax Pro"));
        QVERIFY2(question && session.focus(question) && session.key({ QStringLiteral("alt+y") }),
            qPrintable(session.error()));
        const QString bin = m_program + QStringLiteral("messages/recycle bin/box205/");
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(bin + QStringLiteral("v111.wav")), wave, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(bin + QStringLiteral("v111.txt")), comment, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(box).entryList({ QStringLiteral("v11.*") }, QDir::Files).isEmpty(), 30000);
        QVERIFY(session.programRunning());
        QVERIFY2(session.focus(overview) && session.key({ QStringLiteral("Escape") }), qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(overview));
        QVERIFY(session.programRunning());
    }
};

QTEST_GUILESS_MAIN(TestMessageOverviewKeyboard)
#include "tst_message_overview_keyboard.moc"
