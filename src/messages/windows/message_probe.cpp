#include "messages/windows/message_probe.h"

#include "core/file_rule.h"
#include "core/routines.h"
#include "core/wave_header.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A ".vif" holds three short lines; more than this is never needed.
constexpr qsizetype kVifBytes = 4096;
constexpr qsizetype kWaveHeaderBytes = 32;

// The first bytes of a file; empty when it cannot be read.
QByteArray readStart(const QString &path, qsizetype bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data(bytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, data.data(), std::size_t(bytes), 0);
    ::close(fd);
    data.resize(got > 0 ? qsizetype(got) : 0);
    return data;
}

// The text's lines, each ended by `end` (the last one perhaps by the text's end).
QList<QByteArray> linesEndedBy(const QByteArray &text, QByteArrayView end)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(end); at >= 0; at = text.indexOf(end, from)) {
        lines.append(text.mid(from, at - from));
        from = at + end.size();
    }
    if (from < text.size())
        lines.append(text.mid(from));
    return lines;
}

// The lines of a ".vif": its writer ends each with CR LF, so a bare line feed an older writer
// let through inside a caller's number stays inside that line. A file without three such
// lines (written by hand) is read by its line feeds.
QList<QByteArray> vifLines(const QByteArray &vifStart)
{
    const QList<QByteArray> written = linesEndedBy(vifStart, "\r\n");
    return written.size() >= 3 ? written : linesEndedBy(vifStart, "\n");
}

} // namespace

void prepareProbes()
{
    ::tzset();
}

bool probeListed(int folderFd, const QByteArray &mediaName, std::time_t *modified)
{
    struct stat status { };
    const int fd = FileRule::openExistingIn(folderFd, mediaName.constData(), &status);
    if (fd < 0)
        return false;
    ::close(fd);
    *modified = status.st_mtim.tv_sec;
    return true;
}

QString mediaNameOf(const QString &markerName, MessageKind kind)
{
    return markerName.left(markerName.size() - 3)
        + (kind == MessageKind::Fax ? QStringLiteral("tif") : QStringLiteral("wav"));
}

qint64 probeLength(const QString &tag, MessageKind kind)
{
    if (kind == MessageKind::Voice) {
        const QByteArray head = readStart(tag, kWaveHeaderBytes);
        return Wave::headerSeconds(std::string_view(head.constData(), std::size_t(head.size())));
    }
    const QString vif = tag.left(tag.size() - 3) + QStringLiteral("vif");
    return faxPages(readStart(vif, kVifBytes));
}

QString lengthText(qint64 length)
{
    if (length == MessageRow::kNoPages || length == MessageRow::kLengthUnread)
        return QStringLiteral("?");
    return ZeroPad(QString::number(length), 2);
}

qint64 faxPages(const QByteArray &vifStart)
{
    const QList<QByteArray> lines = vifLines(vifStart);
    if (lines.size() < 3)
        return MessageRow::kNoPages;
    const QByteArray count = lines[2].trimmed();
    const bool digitsOnly
        = !count.isEmpty() && std::all_of(count.cbegin(), count.cend(), [](char c) { return c >= '0' && c <= '9'; });
    bool read = false;
    const qint64 pages = digitsOnly ? count.toLongLong(&read) : 0;
    return read ? pages : MessageRow::kNoPages;
}

QString faxPagesText(const QByteArray &vifStart)
{
    return lengthText(faxPages(vifStart));
}

// localtime_r takes the zone read when the listing began (prepareProbes), where a QDateTime
// in local time would look at the zone's file again for every message. The clock's fields
// are then formatted as they stand.
QDateTime localClock(std::time_t modified)
{
    struct tm local { };
    if (!localtime_r(&modified, &local))
        return {};
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        QTime(local.tm_hour, local.tm_min, qMin(local.tm_sec, 59)), Qt::UTC);
}
