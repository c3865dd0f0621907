/*
 * Writes CUPS raster jobs to disk, passes them to FaxPrinter::convertRasterJob as an open
 * descriptor and judges the outcome by the returned flag, the RasterJob, the problem text and the
 * files left in the folder. Jobs that should convert, or that break off or have the wrong depth,
 * come from writeRaster. Those with impossible sizes are put together byte by byte from a CUPS
 * header. A converted job is then compared with its source pages by verifyFaxPages.
 */
#include "raster_pages.h"

#include "platform/faxprinter/raster_job.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cups/raster.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The descriptor belongs to this helper: it is closed here whether the job was converted or
// refused.
bool convert(const QString &rasterPath, const QString &target, FaxPrinter::RasterJob *job, QString *problem)
{
    const int fd = ::open(QFile::encodeName(rasterPath).constData(), O_RDONLY);
    const bool done = FaxPrinter::convertRasterJob(fd, target, job, problem);
    ::close(fd);
    return done;
}

} // namespace

// Each data row works in a QTemporaryDir of its own, so the folder listings count that row's files
// alone.
class TestFaxPrinterRaster : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pages of any width become fax pages 1728 wide, row for row; the job's vertical
    // resolution picks fine or standard.
    void pagesBecomeFaxPages_data()
    {
        QTest::addColumn<QList<RasterPage>>("pages");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<bool>("compressed");
        // An empty {} is the default page, 40 rows of 216 bytes, which is 1728 dots at one bit
        // each.
        QTest::newRow("two fine pages") << QList<RasterPage> { {}, {} } << true << false;
        QTest::newRow("two fine pages, compressed") << QList<RasterPage> { {}, {} } << true << true;
        // 1700 is 28 dots short of 1728, so centring leaves 14 on each side; 1800 below is 72 too
        // many, 36 a side. Neither offset is a multiple of 8, so rows cannot be moved by whole
        // bytes.
        QTest::newRow("narrower page centred") << QList<RasterPage> { { 1700, 30, 196, 1 } } << true << false;
        QTest::newRow("wider page cut at both sides, compressed")
            << QList<RasterPage> { { 1800, 30, 196, 1 } } << true << true;
        QTest::newRow("98 dpi is standard") << QList<RasterPage> { { 1728, 20, 98, 1 } } << false << false;
    }

    void pagesBecomeFaxPages()
    {
        QFETCH(QList<RasterPage>, pages);
        QFETCH(bool, fine);
        QFETCH(bool, compressed);
        QTemporaryDir dir;
        writeRaster(dir.filePath(QStringLiteral("job.ras")), pages,
            compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
        const QString target = dir.filePath(QStringLiteral("zrf0.tif"));
        FaxPrinter::RasterJob job;
        QString problem;
        QVERIFY2(convert(dir.filePath(QStringLiteral("job.ras")), target, &job, &problem), qPrintable(problem));
        QCOMPARE(job.pages, pages.size());
        QCOMPARE(job.fine, fine);

        verifyFaxPages(target, pages, fine);
        // A work file left beside the target would make a third entry.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // the raster and the fax
    }

    // A job cut short, raster of more than one bit or no page at all is refused, and leaves
    // no file behind.
    void brokenJobsLeaveNoFile_data()
    {
        QTest::addColumn<QList<RasterPage>>("pages");
        QTest::addColumn<int>("cutBytes");
        // The second page keeps 8640 - 500 = 8140 bytes, so the job ends 148 bytes into its 38th
        // row, after a first page that is whole.
        QTest::newRow("cut inside the second page") << QList<RasterPage> { {}, {} } << 500;
        // the sync word, a header and 40 rows of 216 bytes, then 100 bytes of the next header
        QTest::newRow("cut inside the second page's header") << QList<RasterPage> { {}, {} } << 1796 + 8640 - 100;
        QTest::newRow("8-bit grey") << QList<RasterPage> { { 1728, 10, 196, 8 } } << 0;
        QTest::newRow("no page") << QList<RasterPage> {} << 0;
    }

    void brokenJobsLeaveNoFile()
    {
        QFETCH(QList<RasterPage>, pages);
        QFETCH(int, cutBytes);
        QTemporaryDir dir;
        const QString rasterPath = dir.filePath(QStringLiteral("job.ras"));
        writeRaster(rasterPath, pages);
        // The cut is taken from the end of the file; 0 leaves it whole, for the rows refused for
        // what they contain.
        if (cutBytes) {
            QFile file(rasterPath);
            QVERIFY(file.resize(file.size() - cutBytes));
        }
        FaxPrinter::RasterJob job;
        QString problem;
        QVERIFY(!convert(rasterPath, dir.filePath(QStringLiteral("zrf0.tif")), &job, &problem));
        QVERIFY(!problem.isEmpty());
        // Refusal is all or nothing: even with a complete first page, no page is counted and no
        // target stays.
        QCOMPARE(job.pages, 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("job.ras") });
    }

    // A page header claiming more than a page may hold, or rows of a size its width does not
    // give, is refused as it is read, before libcups sizes anything from it.
    void oversizedHeadersAreRefused_data()
    {
        QTest::addColumn<unsigned>("width");
        QTest::addColumn<unsigned>("height");
        QTest::addColumn<unsigned>("bytesPerLine");
        QTest::addColumn<QString>("why");
        const QString tooLarge = QStringLiteral("a page is larger than 64 MiB");
        const QString noSize = QStringLiteral("a page has no size");
        // The width does give 0x10000000 bytes per line, so only the size is wrong: one row is 256
        // MiB.
        QTest::newRow("huge bytes per line") << 0x7fffffffu << 1u << 0x10000000u << tooLarge;
        QTest::newRow("huge height") << 1728u << 0x7fffffffu << 216u << tooLarge;
        // 1728 dots give 216 bytes. The claimed rows would also exceed 64 MiB, so the expected
        // text shows that the mismatch is reported ahead of the size.
        QTest::newRow("bytes per line not from the width") << 1728u << 10u << 0x44000000u << noSize;
    }

    void oversizedHeadersAreRefused()
    {
        QFETCH(unsigned, width);
        QFETCH(unsigned, height);
        QFETCH(unsigned, bytesPerLine);
        QFETCH(QString, why);
        cups_page_header2_t header {};
        header.cupsWidth = width;
        header.cupsHeight = height;
        header.cupsBytesPerLine = bytesPerLine;
        // One bit per pixel keeps the depth acceptable, leaving the sizes as the reason for
        // refusal.
        header.cupsBitsPerPixel = header.cupsBitsPerColor = 1;
        header.HWResolution[0] = 204;
        header.HWResolution[1] = 196;
        const unsigned sync = CUPS_RASTER_SYNCv2;
        QByteArray job(reinterpret_cast<const char *>(&sync), sizeof sync);
        job += QByteArray(reinterpret_cast<const char *>(&header), sizeof header);
        job += QByteArray(64, '\0');

        QTemporaryDir dir;
        const QString rasterPath = dir.filePath(QStringLiteral("job.ras"));
        QFile file(rasterPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(job);
        // Closing flushes QFile's buffer, so the bytes are on disk before convert opens the path.
        file.close();
        FaxPrinter::RasterJob made;
        QString problem;
        QVERIFY(!convert(rasterPath, dir.filePath(QStringLiteral("zrf0.tif")), &made, &problem));
        QCOMPARE(problem, why);
        QCOMPARE(made.pages, 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("job.ras") });
    }
};

QTEST_MAIN(TestFaxPrinterRaster)
#include "tst_fax_printer_raster.moc"
