// The message overview at the keyboard of the installed program: a person leaves a message
// for mailbox 205 on line 1; the operator opens View Messages, closes it with Escape, opens
// it again, plays the message on the null sound device and deletes it into the recycle bin.

#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"

#include "e2e_support.h"
#include "keyboard_session.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

// Answer at the first ring, take a message of at most 30 s for mailbox 205; auto-activated
// on line 1.
bool saveMessageScript(const QString &path, QString *error)
{
    ScriptModel script;
    DefaultScripts::fillAnsweringScript(script);
    script.Actions[1].Param[1] = QStringLiteral("1");
    const int message = ActionBuilders::buildAction(script, ActionLeaveMessage, 1, QString());
    script.Actions[message].Param[2] = QStringLiteral("30");
    script.Actions[message].Param[3] = QStringLiteral("fixed");
    script.Actions[message].Param[4] = QStringLiteral("205");
    script.Actions[message].Param[6] = QStringLiteral("0");
    return E2e::autoActivateOnLineOne(script, path, error);
}

} // namespace

class TestMessageOverviewKeyboard : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, Firstname, Lastname) VALUES ('205', 'Ann', 'Lind')")));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO make_played_old (how) VALUES ('yes')")));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO delete_messages (how) VALUES ('save')")));
        QString error;
        QVERIFY2(saveMessageScript(m_program + QStringLiteral("scripts/overview.cfe"), &error), qPrintable(error));
    }

    void aMessageIsViewedPlayedAndRecycled()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong tip = session.waitForWindow(QStringLiteral("Tip of the Day"));
        QVERIFY2(tip && session.focus(tip) && session.key({ QStringLiteral("Escape") }), qPrintable(session.error()));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);

        // A person rings, speaks a 3-second tone after the beep and hangs up.
        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray watchErr;
        QTRY_VERIFY_WITH_TIMEOUT((watchErr += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QByteArray events;
        const ConsoleRun rang = m_installed.console({ QStringLiteral("ring"), QStringLiteral("1") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("record "), 30000);
        const QString box = m_program + QStringLiteral("messages/box205/");
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(E2e::writeFile(speech, E2e::waveFile(3, 9)));
        QCOMPARE(m_installed.console({ QStringLiteral("say"), QStringLiteral("1"), speech }).exitCode, 0);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        watch.kill();
        watch.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.new")), 30000);
        const QByteArray wave = E2e::readFile(box + QStringLiteral("v11.wav"));
        const QByteArray comment = E2e::readFile(box + QStringLiteral("v11.txt"));

        // Messages > View Messages, then Escape: the window goes and the comment is as it was.
        qulonglong main = session.waitForWindow(QStringLiteral("Parlomax Pro   1 Voice"), 15000);
        if (!main)
            main = session.waitForWindow(QStringLiteral("Parlomax Pro   0 Voice"), 5000);
        QVERIFY2(main && session.focus(main), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }));
        qulonglong overview = session.waitForWindow(QStringLiteral("Message Overview"));
        QVERIFY2(overview && session.focus(overview), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("Escape") }));
        QTRY_VERIFY_WITH_TIMEOUT(
            QSettings(m_installed.root() + QStringLiteral("/config/ombreldialogic/settings.ini"), QSettings::IniFormat)
                    .value(QStringLiteral("messages/sortkey"))
                    .toString()
                == QStringLiteral("0"),
            10000);
        QCOMPARE(E2e::readFile(box + QStringLiteral("v11.txt")), comment);

        // Again: Messages > Play Current, then Delete > Delete Selected and Yes.
        QVERIFY2(session.focus(main), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }));
        overview = session.waitForWindow(QStringLiteral("Message Overview"));
        QVERIFY2(overview && session.focus(overview), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.old")), 10000);
        QVERIFY(session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Return") }));
        const qulonglong question = session.waitForWindow(QStringLiteral("Parlomax Pro"));
        QVERIFY2(question && session.focus(question), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("alt+y") }));
        const QString bin = m_program + QStringLiteral("messages/recycle bin/box205/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin + QStringLiteral("v111.txt")), 10000);
        QCOMPARE(E2e::readFile(bin + QStringLiteral("v111.wav")), wave);
        QCOMPARE(E2e::readFile(bin + QStringLiteral("v111.txt")), comment);
        QVERIFY(QDir(box).entryList({ QStringLiteral("v11.*") }, QDir::Files).isEmpty());
        QVERIFY(session.programRunning());
    }
};

QTEST_MAIN(TestMessageOverviewKeyboard)
#include "tst_message_overview_keyboard.moc"
