// A person's call from end to end: the installed program starts offscreen, opens and
// activates its auto-run script on line 1, and a person using the line console rings the
// line, hears the greeting, speaks a wave file after the beep and hangs up.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "script/script_model.h"
#include "shell/autorun_table.h"
#include "telephony/avi_wave.h"

#include "installed_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

namespace {

QByteArray waveFile(int seconds, int step)
{
    QByteArray samples(8000 * seconds, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(128 + ((i * step) % 64) - 32);
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Answer at the first ring, play welcome.wav, take a message of at most 30 s for
// mailbox 100 (the caller's hang-up ends it), end.
bool writeMessageScript(const QString &path, QString *error)
{
    ScriptModel script;
    DefaultScripts::fillAnsweringScript(script);
    script.Actions[1].Param[1] = QStringLiteral("1");
    const int greeting = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
    script.Actions[greeting].Param[1] = QStringLiteral("file");
    script.Actions[greeting].Param[2] = QStringLiteral("welcome.wav");
    const int message = ActionBuilders::buildAction(script, ActionLeaveMessage, greeting, QString());
    script.Actions[message].Param[2] = QStringLiteral("30");
    script.Actions[message].Param[3] = QStringLiteral("fixed");
    script.Actions[message].Param[4] = QStringLiteral("100");
    script.Actions[message].Param[6] = QStringLiteral("0");
    QByteArray bytes;
    return ScriptFile::encode(ScriptFile::contentOf(script), bytes, error) && ScriptFile::writeFile(path, bytes, error);
}

int rowCount(const QString &table)
{
    int count = -1;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e rows"), Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        if (query.next())
            count = query.value(0).toInt();
    }
    Db::close(QStringLiteral("e2e rows"));
    return count;
}

} // namespace

class TestPersonCall : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;
    QProcessEnvironment m_env;

    ConsoleRun console(const QStringList &arguments) const { return m_installed.console(arguments); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install());
        m_program = m_installed.program();
        m_env = m_installed.environment();

        // What the person set up before starting the program: the databases, the script
        // with its greeting, and the auto-run row that opens and activates it on line 1.
        gProgramDir = m_program;
        QVERIFY(createMissingDatabases());
        QVERIFY(writeFile(m_program + QStringLiteral("uservox/welcome.wav"), waveFile(2, 5)));
        const QString script = m_program + QStringLiteral("scripts/messages.cfe");
        QString error;
        QVERIFY2(writeMessageScript(script, &error), qPrintable(error));
        AutorunRow row;
        row.filename = script;
        row.tapidevice = QStringLiteral("Simulated Board Line 1");
        row.autoload = 1;
        row.autoactivate = 1;
        QVERIFY(insertAutorunRow(row));
    }

    void personLeavesAMessage()
    {
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.setWorkingDirectory(m_installed.root());
        program.start(m_program + QStringLiteral("parlomax"), {});
        QVERIFY(program.waitForStarted());
        // Line 1 waits for calls once its window holds the device.
        QTRY_VERIFY_WITH_TIMEOUT(rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);

        QProcess watch;
        watch.setProcessEnvironment(m_env);
        const QString heard = m_installed.root() + QStringLiteral("/heard");
        watch.start(m_program + QStringLiteral("parlomax-line"),
            { QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("--save"), heard });
        QVERIFY(watch.waitForStarted());
        QByteArray watchErr;
        QTRY_VERIFY_WITH_TIMEOUT((watchErr += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QStringList events;
        auto seen = [&watch, &events](const QString &event) {
            events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            return events.contains(event);
        };

        const ConsoleRun rang = console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550199") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        // The greeting, the beep, then the recording: the person speaks and hangs up.
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("record recIndex 1.avi")), 30000);
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(writeFile(speech, waveFile(1, 9)));
        const ConsoleRun said = console({ QStringLiteral("say"), QStringLiteral("1"), speech });
        QVERIFY2(said.exitCode == 0, qPrintable(said.err));
        QCOMPARE(console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);

        // The message: its sound, its caller and its new marker.
        const QString box = m_program + QStringLiteral("messages/box100/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.wav")), 30000);
        QFile wave(box + QStringLiteral("v11.wav"));
        QVERIFY(wave.open(QIODevice::ReadOnly));
        const QByteArray sound = wave.readAll();
        QVERIFY(sound.startsWith("RIFF"));
        QVERIFY2(sound.size() > 44 + 16000, qPrintable(QString::number(sound.size())));
        QVERIFY(QFile::exists(box + QStringLiteral("v11.new")));
        QFile text(box + QStringLiteral("v11.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("Caller ID: 5550199\r\n"));

        // What the watch printed: the three prompts (the script's greeting, the mailbox's
        // greeting the start-up copied, and the beep, as the line played its copies), the
        // recording, the person's speech and the call's end.
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("hangup")), 10000);
        QCOMPARE(events,
            QStringList({ "ring", "answer", "play templayIndex 10.wav", "play templayIndex 11.wav",
                "play templayIndex 12.wav", "record recIndex 1.avi", "say speech.wav", "hangup" }));
        QFile greeting(heard + QStringLiteral("/001.wav"));
        QVERIFY(greeting.open(QIODevice::ReadOnly));
        QVERIFY(greeting.readAll().endsWith(waveFile(2, 5).mid(44)));
        QFile mailboxGreeting(heard + QStringLiteral("/002.wav"));
        QFile shippedGreeting(m_program + QStringLiteral("sysvox/grt.wav"));
        QVERIFY(mailboxGreeting.open(QIODevice::ReadOnly) && shippedGreeting.open(QIODevice::ReadOnly));
        QVERIFY(mailboxGreeting.readAll().endsWith(shippedGreeting.readAll().mid(44)));
        QFile beep(heard + QStringLiteral("/003.wav"));
        QFile shippedBeep(m_program + QStringLiteral("sysvox/beep.wav"));
        QVERIFY(beep.open(QIODevice::ReadOnly) && shippedBeep.open(QIODevice::ReadOnly));
        QVERIFY(beep.readAll().endsWith(shippedBeep.readAll().mid(44)));

        program.kill();
        program.waitForFinished();
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestPersonCall)
#include "tst_person_call.moc"
