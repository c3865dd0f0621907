// The README's "Ring a simulated line", followed as written: its line-console commands are
// taken from README.md and run in order against the installed program, set up as the README's
// steps leave it (the new script with "Leave Message", saved and auto-activated on line 1, the
// line active again, here by a restart, before the commands). Once more with the line
// activating late, so that the ring comes while the line is not active yet: the line learns of
// the ringing call when it opens and answers it.

#include "core/settings.h"
#include "script/default_scripts.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "e2e_support.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <list>

namespace {

// Every `parlomax-line` command of the README's section, in order.
QList<E2e::ReadmeCommand> readmeCommands(QString *error)
{
    return E2e::readmeConsoleCommands(
        QStringLiteral("### Ring a simulated line"), QStringLiteral("~/parlomax/parlomax-line"), error);
}

} // namespace

class TestReadmeConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        ScriptModel script;
        DefaultScripts::fillAnswerPhoneFlow(script);
        QString error;
        QVERIFY2(
            E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/answer.cfe"), &error),
            qPrintable(error));
    }

    // The save paragraph deactivates the line; it says to activate it again before the commands.
    void readmeActivatesTheLineAgainBeforeItsCommands()
    {
        QString error;
        const QString section
            = E2e::readmeSection(QStringLiteral("### Ring a simulated line"), QStringLiteral("## "), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const qsizetype deactivated = section.indexOf(QStringLiteral("which deactivates it"));
        const qsizetype commands = section.indexOf(QStringLiteral("    ~/parlomax/parlomax-line "));
        QVERIFY(deactivated > 0 && commands > deactivated);
        const QString between = section.mid(deactivated, commands - deactivated);
        QVERIFY2(between.contains(QStringLiteral("press \"Not Active\" again"))
                || between.contains(QStringLiteral("restart")),
            qPrintable(between));
    }

    void readmeCommandsWorkInOrder_data()
    {
        QTest::addColumn<bool>("activatesLate");
        QTest::newRow("as written, the line active again") << false;
        QTest::newRow("the line activating during the ring") << true;
    }

    void readmeCommandsWorkInOrder()
    {
        QFETCH(bool, activatesLate);
        // Late: 20 s after the start, so the README's ring comes before it, even when a crowded
        // machine takes seconds to start the program and the console.
        Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelayactivate"),
            activatesLate ? QStringLiteral("1") : QStringLiteral("0"));
        Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelay"),
            activatesLate ? QStringLiteral("20") : QStringLiteral("0"));
        const QString box = m_installed.program() + QStringLiteral("messages/box100/");
        for (const QString &kept : QDir(box).entryList({ QStringLiteral("v11.*") }, QDir::Files))
            QVERIFY(QFile::remove(box + kept));

        QString error;
        const QList<E2e::ReadmeCommand> commands = readmeCommands(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(commands.size() >= 5);
        const QString spoken = m_installed.root() + QStringLiteral("/my-message.wav");
        QVERIFY(E2e::writeFile(spoken, E2e::waveFile(3, 7)));

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);

        std::list<QProcess> background;
        QByteArray watched;
        for (const E2e::ReadmeCommand &command : commands) {
            QStringList arguments = command.arguments;
            // The fax machine's call needs a line that answers faxes (edition 4): its own test.
            if (arguments.value(0) == QStringLiteral("send-fax"))
                continue;
            arguments.replaceInStrings(
                QRegularExpression(QStringLiteral("^/tmp/prompts$")), m_installed.root() + QStringLiteral("/prompts"));
            arguments.replaceInStrings(QRegularExpression(QStringLiteral("^my-message.wav$")), spoken);
            if (command.background) {
                QVERIFY(m_installed.startConsole(background.emplace_back(), arguments));
                QByteArray said;
                QTRY_VERIFY_WITH_TIMEOUT(
                    (said += background.back().readAllStandardError()).contains("watching"), 10000);
                continue;
            }
            if (arguments.value(0) == QStringLiteral("ring") && activatesLate)
                QVERIFY2(E2e::rowCount(QStringLiteral("tapidevicestack")) == 0,
                    "line 1 was active before the ring: the start took longer than the activation delay");
            // As the README says: the line is active again before the commands.
            if (arguments.value(0) == QStringLiteral("ring") && !activatesLate)
                QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 60000);
            // As the README says: the caller speaks once the watch has shown the recording start.
            if (arguments.value(0) == QStringLiteral("say")) {
                QVERIFY(!background.empty());
                QTRY_VERIFY_WITH_TIMEOUT(
                    (watched += background.front().readAllStandardOutput()).contains("record"), 30000);
            }
            const ConsoleRun run = m_installed.console(arguments);
            // As the README says: keys that come after 5 s of silence find the call ended by
            // the recording's own end (a crowded machine can take that long to start them).
            if (arguments.value(0) == QStringLiteral("keys") && run.exitCode == 1) {
                QVERIFY2(run.err.contains(QStringLiteral("there is no call on line 1")), qPrintable(run.err));
                QTRY_VERIFY_WITH_TIMEOUT(
                    (watched += background.front().readAllStandardOutput()).contains("disconnect"), 30000);
                continue;
            }
            QVERIFY2(run.exitCode == 0, qPrintable(arguments.join(u' ') + QStringLiteral(": ") + run.out + run.err));
        }
        QVERIFY(!background.empty());

        // The message holds the spoken wave, not the silence of a ringing line.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.new")), 30000);
        QFile message(box + QStringLiteral("v11.wav"));
        QVERIFY(message.open(QIODevice::ReadOnly));
        const QByteArray kept = message.readAll();
        QVERIFY2(E2e::holdsSound(kept, 1.5), qPrintable(QString::number(message.size())));

        QStringList events = QString::fromUtf8(watched).split(u'\n', Qt::SkipEmptyParts);
        QProcess &watch = background.front();
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("disconnect normal")),
            30000);
        QCOMPARE(events.first(), QStringLiteral("ring"));
        QVERIFY2(events.contains(QStringLiteral("answer")), qPrintable(events.join(u'\n')));
        QVERIFY2(events.contains(QStringLiteral("say my-message.wav")), qPrintable(events.join(u'\n')));

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        for (QProcess &process : background)
            QVERIFY(process.waitForFinished(10000));
        // As the README says: the watch ends with the program, without a word.
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);
        QCOMPARE(watch.readAllStandardError(), QByteArray());
    }

    // The entry the README's step chooses is one the program shows: a click on the line
    // window's Insert button pops up the main window's Action menu.
    void readmeStepChoosesAnEntryOfTheInsertButton()
    {
        QString error;
        const QString section
            = E2e::readmeSection(QStringLiteral("### Ring a simulated line"), QStringLiteral("## "), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        static const QRegularExpression choice(QStringLiteral("Insert button and choose \"([^\"]+)\""));
        const QString chosen = choice.match(section).captured(1);
        QVERIFY(!chosen.isEmpty());
        ProgramFolderFixture fixture(2);
        const MainForm *main = loadMainWindow();
        QStringList captions;
        for (const QAction *entry : main->mInsertAction)
            captions.append(entry->iconText());
        unloadMainWindows();
        QVERIFY2(captions.contains(chosen), qPrintable(chosen + QStringLiteral(" is not in ") + captions.join(u',')));
    }
};

QTEST_MAIN(TestReadmeConsole)
#include "tst_readme_console.moc"
