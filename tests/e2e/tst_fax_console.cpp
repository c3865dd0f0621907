// A fax machine calls the installed edition-4 program through the line console: the line's
// answering script answers, plays its greeting and hears the machine's calling tone, which
// the line's trace notes; the caller's hang-up ends the machine's call with its reason.

#include "core/app_state.h"
#include "core/settings.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "e2e_support.h"

#include <QFile>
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
        QVERIFY(m_installed.startConsole(
            fax, { QStringLiteral("send-fax"), QStringLiteral("1"), page, QStringLiteral("--from"), QStringLiteral("5550166") }));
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

        QCOMPARE(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }).exitCode, 0);
        QVERIFY(fax.waitForFinished(60000));
        QCOMPARE(fax.exitCode(), 1);
        QVERIFY2(fax.readAllStandardError().contains("parlomax-line: line 1 "), "the reason names the line");

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestFaxConsole)
#include "tst_fax_console.moc"
