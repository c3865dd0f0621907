// A disk that is full below one folder, for a program started with this library preloaded:
// while the flag file exists, every write that would grow a file below the folder fails as a
// full disk fails (ENOSPC). Writes inside a file's length, reading, renaming, removing and
// shrinking still work, as they do on a full disk. Both paths come from the environment:
// PARLOMAX_FULL_DISK_FOLDER (canonical, without the last slash) and PARLOMAX_FULL_DISK_FLAG.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool below(int fd)
{
    const char *flag = getenv("PARLOMAX_FULL_DISK_FLAG");
    const char *folder = getenv("PARLOMAX_FULL_DISK_FOLDER");
    if (!flag || !folder || access(flag, F_OK) != 0)
        return false;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const size_t prefix = strlen(folder);
    return strncmp(path, folder, prefix) == 0 && path[prefix] == '/';
}

// Whether `count` bytes at `offset` (-1: the file's position) would make the file longer.
bool grows(int fd, off_t offset, size_t count)
{
    struct stat status { };
    if (count == 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (offset < 0)
        offset = (fcntl(fd, F_GETFL) & O_APPEND) ? status.st_size : lseek(fd, 0, SEEK_CUR);
    return offset + off_t(count) > status.st_size;
}

bool full(int fd, off_t offset, size_t count)
{
    if (!grows(fd, offset, count) || !below(fd))
        return false;
    errno = ENOSPC;
    return true;
}

size_t total(const struct iovec *vectors, int count)
{
    size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += vectors[i].iov_len;
    return bytes;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *buffer, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    return full(fd, -1, count) ? -1 : real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return full(fd, offset, count) ? -1 : real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    return full(fd, offset, count) ? -1 : real(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec *vectors, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return full(fd, -1, total(vectors, count)) ? -1 : real(fd, vectors, count);
}

int ftruncate(int fd, off_t length)
{
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    struct stat status { };
    const bool longer = fstat(fd, &status) == 0 && length > status.st_size;
    return longer && full(fd, status.st_size, size_t(length - status.st_size)) ? -1 : real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    static const auto real = next<int (*)(int, off64_t)>("ftruncate64");
    struct stat status { };
    const bool longer = fstat(fd, &status) == 0 && length > status.st_size;
    return longer && full(fd, status.st_size, size_t(length - status.st_size)) ? -1 : real(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate");
    return full(fd, offset, size_t(length)) ? -1 : real(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length)
{
    static const auto real = next<int (*)(int, off_t, off_t)>("posix_fallocate");
    return full(fd, offset, size_t(length)) ? ENOSPC : real(fd, offset, length);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t count)
{
    static const auto real = next<ssize_t (*)(int, int, off_t *, size_t)>("sendfile");
    return full(out, -1, count) ? -1 : real(out, in, offset, count);
}

ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t count, unsigned flags)
{
    static const auto real = next<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned)>("copy_file_range");
    return full(out, outOffset ? *outOffset : -1, count) ? -1 : real(in, inOffset, out, outOffset, count, flags);
}

} // extern "C"
