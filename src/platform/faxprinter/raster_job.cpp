/*
 * Turns a CUPS raster job into a fax TIFF. libcups pulls the job's bytes through GuardedReader,
 * which parses the same stream in step and fails the read at the first header it will not accept.
 * writePages then takes each decoded page from libcups, fits its rows to the fax width and hands
 * the page to the TIFF writer. convertRasterJob has all this written to a temporary file beside
 * the target, which takes the target's name only after the last page has been written and the
 * writer has finished.
 */
#include "platform/faxprinter/raster_job.h"

#include "platform/fax/fax_pages.h"

#include <QFile>
#include <QTemporaryFile>

#include <cups/raster.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace FaxPrinter {

namespace {

constexpr int kFaxWidth = Fax::kFaxRowBytes * 8;
constexpr unsigned kFineFromDpi = 150;

// Lets unique_ptr close the raster on each way out; unique_ptr does not call it for a null
// pointer.
struct RasterCloser {
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

bool bitAt(const unsigned char *row, long x)
{
    // The leftmost pixel is the highest bit: x = 10 lies in byte 1, shifted down by 7 - 2 = 5. x
    // must not be negative.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// One raster row into one fax row: centred when narrower, cut evenly when wider.
void placeRow(const unsigned char *source, long width, bool whiteIsSet, unsigned char *target)
{
    // With 1728 fax pixels, a 2000 pixel row gives 136, so 136 pixels are cut at the left. A 1000
    // pixel row gives -364, so fax pixels 0 to 363 have no source and stay white.
    const long shift = (width - kFaxWidth) / 2; // source x of fax x 0
    for (int x = 0; x < kFaxWidth; ++x) {
        const long from = x + shift;
        if (from < 0 || from >= width)
            continue;
        // Bits are only ever set, so the target row must come in zeroed.
        if (bitAt(source, from) != whiteIsSet)
            target[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

// Returns false in every case, so a caller can report and leave in one statement; a null problem
// drops the reason.
bool refuse(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
    return false;
}

// The colour space as the job gives it: any number, which the enum type need not hold.
unsigned colourSpaceOf(const cups_page_header2_t &header)
{
    unsigned space = 0;
    static_assert(sizeof space == sizeof header.cupsColorSpace);
    std::memcpy(&space, &header.cupsColorSpace, sizeof space);
    return space;
}

// An empty string means the page is accepted. This looks at the header as libcups decoded it,
// after GuardedReader has checked the raw bytes.
QString pageProblem(const cups_page_header2_t &header)
{
    if (header.cupsBitsPerPixel != 1 || header.cupsBitsPerColor != 1)
        return QStringLiteral("the raster is not 1 bit a pixel");
    if (header.cupsWidth == 0 || header.cupsHeight == 0 || header.cupsBytesPerLine < (header.cupsWidth + 7) / 8)
        return QStringLiteral("a page has no size");
    // Widened before multiplying, since the product of two 32-bit values can wrap.
    if ((long long)header.cupsBytesPerLine * header.cupsHeight > kMaxPageBytes)
        return QStringLiteral("a page is larger than 64 MiB");
    return QString();
}

// Reads the job for libcups and checks each page header as it passes, so a header the
// converter would refuse never reaches libcups, which allocates from it before we see it.
// The stream is followed as libcups reads it: the sync word, then per page a header and its
// rows, run-length coded in version 2 (a line repeat byte, then runs of one-byte pixels, as
// only 1-bit chunked pages pass).
class GuardedReader {
public:
    explicit GuardedReader(const RasterSource &source)
        : m_source(source)
    {
    }

    // The plain function libcups calls; context is the reader given to cupsRasterOpenIO.
    static ssize_t read(void *context, unsigned char *buffer, size_t length)
    {
        return static_cast<GuardedReader *>(context)->readChecked(buffer, length);
    }

    QString problem() const { return m_problem; }
    // False when the stream stopped inside a page header or a page's rows.
    bool endedBetweenPages() const { return m_stage == Stage::Header && m_bytes.empty(); }

private:
    // Sync comes once, then Header and Rows alternate for each page; Refused is final.
    enum class Stage { Sync, Header, Rows, Refused };

    ssize_t readChecked(unsigned char *buffer, size_t length)
    {
        if (m_stage == Stage::Refused)
            return -1;
        const ssize_t got = m_source(buffer, length);
        if (got < 0) {
            if (m_problem.isEmpty())
                m_problem = QStringLiteral("the job was cut short");
            m_stage = Stage::Refused;
            return -1;
        }
        // One refused byte fails the whole block, even if the bytes before it passed. A count of 0
        // changes no stage, so endedBetweenPages can still tell where the stream stopped.
        for (ssize_t i = 0; i < got; ++i) {
            if (!take(buffer[i])) {
                m_stage = Stage::Refused;
                return -1;
            }
        }
        return got;
    }

    bool take(unsigned char byte)
    {
        switch (m_stage) {
        case Stage::Sync:
            m_bytes.push_back(byte);
            // True while the word is incomplete; the fourth byte makes takeSync decide.
            return m_bytes.size() < sizeof(std::uint32_t) || takeSync();
        case Stage::Header:
            m_bytes.push_back(byte);
            return m_bytes.size() < m_headerSize || takeHeader();
        case Stage::Rows:
            return takeRowByte(byte);
        case Stage::Refused:
            break;
        }
        return false;
    }

    bool takeSync()
    {
        std::uint32_t sync = 0;
        std::memcpy(&sync, m_bytes.data(), sizeof sync);
        struct Form {
            std::uint32_t sync;
            bool swapped;
            bool compressed;
            size_t headerSize;
        };
        // The word is compared in this machine's byte order, so a job written in the other order
        // matches a REVSYNC form and has its fields swapped. The version 1 header is shorter, but
        // the fields takeHeader reads lie in the part both headers share.
        static const Form forms[] = {
            { CUPS_RASTER_SYNCv1, false, false, sizeof(cups_page_header_t) },
            { CUPS_RASTER_REVSYNCv1, true, false, sizeof(cups_page_header_t) },
            { CUPS_RASTER_SYNCv2, false, true, sizeof(cups_page_header2_t) },
            { CUPS_RASTER_REVSYNCv2, true, true, sizeof(cups_page_header2_t) },
            { CUPS_RASTER_SYNC, false, false, sizeof(cups_page_header2_t) },
            { CUPS_RASTER_REVSYNC, true, false, sizeof(cups_page_header2_t) },
        };
        for (const Form &form : forms) {
            if (form.sync == sync) {
                m_swapped = form.swapped;
                m_compressed = form.compressed;
                m_headerSize = form.headerSize;
                startHeader();
                return true;
            }
        }
        m_problem = QStringLiteral("the job is not CUPS raster");
        return false;
    }

    void startHeader()
    {
        m_bytes.clear();
        m_stage = Stage::Header;
    }

    std::uint32_t field(size_t offset) const
    {
        std::uint32_t value = 0;
        std::memcpy(&value, m_bytes.data() + offset, sizeof value);
        return m_swapped ? __builtin_bswap32(value) : value;
    }

    bool takeHeader()
    {
        const std::uint32_t width = field(offsetof(cups_page_header2_t, cupsWidth));
        const std::uint32_t height = field(offsetof(cups_page_header2_t, cupsHeight));
        const std::uint32_t bytesPerLine = field(offsetof(cups_page_header2_t, cupsBytesPerLine));
        // Page 500 passes and page 501 is refused. The size checks below compute in 64 bits, so a
        // huge width cannot wrap to a small row, and the row length must match exactly: 1729
        // pixels need 217 bytes.
        if (++m_pages > kMaxPages)
            m_problem = QStringLiteral("the job has more than %1 pages").arg(kMaxPages);
        else if (field(offsetof(cups_page_header2_t, cupsBitsPerPixel)) != 1
            || field(offsetof(cups_page_header2_t, cupsBitsPerColor)) != 1
            || field(offsetof(cups_page_header2_t, cupsColorOrder)) != CUPS_ORDER_CHUNKED)
            m_problem = QStringLiteral("the raster is not 1 bit a pixel");
        else if (width == 0 || height == 0 || bytesPerLine != (std::uint64_t(width) + 7) / 8)
            m_problem = QStringLiteral("a page has no size");
        else if (std::uint64_t(bytesPerLine) * height > std::uint64_t(kMaxPageBytes))
            m_problem = QStringLiteral("a page is larger than 64 MiB");
        if (!m_problem.isEmpty())
            return false;
        m_bytesPerLine = bytesPerLine;
        m_rowsLeft = height;
        // Uncompressed pages count down these bytes, compressed ones count rows and lines. Neither
        // starts at 0, as empty pages were refused above, so the countdown cannot wrap.
        m_pageBytesLeft = std::uint64_t(bytesPerLine) * height;
        m_lineLeft = 0;
        m_skip = 0;
        m_stage = Stage::Rows;
        return true;
    }

    // Follows the coding without storing pixels. A 216-byte line sent as 0, 127, 0, 87, 0 goes:
    // repeat 1 with 216 left, a run of 128 leaving 88, its pixel byte, a run of 88 leaving 0, its
    // pixel byte, and the line ends.
    bool takeRowByte(unsigned char byte)
    {
        if (!m_compressed) {
            if (--m_pageBytesLeft == 0)
                startHeader();
            return true;
        }
        // Tested first because m_lineLeft is lowered before the pixel bytes arrive: it can be 0
        // while a pixel byte is still due, which must not be taken for a repeat byte.
        if (m_skip) {
            --m_skip;
        } else if (m_lineLeft == 0) {
            m_repeat = std::uint64_t(byte) + 1; // the line repeat byte
            m_lineLeft = m_bytesPerLine;
            return true;
        } else if (byte == 128) {
            m_lineLeft = 0; // white to the end of the line
        } else if (byte & 128) {
            // A literal: 254 means that 3 pixel bytes follow, fewer if the line has less room
            // left.
            const std::uint64_t literal = std::min<std::uint64_t>(257 - byte, m_lineLeft);
            m_lineLeft -= literal;
            m_skip = literal;
            return true;
        } else {
            const std::uint64_t run = std::min<std::uint64_t>(std::uint64_t(byte) + 1, m_lineLeft);
            m_lineLeft -= run;
            m_skip = 1;
            return true;
        }
        if (m_lineLeft == 0 && m_skip == 0)
            endLines();
        return true;
    }

    void endLines()
    {
        // Capped so a repeat of 5 with 3 rows left gives 0 rather than wrapping.
        m_rowsLeft -= std::min(m_repeat, m_rowsLeft);
        if (m_rowsLeft == 0)
            startHeader();
    }

    // Held by reference: the source must outlive the reader.
    const RasterSource &m_source;
    Stage m_stage = Stage::Sync;
    std::vector<unsigned char> m_bytes;
    bool m_swapped = false;
    bool m_compressed = false;
    size_t m_headerSize = 0;
    int m_pages = 0;
    std::uint64_t m_bytesPerLine = 0;
    std::uint64_t m_rowsLeft = 0;
    std::uint64_t m_pageBytesLeft = 0;
    std::uint64_t m_lineLeft = 0;
    std::uint64_t m_repeat = 0;
    std::uint64_t m_skip = 0;
    QString m_problem;
};

// Reads the pages into the writer, opened on the target at the first page, whose vertical
// resolution decides fine or standard. Rows are kept as they arrive, so a job cut short
// holds no more than it sent.
bool writePages(cups_raster_t *raster, const GuardedReader &reader, const QString &target,
    std::unique_ptr<Fax::FaxTiffWriter> *writer, RasterJob *job, QString *problem)
{
    cups_page_header2_t header;
    // The loop ends alike at the job's end, on a read error and on a header the guard refused; the
    // checks after it tell these apart.
    while (cupsRasterReadHeader2(raster, &header)) {
        if (const QString why = pageProblem(header); !why.isEmpty())
            return refuse(problem, why);
        if (job->pages >= kMaxPages)
            return refuse(problem, QStringLiteral("the job has more than %1 pages").arg(kMaxPages));
        if (!*writer) {
            job->fine = header.HWResolution[1] >= kFineFromDpi;
            *writer = std::make_unique<Fax::FaxTiffWriter>(target, job->fine);
            if (!(*writer)->isOpen())
                return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
        }
        // In this colour space a set bit is white; in any other it is taken as black.
        const bool whiteIsSet = colourSpaceOf(header) == CUPS_CSPACE_W;
        Fax::FaxBitmap page;
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
                return refuse(problem, QStringLiteral("the job ends inside page %1").arg(job->pages + 1));
            // The new row starts as zeros, which is white. It is added before its pointer is
            // taken, since growing may move the bytes.
            page.bits.resize(page.bits.size() + Fax::kFaxRowBytes, 0);
            ++page.rows;
            placeRow(line.data(), long(header.cupsWidth), whiteIsSet, page.row(int(y)));
        }
        if (!(*writer)->add(page))
            return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
        ++job->pages;
    }
    // The guard's reason comes first, being more exact than the general ones below.
    if (!reader.problem().isEmpty())
        return refuse(problem, reader.problem());
    if (job->pages > 0 && !reader.endedBetweenPages())
        return refuse(problem, QStringLiteral("the job ends inside page %1").arg(job->pages + 1));
    if (job->pages == 0)
        return refuse(problem, QStringLiteral("the job has no page"));
    return true;
}

} // namespace

bool convertRasterJob(int fd, const QString &target, RasterJob *job, QString *problem)
{
    return convertRasterJob(
        [fd](unsigned char *buffer, size_t length) {
            // A read broken off by a signal is repeated; any other failure goes on as a negative
            // count and refuses the job.
            ssize_t got;
            do
                got = ::read(fd, buffer, length);
            while (got < 0 && errno == EINTR);
            return got;
        },
        target, job, problem);
}

bool convertRasterJob(const RasterSource &source, const QString &target, RasterJob *job, QString *problem)
{
    *job = RasterJob();
    QTemporaryFile beside(target + QStringLiteral(".XXXXXX"));
    if (!beside.open())
        return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
    // Only the unique name is needed here, as the TIFF writer opens the file by that name. The
    // object still removes the file on destruction.
    beside.close();
    std::unique_ptr<Fax::FaxTiffWriter> writer;
    {
        // The raster is declared after the reader, so it closes first, while the reader it calls
        // still exists.
        GuardedReader reader(source);
        const std::unique_ptr<cups_raster_t, RasterCloser> raster(
            cupsRasterOpenIO(&GuardedReader::read, &reader, CUPS_RASTER_READ));
        // The order matters: writePages succeeds only with at least one page, so the writer exists
        // when finish is called.
        if (!raster || !writePages(raster.get(), reader, beside.fileName(), &writer, job, problem)
            || !writer->finish()) {
            *job = RasterJob();
            if (!raster)
                return refuse(problem, QStringLiteral("the job is not CUPS raster"));
            return false;
        }
    }
    // Qt's rename does not replace an existing file.
    QFile::remove(target);
    if (!beside.rename(target)) {
        *job = RasterJob();
        return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
    }
    // Only after the rename: until then each failure leaves the temporary file to be removed, and
    // without this the destructor would delete the finished target.
    beside.setAutoRemove(false);
    return true;
}

} // namespace FaxPrinter
