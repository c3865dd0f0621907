// The installed edition-4 program faxes from one of its lines to another: line 1 owns the fax
// device, lines 1 and 3 run the default fax script, and a queued row to line 3's number ends
// in box100; a row to line 2 while the line console rings it is retried a minute later.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "e2e_support.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

namespace {

// Upper bound in milliseconds, three minutes, for each wait on a queued row; the waits poll and
// end as soon as their condition holds.
constexpr int kFaxEndMs = 180000;
const QString kQueue = QStringLiteral("e2e line fax queue");

// What one row of the fax queue says at the moment it is read. A row that isn't found leaves the
// defaults, so a lastTry of -1 differs from the 0 of a row not yet tried.
struct RowOutcome {
    QString status;
    int lastTry = -1;
    QString pages;
    QDateTime nextAttempt;
};

// Inserts a pending row whose send time is the start of 2000, long past, so it need not wait for
// its hour. Returns the new row's id, or 0 when the insert fails. The id is read back as the
// highest one, which holds as long as nothing else inserts in between.
qint32 queueFaxTo(const QString &number, const QString &attachments, int totalTries)
{
    qint32 faxid = 0;
    {
        // The inner block ends this handle's life before the connection is closed: Qt wants no
        // database or query object alive on a connection being removed.
        QSqlDatabase db = Db::open(kQueue, Db::faxPath());
        if (Db::exec(db,
                QStringLiteral("INSERT INTO faxes (tofax, coverpage, resolution, fromname, attachments, total_tries, "
                               "last_try, current_status, a_send_year, a_send_month, a_send_day, a_send_hour, "
                               "a_send_minutes) VALUES (?, '', 'fine', 'Ann Lee', ?, ?, 0, 'pending', '2000', '1', "
                               "'1', '0', '0')"),
                { number, attachments, totalTries }))
            faxid = Db::scalar(db, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
    }
    Db::close(kQueue);
    return faxid;
}

RowOutcome outcomeOf(qint32 faxid)
{
    RowOutcome outcome;
    {
        QSqlDatabase db = Db::open(kQueue, Db::faxPath());
        QSqlQuery query = Db::select(db,
            QStringLiteral("SELECT current_status, last_try, pages, a_send_year, a_send_month, a_send_day, "
                           "a_send_hour, a_send_minutes FROM faxes WHERE faxid = ?"),
            { faxid });
        if (query.next()) {
            outcome.status = query.value(0).toString();
            outcome.lastTry = query.value(1).toInt();
            outcome.pages = query.value(2).toString();
            // The row keeps its send time in five columns without seconds, so the result always
            // falls on a whole minute.
            outcome.nextAttempt = QDateTime(
                QDate(query.value(3).toInt(), query.value(4).toInt(), query.value(5).toInt()),
                QTime(query.value(6).toInt(), query.value(7).toInt()));
        }
    }
    Db::close(kQueue);
    return outcome;
}

// Cuts the clock to the minute so it compares with a row's send time: 14:07:42 becomes 14:07:00.
QDateTime thisMinute()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
}

} // namespace

class TestFaxBetweenLinesConsole : public QObject {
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
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        for (const int line : { 1, 3 }) {
            QString error;
            QVERIFY2(E2e::autoActivateOnDevice(script,
                         m_installed.program() + QStringLiteral("scripts/fax%1.cfe").arg(line),
                         QStringLiteral("Simulated Voice Modem %1").arg(line), &error),
                qPrintable(error));
        }
        const std::pair<const char *, const char *> settings[]
            = { { "settings/faxdevice", "Simulated Voice Modem 1" }, { "fax/localid", "+1 555 0111" } };
        for (const auto &[key, value] : settings) {
            const QString name = QString::fromLatin1(key);
            // The key splits at its first slash: "settings/faxdevice" gives section "settings" and
            // name "faxdevice".
            Settings::write(name.section(u'/', 0, 0), name.section(u'/', 1), QString::fromLatin1(value));
        }
    }

    void faxGoesToAnotherLineAndABusyLineIsRetried()
    {
        const QString fixture = m_installed.program() + QStringLiteral("faxout/zrf1.tif");
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        QVERIFY(FaxFixture::writeFaxTiff(fixture));
        // Queued before the program starts, and with a single try, so the fax has to go through at
        // the first attempt.
        const qint32 toLineThree = queueFaxTo(QStringLiteral("5550103"), fixture + QStringLiteral("+"), 1);
        QVERIFY(toLineThree > 0);

        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_COMPARE_WITH_TIMEOUT(outcomeOf(toLineThree).status, QStringLiteral("send ok"), kFaxEndMs);
        QCOMPARE(outcomeOf(toLineThree).lastTry, 1);
        QCOMPARE(outcomeOf(toLineThree).pages, QStringLiteral("2"));
        const QString companion = m_installed.program() + QStringLiteral("messages/box100/f0001.vif");
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(companion), QByteArray("5550101\r\n+1 555 0111\r\n 2 \r\n"), 30000);

        // Line 2 has no window: a call the console leaves ringing there keeps it busy.
        const ConsoleRun ring = m_installed.console({ QStringLiteral("ring"), QStringLiteral("2"),
            QStringLiteral("--rings"), QStringLiteral("100"), QStringLiteral("--no-wait") });
        QCOMPARE(ring.exitCode, 0);
        const QDateTime before = thisMinute();
        const qint32 toLineTwo = queueFaxTo(QStringLiteral("5550102"), fixture + QStringLiteral("+"), 3);
        // The attempt counts from its dial on; the status changes when its outcome is written.
        QTRY_VERIFY_WITH_TIMEOUT(outcomeOf(toLineTwo).status != QLatin1String("pending"), kFaxEndMs);
        const QDateTime after = thisMinute();
        const RowOutcome retried = outcomeOf(toLineTwo);
        // Three tries in all are the first one and two retries, hence "1 of 2".
        QCOMPARE(retried.status, QStringLiteral("retry 1 of 2, Could not connect to remote fax machine"));
        QCOMPARE(retried.lastTry, 1);
        // The attempt fell somewhere between the two clock readings, so its retry may lie a minute
        // after either. With 14:07 before and 14:08 after, 14:08 and 14:09 both pass.
        QVERIFY2(retried.nextAttempt >= before.addSecs(60) && retried.nextAttempt <= after.addSecs(60),
            qPrintable(retried.nextAttempt.toString()));

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }
};

QTEST_GUILESS_MAIN(TestFaxBetweenLinesConsole)
#include "tst_fax_between_lines_console.moc"
