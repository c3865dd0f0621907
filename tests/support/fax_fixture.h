#pragma once
// Fax TIFF files for tests: pages made with libtiff and a row-for-row comparison.

#include <QByteArray>
#include <QList>
#include <QString>

namespace FaxFixture {

struct Pages {
    int count = 2;
    int width = 1728;
    int rows = 400;
    bool fine = true;
    unsigned seed = 1;
    // Short random runs on every row (hard to compress) rather than a sparse pattern.
    bool dense = false;
};

// Writes a G4-compressed TIFF of the given pages; false when libtiff fails.
bool writeFaxTiff(const QString &path, const Pages &pages = {});
// Whether both files hold the same pages, row for row (black is black whatever the
// photometric); otherwise *difference says where they part.
bool sameFaxRows(const QString &a, const QString &b, QString *difference = nullptr);
// The rows of every page of a TIFF, 1 bits black whatever the photometric; empty when it does
// not read.
QList<QList<QByteArray>> faxPageRows(const QString &path);
// The black pixels of a row.
int blackPixels(const QByteArray &row);
// The number of pages of a TIFF; 0 when it does not open.
int pageCount(const QString &path);

// One page of a TIFF made byte by byte, uncompressed, which may claim more than it holds.
struct RawPage {
    quint32 width = 1728;
    quint32 rows = 10;
    quint16 bits = 1; // 1: white paper, 8: mid grey
    quint32 acrossDpi = 204;
    quint32 downDpi = 196;
    qint64 dataBytes = -1; // the bytes of rows it holds; -1: as many as it claims
};
// The pages in order, each its directory, resolutions and rows in turn: a file of the first
// pages alone is where the next one's directory begins.
QByteArray rawTiff(const QList<RawPage> &pages);
// A grey PNG that says it is width x height pixels but holds only the start of its first row.
QByteArray pngClaiming(quint32 width, quint32 height);
// A 24-bit BMP that says it is width x height pixels but holds only a few bytes of them.
QByteArray bmpClaiming(qint32 width, qint32 height);

} // namespace FaxFixture
