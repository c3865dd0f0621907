// A person's call from end to end: the installed program starts offscreen, opens and
// activates its auto-run script on line 1, and a person using the line console rings the
// line, hears the greeting, speaks a wave file after the beep and hangs up.

#include "e2e_support.h"

#include <QProcess>
#include <QTest>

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
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        m_env = m_installed.environment();

        // What the person set up before starting the program: the databases, the script
        // with its greeting, and the auto-run row that opens and activates it on line 1.
        QVERIFY(E2e::useInstalledProgram(m_installed));
        QVERIFY(E2e::writeFile(m_program + QStringLiteral("uservox/welcome.wav"), E2e::waveFile(2, 5)));
        QString error;
        QVERIFY2(E2e::saveMessageScript(m_program + QStringLiteral("scripts/messages.cfe"), &error), qPrintable(error));
    }

    void personLeavesAMessage()
    {
        QProcess program;
        QVERIFY(m_installed.start(program));
        // Line 1 waits for calls once its window holds the device.
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);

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
        QCOMPARE(rang.out.trimmed(), QStringLiteral("answered")); // the ring waited for the line
        // The greeting, the beep, then the recording: the person speaks and hangs up.
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("record recIndex 1.avi")), 30000);
        const QString speech = m_installed.root() + QStringLiteral("/speech.wav");
        QVERIFY(E2e::writeFile(speech, E2e::waveFile(1, 9)));
        const ConsoleRun said = console({ QStringLiteral("say"), QStringLiteral("1"), speech });
        QVERIFY2(said.exitCode == 0, qPrintable(said.err));
        QCOMPARE(console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);

        // The message: its sound, its caller and its new marker.
        const QString box = m_program + QStringLiteral("messages/box100/");
        // The sound, the caller's text and the marker are written one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.wav"))
                && QFile::exists(box + QStringLiteral("v11.txt")) && QFile::exists(box + QStringLiteral("v11.new")),
            30000);
        QFile wave(box + QStringLiteral("v11.wav"));
        QVERIFY(wave.open(QIODevice::ReadOnly));
        const QByteArray sound = wave.readAll();
        QVERIFY(sound.startsWith("RIFF"));
        QVERIFY2(sound.size() > 44 + 16000, qPrintable(QString::number(sound.size())));
        QFile text(box + QStringLiteral("v11.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("Caller ID: 5550199\r\n"));

        // What the watch printed: the three prompts by their own names (the script's greeting,
        // the mailbox's greeting the start-up copied, and the beep; the line played copies of
        // them), the recording, the person's speech and the call's end.
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("disconnect normal")), 10000);
        QCOMPARE(events,
            QStringList({ "ring", "answer", "play welcome.wav", "play grt100.wav", "play beep.wav",
                "record recIndex 1.avi", "say speech.wav", "hangup", "disconnect normal" }));
        QFile greeting(heard + QStringLiteral("/001.wav"));
        QVERIFY(greeting.open(QIODevice::ReadOnly));
        QVERIFY(greeting.readAll().endsWith(E2e::waveFile(2, 5).mid(44)));
        QFile mailboxGreeting(heard + QStringLiteral("/002.wav"));
        QFile shippedGreeting(m_program + QStringLiteral("sysvox/grt.wav"));
        QVERIFY(mailboxGreeting.open(QIODevice::ReadOnly) && shippedGreeting.open(QIODevice::ReadOnly));
        QVERIFY(mailboxGreeting.readAll().endsWith(shippedGreeting.readAll().mid(44)));
        QFile beep(heard + QStringLiteral("/003.wav"));
        QFile shippedBeep(m_program + QStringLiteral("sysvox/beep.wav"));
        QVERIFY(beep.open(QIODevice::ReadOnly) && shippedBeep.open(QIODevice::ReadOnly));
        QVERIFY(beep.readAll().endsWith(shippedBeep.readAll().mid(44)));

        program.kill();
        program.waitForFinished(30000);
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestPersonCall)
#include "tst_person_call.moc"
