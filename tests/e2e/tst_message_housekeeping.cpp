// Deleting a message by telephone and the next start: the installed program runs a Process
// Mailbox script on line 1, the owner plays an old message and deletes it, the program
// stops; at the next start, with the deleted messages set to go to the recycle bin, the
// message's files arrive in the bin unchanged and a mailbox added meanwhile gets its folder
// and its greeting.

#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"

#include "e2e_support.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

// Answer at the first ring and work mailbox 100; auto-activated on line 1.
bool saveMailboxScript(const QString &path, QString *error)
{
    ScriptModel script;
    DefaultScripts::fillAnsweringScript(script);
    script.Actions[1].Param[1] = QStringLiteral("1");
    const int mailbox = ActionBuilders::buildAction(script, ActionProcessMailbox, 1, QString());
    script.Actions[mailbox].Param[1] = QStringLiteral("fixed");
    script.Actions[mailbox].Param[2] = QStringLiteral("100");
    return E2e::autoActivateOnLineOne(script, path, error);
}

} // namespace

class TestMessageHousekeeping : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;

    static void stop(QProcess &program)
    {
        program.kill();
        program.waitForFinished();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        QVERIFY(E2e::useInstalledProgram(m_installed));
        const QString box = m_program + QStringLiteral("messages/box100/");
        QVERIFY(E2e::writeFile(box + QStringLiteral("v52.wav"), E2e::waveFile(2, 7)));
        QVERIFY(E2e::writeFile(box + QStringLiteral("v52.txt"), "Caller ID: 5550100\r\n"));
        QVERIFY(E2e::writeFile(box + QStringLiteral("v52.old"), {}));
        const QString script = m_program + QStringLiteral("scripts/mailbox.cfe");
        QString error;
        QVERIFY2(saveMailboxScript(script, &error), qPrintable(error));
    }

    void deletedByTelephoneThenRecycledAtTheNextStart()
    {
        const QString box = m_program + QStringLiteral("messages/box100/");
        const QByteArray wave = E2e::readFile(box + QStringLiteral("v52.wav"));
        const QByteArray comment = E2e::readFile(box + QStringLiteral("v52.txt"));

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);
        QProcess watch;
        watch.setProcessEnvironment(m_installed.environment());
        const QString heard = m_installed.root() + QStringLiteral("/heard");
        watch.start(m_program + QStringLiteral("parlomax-line"),
            { QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("--save"), heard });
        QVERIFY(watch.waitForStarted());
        QByteArray watchErr;
        QTRY_VERIFY_WITH_TIMEOUT((watchErr += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QStringList plays;
        auto played = [&watch, &plays] {
            for (const QString &event :
                QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                if (event.startsWith(QStringLiteral("play ")))
                    plays << event;
            return plays.size();
        };

        QCOMPARE(m_installed.console({ QStringLiteral("ring"), QStringLiteral("1") }).exitCode, 0);
        // The announcement, then key 2: the old messages. The message plays, then its menu,
        // where key 3 deletes it.
        QTRY_VERIFY_WITH_TIMEOUT(played() >= 1, 30000);
        QCOMPARE(m_installed.console({ QStringLiteral("keys"), QStringLiteral("1"), QStringLiteral("2") }).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(played() >= 3, 30000);
        QVERIFY(E2e::readFile(heard + QStringLiteral("/002.wav")).endsWith(wave.mid(44)));
        QCOMPARE(m_installed.console({ QStringLiteral("keys"), QStringLiteral("1"), QStringLiteral("3") }).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v52.del")), 30000);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        stop(program);
        QVERIFY(watch.waitForFinished(10000));
        // Only marked until the next start.
        QCOMPARE(E2e::readFile(box + QStringLiteral("v52.wav")), wave);

        // Meanwhile the deleted messages are set to go to the recycle bin, and a mailbox is
        // added without its folder or greeting.
        {
            QSettings settings(
                m_installed.root() + QStringLiteral("/config/ombreldialogic/settings.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("settings/deletemessage"), QStringLiteral("0"));
        }
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr) VALUES ('240')")));

        QVERIFY(m_installed.start(program));
        const QString greeting = m_program + QStringLiteral("uservox/grt240.wav");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(greeting), 30000);
        QCOMPARE(E2e::readFile(greeting), E2e::readFile(m_program + QStringLiteral("sysvox/grt.wav")));
        const QString bin = m_program + QStringLiteral("messages/recycle bin/box100/");
        QCOMPARE(QDir(bin).entryList(QDir::Files, QDir::Name), (QStringList { "v52.del", "v52.txt", "v52.wav" }));
        QCOMPARE(E2e::readFile(bin + QStringLiteral("v52.wav")), wave);
        QCOMPARE(E2e::readFile(bin + QStringLiteral("v52.txt")), comment);
        QVERIFY(QDir(box).entryList({ QStringLiteral("v52.*") }, QDir::Files).isEmpty());
        QVERIFY(QDir(m_program + QStringLiteral("messages/box240")).exists());
        stop(program);
    }
};

QTEST_GUILESS_MAIN(TestMessageHousekeeping)
#include "tst_message_housekeeping.moc"
