// A fax machine calls the installed edition-4 program through the line console: the line's
// answering script answers, plays its greeting and hears the machine's calling tone, which
// the line's trace notes, and receives the page into box100; a line that auto-runs the
// default fax script receives each fax into box100 under the next name.

#include "core/app_state.h"
#include "core/settings.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "console_watch.h"
#include "e2e_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFaxConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4); // its settings root
        gProgramDir = m_installed.program();
        ScriptModel script;
        DefaultScripts::fillAnswerPhoneFlow(script);
        script.Actions[1].Param[1] = QStringLiteral("1"); // answers at the first ring
        QString error;
        QVERIFY2(E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/answer.cfe"),
                     &error, QStringLiteral("Simulated Voice Modem 1")),
            qPrintable(error));
        Settings::write(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("1"));
    }

    void lineHearsTheFaxMachine()
    {
        const QString page = m_installed.root() + QStringLiteral("/page.tif");
        QVERIFY(FaxFixture::writeFaxTiff(page, { 1, 1728, 200, false }));
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);
        // The line is active once its device is in the stack.
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) > 0, 30000);

        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardError()).contains("watching line 1"), 10000);

        QProcess fax;
        QVERIFY(m_installed.startConsole(fax,
            { QStringLiteral("send-fax"), QStringLiteral("1"), page, QStringLiteral("--from"),
                QStringLiteral("5550166") }));
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("fax-tone")),
            60000);
        QCOMPARE(events.value(0), QStringLiteral("ring"));
        QCOMPARE(events.value(1), QStringLiteral("answer"));
        const qsizetype play = events.indexOf(QRegularExpression(QStringLiteral("play .+"))); // whole-entry match
        QVERIFY2(play > 1 && play < events.indexOf(QStringLiteral("fax-tone")), qPrintable(events.join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(contentsOf(m_installed.program() + QStringLiteral("debugIndex 1.txt"))
                                     .contains("A fax has been detected!!!"),
            30000);

        QVERIFY(fax.waitForFinished(60000));
        QCOMPARE(fax.exitCode(), 0);
        QVERIFY(fax.readAllStandardOutput().startsWith("sent 1 pages to line 1"));
        const QString image = m_installed.program() + QStringLiteral("messages/box100/f0001.tif");
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(page, image, &difference), qPrintable(difference));
        // The fax became a message (its marker is written last); the next test starts on an
        // empty mailbox.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(image.chopped(3) + QStringLiteral("new")), 30000);
        for (const char *extension : { "tif", "new", "vif", "txt" })
            QFile::remove(image.chopped(3) + QLatin1String(extension));

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }
    void defaultFaxScriptReceivesEachFax()
    {
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        // In place of the answering script that line 1 auto-runs.
        QString error;
        QByteArray bytes;
        QVERIFY2(ScriptFile::encode(ScriptFile::contentOf(script), bytes, &error)
                && ScriptFile::writeFile(m_installed.program() + QStringLiteral("scripts/answer.cfe"), bytes, &error),
            qPrintable(error));
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0111"));
        const QString pages = m_installed.root() + QStringLiteral("/two-pages.tif");
        QVERIFY(FaxFixture::writeFaxTiff(pages));
        // The last run's device row would pass for this run's line.
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM tapidevicestack")));
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) > 0, 30000);
        // Each machine's outcome is told before its call's end, whoever hangs up first.
        QProcess watch;
        QVERIFY(startWatch(m_installed, watch));
        const QStringList withCaller { QStringLiteral("send-fax"), QStringLiteral("1"), pages, QStringLiteral("--from"),
            QStringLiteral("5550177"), QStringLiteral("--ident"), QStringLiteral("+1 555 0177") };
        const QStringList withoutCaller { QStringLiteral("send-fax"), QStringLiteral("1"), pages,
            QStringLiteral("--ident"), QStringLiteral("+1 555 0177") };
        // The second machine sends no caller number: its message has an empty caller line.
        const struct {
            const char *name;
            const QStringList &sendFax;
            QByteArray vif;
            QByteArray txt;
        } faxes[] = {
            { "f0001.tif", withCaller, "5550177\r\n+1 555 0177\r\n 2 \r\n",
                "Caller ID: 5550177\r\nRemote ID : +1 555 0177\r\nNumber of Pages : 2\r\n" },
            { "f0002.tif", withoutCaller, "\r\n+1 555 0177\r\n 2 \r\n",
                "Remote ID : +1 555 0177\r\nNumber of Pages : 2\r\n" },
        };
        for (const auto &[name, sendFax, vif, txt] : faxes) {
            // Until the line notices the last fax machine has hung up, it answers busy. A try
            // on a free line sends a fax, so the tries stop at the first one not answered busy.
            ConsoleRun sent;
            const auto &command = sendFax;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    sent = m_installed.console(command);
                    return !sent.err.contains(QStringLiteral("is busy"));
                },
                60000));
            QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
            QCOMPARE(sent.out.trimmed(), QStringLiteral("sent 2 pages to line 1 (remote ID +1 555 0111)"));
            QString difference;
            const QString image = m_installed.program() + QStringLiteral("messages/box100/") + QLatin1String(name);
            QVERIFY2(FaxFixture::sameFaxRows(pages, image, &difference), qPrintable(difference));
            // The fax is a new message of the mailbox, with the caller's and the machine's details.
            const QString stem = image.chopped(3);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(stem + QStringLiteral("new")), 30000);
            QCOMPARE(E2e::readFile(stem + QStringLiteral("vif")), vif);
            QCOMPARE(E2e::readFile(stem + QStringLiteral("txt")), txt);
        }
        QStringList events;
        QVERIFY(QTest::qWaitFor(
            [&] {
                events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
                return events.filter(QStringLiteral("disconnect")).size() == 2;
            },
            60000));
        QStringList ends;
        for (const QString &event : std::as_const(events)) {
            if (event.startsWith(QLatin1String("fax-")) || event.startsWith(QLatin1String("disconnect")))
                ends.append(event.section(u' ', 0, event.startsWith(QLatin1String("fax-")) ? 1 : 0));
        }
        QCOMPARE(ends, QStringList({ "fax-sent 2", "disconnect", "fax-sent 2", "disconnect" }));
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestFaxConsole)
#include "tst_fax_console.moc"
