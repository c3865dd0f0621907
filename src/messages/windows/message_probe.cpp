#include "messages/windows/message_probe.h"

#include "core/conversions.h"
#include "core/file_rule.h"
#include "core/routines.h"
#include "core/wave_header.h"

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

// A ".vif" holds three short lines; more than this is never needed.
constexpr qsizetype kVifBytes = 4096;

// An open descriptor and the status read when it was opened, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(const QString &path)
        : m_fd(FileRule::openExisting(path.toStdString(), &m_status))
    {
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const struct stat &status() const { return m_status; }

private:
    struct stat m_status { };
    int m_fd;
};

QByteArray readStart(int fd, qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, data.data(), std::size_t(bytes), 0);
    data.resize(got > 0 ? qsizetype(got) : 0);
    return data;
}

// The file's time on the local clock. localtime_r takes the zone read when the listing
// began (prepareProbes), where a QDateTime in local time would look at the zone's file
// again for every message, under a lock all the probing threads share. The clock's fields
// are then formatted as they stand.
void setTimes(MediaProbe &probe, const struct stat &status)
{
    const time_t seconds = status.st_mtim.tv_sec;
    struct tm local { };
    if (!localtime_r(&seconds, &local))
        return;
    const QDateTime clock(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        QTime(local.tm_hour, local.tm_min, qMin(local.tm_sec, 59)), Qt::UTC);
    probe.sortDate = Conv::sortableDateTime(clock);
    probe.dateTime = Conv::dateMonthNameTime(clock);
}

} // namespace

QString faxPagesText(const QByteArray &vifStart)
{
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

void prepareProbes()
{
    ::tzset();
}

MediaProbe probeMarker(const MarkerJob &job)
{
    MediaProbe probe;
    const QString stem = job.folder + u'/' + job.markerName.left(job.markerName.size() - 3);
    const bool fax = job.kind == MessageKind::Fax;
    probe.tag = stem + (fax ? QStringLiteral("tif") : QStringLiteral("wav"));
    const OpenFile media(probe.tag);
    if (!media.isOpen())
        return probe;
    probe.listed = true;
    setTimes(probe, media.status());
    if (!fax) {
        const QByteArray head = readStart(media.fd(), 32);
        probe.length = ZeroPad(
            QString::number(Wave::headerSeconds(std::string_view(head.constData(), std::size_t(head.size())))), 2);
        return probe;
    }
    const int vif = ::open((stem + QStringLiteral("vif")).toStdString().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (vif < 0) {
        probe.length = QStringLiteral("?");
        return probe;
    }
    probe.length = faxPagesText(readStart(vif, kVifBytes));
    ::close(vif);
    return probe;
}
