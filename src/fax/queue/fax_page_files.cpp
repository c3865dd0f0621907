/*
 * Finds free numbers for page files in faxout and turns a queue row's attachments text into paths
 * and back. A search lists the folder once into a bitmap and walks it upward; a number handed out
 * is marked only in that bitmap, not on disk, so a caller must write its file before a separate
 * search starts, or both get the same number. copyPagesOfRow joins the two halves: it parses the
 * text, keeps the paths inside faxout and copies each existing file to a new number.
 */
#include "fax/queue/fax_page_files.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include <dirent.h>

namespace FaxPageFiles {

namespace {

struct Search {
    Creator creator;
    int first;
    int bound; // the first number never given
};

// Each Creator needs an entry here, in no particular order: searchOf dereferences what find_if
// returns without testing for the end.
constexpr std::array<Search, 4> kSearches = { {
    { Creator::ComposeAdd, 0, 1000000 },
    { Creator::ComposeReopen, 1, 1000000 },
    { Creator::Broadcast, 0, 1000000 },
    { Creator::FaxPrinter, 0, 100000 },
} };

const QString kFaxOut = QStringLiteral("faxout/");
constexpr std::string_view kPrefix = "zrf";
constexpr std::string_view kSuffix = ".tif";

Search searchOf(Creator creator)
{
    return *std::find_if(
        kSearches.begin(), kSearches.end(), [creator](const Search &search) { return search.creator == creator; });
}

// The number of a page file name as the system writes it ("zrf" + decimal without leading
// zeros + ".tif"); -1 for any other name or a number at or above the bound.
int pageNumberOfName(std::string_view name, int bound)
{
    // The "<=" demands at least one digit: "zrf.tif" is exactly prefix plus suffix and gives -1.
    // The comparison is case-sensitive, so "ZRF5.TIF" gives -1 too.
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix
        || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return -1;
    const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // Nine digits at most keep the value below 1000000000, so it fits an int. "zrf0.tif" passes,
    // while "zrf007.tif" is refused, as pageFilePath would write that number as "zrf7.tif".
    if (digits.size() > 9 || (digits.size() > 1 && digits.front() == '0'))
        return -1;
    long long number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return -1;
        number = number * 10 + (digit - '0');
    }
    // With the bound 100000, "zrf99999.tif" gives 99999 and "zrf100000.tif" gives -1, which keeps
    // the result a valid index into the vector of takenNumbers.
    return number < bound ? int(number) : -1;
}

// The numbers below the bound that faxout's entries take, from one listing of the folder;
// nothing when the folder cannot be listed to its end, since a number missed could be a
// file another row names. readdir gives the bare names, without a path object per entry.
std::optional<std::vector<bool>> takenNumbers(const QString &folder, int bound)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(QFile::encodeName(folder).constData()), closedir);
    if (!dir)
        return std::nullopt;
    std::vector<bool> taken(std::size_t(bound), false);
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const int number = pageNumberOfName(entry->d_name, bound);
        if (number >= 0)
            taken[std::size_t(number)] = true;
    }
    if (errno != 0)
        return std::nullopt;
    return taken;
}

} // namespace

QString faxOutFolder()
{
    return gProgramDir + kFaxOut;
}

QString attachmentsText(const QStringList &paths)
{
    QString text;
    for (const QString &path : paths)
        text += path + QLatin1Char('+');
    return text + QLatin1Char(' ');
}

QStringList attachmentPaths(const QString &attachments)
{
    const QString text = Conv::trimBlanks(attachments);
    if (text.isEmpty())
        return {};
    QStringList paths = text.split(QLatin1Char('+'));
    // "a+b+ " is trimmed to "a+b+" and splits into "a", "b" and an empty piece, which is dropped
    // here; "a+b" keeps both pieces.
    if (text.endsWith(QLatin1Char('+')))
        paths.removeLast();
    return paths;
}

bool isFaxOutPage(const QString &path, const QString &programDir)
{
    const QString folder = programDir + kFaxOut;
    if (!path.startsWith(folder, Qt::CaseInsensitive))
        return false;
    const QString name = path.mid(folder.size());
    // Refusing separators and the dot names keeps a path such as "faxout/../x" from leaving the
    // folder. This matters because FaxQueue::deleteRow removes the files that pass this test.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\'));
}

QStringList pageFilesOf(const QString &attachments, const QString &programDir)
{
    QStringList pages = attachmentPaths(attachments);
    pages.removeIf([&programDir](const QString &path) { return !isFaxOutPage(path, programDir); });
    return pages;
}

QString pageFilePath(int number)
{
    return faxOutFolder() + QStringLiteral("zrf") + QString::number(number) + QStringLiteral(".tif");
}

std::optional<int> nextFreePageNumber(Creator creator, int from)
{
    return PageNumberRun(creator, from).next();
}

PageNumberRun::PageNumberRun(Creator creator, int from)
    : m_creator(creator)
    , m_next(std::max(searchOf(creator).first, from))
{
}

std::optional<int> PageNumberRun::next()
{
    const Search search = searchOf(m_creator);
    if (!m_listed) {
        // Set before the listing is tried, so a failure is not retried: m_taken stays empty and
        // later calls return nothing as well.
        m_listed = true;
        const QString folder = faxOutFolder();
        if (QDir().mkpath(folder))
            m_taken = takenNumbers(folder, search.bound).value_or(std::vector<bool>());
    }
    if (m_taken.empty())
        return std::nullopt;
    for (int number = m_next; number < search.bound; ++number) {
        if (!m_taken[std::size_t(number)]) {
            m_taken[std::size_t(number)] = true;
            // Numbers below this one are either taken or handed out, so the next call need not
            // look at them again.
            m_next = number + 1;
            return number;
        }
    }
    m_next = search.bound;
    return std::nullopt;
}

ReopenedPages copyPagesOfRow(const QString &attachments)
{
    ReopenedPages reopened;
    for (const QString &page : pageFilesOf(attachments, gProgramDir)) {
        if (!FileExists(page))
            continue;
        // Each page lists the folder afresh and so sees the copy written just before; when a copy
        // fails and leaves no file, the next page gets the same number.
        const std::optional<int> number = nextFreePageNumber(Creator::ComposeReopen);
        if (!number) {
            reopened.outOfNumbers = true;
            break;
        }
        const QString copy = pageFilePath(*number);
        if (QFile::copy(page, copy))
            reopened.paths << copy;
    }
    return reopened;
}

} // namespace FaxPageFiles
