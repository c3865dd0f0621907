#pragma once
// Fax TIFF files: the one page form a fax machine sends without converting it; the pages of
// a fax to send, made from pictures of any kind, with a cover and a header line.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

struct tiff;

namespace Fax {

// --- pages of a fax to send ---------------------------------------------------------------

// Who sends to whom, as the cover and the header line show it.
struct FaxParties {
    QString senderName;
    QString senderCompany;
    QString senderFax;
    QString senderPhone;
    QString recipientName;
    QString recipientCompany;
    QString subject;
    QString comments;
};

struct SendPages {
    // Page files: fax TIFFs, other TIFFs, PNG, JPEG, BMP or GIF pictures.
    QStringList files;
    bool fine = true; // 204 x 196 dpi, else 204 x 98
    // A band of rows above each page shows it; empty: no band. Placeholders: %r sender name,
    // %y sender company, %x sender fax, %c page, %p pages, %d date (yyyy-mm-dd), %t time (hh:mm).
    QString headerFormat;
    // The cover template: a bare file name in coverFolder, or empty for no cover.
    QString coverTemplate;
    QString coverFolder;
    FaxParties parties;
    QDateTime when;
};

// Writes the cover and every page of the files as one fax TIFF (T.6) at the resolution
// asked. A fax page of that resolution passes row for row; a fine page sent standard keeps
// every second row; any other picture is scaled to the fax width, its aspect kept (pixels
// taken as at most 4 to 1, whatever resolution the file gives), two-tone pictures
// thresholded and grey ones dithered. False with the reason, and no target left, when a file
// or the cover cannot be read, the target cannot be written, a TIFF's later page cannot be
// found, or a file claims a page longer than four A4 pages or a picture too large to decode
// (refused before anything of that size is allocated).
bool writeSendPages(const SendPages &job, const QString &target, int *pages, QString *problem = nullptr);

// Why writeSendPages could not read the page files at that resolution (its own reason);
// empty when every page of them reads. Nothing is written.
QString sendPagesProblem(const QStringList &files, bool fine);

// Converts one document into a fax TIFF beside the target and renames it into place; a
// failure leaves an old target as it was.
bool convertToFaxTiff(const QString &source, const QString &target, bool fine, QString *problem = nullptr);

// The header line of a page with its placeholders filled in.
QString headerText(const QString &format, const FaxParties &parties, int page, int pages, const QDateTime &when);

// One page at the resolution being sent: MSB-first rows of 1728 pixels, a set bit is black.
constexpr int kFaxRowBytes = 1728 / 8;
struct FaxBitmap {
    int rows = 0;
    std::vector<unsigned char> bits;
    unsigned char *row(int y) { return bits.data() + std::size_t(y) * kFaxRowBytes; }
    const unsigned char *row(int y) const { return bits.data() + std::size_t(y) * kFaxRowBytes; }
};

// Writes pages one at a time into one fax TIFF (T.6) at the resolution given, so a long
// document is never held whole. A writer destroyed before finish() removes its target.
class FaxTiffWriter {
public:
    FaxTiffWriter(const QString &target, bool fine);
    ~FaxTiffWriter();
    FaxTiffWriter(const FaxTiffWriter &) = delete;
    FaxTiffWriter &operator=(const FaxTiffWriter &) = delete;
    bool isOpen() const { return m_tiff != nullptr; }
    bool add(const FaxBitmap &page);
    bool finish();

private:
    QString m_target;
    bool m_fine;
    struct tiff *m_tiff;
};

// --- fax TIFF files -------------------------------------------------------------------------

// The form every page of a fax TIFF must have, for messages that ask for one.
QString faxTiffForm();

// Whether the file is a fax TIFF: every page 1728 pixels wide, 1 bit per pixel, 204 dpi
// across and 98 or 196 dpi down, no longer than four A4 pages, in any compression libtiff
// reads, and every page's directory readable. False with the reason.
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
