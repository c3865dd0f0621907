/*
 * Gathers small helpers for help pages, paths, text and times, and a message box for file errors.
 * ShowHelp gets a page's path from helpPagePath, falls back to the book's index and passes the
 * address to openUrl, which calls the one replaceable opener. The functions that split or compare
 * paths work on the text alone and do not look at the disk.
 */
#include "core/routines.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/user_message.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

std::function<void(const QString &)> &urlOpener()
{
    // A static inside the function exists from its first use on, however early that comes, and the
    // reference returned lets setUrlOpener replace it.
    static std::function<void(const QString &)> opener
        = [](const QString &url) { QDesktopServices::openUrl(QUrl::fromUserInput(url)); };
    return opener;
}

qsizetype lastSeparator(const QString &path)
{
    // The result is -1 only when neither separator occurs. The callers add 1, so FileNameOf then
    // gives the whole text and DirectoryOf gives nothing.
    return qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

QString twoDigits(qint64 value)
{
    const QString text = QString::number(value);
    return text.size() == 1 ? QStringLiteral("0") + text : text;
}

} // namespace

QString helpPagePath(const QString &HelpFile, const QString &Topic)
{
    // FileNameOf goes first because QFileInfo does not split at a backslash on Linux. Only the
    // last extension is cut: "C:\docs\main.v2.hlp" gives "main.v2".
    const QString book = QFileInfo(FileNameOf(HelpFile)).completeBaseName();
    // A topic may name the viewer's window after ">" ("ipsetup.htm>sidewindow").
    const QString page = Topic.isEmpty() ? QStringLiteral("index.htm") : FileNameOf(Topic.section(u'>', 0, 0));
    return gProgramDir + QStringLiteral("help/") + book + u'/' + page;
}

void ShowHelp(const QString &HelpFile, const QString &Topic)
{
    QString page = helpPagePath(HelpFile, Topic);
    if (!QFileInfo::exists(page))
        page = helpPagePath(HelpFile, QString());
    openUrl(QUrl::fromLocalFile(page).toString());
}

void setUrlOpener(std::function<void(const QString &)> opener)
{
    urlOpener() = std::move(opener);
}

void openUrl(const QString &url)
{
    // An empty function set as the opener turns opening off; calling it would throw.
    if (urlOpener())
        urlOpener()(url);
}

QString FileNameOf(const QString &Path)
{
    return Path.mid(lastSeparator(Path) + 1);
}

QString FileNamePart(const QString &Path)
{
    return FileNameOf(Path);
}

QString DirectoryOf(const QString &Path)
{
    return Path.left(lastSeparator(Path) + 1);
}

namespace {

// True when cleanPath would give the path back as it is: no empty, "." or ".." part and no
// slash at the end. Most paths are, and asking spares a copy.
bool isCleanPath(QStringView path)
{
    const qsizetype size = path.size();
    if (size == 0)
        return false;
    const QChar *chars = path.data();
    qsizetype partStart = 0;
    // Runs one step past the last character, so the final part is tested as if a slash followed
    // it.
    for (qsizetype at = 0; at <= size; ++at) {
        if (at < size && chars[at] != u'/')
            continue;
        const qsizetype length = at - partStart;
        const bool dots = (length == 1 && chars[partStart] == u'.')
            || (length == 2 && chars[partStart] == u'.' && chars[partStart + 1] == u'.');
        // The empty part before a leading slash (at is 0) is allowed. "/a/b" passes, while "/a//b"
        // and "/a/" both fail at 3, where a part of length 0 ends.
        if (at > 0 && (length == 0 || dots))
            return false;
        partStart = at + 1;
    }
    return true;
}

// The path as cleanPath gives it, copied only when there is work: a folder is mostly named
// with a slash at its end, which is all there is to clean.
QString cleanedPath(const QString &path)
{
    if (isCleanPath(path))
        return path;
    if (path.size() > 1 && path.endsWith(u'/') && isCleanPath(QStringView(path).chopped(1)))
        return path.chopped(1);
    return QDir::cleanPath(path);
}

} // namespace

bool isInsideFolder(const QString &Path, const QString &Folder)
{
    const QString folder = cleanedPath(Folder);
    const QString path = cleanedPath(Path);
    // The size test keeps the index valid, and the slash test keeps out a neighbour: "/data/old2"
    // starts with "/data/old" but has "2" where the slash must be. Symbolic links are not
    // resolved.
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

QString DriveOf(const QString &Path)
{
    if (Path.startsWith(u'/'))
        return QStringLiteral("/");
    // "C:\mail" gives "C:"; text without a colon comes back whole.
    const qsizetype colon = Path.indexOf(u':');
    return colon < 0 ? Path : Path.left(colon + 1);
}

QString SqlQuote(const QString &Text)
{
    QString quoted = Text;
    // O'Neil becomes O''Neil. The quotes around the literal are left to the caller.
    return quoted.replace(u'\'', QStringLiteral("''"));
}

QString StripQuotes(const QString &Text)
{
    QString stripped = Text;
    return stripped.remove(u'"');
}

QString ZeroPad(const QString &Text, qint16 Width)
{
    QString padded = Conv::trimBlanks(Text);
    // "7" with a width of 3 becomes "007"; text that is already long enough is not cut.
    while (padded.size() < Width)
        padded.prepend(u'0');
    return padded;
}

QString NormaliseTime(const QString &Time)
{
    const QString text = Conv::trimBlanks(Time);
    const qsizetype colon = text.indexOf(u':');
    // Five characters are the longest form, "hh:mm", and the colon may stand no later than third,
    // after two hour digits. "9:5" passes and comes back as "09:05"; an empty result means no
    // valid time.
    if (text.size() > 5 || colon < 0 || colon + 1 > 3)
        return QString();
    const qint64 hour = static_cast<qint64>(Conv::val(text.left(colon)));
    const qint64 minute = static_cast<qint64>(Conv::val(text.mid(colon + 1)));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return QString();
    return twoDigits(hour) + u':' + twoDigits(minute);
}

qint16 FileErrorBox(qint16 ErrorNumber)
{
    struct FileError {
        qint16 number;
        const char *text;
        Msg::Buttons buttons;
    };
    static const FileError kErrors[] = {
        { 52, "That file name is illegal", Msg::OkOnly },
        { 64, "That file name is illegal", Msg::OkOnly },
        { 54, "Can't open your file for that type of access", Msg::OkOnly },
        { 55, "This file is already open", Msg::OkOnly },
        { 57, "Internal disk error", Msg::YesNo },
        { 61, "Disk is full. Continue?", Msg::YesNoCancel },
        { 62,
            "This file has a nonstandard end-of-file marker or an attempt was made to read beyond the end-of-file "
            "marker",
            Msg::OkOnly },
        { 68, "That device appears unavailable", Msg::OkOnly },
        { 71, "Insert a disk in the drive and close the door", Msg::OkOnly },
        { 76, "That path does not exist", Msg::OkOnly },
    };
    for (const FileError &error : kErrors) {
        if (error.number != ErrorNumber)
            continue;
        const Msg::Answer answer
            = Msg::tell(QString::fromLatin1(error.text), error.buttons, Msg::Exclamation, Msg::executableTitle());
        // A box with only an OK button gives 0, the same as a retry, so a caller that loops on 0
        // may meet the same error again. A number not in the table shows no box and gives 3.
        switch (answer) {
        case Msg::Ok:
        case Msg::Retry:
        case Msg::Yes: // retry the disk
            return 0;
        case Msg::Ignore:
            return 1;
        default: // Cancel, Abort, No
            return 2;
        }
    }
    return 3;
}
