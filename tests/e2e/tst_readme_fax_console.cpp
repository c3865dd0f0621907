// The README's "Send faxes", followed as written: its shell commands are taken from README.md
// and run by bash in order, with HOME the folder that holds the installed edition-4 program as
// the README names it. Line 1 is set up as the section asks (the fax device, a script
// auto-activated on it); nothing else is set, as for a new user. The watch sees the dial and
// saves the fax, whose pages are the cover and the user's page file under their header lines,
// and the queued row ends sent.

#include "core/app_state.h"
#include "core/settings.h"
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

struct ShellBlock {
    QString command; // one or more lines, as bash takes them
    bool background = false;
};

// The indented command blocks of the README's "Send faxes" (before its first subsection).
QList<ShellBlock> readmeSendFaxBlocks(QString *error)
{
    const QString section = E2e::readmeSection(QStringLiteral("## Send faxes"), QStringLiteral("#"), error);
    QList<ShellBlock> blocks;
    QStringList lines;
    const auto endBlock = [&] {
        if (lines.isEmpty())
            return;
        ShellBlock block;
        block.command = lines.join(u'\n').trimmed();
        block.background = block.command.endsWith(u'&');
        if (block.background)
            block.command.chop(1);
        blocks.append(block);
        lines.clear();
    };
    for (const QString &line : section.split(u'\n')) {
        if (line.startsWith(QStringLiteral("    ")))
            lines.append(line.mid(4));
        else
            endBlock();
    }
    endBlock();
    return blocks;
}

} // namespace

class TestReadmeFaxConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4, QStringLiteral("parlomax-edition-4")));
        m_installed.setEnvironment(QStringLiteral("HOME"), m_installed.root());
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4); // its settings root
        gProgramDir = m_installed.program();
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        QString error;
        QVERIFY2(E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/fax.cfe"), &error,
                     QStringLiteral("Simulated Voice Modem 1")),
            qPrintable(error));
        // What Setup > Fax stores when line 1 is chosen to send faxes.
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), QStringLiteral("Simulated Voice Modem 1"));
    }

    void readmeCommandsSendTheFax()
    {
        QString error;
        const QList<ShellBlock> blocks = readmeSendFaxBlocks(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(blocks.size(), 2);
        // The user's picture to fax, in the folder the commands run in: two fine fax pages.
        const QString page = m_installed.root() + QStringLiteral("/page.tif");
        QVERIFY(FaxFixture::writeFaxTiff(page));

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);
        // The README's commands come once line 1 waits for calls, its program folder laid out.
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1
                && QFileInfo(m_installed.program() + QStringLiteral("faxout")).isDir(),
            30000);

        std::list<QProcess> background;
        const auto startShell = [this](QProcess &shell, const ShellBlock &block) {
            shell.setProcessEnvironment(m_installed.environment());
            shell.setWorkingDirectory(m_installed.root());
            // A command the README runs in the background stays this process, to be read and ended;
            // a block of several commands stops at the first that fails.
            shell.start(QStringLiteral("bash"),
                { QStringLiteral("-e"), QStringLiteral("-c"),
                    (block.background ? QStringLiteral("exec ") : QString()) + block.command });
            return shell.waitForStarted();
        };
        for (const ShellBlock &block : blocks) {
            if (block.background) {
                QProcess &shell = background.emplace_back();
                QVERIFY2(startShell(shell, block), qPrintable(block.command));
                QByteArray said;
                QTRY_VERIFY_WITH_TIMEOUT((said += shell.readAllStandardError()).contains("watching line 1"), 10000);
                continue;
            }
            QProcess shell;
            QVERIFY2(startShell(shell, block), qPrintable(block.command));
            QVERIFY(shell.waitForFinished(60000));
            QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                qPrintable(block.command + u'\n' + QString::fromUtf8(shell.readAllStandardError())));
        }
        QCOMPARE(background.size(), size_t(1));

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
};

QTEST_GUILESS_MAIN(TestReadmeFaxConsole)
#include "tst_readme_fax_console.moc"
