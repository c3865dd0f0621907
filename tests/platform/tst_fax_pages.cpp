// The pages of a fax to send: pictures of any kind become fax pages, fax pages pass row for
// row, a header band stands above each page and a cover comes first.

#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "platform/fax/fax_pages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtEndian>

#include <tiffio.h>
#include <zlib.h>

using FaxFixture::blackPixels;
using FaxFixture::bmpClaiming;
using FaxFixture::faxPageRows;
using FaxFixture::pngClaiming;
using FaxFixture::RawPage;
using FaxFixture::rawTiff;

namespace {

constexpr int kFaxRowBytes = 1728 / 8;

// A folder of the test's own below the program folder.
struct TempFolder {
    TempFolder() { QDir().mkpath(fixture.path(QStringLiteral("work"))); }
    QString path(const QString &name) const { return fixture.path(QStringLiteral("work/") + name); }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        fixture.writeFile(QStringLiteral("work/") + name, bytes);
    }
    QByteArray readFile(const QString &name) const { return fixture.readFile(QStringLiteral("work/") + name); }
    ProgramFolderFixture fixture;
};
constexpr double kA4Metres = 0.2100;

// An A4 picture of 300 dpi: a grey ramp in the top half and a black square below, or only
// the square on white when twoTone.
QImage drawnA4Picture(bool twoTone)
{
    QImage picture(2480, 3508, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setDotsPerMeterX(int(2480 / kA4Metres));
    picture.setDotsPerMeterY(int(2480 / kA4Metres));
    QPainter painter(&picture);
    if (!twoTone) {
        for (int x = 0; x < picture.width(); ++x)
            painter.fillRect(x, 0, 1, 1754, QColor::fromHsv(0, 0, 255 * x / picture.width()));
    }
    painter.fillRect(620, 2000, 1240, 1000, Qt::black);
    return picture;
}

// Drawn once for the whole run: a sanitizer build takes seconds for each, and the pictures are
// shared until a test paints on its copy.
QImage a4Picture(bool twoTone)
{
    if (twoTone) {
        static const QImage drawn = drawnA4Picture(true);
        return drawn;
    }
    static const QImage drawn = drawnA4Picture(false);
    return drawn;
}

// An 8-bit grey TIFF that is not a fax page: 600 x 400 of mid grey.
bool writeGreyTiff(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 600);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 400);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 400);
    std::vector<unsigned char> row(600, 128);
    bool ok = true;
    for (uint32_t y = 0; y < 400 && ok; ++y)
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return ok;
}

double blackShare(const QList<QByteArray> &rows, int from, int to)
{
    qint64 black = 0;
    for (int y = from; y < to; ++y)
        black += blackPixels(rows.at(y));
    return double(black) / (double(to - from) * 1728);
}

// The mean difference of the black share of each 16 x 16 block of two pages of the same size:
// two ditherings of one picture differ pixel for pixel but not in tone.
double meanBlockDifference(const QList<QByteArray> &a, const QList<QByteArray> &b)
{
    constexpr int kBlock = 16;
    double total = 0;
    int blocks = 0;
    for (int top = 0; top + kBlock <= a.size(); top += kBlock) {
        for (int left = 0; left < 1728; left += kBlock) {
            int difference = 0;
            for (int y = top; y < top + kBlock; ++y) {
                for (int x = left; x < left + kBlock; ++x) {
                    const auto bit = [x](const QByteArray &row) { return (quint8(row.at(x / 8)) >> (7 - x % 8)) & 1; };
                    difference += bit(a.at(y)) - bit(b.at(y));
                }
            }
            total += qAbs(difference) / double(kBlock * kBlock);
            ++blocks;
        }
    }
    return total / blocks;
}

