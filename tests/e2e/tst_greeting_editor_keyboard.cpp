// A greeting recorded at the keyboard in the installed program and heard by the next caller:
// Editor > Open Editor, File > New with "grt205" typed into the chooser, Return and Yes to
// replace the greeting the start-up laid down, Edit > Record and Stop, File > Exit and Yes;
// the null input speaks a two-second tone. Then a person rings line 1 with the line console
// and the line plays the new greeting of mailbox 205 before the message.

#include "core/wave_header.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <algorithm>

namespace {

// Answer at the first ring, take a message for mailbox 205 after its greeting, end.
bool saveGreetingScript(const QString &path, QString *error)
{
    ScriptModel script = E2e::firstRingScript();
    const int message = E2e::addLeaveMessage(script, 1, QStringLiteral("205"));
    script.Actions[message].Param[1] = QStringLiteral("yes");
    return E2e::autoActivateOnLineOne(script, path, error);
}

// Two seconds of 8000 Hz 16-bit mono samples that are not silence.
QByteArray toneSamples()
{
    QByteArray samples(32000, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(1 + (i * 5) % 250);
    return samples;
}

} // namespace

class TestGreetingEditorKeyboard : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    QString m_program;

    static bool keys(KeyboardSession &session, qulonglong window, const QStringList &keys)
    {
        return session.focus(window) && session.key(keys);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        m_program = m_installed.program();
        const QString tone = m_installed.root() + QStringLiteral("/tone.wav");
        const std::string format = Wave::pcmFormat(1, 8000, 16);
        QVERIFY(E2e::writeFile(tone, QByteArray::fromStdString(Wave::header(format, 32000)) + toneSamples()));
        m_installed.setEnvironment(QStringLiteral("PARLOMAX_NULL_SOUND"), tone);
        QVERIFY(E2e::useInstalledProgram(m_installed));
        // The shipped template: an empty recording whose RIFF size is its length less 8.
        const QByteArray base = E2e::readFile(m_program + QStringLiteral("sysvox/base.wav"));
        QCOMPARE(base, QByteArray::fromStdString(Wave::header(format, 0)));
        QCOMPARE(qFromLittleEndian<quint32>(base.constData() + 4), quint32(base.size() - 8));
        QVERIFY(E2e::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, "
                                              "retrievemessage_enabled) VALUES ('205', '1234', 1, 1)")));
        QString error;
        QVERIFY2(saveGreetingScript(m_program + QStringLiteral("scripts/greeting.cfe"), &error), qPrintable(error));
    }

    void aGreetingRecordedAtTheKeyboardIsHeard()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, QStringLiteral("Parlomax Pro   0 Voice"));
        QVERIFY2(main, qPrintable(session.error()));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 30000);
        // The start-up gave mailbox 205 the shipped greeting.
        const QByteArray shipped = E2e::readFile(m_program + QStringLiteral("sysvox/grt.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(m_program + QStringLiteral("uservox/grt205.wav")), shipped, 30000);

        // Editor > Open Editor.
        QVERIFY2(
            keys(session, main, { QStringLiteral("alt+e"), QStringLiteral("Return") }), qPrintable(session.error()));
        qulonglong editor = session.waitForWindow(QStringLiteral("Greeting Editor"));
        QVERIFY2(editor, qPrintable(session.error()));
        // File > New: the name typed over the chooser's "*.wav", then Return; the chooser
        // asks before replacing the shipped greeting.
        QVERIFY2(keys(session, editor, { QStringLiteral("alt+f"), QStringLiteral("n") }), qPrintable(session.error()));
        const qulonglong chooser = session.waitForWindow(QStringLiteral("New Wave file"));
        QVERIFY2(chooser && session.focus(chooser) && session.type(QStringLiteral("grt205"))
                && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        const qulonglong replace = session.waitForWindow(QStringLiteral("parlomax"));
        QVERIFY2(replace && keys(session, replace, { QStringLiteral("alt+y") }), qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(chooser));
        editor = session.waitForWindow(QStringLiteral("Greeting Editor - grt205.wav"));
        QVERIFY2(editor, qPrintable(session.error()));
        // Edit > Record until the tone has been heard, then Edit > Stop.
        QVERIFY2(keys(session, editor, { QStringLiteral("alt+e"), QStringLiteral("r") }), qPrintable(session.error()));
        const QString recording = m_program + QStringLiteral("temp/rec.wav.recording");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recording).size() >= 32000, 30000);
        QVERIFY2(keys(session, editor, { QStringLiteral("alt+e"), QStringLiteral("s") }), qPrintable(session.error()));
        // File > Exit, and Yes in the save question.
        QVERIFY2(keys(session, editor, { QStringLiteral("alt+f"), QStringLiteral("e") }), qPrintable(session.error()));
        const qulonglong question = session.waitForWindow(QStringLiteral("Parlomax"));
        QVERIFY2(question && keys(session, question, { QStringLiteral("Return") }), qPrintable(session.error()));

        // The greeting: the tone, then the silence the input gave until Stop. The save
        // replaces the shipped copy at once, by a rename.
        const QString greetingPath = m_program + QStringLiteral("uservox/grt205.wav");
        QTRY_VERIFY_WITH_TIMEOUT(E2e::readFile(greetingPath) != shipped, 30000);
        QVERIFY(session.waitUntilGone(editor));
        const QByteArray greeting = E2e::readFile(greetingPath);
        const QByteArray samples = greeting.mid(44);
        QCOMPARE(greeting.left(44),
            QByteArray::fromStdString(Wave::header(Wave::pcmFormat(1, 8000, 16), quint32(samples.size()))));
        QCOMPARE(qFromLittleEndian<quint32>(greeting.constData() + 4), quint32(greeting.size() - 8)); // RIFF size
        QVERIFY(samples.startsWith(toneSamples()));
        QCOMPARE(samples.mid(32000), QByteArray(samples.size() - 32000, '\0'));

        // A person rings line 1 and hears it before the beep.
        QProcess watch;
        const QString heard = m_installed.root() + QStringLiteral("/heard");
        QVERIFY(m_installed.startConsole(
            watch, { QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("--save"), heard }));
        QByteArray watchErr;
        QTRY_VERIFY_WITH_TIMEOUT((watchErr += watch.readAllStandardError()).contains("watching line 1"), 10000);
        QStringList events;
        const auto seen = [&watch, &events](const QString &kind) {
            events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            return std::any_of(
                events.cbegin(), events.cend(), [&kind](const QString &e) { return e.startsWith(kind); });
        };
        const ConsoleRun rang = m_installed.console(
            { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("5550199") });
        QVERIFY2(rang.exitCode == 0, qPrintable(rang.err));
        QTRY_VERIFY2_WITH_TIMEOUT(seen(QStringLiteral("record ")), qPrintable(events.join(u'|')), 30000);
        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("disconnect")), 30000);

        // The line plays its own copy, which may start with a little silence.
        const QStringList saved = QDir(heard).entryList(QDir::Files, QDir::Name);
        const bool played = std::any_of(saved.cbegin(), saved.cend(),
            [&](const QString &name) { return E2e::readFile(heard + u'/' + name).endsWith(samples); });
        QVERIFY2(played, qPrintable(events.join(u'|') + QStringLiteral(" / ") + saved.join(u' ')));

        session.stop();
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestGreetingEditorKeyboard)
#include "tst_greeting_editor_keyboard.moc"
