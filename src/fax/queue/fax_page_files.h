#pragma once
// The page files of queued faxes: TIFF pages in the program's faxout folder, named in a queue
// row's attachments text as "path+path+ " (each path followed by "+", one blank at the end).

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace FaxPageFiles {

// gProgramDir + "faxout/".
QString faxOutFolder();

// The attachments text of these paths, in order: each followed by "+", then one blank; " "
// for none.
QString attachmentsText(const QStringList &paths);
// The paths of an attachments text: the trimmed text cut at each "+"; a last path without "+"
// counts. An empty text has none; an empty path between two "+" stays, for the reader to refuse.
QStringList attachmentPaths(const QString &attachments);

// Whether a path names a file directly in the program's faxout folder (the folder compared
// without case). Only such a file is a row's own page: a row may name any text.
bool isFaxOutPage(const QString &path, const QString &programDir);
// The paths of an attachments text that are page files of the row, in order.
QStringList pageFilesOf(const QString &attachments, const QString &programDir);

// Who looks for a new "zrf" page file; each has its own first number and bound.
enum class Creator {
    ComposeAdd, // a file added to the compose window
    ComposeReopen, // a queued fax reopened, once per page file
    Broadcast, // the copies of a broadcast submission
    FaxPrinter, // a print job of the fax printer
};

// gProgramDir + "faxout/zrf" + number + ".tif".
QString pageFilePath(int number);
// The lowest number at or above the creator's first number (and at or above `from`, where a
// broadcast goes on from the last number it used) whose page file is not in faxout, below the
// creator's bound; nothing when all are taken or faxout cannot be made. faxout is listed once
// and made when missing; any entry of the name, readable or not, takes its number.
std::optional<int> nextFreePageNumber(Creator creator, int from = 0);

// The free numbers of one operation that makes several page files, from one listing of
// faxout: each number handed out counts as taken from then on, so they grow. The listing is
// made at the first next().
class PageNumberRun {
public:
    explicit PageNumberRun(Creator creator, int from = 0);
    std::optional<int> next();

private:
    Creator m_creator;
    int m_next;
    bool m_listed = false;
    std::vector<bool> m_taken; // empty when faxout could not be listed
};

// The copies a reopened queued fax gets: each of the row's own page files that still exists
// (FileExists) copied to a new page file, numbered from 1 each time, in the row's order.
// outOfNumbers: the copying stopped because no number was free; the copies made so far stay.
struct ReopenedPages {
    QStringList paths;
    bool outOfNumbers = false;
};
ReopenedPages copyPagesOfRow(const QString &attachments);

} // namespace FaxPageFiles
