#include "core/path_watch.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PathWatch {

namespace {

// Every change a file's content, times, permissions or name can undergo, and the folder's
// own removal or move.
constexpr quint32 kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr quint32 kFolderGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

struct Folder {
    // Where the last change of each marked name is kept (Watch::m_changes).
    QHash<QString, qsizetype> changeOf;
};

// A marked path as its questions find it: one look-up of the whole path.
struct MarkedPath {
    int wd = -1;
    qsizetype change = 0;
};

class Watch {
public:
    Watch()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~Watch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    quint64 mark(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (m_fd < 0 || !path.startsWith(u'/') || slash == path.size() - 1)
            return 0;
        drain();
        const QByteArray name = QFile::encodeName(path);
        struct stat status;
        if (::lstat(name.constData(), &status) == 0 && (S_ISLNK(status.st_mode) || status.st_nlink > 1))
            return 0;
        const int wd = watchFolder(slash == 0 ? QStringLiteral("/") : path.left(slash));
        if (wd < 0)
            return 0;
        // A name marked before keeps its last change: the earlier marks still hold.
        Folder &folder = m_folders[wd];
        const QString file = path.mid(slash + 1);
        auto change = folder.changeOf.constFind(file);
        if (change == folder.changeOf.cend()) {
            change = folder.changeOf.insert(file, qsizetype(m_changes.size()));
            m_changes.push_back(0);
        }
        m_paths.insert(path, { wd, *change });
        return ++m_tick;
    }

    bool unchanged(const QString &path, quint64 since)
    {
        if (since == 0)
            return false;
        if (m_passes == 0 || !m_drainedInPass)
            drain();
        if (m_overflowAt >= since)
            return false;
        const auto marked = m_paths.constFind(path);
        return marked != m_paths.cend() && m_changes[size_t(marked->change)] < since;
    }

    void openPass()
    {
        if (m_passes++ == 0)
            m_drainedInPass = false;
    }
    void closePass() { --m_passes; }

private:
    // The folder's watch, or -1.
    int watchFolder(const QString &folder)
    {
        auto known = m_folderWatch.constFind(folder);
        if (known != m_folderWatch.cend())
            return *known;
        // The folder's own name must not lead elsewhere later unseen.
        const QByteArray name = QFile::encodeName(folder);
        struct stat status;
        if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return -1;
        const int wd = ::inotify_add_watch(m_fd, name.constData(), kFolderEvents);
        if (wd < 0)
            return -1;
        m_folderWatch.insert(folder, wd);
        // A folder named two ways is one watch: its marks stay.
        if (!m_folders.contains(wd))
            m_folders.insert(wd, Folder());
        return wd;
    }

    void forgetFolder(int wd)
    {
        m_folders.remove(wd);
        for (auto it = m_folderWatch.begin(); it != m_folderWatch.end();) {
            if (*it == wd)
                it = m_folderWatch.erase(it);
            else
                ++it;
        }
        for (auto it = m_paths.begin(); it != m_paths.end();) {
            if (it->wd == wd)
                it = m_paths.erase(it);
            else
                ++it;
        }
    }

    // Takes in every notice the kernel queued: one read when there is none.
    void drain()
    {
        m_drainedInPass = m_passes > 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                take(*event);
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            }
        }
    }

    void take(const inotify_event &event)
    {
        ++m_tick;
        if (event.mask & IN_Q_OVERFLOW) {
            m_overflowAt = m_tick;
            return;
        }
        const auto folder = m_folders.find(event.wd);
        if (folder == m_folders.end())
            return;
        if (event.mask & kFolderGone) {
            if (!(event.mask & IN_IGNORED))
                ::inotify_rm_watch(m_fd, event.wd);
            forgetFolder(event.wd);
            return;
        }
        if (event.len == 0)
            return;
        const auto change = folder->changeOf.constFind(QFile::decodeName(event.name));
        if (change != folder->changeOf.cend())
            m_changes[size_t(*change)] = m_tick;
    }

    int m_fd;
    quint64 m_tick = 0;
    quint64 m_overflowAt = 0;
    int m_passes = 0;
    bool m_drainedInPass = false;
    QHash<QString, int> m_folderWatch;
    QHash<int, Folder> m_folders;
    QHash<QString, MarkedPath> m_paths;
    // The last change of each marked name, as a tick.
    std::vector<quint64> m_changes;
};

Watch &watch()
{
    thread_local Watch table;
    return table;
}

} // namespace

quint64 mark(const QString &path)
{
    return watch().mark(path);
}

bool unchanged(const QString &path, quint64 since)
{
    return watch().unchanged(path, since);
}

Pass::Pass()
{
    watch().openPass();
}

Pass::~Pass()
{
    watch().closePass();
}

} // namespace PathWatch
