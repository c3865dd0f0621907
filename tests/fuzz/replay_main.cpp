// Runs a fuzz target once over every file of the folders (or files) on the command line,
// so the corpus is replayed as an ordinary test without a fuzzing compiler. As libFuzzer does,
// -rss_limit_mb=N fails the run when the process has ever held more than N MB: a reader that
// believes a size its file gives shows so even where the allocation itself succeeds. The
// peak resident size counts only memory touched, so it holds under AddressSanitizer too,
// whose reserved shadow is not resident.

#include "harness.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace {

int replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    return 0;
}

long peakResidentMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
}

// The limit of -rss_limit_mb=N, or 0 when the argument is no such option.
long rssLimitOf(const char *argument)
{
    static constexpr char kOption[] = "-rss_limit_mb=";
    if (std::strncmp(argument, kOption, sizeof kOption - 1) != 0)
        return 0;
    return std::atol(argument + sizeof kOption - 1);
}

// An input that took the process past the limit fails; later ones cannot, as the peak stays.
int replayWithin(const QString &path, long rssLimitMb)
{
    const int failures = replay(path);
    const long peak = peakResidentMegabytes();
    if (rssLimitMb <= 0 || peak <= rssLimitMb)
        return failures;
    std::fprintf(
        stderr, "%s: the process has held %ld MB, more than the limit of %ld MB\n", qPrintable(path), peak, rssLimitMb);
    return failures + 1;
}

} // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0;
    int inputs = 0;
    long rssLimitMb = 0;
    for (int i = 1; i < argc; ++i) {
        if (const long limit = rssLimitOf(argv[i]); limit > 0) {
            rssLimitMb = limit;
            continue;
        }
        // An input length given to libFuzzer; the replay reads every input whole.
        if (std::strncmp(argv[i], "-max_len=", 9) == 0)
            continue;
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!QFileInfo(argument).isDir()) {
            failures += replayWithin(argument, rssLimitMb);
            ++inputs;
            continue;
        }
        QDirIterator files(argument, QDir::Files);
        while (files.hasNext()) {
            failures += replayWithin(files.next(), rssLimitMb);
            ++inputs;
        }
    }
    Fuzz::shutDown();
    std::printf("%d inputs replayed\n", inputs);
    return failures == 0 && inputs > 0 ? 0 : 1;
}