// The PNG's file with the zlib stream's Adler-32 sum (the end of its last IDAT chunk) wrong and
// that chunk's CRC made right again. Such a file is read as a stream, which ignores the sum.
QByteArray withWrongZlibSum(QByteArray png)
{
    auto word = [&png](qsizetype at) { return qFromBigEndian<quint32>(png.constData() + at); };
    qsizetype lastIdat = -1;
    for (qsizetype at = 8; at + 12 <= png.size(); at += 12 + qsizetype(word(at))) {
        if (png.mid(at + 4, 4) == "IDAT")
            lastIdat = at;
    }
    if (lastIdat < 0)
        return {};
    const qsizetype length = qsizetype(word(lastIdat));
    png[lastIdat + 8 + length - 1] = char(png[lastIdat + 8 + length - 1] ^ 0x01);
    const auto crc
        = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + lastIdat + 4), uInt(4 + length)));
    for (int i = 0; i < 4; ++i)
        png[lastIdat + 8 + length + i] = char(crc >> (24 - 8 * i));
    return png;
}

// A small picture saved with the resolution given across and down, in dots per metre.
QByteArray pngWithResolution(int width, int height, int across, int down)
{
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(128);
    picture.setDotsPerMeterX(across);
    picture.setDotsPerMeterY(down);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The rows of the first page sent of one picture file, converted beside it; empty, with the
// reason in *problem, when the file cannot be sent.
QList<QByteArray> firstPageSent(const QString &file, QString *problem)
{
    Fax::SendPages job;
    job.files = { file };
    const QString target = file + QStringLiteral(".tif");
    int pages = 0;
    if (!Fax::writeSendPages(job, target, &pages, problem))
        return {};
    return faxPageRows(target).value(0);
}

} // namespace

class TestFaxPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A 300 dpi page keeps its aspect at either resolution; grey is dithered (the ramp's
    // middle about half black) and a two-tone picture is thresholded (white stays white).
    void picturesAreScaledToTheFaxWidth_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("twoTone");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<int>("rows");
        QTest::newRow("grey PNG, fine") << "png" << false << true << 2348;
        QTest::newRow("grey PNG, standard") << "png" << false << false << 1174;
        QTest::newRow("two-tone PNG, fine") << "png" << true << true << 2348;
        QTest::newRow("grey JPEG, fine") << "jpg" << false << true << 2348;
        QTest::newRow("two-tone BMP, standard") << "bmp" << true << false << 1174;
    }
    void picturesAreScaledToTheFaxWidth()
    {
        QFETCH(QString, format);
        QFETCH(bool, twoTone);
        QFETCH(bool, fine);
        QFETCH(int, rows);
        TempFolder folder;
        const QString source = folder.path(QStringLiteral("page.") + format);
        QVERIFY(a4Picture(twoTone).save(source));
        Fax::SendPages job;
        job.files = { source };
        job.fine = fine;
        const QString target = folder.path(QStringLiteral("out.tif"));
        int pages = 0;
        QString problem;
        QVERIFY2(Fax::writeSendPages(job, target, &pages, &problem), qPrintable(problem));
        QCOMPARE(pages, 1);
        QVERIFY2(Fax::checkFaxTiff(target, &problem), qPrintable(problem));
        const QList<QByteArray> page = faxPageRows(target).value(0);
        QVERIFY(qAbs(page.size() - rows) <= 1);
        const int square = page.size() * 2000 / 3508;
        const int squareEnd = page.size() * 3000 / 3508;
        // The square covers half the width on its rows; nothing is black under it.
        QVERIFY(qAbs(blackShare(page, square + 4, squareEnd - 4) - 0.5) < 0.02);
        QCOMPARE(blackShare(page, squareEnd + 4, page.size()), 0.0);
        if (twoTone) {
            QCOMPARE(blackShare(page, 0, square - 4), 0.0);
        } else {
            // The middle third of the ramp's rows, across its middle columns.
            const double middle = blackShare(page.mid(0, page.size() / 2), 0, page.size() / 2);
            QVERIFY2(middle > 0.35 && middle < 0.65, qPrintable(QString::number(middle)));
        }
    }

    // A PNG as wide as the page or wider is decoded a row at a time: in every pixel form it
    // gives the page that the same picture gives through the whole-picture path (as BMP), in
    // size and tone block for block.
    void largePngsGiveThePageOfTheWholePicture_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("twoTone");
        QTest::newRow("8-bit grey") << int(QImage::Format_Grayscale8) << false;
        QTest::newRow("16-bit grey") << int(QImage::Format_Grayscale16) << false;
        QTest::newRow("RGB") << int(QImage::Format_RGB32) << false;
        QTest::newRow("RGB and alpha") << int(QImage::Format_ARGB32) << false;
        QTest::newRow("palette") << int(QImage::Format_Indexed8) << false;
        QTest::newRow("1 bit, two-tone") << int(QImage::Format_Mono) << true;
    }
    void largePngsGiveThePageOfTheWholePicture()
    {
        QFETCH(int, format);
        QFETCH(bool, twoTone);
        TempFolder folder;
        QImage picture = a4Picture(twoTone).convertToFormat(QImage::Format(format));
        // Half the square in red: a colour becomes the grey QImage makes of it.
        if (picture.format() == QImage::Format_RGB32)
            QPainter(&picture).fillRect(620, 2000, 620, 1000, QColor(200, 40, 40));
        QVERIFY(picture.save(folder.path(QStringLiteral("page.png"))));
        QVERIFY(picture.save(folder.path(QStringLiteral("page.bmp"))));
        QList<QList<QByteArray>> sent;
        for (const QString &name : { QStringLiteral("page.png"), QStringLiteral("page.bmp") }) {
            QString problem;
            sent.append(firstPageSent(folder.path(name), &problem));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QCOMPARE(sent.at(0).size(), sent.at(1).size());
        const double difference = meanBlockDifference(sent.at(0), sent.at(1));
        QVERIFY2(difference < 0.01, qPrintable(QString::number(difference)));
        QVERIFY(
            qAbs(blackShare(sent.at(0), 0, sent.at(0).size()) - blackShare(sent.at(1), 0, sent.at(1).size())) < 0.005);
    }

    // A PNG whose data breaks off is no picture: the page fails with its name, nothing written.
    void aTruncatedPngFails()
    {
        TempFolder folder;
        QVERIFY(a4Picture(false).save(folder.path(QStringLiteral("whole.png"))));
        const QByteArray whole = folder.readFile(QStringLiteral("whole.png"));
        folder.writeFile(QStringLiteral("cut.png"), whole.left(whole.size() / 2));
        Fax::SendPages job;
        job.files = { folder.path(QStringLiteral("cut.png")) };
        const QString target = folder.path(QStringLiteral("out.tif"));
        int pages = 0;
        QString problem;
        QVERIFY(!Fax::writeSendPages(job, target, &pages, &problem));
        QVERIFY2(problem.contains(QStringLiteral("cut.png")), qPrintable(problem));
        QVERIFY(!QFile::exists(target));
    }

    // A page's PNG is inflated whole when it fits in memory, and read as a stream otherwise or
    // when the whole-buffer inflater refuses it (here: a wrong zlib sum, which the stream
    // ignores). Both ways give the same page, byte for byte, in every pixel form.
    void aPngGivesTheSamePageHoweverItIsInflated_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("8-bit grey") << int(QImage::Format_Grayscale8);
        QTest::newRow("16-bit grey") << int(QImage::Format_Grayscale16);
        QTest::newRow("RGB") << int(QImage::Format_RGB32);
        QTest::newRow("RGB and alpha") << int(QImage::Format_ARGB32);
        QTest::newRow("palette") << int(QImage::Format_Indexed8);
    }
    void aPngGivesTheSamePageHoweverItIsInflated()
    {
        QFETCH(int, format);
        TempFolder folder;
        QImage picture = a4Picture(false);
        QPainter(&picture).fillRect(620, 2000, 620, 1000, QColor(200, 40, 40));
        QVERIFY(picture.convertToFormat(QImage::Format(format)).save(folder.path(QStringLiteral("page.png"))));
        const QByteArray streamed = withWrongZlibSum(folder.readFile(QStringLiteral("page.png")));
        QVERIFY(!streamed.isEmpty());
        folder.writeFile(QStringLiteral("streamed.png"), streamed);
        QList<QList<QByteArray>> sent;
        for (const QString &name : { QStringLiteral("page.png"), QStringLiteral("streamed.png") }) {
            QString problem;
            sent.append(firstPageSent(folder.path(name), &problem));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QVERIFY(sent.at(0).size() > 2000);
        QVERIFY(sent.at(0) == sent.at(1));
    }

    // A PNG with a damaged chunk is no picture, whichever way it would be inflated.
    void aPngWithADamagedChunkFails()
    {
        TempFolder folder;
        QVERIFY(a4Picture(false).save(folder.path(QStringLiteral("whole.png"))));
        QByteArray damaged = folder.readFile(QStringLiteral("whole.png"));
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        folder.writeFile(QStringLiteral("damaged.png"), damaged);
        Fax::SendPages job;
        job.files = { folder.path(QStringLiteral("damaged.png")) };
        const QString target = folder.path(QStringLiteral("out.tif"));
        int pages = 0;
        QString problem;
        QVERIFY(!Fax::writeSendPages(job, target, &pages, &problem));
        QVERIFY2(problem.contains(QStringLiteral("damaged.png")), qPrintable(problem));
        QVERIFY(!QFile::exists(target));
    }

    // A fax page at the resolution asked passes row for row; a fine page sent standard keeps
    // every second row; a TIFF that is not a fax page (8-bit grey) is scaled like a picture.
    void tiffPagesBecomeFaxPages()
    {
        TempFolder folder;
        const QString fixture = folder.path(QStringLiteral("two.tif"));
        QVERIFY(FaxFixture::writeFaxTiff(fixture, { 2, 1728, 300, true, 5, false }));
        const QString grey = folder.path(QStringLiteral("grey.tif"));
        QVERIFY(writeGreyTiff(grey));
        Fax::SendPages job;
        job.files = { fixture, grey };
        int pages = 0;
        const QString fine = folder.path(QStringLiteral("fine.tif"));
        QVERIFY(Fax::writeSendPages(job, fine, &pages));
        QCOMPARE(pages, 3);
        const auto sent = faxPageRows(fine);
        const auto original = faxPageRows(fixture);
        QCOMPARE(sent.mid(0, 2), original);
        QVERIFY(qAbs(sent.at(2).size() - 1106) <= 1); // 400 * 1728 / 600 * 196 / 204
        const double greyShare = blackShare(sent.at(2), 0, sent.at(2).size());
        QVERIFY2(greyShare > 0.4 && greyShare < 0.6, qPrintable(QString::number(greyShare)));

        job.fine = false;
        job.files = { fixture };
        const QString standard = folder.path(QStringLiteral("standard.tif"));
        QVERIFY(Fax::writeSendPages(job, standard, &pages));
        const auto halved = faxPageRows(standard);
        QCOMPARE(halved.size(), 2);
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(halved.at(p).size(), 150);
            for (int y = 0; y < 150; ++y)
                QCOMPARE(halved.at(p).at(y), original.at(p).at(2 * y));
        }
    }

    // The header line's band is added above each page, nothing of the page lost; the cover
    // comes first and counts among the pages.
    void coverAndHeaderBand()
    {
        TempFolder folder;
        const QString fixture = folder.path(QStringLiteral("two.tif"));
        QVERIFY(FaxFixture::writeFaxTiff(fixture));
        folder.writeFile(QStringLiteral("zr3.cpe"), "title Urgent!\nfield To|recipient\nfield Pages|pages\n");
        Fax::SendPages job;
        job.files = { fixture };
        job.headerFormat = QStringLiteral("page %c of %p");
        job.coverTemplate = QStringLiteral("zr3.cpe");
        job.coverFolder = folder.path(QString());
        job.parties.recipientName = QStringLiteral("Ann Lee");
        const QString target = folder.path(QStringLiteral("out.tif"));
        int pages = 0;
        QString problem;
        QVERIFY2(Fax::writeSendPages(job, target, &pages, &problem), qPrintable(problem));
        QCOMPARE(pages, 3);
        const auto sent = faxPageRows(target);
        const auto original = faxPageRows(fixture);
        QCOMPARE(sent.size(), 3);
        const int band = sent.at(1).size() - original.at(0).size();
        QVERIFY(band > 0);
        for (int p = 0; p < 3; ++p) {
            QVERIFY2(blackShare(sent.at(p), 0, band) > 0.0, "the header band shows its text");
            QCOMPARE(sent.at(p).at(0).size(), kFaxRowBytes);
        }
        for (int p = 1; p < 3; ++p)
            QCOMPARE(sent.at(p).mid(band), original.at(p - 1));
        QCOMPARE(sent.at(0).size(), band + 2292);
        QVERIFY(blackShare(sent.at(0), band, sent.at(0).size()) > 0.0);

        // A cover is found by bare name only; a missing one fails like an unreadable page.
        for (const QString &cover : { QStringLiteral("../zr3.cpe"), QStringLiteral("zr9.cpe") }) {
            job.coverTemplate = cover;
            QVERIFY(!Fax::writeSendPages(job, target, &pages, &problem));
            QVERIFY(!QFile::exists(target));
        }
    }

    // A file's own word on its size and resolution makes no giant page: a page longer than
    // four A4 pages, a picture too large to decode or that would make such a page, and a TIFF
    // whose later page cannot be found are refused with a reason that names the file, before
    // anything of that size is allocated. Resolutions past 4 to 1 count as 4 to 1.
    void lyingSizesAndResolutions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem"); // empty: sent
        QTest::addColumn<int>("rows"); // of the page sent
        const RawPage onePage;
        const QByteArray twoPages = rawTiff({ onePage, onePage });
        QTest::newRow("rows") << "long.tif" << rawTiff({ { 1728, 0x7FFFFFFF, 1, 204, 196, 16 } })
                              << "page 1 of long.tif is 2147483647 rows, more than the 9168 rows of the longest fax "
                                 "page at fine resolution"
                              << 0;
        QTest::newRow("rows, standard") << "long.tif" << rawTiff({ { 1728, 4585, 1, 204, 98 } })
                                        << "page 1 of long.tif is 4585 rows, more than the 4584 rows" << 0;
        QTest::newRow("the longest standard page")
            << "long.tif" << rawTiff({ { 1728, 4584, 1, 204, 98 } }) << "" << 9168;
        QTest::newRow("width") << "wide.tif" << rawTiff({ { 0x7FFFFFFF, 10, 1, 204, 196, 16 } })
                               << "page 1 of wide.tif is too large to send: it is 2147483647 x 10 pixels, more than "
                                  "the 67108864 pixels of the largest picture"
                               << 0;
        QTest::newRow("grey rows") << "tall.tif" << rawTiff({ { 16, 100000, 8, 72, 72, 16 } })
                                   << "page 1 of tall.tif would make a page of at least 2594118 rows" << 0;
        QTest::newRow("TIFF resolution") << "dots.tif" << rawTiff({ { 16, 16, 8, 100000, 1 } }) << "" << 6641;
        QTest::newRow("pHYs") << "dots.png" << pngWithResolution(16, 16, 100000, 1000) << "" << 6641;
        QTest::newRow("pHYs, down") << "dots.png" << pngWithResolution(16, 16, 1000, 100000) << "" << 415;
        QTest::newRow("tall picture") << "tall.png" << pngWithResolution(16, 200, 3780, 3780)
                                      << "tall.png would make a page of 20753 rows, more than the 9168 rows" << 0;
        QTest::newRow("cut directory") << "cut.tif" << twoPages.left(rawTiff({ onePage }).size() + 20)
                                       << "page 2 of cut.tif cannot be read" << 0;
        QTest::newRow("picture larger than Qt decodes")
            << "big.bmp" << bmpClaiming(6000, 6000)
            << "big.bmp is too large to send: it is 6000 x 6000 pixels, more than the 33554432 pixels" << 0;
        QTest::newRow("20000 x 20000 picture") << "big.png" << pngClaiming(20000, 20000)
                                               << "big.png is too large to send: it is 20000 x 20000 pixels, more "
                                                  "than the 268435456 pixels of the largest picture"
                                               << 0;
    }
    void lyingSizesAndResolutions()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        QFETCH(int, rows);
        TempFolder folder;
        folder.writeFile(name, file);
        Fax::SendPages job;
        job.files = { folder.path(name) };
        const QString target = folder.path(QStringLiteral("out.tif"));
        int pages = 0;
        QString reason;
        const bool sent = Fax::writeSendPages(job, target, &pages, &reason);
        if (!problem.isEmpty()) {
            QVERIFY2(!sent, qPrintable(QString::number(pages)));
            QVERIFY2(reason.startsWith(problem), qPrintable(reason));
            QVERIFY(!QFile::exists(target));
            return;
        }
        QVERIFY2(sent, qPrintable(reason));
        QCOMPARE(pages, 1);
        QVERIFY2(qAbs(faxPageRows(target).value(0).size() - rows) <= 1,
            qPrintable(QString::number(faxPageRows(target).value(0).size())));
    }

    // A fax TIFF is whole: one cut inside a later page's directory, or with a page longer than
    // a fax page, is not one.
    void faxTiffsAreWholeAndOfFaxLength()
    {
        TempFolder folder;
        const RawPage onePage;
        folder.writeFile(QStringLiteral("two.tif"), rawTiff({ onePage, onePage }));
        folder.writeFile(
            QStringLiteral("cut.tif"), rawTiff({ onePage, onePage }).left(rawTiff({ onePage }).size() + 20));
        folder.writeFile(QStringLiteral("long.tif"), rawTiff({ onePage, { 1728, 9169 } }));
        QString problem;
        QVERIFY2(Fax::checkFaxTiff(folder.path(QStringLiteral("two.tif")), &problem), qPrintable(problem));
        QVERIFY(!Fax::checkFaxTiff(folder.path(QStringLiteral("cut.tif")), &problem));
        QVERIFY2(problem.startsWith(QStringLiteral("cut.tif is not a fax TIFF (page 2 cannot be read)")),
            qPrintable(problem));
        QVERIFY(!Fax::checkFaxTiff(folder.path(QStringLiteral("long.tif")), &problem));
        QVERIFY2(problem.startsWith(
                     QStringLiteral("long.tif is not a fax TIFF (page 2: it is 9169 rows, more than the 9168 rows")),
            qPrintable(problem));
    }

    void headerPlaceholders()
    {
        Fax::FaxParties parties;
        parties.senderName = QStringLiteral("Ann Lee");
        parties.senderCompany = QStringLiteral("Lee & Co");
        parties.senderFax = QStringLiteral("555 0111");
        const QDateTime when(QDate(2026, 3, 4), QTime(7, 5));
        QCOMPARE(
            Fax::headerText(QStringLiteral("from : %r, %y  fax : %x | page %c of %p | %d %t"), parties, 2, 3, when),
            QStringLiteral("from : Ann Lee, Lee & Co  fax : 555 0111 | page 2 of 3 | 2026-03-04 07:05"));
        QCOMPARE(Fax::headerText(QStringLiteral("100% %q %"), parties, 1, 1, when), QStringLiteral("100% %q %"));
    }

    // A file that is no picture fails with its name; a conversion that fails leaves the old
    // target as it was, one that succeeds replaces it.
    void unreadableFilesAndConversion()
    {
        TempFolder folder;
        folder.writeFile(QStringLiteral("letter.txt"), "not a picture");
        const QString target = folder.path(QStringLiteral("faxtest.tif"));
        folder.writeFile(QStringLiteral("faxtest.tif"), "the old one");
        QString problem;
        QVERIFY(!Fax::convertToFaxTiff(folder.path(QStringLiteral("letter.txt")), target, true, &problem));
        QVERIFY2(problem.contains(QStringLiteral("letter.txt")), qPrintable(problem));
        QCOMPARE(folder.readFile(QStringLiteral("faxtest.tif")), QByteArray("the old one"));
        QCOMPARE(QDir(folder.path(QString())).entryList(QDir::Files).size(), 2);

        QVERIFY(a4Picture(true).save(folder.path(QStringLiteral("page.png"))));
        QVERIFY(Fax::convertToFaxTiff(folder.path(QStringLiteral("page.png")), target, false, &problem));
        QVERIFY2(Fax::checkFaxTiff(target, &problem), qPrintable(problem));
        QCOMPARE(QDir(folder.path(QString())).entryList(QDir::Files).size(), 3);
    }
};

QTEST_MAIN(TestFaxPages)
#include "tst_fax_pages.moc"
