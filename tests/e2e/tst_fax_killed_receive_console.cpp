// The installed edition-4 program is killed (kill -9) while line 2 receives a six-page fax from
// line 1, as the README's "A fax from line 1 to line 2" sets it up: the image holds the pages
// stored so far and nothing else says it is a fax. The next start completes it: its companions
// name the caller and the pages it holds and say the program ended during it, it is marked
// unread, and the error log names it.

#include "platform/fax/fax_pages.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "fax_between_lines.h"

#include <QImage>
#include <QProcess>
#include <QTest>

class TestFaxKilledReceiveConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        QString error;
        QVERIFY2(FaxBetweenLines::setUp(m_installed, &error), qPrintable(error));
    }

    void aFaxTheProgramEndedDuringIsCompletedAtTheNextStart()
    {
        const QString pages = m_installed.program() + QStringLiteral("faxout/zrf1.tif");
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        FaxFixture::Pages six;
        six.count = 6;
        six.rows = 1200;
        six.dense = true;
        QVERIFY(FaxFixture::writeFaxTiff(pages, six));
        QVERIFY(FaxBetweenLines::queueToLineTwo(pages + QStringLiteral("+")) > 0);

        QProcess program;
        QVERIFY(m_installed.start(program));
        const QString image = m_installed.program() + QStringLiteral("messages/box100/f0001.tif");
        QTRY_VERIFY_WITH_TIMEOUT(Fax::countTiffPages(image) >= 2, 180000);
        program.kill();
        QVERIFY(program.waitForFinished(30000));
        int kept = 0;
        QVERIFY(Fax::readTiffPages(image, [&kept](const QImage &, int, int) { return ++kept > 0; }));
        QVERIFY2(kept >= 2 && kept < 6, qPrintable(QString::number(kept)));
        const QString stem = image.chopped(3);
        QVERIFY(!QFile::exists(stem + QStringLiteral("txt")) && !QFile::exists(stem + QStringLiteral("new")));

        QVERIFY(m_installed.start(program));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(stem + QStringLiteral("txt")),
            "Caller ID: 5550101\r\nRemote ID : +1 555 0111\r\nNumber of Pages : " + QByteArray::number(kept)
                + "\r\nThe program ended during this fax; it was kept at the next start\r\n",
            60000);
        QCOMPARE(E2e::readFile(stem + QStringLiteral("vif")),
            "5550101\r\n+1 555 0111\r\n " + QByteArray::number(kept) + " \r\n");
        QVERIFY(QFile::exists(stem + QStringLiteral("new")));
        const QString errorLog = m_installed.program() + QStringLiteral("debugerrmain.txt");
        QTRY_VERIFY2_WITH_TIMEOUT(E2e::readFile(errorLog).contains("The program ended during the receive of"),
            E2e::readFile(errorLog).constData(), 30000);
        QVERIFY(E2e::readFile(errorLog).contains("Caller ID: 5550101"));

        program.terminate();
        QVERIFY(program.waitForFinished(60000));
    }
};

QTEST_GUILESS_MAIN(TestFaxKilledReceiveConsole)
#include "tst_fax_killed_receive_console.moc"
