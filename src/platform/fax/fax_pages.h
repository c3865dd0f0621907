#pragma once
// Fax TIFF files: the one page form a fax machine sends without converting it.

#include <QString>
#include <QStringList>

namespace Fax {

// The form every page of a fax TIFF must have, for messages that ask for one.
QString faxTiffForm();

// Whether the file is a fax TIFF: every page 1728 pixels wide, 1 bit per pixel, 204 dpi
// across and 98 or 196 dpi down, in any compression libtiff reads. False with the reason.
bool checkFaxTiff(const QString &path, QString *problem = nullptr);

// Joins fax TIFFs into one, page after page in the order given, for one call to send.
// False with the reason, and no target left, when a source is not a fax TIFF or the
// target cannot be written; *pages is the number of pages joined.
bool joinFaxTiffs(const QStringList &sources, const QString &target, int *pages, QString *problem = nullptr);

} // namespace Fax

// ---- Reading the pages of a received image ----

#include <QImage>

#include <functional>

namespace Fax {

// The number of pages of a TIFF in any compression libtiff reads; -1 when the file cannot
// be read as a TIFF.
int countTiffPages(const QString &path);

// Reads the pages of a TIFF in order, one at a time, each as a 1-bit image (black and
// white, whatever the page's own depth) handed to usePage with its index and the page
// count; usePage returns false to stop. False with the reason when the file or a page
// cannot be read (pages before it were already handed on).
using TiffPageUse = std::function<bool(const QImage &page, int index, int count)>;
bool readTiffPages(const QString &path, const TiffPageUse &usePage, QString *problem = nullptr);

} // namespace Fax
