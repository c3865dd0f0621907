// Received faxes printed page by page: through the recording printer every sheet is kept,
// and through Qt's printer set to PDF output the pages are counted; no test reaches a printer.

#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "fax/printing/printer_device.h"
#include "fax/printing/tiff_printer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Fax::RecordingPrinterDevice;

namespace {

// The black part of a sheet as fractions of its size.
QRectF blackBounds(const QImage &sheet)
{
    int left = sheet.width(), top = sheet.height(), right = -1, bottom = -1;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            if (qGray(sheet.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRectF(double(left) / sheet.width(), double(top) / sheet.height(), double(right + 1 - left) / sheet.width(),
        double(bottom + 1 - top) / sheet.height());
}

bool near(double value, double wanted)
{
    return qAbs(value - wanted) < 0.02;
}

// Where the coded rows of the second page of a little-endian TIFF begin (its first strip).
qint64 secondPageStrip(QFile &file)
{
    const QByteArray bytes = file.readAll();
    auto u16 = [&](qint64 at) { return quint16(uchar(bytes[at])) | quint16(uchar(bytes[at + 1])) << 8; };
    auto u32 = [&](qint64 at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const qint64 first = u32(4);
    const qint64 second = u32(first + 2 + 12 * u16(first));
    for (int entry = 0; entry < u16(second); ++entry) {
        const qint64 at = second + 2 + 12 * entry;
        if (u16(at) == 273) // StripOffsets, one strip: the value itself
            return u16(at + 2) == 3 ? u16(at + 8) : u32(at + 8);
    }
    return -1;
}

struct Printing {
    Printing()
    {
        auto device = std::make_unique<RecordingPrinterDevice>(
            QStringList { QStringLiteral("Office"), QStringLiteral("Front Desk") });
        printer = device.get();
        Fax::setPrinterDevice(std::move(device));
    }
    ~Printing() { Fax::setPrinterDevice(nullptr); }

    QString fax(const QString &name, const FaxFixture::Pages &pages) const
    {
        const QString path = folder.path(name);
        FaxFixture::writeFaxTiff(path, pages);
        return path;
    }

    ProgramFolderFixture folder;
    RecordingPrinterDevice *printer = nullptr;
};

} // namespace

class TestPrintTiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fixture's pages differ in where their first black band starts (rows 0, 32 and 16
    // of 400), which shows their order; each page reaches the bottom and 97.5% across.
    void everyPageFillsItsOwnSheetInOrder()
    {
        Printing printing;
        const QString path = printing.fax(QStringLiteral("f0001.tif"), { 3, 1728, 400, true });
        const PrintTiffResult result = PrintTiff(path, QStringLiteral("Front Desk"));
        QVERIFY(result.printed);
        QCOMPARE(result.number, 0);
        QCOMPARE(printing.printer->jobs().size(), 1);
        QCOMPARE(printing.printer->jobs().first().printer, QStringLiteral("Front Desk"));
        const QList<QImage> sheets = printing.printer->printedSheets();
        QCOMPARE(sheets.size(), 3);
        const double firstBlackRow[] = { 0.0, 32.0 / 400, 16.0 / 400 };
        for (int page = 0; page < 3; ++page) {
            const QRectF black = blackBounds(sheets[page]);
            QVERIFY2(near(black.top(), firstBlackRow[page]), qPrintable(QString::number(page)));
            QVERIFY(near(black.left(), 0.0));
            QVERIFY(near(black.right(), 1684.0 / 1728));
        }
        QVERIFY(near(blackBounds(sheets[0]).bottom(), 1.0));
    }

    // A standard page has half the rows of a fine one for the same paper: stretched, both
    // cover the sheet alike.
    void aStandardPageFillsTheSheetLikeAFineOne()
    {
        Printing printing;
        PrintTiff(printing.fax(QStringLiteral("fine.tif"), { 1, 1728, 400, true }), QString());
        PrintTiff(printing.fax(QStringLiteral("standard.tif"), { 1, 1728, 200, false }), QString());
        const QList<QImage> sheets = printing.printer->printedSheets();
        QCOMPARE(sheets.size(), 2);
        const QRectF fine = blackBounds(sheets[0]);
        const QRectF standard = blackBounds(sheets[1]);
        QVERIFY(near(fine.bottom(), 1.0));
        QVERIFY(near(standard.bottom(), 1.0));
        QVERIFY(near(standard.right(), fine.right()));
    }

    // Only an exact name chooses a printer; any other keeps the current one, which is the
    // default until a job chose another.
    void onlyAnInstalledNameChangesThePrinter()
    {
        Printing printing;
        const QString path = printing.fax(QStringLiteral("f0001.tif"), { 1 });
        const struct {
            QString asked;
            QString printedOn;
        } jobs[] = {
            { QString(), QStringLiteral("Office") },
            { QStringLiteral("front desk"), QStringLiteral("Office") },
            { QStringLiteral("Front Desk"), QStringLiteral("Front Desk") },
            { QStringLiteral("Basement"), QStringLiteral("Front Desk") },
            { QString(), QStringLiteral("Front Desk") },
        };
        for (const auto &job : jobs) {
            QVERIFY(PrintTiff(path, job.asked).printed);
            QCOMPARE(printing.printer->jobs().last().printer, job.printedOn);
        }
    }

    void failuresPrintNothingAndTheNextJobWorks()
    {
        Printing printing;
        const QString text = printing.folder.path(QStringLiteral("note.tif"));
        printing.folder.writeFile(QStringLiteral("note.tif"), "not a picture\r\n");
        for (const QString &path : { text, printing.folder.path(QStringLiteral("missing.tif")) }) {
            const PrintTiffResult result = PrintTiff(path, QStringLiteral("Office"));
            QVERIFY(!result.printed);
            QCOMPARE(result.number, 999);
            QCOMPARE(result.source, QStringLiteral("GDI+ Module"));
            QCOMPARE(result.description, QStringLiteral("Error loading picture ") + path);
        }
        QVERIFY(printing.printer->jobs().isEmpty());
        QVERIFY(PrintTiff(printing.fax(QStringLiteral("f0002.tif"), { 2 }), QString()).printed);
        QCOMPARE(printing.printer->printedSheets().size(), 2);
    }

    // The second page's coded rows are wiped: the first page was painted when the second
    // fails, and the job is dropped, so not even the first sheet reaches the printer.
    void aPageThatCannotBeReadDropsTheWholeJob()
    {
        Printing printing;
        const QString path = printing.fax(QStringLiteral("f0001.tif"), { 2 });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 secondStrip = secondPageStrip(file);
        QVERIFY(secondStrip > 0);
        QVERIFY(file.seek(secondStrip));
        file.write(QByteArray(64, '\0'));
        file.close();
        const PrintTiffResult result = PrintTiff(path, QStringLiteral("Office"));
        QCOMPARE(result.number, 999);
        QCOMPARE(printing.printer->jobs().size(), 1);
        QVERIFY(printing.printer->jobs().first().aborted);
        QVERIFY(!blackBounds(printing.printer->jobs().first().sheets.first()).isEmpty());
        QVERIFY(printing.printer->printedSheets().isEmpty());
    }

    void withoutAPrinterTheJobFails()
    {
        ProgramFolderFixture folder;
        Fax::setPrinterDevice(std::make_unique<RecordingPrinterDevice>(QStringList()));
        const QString path = folder.path(QStringLiteral("f0001.tif"));
        FaxFixture::writeFaxTiff(path);
        const PrintTiffResult result = PrintTiff(path, QStringLiteral("Office"));
        Fax::setPrinterDevice(nullptr);
        QVERIFY(!result.printed);
        QCOMPARE(result.number, 999);
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("f0001.pdf"))));
    }

    // Qt's backend with PDF output instead of a printer: one PDF page per fax page.
    void theQtBackendPrintsOnePagePerPage()
    {
        ProgramFolderFixture folder;
        const QString pdf = folder.path(QStringLiteral("out.pdf"));
        Fax::setPrinterDevice(std::make_unique<Fax::QtPrinterDevice>(pdf));
        const QString path = folder.path(QStringLiteral("f0001.tif"));
        FaxFixture::writeFaxTiff(path, { 2 });
        const PrintTiffResult result = PrintTiff(path, QString());
        Fax::setPrinterDevice(nullptr);
        QVERIFY(result.printed);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromLatin1(file.readAll());
        QCOMPARE(content.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 2);
    }
};

QTEST_MAIN(TestPrintTiff)
#include "tst_print_tiff.moc"
