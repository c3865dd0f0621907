// The installed edition-4 program faxes six pages from line 1 to line 2, as the README's "A fax
// from line 1 to line 2" sets it up, and the disk under its folder fills once line 2 has stored
// two of them: line 2 does not confirm the third, so the sender's row tells of a failed try and
// waits for its retry; once space is back the kept fax opens with those two pages, its companions name
// the caller and the pages, and line 2's error log says the disk was full and what was lost.

#include "platform/fax/fax_pages.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "fax_between_lines.h"
#include "full_disk.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr int kFaxEndMs = 180000;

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
        QString error;
        QVERIFY2(FaxBetweenLines::setUp(m_installed, &error), qPrintable(error));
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
        const qint32 faxid = FaxBetweenLines::queueToLineTwo(pages + QStringLiteral("+"));
        QVERIFY(faxid > 0);

        QProcess program;
        QVERIFY(m_installed.start(program));
        QProcess watch;
        QByteArray events;
        QVERIFY(FaxBetweenLines::watchLineTwo(m_installed, watch));
        const QString image = m_installed.program() + QStringLiteral("messages/box100/f0001.tif");
        QTRY_VERIFY_WITH_TIMEOUT(Fax::countTiffPages(image) >= 2, kFaxEndMs);
        QVERIFY(m_disk.fill());
        QTRY_VERIFY_WITH_TIMEOUT((events += watch.readAllStandardOutput()).contains("disconnect"), kFaxEndMs);
        QVERIFY(m_disk.free());

        // The sender knows the fax did not go and tries again a minute later.
        QTRY_VERIFY_WITH_TIMEOUT(FaxBetweenLines::statusOf(faxid).startsWith(QLatin1String("retry 1 of 2, ")), 60000);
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
