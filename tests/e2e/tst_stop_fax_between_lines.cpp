// The installed edition-4 program is stopped (kill, the closing of its terminal) while line 1
// faxes to line 2, as the README's "A fax from line 1 to line 2" sets it up: the stop costs the
// fax no try, its row counts the pages line 2 confirmed, and line 2's fax of the pages it got
// has its companions before the program has ended, also while another program holds voice.mdb.

#include "platform/fax/fax_pages.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/held_database.h"

#include "fax_between_lines.h"

#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

struct QueueRow {
    QString status;
    int lastTry = -1;
    int pages = -1;
};

QueueRow rowOf(qint32 faxid)
{
    QueueRow row;
    {
        QSqlDatabase db = Db::openReadOnly(FaxBetweenLines::kQueue, Db::faxPath());
        QSqlQuery query = Db::select(
            db, QStringLiteral("SELECT current_status, last_try, pages FROM faxes WHERE faxid = ?"), { faxid });
        if (query.next())
            row = { query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt() };
    }
    Db::close(FaxBetweenLines::kQueue);
    return row;
}

bool emptyQueue()
{
    bool emptied = false;
    {
        QSqlDatabase db = Db::open(FaxBetweenLines::kQueue, Db::faxPath());
        emptied = Db::exec(db, QStringLiteral("DELETE FROM faxes"));
    }
    Db::close(FaxBetweenLines::kQueue);
    return emptied;
}

} // namespace

class TestStopFaxBetweenLines : public QObject {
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

    void init() { QVERIFY(emptyQueue()); }

    void aStopDuringTheFaxCostsItNoTry_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("voiceHeld"); // by another program, through the stop
        QTest::newRow("kill") << int(SIGTERM) << false;
        QTest::newRow("the terminal closed") << int(SIGHUP) << false;
        QTest::newRow("kill, voice.mdb held") << int(SIGTERM) << true;
    }
    void aStopDuringTheFaxCostsItNoTry()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, voiceHeld);
        const QString box = m_installed.program() + QStringLiteral("messages/box100/");
        QDir(box).removeRecursively();
        const QString pages = m_installed.program() + QStringLiteral("faxout/zrf1.tif");
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        FaxFixture::Pages many;
        many.count = 12;
        many.rows = 1200;
        many.dense = true;
        QVERIFY(FaxFixture::writeFaxTiff(pages, many));
        const qint32 faxid = FaxBetweenLines::queueToLineTwo(pages + QStringLiteral("+"));
        QVERIFY(faxid > 0);

        QProcess program;
        QVERIFY(m_installed.start(program));
        const QString image = box + QStringLiteral("f0001.tif");
        QTRY_VERIFY_WITH_TIMEOUT(Fax::countTiffPages(image) >= 2, 180000);
        std::optional<HeldDatabase> another;
        if (voiceHeld) {
            another.emplace(Db::voicePath());
            QVERIFY(another->held());
        }
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY2(program.waitForFinished(120000), "the program still runs after the stop");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        another.reset();

        int kept = 0;
        QVERIFY(Fax::readTiffPages(image, [&kept](const QImage &, int, int) { return ++kept > 0; }));
        QVERIFY2(kept >= 2 && kept < many.count, qPrintable(QString::number(kept)));
        // The try is given back, the row waits as it did, and it counts what line 2 confirmed.
        const QueueRow row = rowOf(faxid);
        QCOMPARE(row.status, QStringLiteral("pending"));
        QCOMPARE(row.lastTry, 0);
        // Line 2 may hold a page whose confirmation had not reached line 1 when the stop came.
        QVERIFY2(row.pages >= 1 && row.pages >= kept - 1 && row.pages <= kept,
            qPrintable(QStringLiteral("%1 of %2").arg(row.pages).arg(kept)));
        // Line 2's fax was completed on the way out, not left for the next start.
        const QString stem = image.chopped(3);
        QCOMPARE(E2e::readFile(stem + QStringLiteral("vif")),
            "5550101\r\n+1 555 0111\r\n " + QByteArray::number(kept) + " \r\n");
        QVERIFY(QFile::exists(stem + QStringLiteral("new")));
        QVERIFY(!E2e::readFile(stem + QStringLiteral("txt")).contains("The program ended during this fax"));
        QVERIFY(!QFile::exists(stem + QStringLiteral("rcv")));
        QVERIFY(emptyQueue());
    }
};

QTEST_GUILESS_MAIN(TestStopFaxBetweenLines)
#include "tst_stop_fax_between_lines.moc"
