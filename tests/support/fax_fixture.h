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

} // namespace FaxFixture
