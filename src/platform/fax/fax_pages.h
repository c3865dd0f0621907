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
