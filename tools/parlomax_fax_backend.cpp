// parlomax-fax-backend: the CUPS backend of the "Parlomax-Fax" print queue. CUPS runs it as
// root (its mode is 0700) with DEVICE_URI "parlomaxfax:" + the program folder; it becomes the
// job's user before it reads any job data and hands the job's raster to the program of that
// folder, which makes it a fax. Exit statuses are CUPS's: 0 taken, 1 refused, 6 retry later
// (no program of that folder runs, so the job stays queued).

#include "platform/faxprinter/fax_printer_protocol.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Exit { Taken = 0, Failed = 1, Retry = 6 };

constexpr char kScheme[] = "parlomaxfax:";

int fail(Exit status, const QString &text)
{
    std::fprintf(stderr, "ERROR: %s\n", text.toLocal8Bit().constData());
    return status;
}

void inform(const QString &text)
{
    std::fprintf(stderr, "INFO: %s\n", text.toLocal8Bit().constData());
}

// Becomes the job's user when started as root; otherwise runs only that user's jobs.
bool becomeJobUser(const char *name, QString *problem)
{
    const passwd *user = ::getpwnam(name);
    if (!user) {
        *problem = QStringLiteral("the job's user %1 is not known").arg(QString::fromLocal8Bit(name));
        return false;
    }
    if (::geteuid() != 0) {
        if (user->pw_uid == ::getuid())
            return true;
        *problem = QStringLiteral("the backend does not run as root and cannot print for %1")
                       .arg(QString::fromLocal8Bit(name));
        return false;
    }
    if (::initgroups(user->pw_name, user->pw_gid) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0
        || (user->pw_uid != 0 && ::setuid(0) == 0)) {
        *problem = QStringLiteral("cannot become the job's user %1").arg(QString::fromLocal8Bit(name));
        return false;
    }
    return true;
}

bool ownedByMe(const QString &path, mode_t type)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & S_IFMT) == type
        && status.st_uid == ::getuid();
}

// The socket the program noted in its folder; both the note and the socket must be this
// user's, so no one else's program receives the job.
int connectToProgram(const QString &programDir)
{
    const QString notePath = FaxPrinter::socketNotePath(programDir);
    if (!ownedByMe(notePath, S_IFREG))
        return -1;
    const QByteArray path = QFile::encodeName(ProgramSocket::notedPath(notePath));
    sockaddr_un address {};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path
        || !ownedByMe(QFile::decodeName(path), S_IFSOCK))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool sendAll(int fd, const char *bytes, size_t length)
{
    while (length > 0) {
        const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= size_t(sent);
    }
    return true;
}

bool sendChunk(int fd, const char *bytes, std::uint32_t length)
{
    const std::uint32_t header = htonl(length);
    return sendAll(fd, reinterpret_cast<const char *>(&header), sizeof header) && sendAll(fd, bytes, length);
}

// Streams the job; a program that stopped reading has its answer waiting all the same.
void streamJob(int input, int program)
{
    static char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Without the closing chunk the program takes the job as cut short.
            std::fprintf(stderr, "ERROR: cannot read the job: %s\n", std::strerror(errno));
            ::shutdown(program, SHUT_WR);
            return;
        }
        if (!sendChunk(program, buffer, std::uint32_t(got)) || got == 0)
            return;
    }
}

QByteArray readAnswer(int program)
{
    QByteArray line;
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(program, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == '\n')
            return line;
        line.append(byte);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 1) {
        std::puts("direct parlomaxfax \"Unknown\" \"Parlomax fax printer\"");
        return Taken;
    }
    if (argc != 6 && argc != 7) {
        std::fputs("Usage: parlomaxfax job-id user title copies options [file]\n", stderr);
        return Failed;
    }
    const QString uri = qEnvironmentVariable("DEVICE_URI");
    if (!uri.startsWith(QLatin1String(kScheme)) || uri.size() == int(sizeof kScheme) - 1)
        return fail(Failed, QStringLiteral("DEVICE_URI is not parlomaxfax: and a program folder"));
    // The installer percent-encodes the folder, so a path with blanks stays one URI.
    const QString programDir = QUrl::fromPercentEncoding(uri.mid(int(sizeof kScheme) - 1).toUtf8());

    QString problem;
    if (!becomeJobUser(argv[2], &problem))
        return fail(Failed, problem);
    const int input = argc == 7 ? ::open(argv[6], O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (input < 0)
        return fail(Failed, QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(argv[6])));

    const int program = connectToProgram(programDir);
    if (program < 0)
        return fail(Retry, QStringLiteral("no program is running in %1").arg(programDir));
    inform(QStringLiteral("handing the job to the program in %1").arg(programDir));
    streamJob(input, program);
    const QString reply = QString::fromUtf8(readAnswer(program));
    ::close(program);
    if (reply.startsWith(QLatin1String("ok "))) {
        inform(QStringLiteral("the fax is %1").arg(reply.mid(3)));
        return Taken;
    }
    if (reply.startsWith(QLatin1String("error ")))
        return fail(Failed, QStringLiteral("the program refused the job: %1").arg(reply.mid(6)));
    return fail(Retry, QStringLiteral("the program in %1 did not answer").arg(programDir));
}
