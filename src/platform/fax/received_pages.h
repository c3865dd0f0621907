#pragma once
// The pages of a fax TIFF while it is received: whether the page just written is whole on
// disk, and a file cut back to the pages that were, so a write that failed part way (a full
// disk) leaves a readable fax of the pages stored before it.

#include <QString>

namespace Fax {

// Whether page `page` (from 1) of the TIFF is whole: its directory reads, every strip lies
// inside the file and every row decodes without a complaint of the decoder (a strip cut
// short decodes as white rows with a warning).
bool tiffPageIsWhole(const QString &path, int page);

// Cuts the TIFF to `length` bytes, what it held once page `pages` was whole, and ends its
// chain of pages there (a page written after it may have been linked before its own
// directory failed). False with the reason when the file cannot be read or written so.
bool keepWholeTiffPages(const QString &path, int pages, qint64 length, QString *problem = nullptr);

} // namespace Fax
