/*
 * Turns one marker file into the data of a list entry: the path of its message file, its date in
 * two forms, and its length. probeMarker opens the message file once and takes times and wave
 * header from that same descriptor; for a fax the page count comes from the ".vif" beside it,
 * through faxPagesText.
 */
#include "messages/message_probe.h"

#include "core/conversions.h"
#include "core/file_rule.h"
#include "core/routines.h"
#include "core/wave_header.h"

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A ".vif" holds three short lines; more than this is never needed.
constexpr qsizetype kVifBytes = 4096;

// An open descriptor, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(const QString &path)
        : m_fd(FileRule::openExisting(path.toStdString()))
    {
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

QByteArray readStart(int fd, qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, data.data(), std::size_t(bytes), 0);
    // Cuts the uninitialized buffer to the bytes really read; a read error or an empty file gives
    // an empty array.
    data.resize(got > 0 ? qsizetype(got) : 0);
    return data;
}

void setTimes(MediaProbe &probe, int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return;
    // Whole seconds only. The sort form puts the year first and pads each part, so comparing the
    // texts orders them by time.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec);
    probe.sortDate = modified.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    probe.dateTime = Conv::dateMonthNameTime(modified);
}

} // namespace

QString faxPagesText(const QByteArray &vifStart)
{
    // For 3 pages writeFaxMessage ends the file with " 3 " and CR LF. The split then gives four
    // pieces, the empty last one is dropped, and the third without its CR is " 3 ".
    QList<QByteArray> lines = vifStart.split('\n');
    if (vifStart.endsWith('\n'))
        lines.removeLast(); // the end of the last line starts none
    if (lines.size() < 3)
        return QStringLiteral("?");
    QByteArray third = lines[2];
    if (third.endsWith('\r'))
        third.chop(1);
    return ZeroPad(QString::number(qint64(Conv::val(QString::fromLatin1(third)))), 2);
}

MediaProbe probeMarker(const MarkerJob &job)
{
    MediaProbe probe;
    const QString stem = job.folder + u'/' + job.markerName.left(job.markerName.size() - 3);
    const bool fax = job.kind == MessageKind::Fax;
    probe.tag = stem + (fax ? QStringLiteral("tif") : QStringLiteral("wav"));
    const OpenFile media(probe.tag);
    // Without its message file the marker returns with only the tag filled in.
    if (!media.isOpen())
        return probe;
    probe.listed = true;
    setTimes(probe, media.fd());
    if (!fax) {
        const QByteArray head = readStart(media.fd(), 32);
        probe.length = ZeroPad(
            QString::number(Wave::headerSeconds(std::string_view(head.constData(), std::size_t(head.size())))), 2);
        return probe;
    }
    // O_NONBLOCK keeps the open from waiting if the name is a FIFO. A fax whose ".vif" cannot be
    // opened is still listed, with "?" as its length.
    const int vif = ::open((stem + QStringLiteral("vif")).toStdString().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (vif < 0) {
        probe.length = QStringLiteral("?");
        return probe;
    }
    probe.length = faxPagesText(readStart(vif, kVifBytes));
    ::close(vif);
    return probe;
}
