// The installed edition-4 program sends its queued faxes: line 1 owns the fax device, a row
// naming a missing page file is closed without a call, and the next due row is dialled to a
// simulated fax machine; the line console's watch saves what the machine received. A send cut
// short by a stop goes again, one cut short by a kill is closed. A page file that lies about
// its size closes its row with the reason.

#include "core/app_state.h"
#include "core/settings.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "console_watch.h"
#include "e2e_support.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

constexpr int kFaxEndMs = 180000;
const QString kNumber = QStringLiteral("5550196");

} // namespace

class TestFaxSendingConsole : public QObject {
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
        QString error;
        QVERIFY2(E2e::autoActivateOnLineOne(script, m_installed.program() + QStringLiteral("scripts/answer.cfe"),
                     &error, QStringLiteral("Simulated Voice Modem 1")),
            qPrintable(error));
        const std::pair<const char *, const char *> settings[] = { { "settings/faxdevice", "Simulated Voice Modem 1" },
            { "fax/outsideline", "9" }, { "fax/localid", "+1 555 0111" } };
        for (const auto &[key, value] : settings) {
            const QString name = QString::fromLatin1(key);
            Settings::write(name.section(u'/', 0, 0), name.section(u'/', 1), QString::fromLatin1(value));
        }
    }

    void queuedFaxReachesTheMachine()
    {
        const QString fixture = m_installed.program() + QStringLiteral("faxout/zrf1.tif");
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        QVERIFY(FaxFixture::writeFaxTiff(fixture));
        const QString missing = m_installed.program() + QStringLiteral("faxout/zrf7.tif");
        QVERIFY(E2e::queueFax(kNumber, missing + QStringLiteral("+"), QString()));
        QVERIFY(E2e::queueFax(kNumber, fixture + QStringLiteral("+"), QStringLiteral("Urgent!")));

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);
        const QString saved = m_installed.root() + QStringLiteral("/received");
        QProcess watch;
        QVERIFY(m_installed.startConsole(
            watch, { QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("--save"), saved }));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardError()).contains("watching line 1"), 10000);

        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("fax-received 3")),
            kFaxEndMs);
        QVERIFY2(events.contains(QStringLiteral("dial 9,5550196")), qPrintable(events.join(u'\n')));
        const E2e::FaxOutcome first = E2e::faxOutcomes().value(0);
        QCOMPARE(std::make_pair(first.status, first.lastTry),
            std::make_pair(QStringLiteral("send failed,") + missing + QStringLiteral(" does not exist."), 1));

        const auto received = FaxFixture::faxPageRows(saved + QStringLiteral("/001.tif"));
        const auto original = FaxFixture::faxPageRows(fixture);
        QCOMPARE(received.size(), 3);
        const int band = received.at(1).size() - original.at(0).size();
        QVERIFY(band > 0);
        QCOMPARE(received.at(1).mid(band), original.at(0));
        QCOMPARE(received.at(2).mid(band), original.at(1));

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(watch.waitForFinished(10000));
    }

    // The line sends while its far end holds the fax call unanswered. A kill (SIGKILL) then:
    // at the next start its row is closed with the reason, since the fax may have gone. A stop
    // (SIGTERM): the try does not count, and the next start sends the row. Nothing of either
    // end's fax stays in the system's temporary folder nor in the program folder's temp/.
    void aSendCutShortGoesAgainAfterAStopAndIsClosedAfterAKill()
    {
        const QString systemTemp = m_installed.root() + QStringLiteral("/system-temp");
        QVERIFY(QDir().mkpath(systemTemp));
        m_installed.setEnvironment(QStringLiteral("TMPDIR"), systemTemp);
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        const QString pages = m_installed.program() + QStringLiteral("faxout/zrf3.tif");
        QVERIFY(FaxFixture::writeFaxTiff(pages));
        const qsizetype killed = E2e::faxOutcomes().size();
        const qsizetype stopped = killed + 1;
        for (int row = 0; row < 2; ++row)
            QVERIFY(E2e::queueFax(kNumber, pages + QStringLiteral("+"), QString()));
        QProcess program;
        // Started, and sending the first row the poll takes, to a far end that does not answer.
        const auto sendingAndHeld = [&] {
            if (!m_installed.start(program)
                || !QTest::qWaitFor(
                    [&] {
                        return m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1;
                    },
                    30000)
                || m_installed
                        .console({ QStringLiteral("far-end"), QStringLiteral("1"), QStringLiteral("answer-after"),
                            QStringLiteral("3600") })
                        .exitCode
                    != 0)
                return false;
            QProcess watch;
            QStringList events;
            const bool dialled = startWatch(m_installed, watch)
                && watchShows(watch, &events, QStringLiteral("dial 9,5550196"), kFaxEndMs);
            watch.kill();
            watch.waitForFinished(10000);
            return dialled;
        };

        QVERIFY(sendingAndHeld());
        QCOMPARE(E2e::faxOutcomes().value(killed).lastTry, 1);
        program.kill();
        QVERIFY(program.waitForFinished(60000));

        QVERIFY(sendingAndHeld());
        const E2e::FaxOutcome closed = E2e::faxOutcomes().value(killed);
        QCOMPARE(std::make_pair(closed.status, closed.lastTry),
            std::make_pair(QStringLiteral("send failed,the program ended during the send"), 1));
        QCOMPARE(E2e::faxOutcomes().value(stopped).lastTry, 1);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const E2e::FaxOutcome kept = E2e::faxOutcomes().value(stopped);
        QCOMPARE(std::make_pair(kept.status, kept.lastTry), std::make_pair(QStringLiteral("pending"), 0));

        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::faxOutcomes().value(stopped).status == QStringLiteral("send ok"), kFaxEndMs);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(E2e::faxOutcomes().value(killed).status, closed.status);
        QCOMPARE(QDir(systemTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QDir(m_installed.program() + QStringLiteral("temp")).entryList(QDir::Files), QStringList());
    }

    // A page file that claims a page of 2^31 rows closes its row with the reason; the program
    // goes on (it is no crash to start again into) and still answers its line console.
    void aLyingPageFileClosesItsRow()
    {
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        const QString lying = m_installed.program() + QStringLiteral("faxout/zrf2.tif");
        QFile file(lying);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(FaxFixture::rawTiff({ { 1728, 0x7FFFFFFF, 1, 204, 196, 16 } })) > 0);
        file.close();
        QVERIFY(E2e::queueFax(kNumber, lying + QStringLiteral("+"), QString()));
        const qsizetype row = E2e::faxOutcomes().size() - 1;

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::faxOutcomes().value(row).status != QStringLiteral("pending"), kFaxEndMs);
        const E2e::FaxOutcome outcome = E2e::faxOutcomes().value(row);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode, 1);
        QVERIFY2(outcome.status.startsWith(QStringLiteral("send failed,")), qPrintable(outcome.status));
        QCOMPARE(outcome.lastTry, outcome.totalTries);
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(outcome.status.startsWith(QStringLiteral("send failed,page 1 of zrf2.tif is 2147483647 rows, more "
                                                          "than the 9168 rows")),
            qPrintable(outcome.status));
    }
};

QTEST_GUILESS_MAIN(TestFaxSendingConsole)
#include "tst_fax_sending_console.moc"
