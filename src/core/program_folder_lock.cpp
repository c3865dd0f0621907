/*
 * Keeps a second program out of a folder with an flock on the folder's own descriptor, and tells
 * writers whether the folder's path still leads there. The lock lasts as long as the descriptor
 * that tryLock opened, and the destructor closes it. The ProgramFolder functions work on one
 * registered lock, which they do not own: hold sets it, isStillOwn asks it and remembers a loss,
 * and release clears both.
 */
#include "core/program_folder_lock.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::atomic<const ProgramFolderLock *> gHeldLock { nullptr };
std::atomic<bool> gFolderLost { false };

} // namespace

ProgramFolderLock::ProgramFolderLock(const QString &programDir)
    : m_folder(QDir::cleanPath(programDir))
{
}

ProgramFolderLock::~ProgramFolderLock()
{
    const ProgramFolderLock *self = this;
    // Clears the registration only if it points at this lock, so the end of an unregistered one
    // leaves another's in place.
    gHeldLock.compare_exchange_strong(self, nullptr);
    if (m_fd >= 0)
        ::close(m_fd);
}

ProgramFolderLock::Result ProgramFolderLock::tryLock(QString *error)
{
    if (m_fd >= 0)
        return Result::Held;
    const auto fail = [this, error](int failure) {
        if (error)
            *error = m_folder + QStringLiteral(": ") + systemError(failure);
        return Result::Unavailable;
    };
    // Close-on-exec: a program started from here (a script's, a mail reader) must not keep
    // the folder locked after this one ended.
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    int locked = -1;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Kept before close, which may overwrite errno.
        const int failure = errno;
        ::close(fd);
        return failure == EWOULDBLOCK ? Result::HeldByAnother : fail(failure);
    }
    m_fd = fd;
    return Result::Held;
}

bool ProgramFolderLock::pathNamesTheLockedFolder() const
{
    if (m_fd < 0)
        return true;
    struct stat locked { };
    struct stat named { };
    if (::fstat(m_fd, &locked) != 0)
        return true;
    // Only a path that leads nowhere counts as lost. Another error, such as EACCES, does not tell
    // which folder stands there, so the folder still counts as held.
    if (::stat(QFile::encodeName(m_folder).constData(), &named) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

QString ProgramFolderLock::folder() const
{
    return m_folder;
}

namespace ProgramFolder {

void hold(const ProgramFolderLock *lock)
{
    gHeldLock = lock;
}

bool isStillOwn()
{
    if (gFolderLost)
        return false;
    const ProgramFolderLock *lock = gHeldLock;
    if (!lock || lock->pathNamesTheLockedFolder())
        return true;
    gFolderLost = true;
    return false;
}

void release()
{
    gHeldLock = nullptr;
    gFolderLost = false;
}

} // namespace ProgramFolder
