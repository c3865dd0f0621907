// Deleting a message by telephone and the next start: the installed program runs a Process
// Mailbox script on line 1, the owner plays an old message and deletes it, the program
// stops; at the next start, with the deleted messages set to go to the recycle bin, the
// message's files arrive in the bin unchanged and a mailbox added meanwhile gets its folder
// and its greeting.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "script/script_model.h"
#include "shell/autorun_table.h"

#include "installed_program.h"
#include "program_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Answer at the first ring and work mailbox 100.
bool writeMailboxScript(const QString &path, QString *error)
{
    ScriptModel script;
    DefaultScripts::fillAnsweringScript(script);
    script.Actions[1].Param[1] = QStringLiteral("1");
    const int mailbox = ActionBuilders::buildAction(script, ActionProcessMailbox, 1, QString());
    script.Actions[mailbox].Param[1] = QStringLiteral("fixed");
    script.Actions[mailbox].Param[2] = QStringLiteral("100");
    QByteArray bytes;
    return ScriptFile::encode(ScriptFile::contentOf(script), bytes, error) && ScriptFile::writeFile(path, bytes, error);
}

bool execOnVoice(const QString &sql, int *count = nullptr)
{
    bool ok = false;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e rows"), Db::voicePath());
        QSqlQuery query = Db::select(db, sql, {}, &ok);
        if (count)
            *count = ok && query.next() ? query.value(0).toInt() : -1;
    }
    Db::close(QStringLiteral("e2e rows"));
    return ok;
}

int rowCount(const QString &table)
{
    int count = -1;
    execOnVoice(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), &count);
    return count;
}

} // namespace

class TestMessageHousekeeping : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;

    void start(QProcess &program)
    {
        program.setProcessEnvironment(m_installed.environment());
        program.setWorkingDirectory(m_installed.root());
        program.start(m_program + QStringLiteral("parlomax"), {});
        QVERIFY(program.waitForStarted());
    }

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
        gProgramDir = m_program;
        QVERIFY(createMissingDatabases());
        const QString box = m_program + QStringLiteral("messages/box100/");
        QVERIFY(writeFile(box + QStringLiteral("v52.wav"), waveFile(2, 7)));
        QVERIFY(writeFile(box + QStringLiteral("v52.txt"), "Caller ID: 5550100\r\n"));
        QVERIFY(writeFile(box + QStringLiteral("v52.old"), {}));
        const QString script = m_program + QStringLiteral("scripts/mailbox.cfe");
        QString error;
        QVERIFY2(writeMailboxScript(script, &error), qPrintable(error));
        AutorunRow row;
        row.filename = script;
        row.tapidevice = QStringLiteral("Simulated Board Line 1");
        row.autoload = 1;
        row.autoactivate = 1;
        QVERIFY(insertAutorunRow(row));
    }

    void deletedByTelephoneThenRecycledAtTheNextStart()
    {
        const QString box = m_program + QStringLiteral("messages/box100/");
        const QByteArray wave = readFile(box + QStringLiteral("v52.wav"));
        const QByteArray comment = readFile(box + QStringLiteral("v52.txt"));

        QProcess program;
        start(program);
        QTRY_VERIFY_WITH_TIMEOUT(rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);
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
        QVERIFY(readFile(heard + QStringLiteral("/002.wav")).endsWith(wave.mid(44)));
        QCOMPARE(m_installed.console({ QStringLiteral("keys"), QStringLiteral("1"), QStringLiteral("3") }).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v52.del")), 30000);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        stop(program);
        QVERIFY(watch.waitForFinished(10000));
        // Only marked until the next start.
        QCOMPARE(readFile(box + QStringLiteral("v52.wav")), wave);

        // Meanwhile the deleted messages are set to go to the recycle bin, and a mailbox is
        // added without its folder or greeting.
        {
            QSettings settings(
                m_installed.root() + QStringLiteral("/config/ombreldialogic/settings.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("settings/deletemessage"), QStringLiteral("0"));
        }
        QVERIFY(execOnVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr) VALUES ('240')")));

        start(program);
        const QString greeting = m_program + QStringLiteral("uservox/grt240.wav");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(greeting), 30000);
        QCOMPARE(readFile(greeting), readFile(m_program + QStringLiteral("sysvox/grt.wav")));
        const QString bin = m_program + QStringLiteral("messages/recycle bin/box100/");
        QCOMPARE(QDir(bin).entryList(QDir::Files, QDir::Name), (QStringList { "v52.del", "v52.txt", "v52.wav" }));
        QCOMPARE(readFile(bin + QStringLiteral("v52.wav")), wave);
        QCOMPARE(readFile(bin + QStringLiteral("v52.txt")), comment);
        QVERIFY(QDir(box).entryList({ QStringLiteral("v52.*") }, QDir::Files).isEmpty());
        QVERIFY(QDir(m_program + QStringLiteral("messages/box240")).exists());
        stop(program);
    }
};

QTEST_GUILESS_MAIN(TestMessageHousekeeping)
#include "tst_message_housekeeping.moc"
