/*
 * Tests whether a page of a TIFF is whole by decoding it with libtiff, and cuts a TIFF back to its
 * first pages by editing the file's bytes directly. The test counts libtiff's errors and warnings,
 * because damaged data can decode with no more than a warning. The cut follows the chain of
 * directories to the link behind the last page kept, shortens the file and sets that link to zero.
 */
#include "platform/fax/received_pages.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <tiffio.h>

#include <memory>
#include <vector>

namespace Fax {

namespace {

struct DecodeComplaints {
    bool counting = false;
    int count = 0;
};

int countComplaint(TIFF *, void *user, const char *, const char *, va_list)
{
    auto *complaints = static_cast<DecodeComplaints *>(user);
    if (complaints->counting)
        ++complaints->count;
    return 1; // handled: nothing reaches stderr
}

struct ReceivedTiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

std::unique_ptr<TIFF, ReceivedTiffCloser> openCountingComplaints(const QString &path, DecodeComplaints *complaints)
{
    // The options serve only the open itself; the handle keeps the handler and the pointer to the
    // complaints, which must outlive it.
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &countComplaint, complaints);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &countComplaint, complaints);
    std::unique_ptr<TIFF, ReceivedTiffCloser> tiff(TIFFOpenExt(QFile::encodeName(path).constData(), "r", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

bool stripsInsideFile(TIFF *tiff, qint64 fileSize)
{
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    for (uint32_t strip = 0; strip < strips; ++strip) {
        // A strip may end exactly at the end of the file: 100 bytes at offset 8 need a file of at
        // least 108 bytes. A count of 0 means the strip holds no data.
        const uint64_t offset = TIFFGetStrileOffset(tiff, strip);
        const uint64_t bytes = TIFFGetStrileByteCount(tiff, strip);
        if (bytes == 0 || offset + bytes > uint64_t(fileSize))
            return false;
    }
    return strips > 0;
}

// The classic or big TIFF's layout, as its header says.
struct TiffLayout {
    bool bigEndian = false;
    bool big = false;
    int countBytes() const { return big ? 8 : 2; }
    int entryBytes() const { return big ? 20 : 12; }
    int offsetBytes() const { return big ? 8 : 4; }
};

quint64 layoutNumber(const QByteArray &bytes, const TiffLayout &layout)
{
    quint64 value = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Takes the most significant byte first, so little-endian bytes are read from the back: 2A
        // 00 gives 42.
        const qsizetype at = layout.bigEndian ? i : bytes.size() - 1 - i;
        value = (value << 8) | quint8(bytes.at(at));
    }
    return value;
}

bool readLayoutNumber(QFile &file, quint64 offset, int bytes, const TiffLayout &layout, quint64 *value)
{
    if (!file.seek(qint64(offset)))
        return false;
    const QByteArray read = file.read(bytes);
    if (read.size() != bytes)
        return false;
    *value = layoutNumber(read, layout);
    return true;
}

// Where the next-page offset of page `pages` lies: header, then the chain of directories.
bool nextOffsetPlace(QFile &file, int pages, qint64 length, TiffLayout *layout, quint64 *place)
{
    const QByteArray header = file.read(16);
    if (header.size() < 8 || (header.left(2) != "II" && header.left(2) != "MM"))
        return false;
    layout->bigEndian = header.left(2) == "MM";
    const quint64 version = layoutNumber(header.mid(2, 2), *layout);
    // Version 42 is the classic TIFF, its first directory offset at byte 4; 43 is BigTIFF, with
    // that offset at byte 8.
    layout->big = version == 43;
    if (!layout->big && version != 42)
        return false;
    *place = layout->big ? 8 : 4;
    // Each round follows the link at the current place to a directory and moves on to the link
    // behind its entries. In a classic file, a directory at 1000 with 10 entries has its link at
    // 1000 + 2 + 10 * 12 = 1122.
    for (int page = 0; page < pages; ++page) {
        quint64 directory = 0;
        quint64 entries = 0;
        // An offset of 0 ends the chain, so a file with fewer pages than asked for fails here.
        // Offsets are held against the length to keep, not the file's present size.
        if (!readLayoutNumber(file, *place, layout->offsetBytes(), *layout, &directory) || directory == 0
            || directory >= quint64(length)
            || !readLayoutNumber(file, directory, layout->countBytes(), *layout, &entries))
            return false;
        *place = directory + quint64(layout->countBytes()) + entries * quint64(layout->entryBytes());
        // The link itself must fit in the kept length, since it is written after the cut.
        if (*place + quint64(layout->offsetBytes()) > quint64(length))
            return false;
    }
    return true;
}

} // namespace

bool tiffPageIsWhole(const QString &path, int page)
{
    // Declared before the handle, so it still exists when closing the handle calls the handler.
    DecodeComplaints complaints;
    const auto tiff = openCountingComplaints(path, &complaints);
    if (!tiff || page < 1 || !TIFFSetDirectory(tiff.get(), tdir_t(page - 1))
        || !stripsInsideFile(tiff.get(), QFileInfo(path).size()))
        return false;
    uint32_t rows = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &rows);
    std::vector<unsigned char> row(size_t(std::max<tmsize_t>(TIFFScanlineSize(tiff.get()), 1)));
    // Complaints count only from here, so a warning about the directory's tags does not fail a
    // page whose rows decode.
    complaints.counting = true;
    for (uint32_t y = 0; y < rows; ++y) {
        if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0)
            return false;
    }
    return rows > 0 && complaints.count == 0;
}

bool keepWholeTiffPages(const QString &path, int pages, qint64 length, QString *problem)
{
    auto fail = [problem](const QString &reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return fail(file.errorString());
    TiffLayout layout;
    quint64 place = 0;
    // The link is found before anything changes, so a refusal here leaves the file as it was.
    if (pages < 1 || !nextOffsetPlace(file, pages, length, &layout, &place))
        return fail(QStringLiteral("its first %1 pages cannot be found").arg(pages));
    // Shrinking first: on a full disk only what stays inside the file can be written.
    if (!file.resize(length))
        return fail(file.errorString());
    // A link of zero marks the last page; it is 4 or 8 bytes long and reads the same in both byte
    // orders.
    const QByteArray end(layout.offsetBytes(), '\0');
    if (!file.seek(qint64(place)) || file.write(end) != end.size() || !file.flush())
        return fail(file.errorString());
    return true;
}

} // namespace Fax
