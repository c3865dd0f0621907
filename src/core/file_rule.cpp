#include "core/file_rule.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileRule {

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// UTF-16 units of the character whose UTF-8 form starts with this byte.
int utf16Units(char lead)
{
    return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

} // namespace

std::string_view trimmed(std::string_view path)
{
    const std::size_t first = path.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return path.substr(first, path.find_last_not_of(' ') - first + 1);
}

bool nameQualifies(std::string_view trimmedPath)
{
    if (trimmedPath.empty())
        return false;
    // Walk back four UTF-16 units; a character of two units that straddles the fourth
    // unit puts half a surrogate pair there, which is no ".".
    int units = 0;
    std::size_t pos = trimmedPath.size();
    while (pos > 0) {
        do
            --pos;
        while (pos > 0 && isContinuationByte(trimmedPath[pos]));
        units += utf16Units(trimmedPath[pos]);
        if (units >= 4)
            return units == 4 && trimmedPath[pos] == '.';
    }
    return trimmedPath.front() == '.';
}

int openQualified(std::string_view trimmedPath)
{
    if (!nameQualifies(trimmedPath))
        return -1;
    return ::open(std::string(trimmedPath).c_str(), O_RDONLY | O_CLOEXEC);
}

namespace {

// The rest of the rule on an opened file: it is no folder. The descriptor is closed when it
// fails.
int keptWhenNoFolder(int fd, struct stat *status)
{
    if (fd < 0)
        return -1;
    struct stat own;
    struct stat *read = status ? status : &own;
    if (::fstat(fd, read) != 0 || S_ISDIR(read->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Non-blocking, so that a named pipe answers at once instead of waiting for a writer.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

} // namespace

int openExisting(std::string_view path, struct stat *status)
{
    const std::string_view name = trimmed(path);
    if (!nameQualifies(name))
        return -1;
    return keptWhenNoFolder(::open(std::string(name).c_str(), kOpenFlags), status);
}

int openExistingIn(int folderFd, const char *name, struct stat *status)
{
    // Blanks that end the name end the whole path: the rule drops them.
    std::string own(name);
    own.erase(own.find_last_not_of(' ') + 1);
    if (own.size() < 4 || !nameQualifies(own))
        return -1;
    return keptWhenNoFolder(::openat(folderFd, own.c_str(), kOpenFlags), status);
}

bool exists(std::string_view path)
{
    const int fd = openExisting(path);
    return fd >= 0 && ::close(fd) == 0;
}

} // namespace FileRule
