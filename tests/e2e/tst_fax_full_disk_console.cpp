// The installed edition-4 program faxes six pages from line 1 to line 2, as the README's "A fax
// from line 1 to line 2" sets it up, and the disk under its folder fills once line 2 has stored
// two of them: line 2 does not confirm the third, so the sender's row tells of a failed try and
// waits for its retry; once space is back the kept fax opens with those two pages, its companions name
// the caller and the pages, and line 2's error log says the disk was full and what was lost.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "platform/fax/fax_pages.h"
#include "script/default_scripts.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "e2e_support.h"
#include "full_disk.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTest>

namespace {

constexpr int kFaxEndMs = 180000;
const QString kQueue = QStringLiteral("e2e full disk fax queue");

qint32 queueFaxToLineTwo(const QString &attachments)
{
    qint32 faxid = 0;
    {
        QSqlDatabase db = Db::open(kQueue, Db::faxPath());
        if (Db::exec(db,
                QStringLiteral("INSERT INTO faxes (tofax, coverpage, resolution, fromname, attachments, total_tries, "
                               "last_try, a_send_year, a_send_month, a_send_day, a_send_hour, a_send_minutes) "
                               "VALUES ('5550102', '', 'fine', 'Ann Lee', ?, 3, 0, '2000', '1', '1', '0', '0')"),
                { attachments }))
            faxid = Db::scalar(db, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
    }
    Db::close(kQueue);
    return faxid;
}

QString statusOf(qint32 faxid)
{
    QString status;
    {
        QSqlDatabase db = Db::openReadOnly(kQueue, Db::faxPath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT current_status FROM faxes WHERE faxid = ?"), { faxid });
        if (query.next())
            status = query.value(0).toString();
    }
    Db::close(kQueue);
    return status;
}

} // namespace

class TestFaxFullDiskConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    FullDisk m_disk;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        QVERIFY(m_disk.prepare(m_installed));
        qInfo("full disk made by %s", m_disk.kind() == FullDisk::Kind::Tmpfs ? "a tmpfs" : "the preloaded library");
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4); // its settings root
        gProgramDir = m_installed.program();
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        for (const int line : { 1, 2 }) {
            QString error;
            QVERIFY2(E2e::autoActivateOnDevice(script,
                         m_installed.program() + QStringLiteral("scripts/fax%1.cfe").arg(line),
                         QStringLiteral("Simulated Voice Modem %1").arg(line), &error),
                qPrintable(error));
        }
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), QStringLiteral("Simulated Voice Modem 1"));
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0111"));
    }

    void aPageTheFullDiskCannotTakeIsNotConfirmed()
    {
        const QString pages = m_installed.program() + QStringLiteral("faxout/zrf1.tif");
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        FaxFixture::Pages six;
        six.count = 6;
        six.rows = 1200;
        six.dense = true; // seconds a page: the disk fills while the third arrives
        QVERIFY(FaxFixture::writeFaxTiff(pages, six));
        const qint32 faxid = queueFaxToLineTwo(pages + QStringLiteral("+"));
        QVERIFY(faxid > 0);

        QProcess program;
        QVERIFY(m_installed.start(program));
        QProcess watch;
        QByteArray events;
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (watch.state() == QProcess::NotRunning) {
                    said.clear();
                    m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("2") });
                }
                return (said += watch.readAllStandardError()).contains("watching line 2");
            },
            60000));
        const QString image = m_installed.program() + QStringLiteral("messages/box100/f0001.tif");
        QTRY_VERIFY_WITH_TIMEOUT(Fax::countTiffPages(image) >= 2, kFaxEndMs);
        QVERIFY(m_disk.fill());
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("disconnect"), kFaxEndMs);
        QVERIFY(m_disk.free());

        // The sender knows the fax did not go and tries again a minute later.
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(faxid).startsWith(QLatin1String("retry 1 of 2, ")), 60000);
        QString problem;
        QVERIFY2(Fax::checkFaxTiff(image, &problem), qPrintable(problem));
        int pagesRead = 0;
        QVERIFY2(Fax::readTiffPages(
                     image, [&pagesRead](const QImage &, int, int) { return ++pagesRead > 0; }, &problem),
            qPrintable(problem));
        // Two, unless a page went whole onto the disk while the test was filling it.
        QVERIFY2(pagesRead >= 2 && pagesRead < 6, qPrintable(QString::number(pagesRead)));
        const QByteArray kept = QByteArray::number(pagesRead);
        const QString stem = image.chopped(3);
        QTRY_COMPARE_WITH_TIMEOUT(
            E2e::readFile(stem + QStringLiteral("vif")), "5550101\r\n+1 555 0111\r\n " + kept + " \r\n", 60000);
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(stem + QStringLiteral("txt")),
            "Caller ID: 5550101\r\nRemote ID : +1 555 0111\r\nNumber of Pages : " + kept + "\r\n", 60000);
        QVERIFY(QFile::exists(stem + QStringLiteral("new")));
        const QString errorLog = m_installed.program() + QStringLiteral("debugerrIndex 2.txt");
        QTRY_VERIFY2_WITH_TIMEOUT(
            E2e::readFile(errorLog).contains("The disk was full: 1 page(s) of the fax from 5550101 were lost, the "
                                             + kept + " pages before it are kept in f0001.tif"),
            E2e::readFile(errorLog).constData(), 60000);

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        watch.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestFaxFullDiskConsole)
#include "tst_fax_full_disk_console.moc"
