#pragma once
// A print job of the fax printer: CUPS raster pages (1-bit, a set bit black) made one fax
// TIFF.

#include <QString>

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace FaxPrinter {

constexpr int kMaxPages = 500;
constexpr long long kMaxPageBytes = 64LL * 1024 * 1024;

struct RasterJob {
    int pages = 0;
    bool fine = false; // 204 x 196 when the job's vertical resolution is 150 dpi or more
};

// Reads the whole job from the descriptor and writes its pages, 1728 pixels wide (narrower
// ones centred, wider ones cut at both sides), beside the target, then renames it into place.
// False with the reason, and nothing left at the target, for a job cut short, raster that
// is not 1-bit, more than kMaxPages pages, a page above kMaxPageBytes, or no page at all.
bool convertRasterJob(int fd, const QString &target, RasterJob *job, QString *problem);

// The job's bytes as read(2) gives them: the count read, 0 at the job's end, below 0 when
// the job was cut short, which refuses it whatever pages it held.
using RasterSource = std::function<ssize_t(unsigned char *buffer, std::size_t length)>;
bool convertRasterJob(const RasterSource &source, const QString &target, RasterJob *job, QString *problem);

} // namespace FaxPrinter
