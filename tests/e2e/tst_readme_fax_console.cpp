// The README's "Send faxes" and its "A fax from line 1 to line 2", followed as written: their
// shell commands are taken from README.md and run by bash in order, with HOME the folder that
// holds the installed edition-4 program as the README names it. The lines are set up as each
// section's steps leave them (the fax device, the scripts activated on the lines, kept as
// auto-run rows); nothing else is set, as for a new user.
// In "Send faxes" the watch sees the dial and saves the fax, whose pages are the cover and the
// user's page file under their header lines, and the queued row ends sent. From line 1 to line 2
// the page file the user copied into faxout/ arrives in mailbox 100, and the README's query
// reads the row sent. Each section's hand-queued row (one try, and three), its send cut short by
// a kill, is closed with the reason at the next start, which clears what the send left in temp/.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "fax/client/fax_send_log.h"
#include "fax/queue/fax_queue.h"
#include "script/action_builders.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "e2e_support.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <list>

namespace {

constexpr int kFaxEndMs = 180000;

struct ShellCommand {
    QString command; // one command, over several lines when the README continues it
    bool background = false;
};

// The commands of the README's command blocks from `heading` up to the next line that begins
// with `nextHeading`: a line indented by four spaces begins one, a line indented further
// continues it.
QList<ShellCommand> readmeShellCommands(const QString &heading, const QString &nextHeading, QString *error)
{
    QList<ShellCommand> commands;
    for (const QString &line : E2e::readmeSection(heading, nextHeading, error).split(u'\n')) {
        if (line.startsWith(QStringLiteral("     ")) && !commands.isEmpty())
            commands.last().command += u'\n' + line.mid(4);
        else if (line.startsWith(QStringLiteral("    ")))
            commands.append({ line.mid(4) });
    }
    for (ShellCommand &command : commands) {
        command.command = command.command.trimmed();
        command.background = command.command.endsWith(u'&');
        if (command.background)
            command.command.chop(1);
    }
    return commands;
}

// Lays the program out as a person set it up before the start: edition 4's settings root, and
// line 1 chosen to send faxes with Setup > Fax.
bool setUpEditionFour(InstalledProgram &installed)
{
    if (!installed.install(4, QStringLiteral("parlomax-edition-4")))
        return false;
    installed.setEnvironment(QStringLiteral("HOME"), installed.root());
    if (!E2e::useInstalledProgram(installed))
        return false;
    applyEdition(4); // its settings root
    gProgramDir = installed.program();
    // What Setup > Fax stores when line 1 is chosen to send faxes.
    Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), QStringLiteral("Simulated Voice Modem 1"));
    return true;
}

// Runs the README's commands in order, in the folder that holds the program; a command run in
// the background stays running in `background`, to be read and ended.
void runCommands(
    const InstalledProgram &installed, const QList<ShellCommand> &commands, std::list<QProcess> &background)
{
    const auto startShell = [&installed](QProcess &shell, const ShellCommand &command) {
        shell.setProcessEnvironment(installed.environment());
        shell.setWorkingDirectory(installed.root());
        shell.start(QStringLiteral("bash"),
            { QStringLiteral("-e"), QStringLiteral("-c"),
                (command.background ? QStringLiteral("exec ") : QString()) + command.command });
        return shell.waitForStarted();
    };
    for (const ShellCommand &command : commands) {
        if (command.background) {
            QProcess &shell = background.emplace_back();
            QVERIFY2(startShell(shell, command), qPrintable(command.command));
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += shell.readAllStandardError()).contains("watching line"), 10000);
            continue;
        }
        QProcess shell;
        QVERIFY2(startShell(shell, command), qPrintable(command.command));
        QVERIFY(shell.waitForFinished(60000));
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
            qPrintable(command.command + u'\n' + QString::fromUtf8(shell.readAllStandardError())));
    }
}

// The program runs, its line 1 waits for calls and its folder is laid out, as when a person
// types the README's commands.
void startAndWaitForLineOne(const InstalledProgram &installed, QProcess &program, int activeLines)
{
    QVERIFY(installed.start(program));
    QTRY_VERIFY_WITH_TIMEOUT(installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == activeLines
            && QFileInfo(installed.program() + QStringLiteral("faxout")).isDir(),
        30000);
}

} // namespace

class TestReadmeFaxConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    InstalledProgram m_lineToLine;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpEditionFour(m_installed));
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        QString error;
        QVERIFY2(E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/fax.cfe"), &error,
                     QStringLiteral("Simulated Voice Modem 1")),
            qPrintable(error));
    }

    void readmeCommandsSendTheFax()
    {
        QString error;
        const QList<ShellCommand> commands
            = readmeShellCommands(QStringLiteral("## Send faxes"), QStringLiteral("#"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(commands.size(), 3);
        // The user's picture to fax, in the folder the commands run in: two fine fax pages.
        const QString page = m_installed.root() + QStringLiteral("/page.tif");
        QVERIFY(FaxFixture::writeFaxTiff(page));

        QProcess program;
        startAndWaitForLineOne(m_installed, program, 1);
        if (QTest::currentTestFailed())
            return;
        std::list<QProcess> background;
        runCommands(m_installed, commands, background);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(background.size(), size_t(1));

        // The row queued by hand has the requested time the Send Log shows.
        QList<FaxQueueRow> queued;
        bool read = false;
        {
            const QSqlDatabase db = Db::open(QStringLiteral("readme queued"), Db::faxPath());
            queued = FaxQueue::allRows(db, FaxQueue::Table::Faxes, &read);
        }
        Db::close(QStringLiteral("readme queued"));
        QVERIFY(read);
        QCOMPARE(queued.size(), 1);
        const QString shownTime = FaxSendLog::entryOf(queued.first()).shownTime;
        QVERIFY2(shownTime.endsWith(QStringLiteral("-01-2000 00:00")), qPrintable(shownTime));

        QProcess &watch = background.front();
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("fax-received 3")),
            kFaxEndMs);
        QVERIFY2(events.contains(QStringLiteral("dial 5550196")), qPrintable(events.join(u'\n')));

        // received/001.tif: the cover, then the page file's two pages row for row, each under
        // the same band of header rows.
        const auto received = FaxFixture::faxPageRows(m_installed.root() + QStringLiteral("/received/001.tif"));
        const auto original = FaxFixture::faxPageRows(page);
        QCOMPARE(received.size(), 3);
        const int band = received.at(1).size() - original.at(0).size();
        QVERIFY(band > 0);
        QCOMPARE(received.at(0).size(), band + 2292);
        for (int p = 0; p < 3; ++p) {
            const auto bandRows = received.at(p).mid(0, band);
            QVERIFY2(std::any_of(bandRows.begin(), bandRows.end(),
                         [](const QByteArray &row) { return FaxFixture::blackPixels(row) > 0; }),
                "the header line shows");
        }
        QCOMPARE(received.at(1).mid(band), original.at(0));
        QCOMPARE(received.at(2).mid(band), original.at(1));

        // The row ends sent, its one try used, with the pages sent.
        QList<E2e::FaxOutcome> rows;
        QTRY_VERIFY_WITH_TIMEOUT((rows = E2e::faxOutcomes()).value(0).status == QStringLiteral("send ok"), 30000);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).lastTry, 1);
        QCOMPARE(rows.at(0).totalTries, 1);
        QCOMPARE(rows.at(0).pages, 3);

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }

    void aHandQueuedRowKilledMidSendIsClosedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("farEndHolds");
        QTest::addColumn<QString>("sending");
        QTest::addColumn<int>("tries");
        QTest::newRow("one try, the far machine holding the call")
            << QStringLiteral("## Send faxes") << true << QStringLiteral("dial 5550196") << 1;
        QTest::newRow("three tries, line 2 ringing unanswered")
            << QStringLiteral("### A fax from line 1 to line 2") << false << QStringLiteral("ring") << 3;
    }
    // The README's row, queued by hand, while the far end has not answered: the program is
    // killed (SIGKILL) mid-send. Its next start closes the row with the reason and every try
    // counted, whatever tries it had left, since the fax may have gone; line 1's error log names
    // it, and what the send left in temp/ is cleared.
    void aHandQueuedRowKilledMidSendIsClosedAtTheNextStart()
    {
        QFETCH(QString, section);
        QFETCH(bool, farEndHolds);
        QFETCH(QString, sending);
        QFETCH(int, tries);
        QString error;
        const QList<ShellCommand> commands = readmeShellCommands(section, QStringLiteral("#"), &error).mid(0, 3);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(commands.size(), 3);
        QVERIFY2(commands.at(2).command.contains(QStringLiteral("zrf1.tif+', %1, 0,").arg(tries)),
            qPrintable(commands.at(2).command));
        InstalledProgram installed;
        QVERIFY(setUpEditionFour(installed));
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        QVERIFY2(E2e::autoActivateOnLineOne(script, installed.program() + QStringLiteral("scripts/fax.cfe"), &error,
                     QStringLiteral("Simulated Voice Modem 1")),
            qPrintable(error));
        QVERIFY(FaxFixture::writeFaxTiff(installed.root() + QStringLiteral("/page.tif")));

        QProcess program;
        startAndWaitForLineOne(installed, program, 1);
        if (QTest::currentTestFailed())
            return;
        if (farEndHolds)
            QCOMPARE(installed
                         .console({ QStringLiteral("far-end"), QStringLiteral("1"), QStringLiteral("answer-after"),
                             QStringLiteral("3600") })
                         .exitCode,
                0);
        std::list<QProcess> background;
        runCommands(installed, commands, background);
        if (QTest::currentTestFailed())
            return;
        QProcess &watch = background.front();
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(sending),
            kFaxEndMs);
        program.kill();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
        const QDir temp(installed.program() + QStringLiteral("temp"));
        QVERIFY2(!temp.entryList({ QStringLiteral("faxsend-*.tif") }, QDir::Files).isEmpty(),
            qPrintable(temp.entryList(QDir::Files).join(u' ')));
        QCOMPARE(E2e::faxOutcomes().value(0).lastTry, 1);

        QVERIFY(installed.start(program));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::faxOutcomes().value(0).status,
            QStringLiteral("send failed,the program ended during the send"), kFaxEndMs);
        const E2e::FaxOutcome closed = E2e::faxOutcomes().value(0);
        QCOMPARE(std::make_pair(closed.lastTry, closed.totalTries), std::make_pair(tries, tries));
        QCOMPARE(temp.entryList(QDir::Files), QStringList());
        // The row is closed first; its line in the log follows.
        const QString logPath = installed.program() + QStringLiteral("debugerrIndex 1.txt");
        QTRY_VERIFY2_WITH_TIMEOUT(E2e::readFile(logPath).contains("Fax 1 was being sent when the program ended"),
            E2e::readFile(logPath).constData(), kFaxEndMs);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }

    // Steps 3 and 4 build, on each line, File > New Script with "Receive Fax" inserted under its
    // first action; the test keeps them as auto-run rows, which activate them as "Not Active" does.
    void readmeWalkThroughFaxesFromLineOneToLineTwo()
    {
        QString error;
        const QString section
            = E2e::readmeSection(QStringLiteral("### A fax from line 1 to line 2"), QStringLiteral("#"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(section.contains(
            QStringLiteral("`bash scripts/run.sh --edition 4` (program folder `~/parlomax-edition-4`)")));
        QVERIFY(section.contains(QStringLiteral("Insert button and choose \"Receive Fax\"")));
        const QList<ShellCommand> commands
            = readmeShellCommands(QStringLiteral("### A fax from line 1 to line 2"), QStringLiteral("#"), &error);
        QCOMPARE(commands.size(), 4);
        const ShellCommand query = commands.last();
        QVERIFY2(
            query.command.startsWith(QStringLiteral("sqlite3 ")) && query.command.contains(QStringLiteral("SELECT")),
            qPrintable(query.command));

        QVERIFY(setUpEditionFour(m_lineToLine));
        for (const int line : { 1, 2 }) {
            ScriptModel script;
            DefaultScripts::fillAnsweringScript(script);
            QVERIFY(ActionBuilders::InsertReceiveFax(script, 1) > 0);
            QVERIFY2(E2e::autoActivateOnDevice(script,
                         m_lineToLine.program() + QStringLiteral("scripts/fax%1.cfe").arg(line),
                         QStringLiteral("Simulated Voice Modem %1").arg(line), &error),
                qPrintable(error));
        }
        // The user's page, in the folder the commands run in: two fine fax pages.
        QVERIFY(FaxFixture::writeFaxTiff(m_lineToLine.root() + QStringLiteral("/page.tif")));

        QProcess program;
        startAndWaitForLineOne(m_lineToLine, program, 2);
        if (QTest::currentTestFailed())
            return;
        std::list<QProcess> background;
        runCommands(m_lineToLine, commands.mid(0, 3), background);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(background.size(), size_t(1));

        // Line 2 takes the call from line 1's number and keeps the pages in mailbox 100.
        const QString box = m_lineToLine.program() + QStringLiteral("messages/box100/");
        QTRY_VERIFY_WITH_TIMEOUT(E2e::readFile(box + QStringLiteral("f0001.vif")).startsWith("5550101"), kFaxEndMs);
        QCOMPARE(FaxFixture::faxPageRows(box + QStringLiteral("f0001.tif")).size(), 2);
        QProcess &watch = background.front();
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("answer")),
            30000);
        QVERIFY2(events.indexOf(QStringLiteral("ring")) >= 0
                && events.indexOf(QStringLiteral("ring")) < events.indexOf(QStringLiteral("answer")),
            qPrintable(events.join(u'\n')));

        // The README's query, once the row is closed: sent at the first try, all tries counted.
        QTRY_COMPARE_WITH_TIMEOUT(E2e::faxOutcomes().value(0).status, QStringLiteral("send ok"), 30000);
        QProcess shell;
        shell.setProcessEnvironment(m_lineToLine.environment());
        shell.setWorkingDirectory(m_lineToLine.root());
        shell.start(QStringLiteral("bash"), { QStringLiteral("-e"), QStringLiteral("-c"), query.command });
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), QStringLiteral("send ok|3|3|2"));

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestReadmeFaxConsole)
#include "tst_readme_fax_console.moc"
