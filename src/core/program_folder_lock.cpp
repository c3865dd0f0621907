#include "core/program_folder_lock.h"

#include <QDir>
#include <QFile>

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

bool sameFile(int fd, const QByteArray &path)
{
    struct stat held { };
    struct stat named { };
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

} // namespace

ProgramFolderLock::ProgramFolderLock(const QString &programDir)
    : m_path(lockPath(programDir))
{
}

ProgramFolderLock::~ProgramFolderLock()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: a program that opened the file meanwhile sees that the name
    // no longer leads to what it locked and opens the name again.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

QString ProgramFolderLock::lockPath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("parlomax.lock"));
}

ProgramFolderLock::Result ProgramFolderLock::tryLock(QString *error)
{
    if (m_fd >= 0)
        return Result::Held;
    const QByteArray path = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Close-on-exec: a program started from here (a script's, a mail reader) must not keep
        // the folder locked after this one ended.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (error)
                *error = m_path + QStringLiteral(": ") + systemError(errno);
            return Result::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            ::close(fd);
            if (failure == EWOULDBLOCK)
                return Result::HeldByAnother;
            if (failure == EINTR)
                continue;
            if (error)
                *error = m_path + QStringLiteral(": ") + systemError(failure);
            return Result::Unavailable;
        }
        // The program that held it may have ended and removed the file in between.
        if (sameFile(fd, path)) {
            m_fd = fd;
            return Result::Held;
        }
        ::close(fd);
    }
    if (error)
        *error = m_path + QStringLiteral(" is replaced each time it is locked");
    return Result::Unavailable;
}
