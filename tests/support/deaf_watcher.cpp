/*
 * Opens a Unix stream socket, sends a single watch request and then leaves the socket unread, so
 * the program's events pile up.
 */
#include "support/deaf_watcher.h"

#include "platform/telephony/line_console_protocol.h"

#include <QJsonObject>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DeafWatcher::DeafWatcher(const QString &socketPath, int line)
    : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    const QByteArray name = socketPath.toLocal8Bit();
    // The path must leave room for its closing zero; otherwise m_connected stays false.
    if (m_fd < 0 || size_t(name.size()) >= sizeof(where.sun_path))
        return;
    std::memcpy(where.sun_path, name.constData(), size_t(name.size()));
    const QByteArray request = Tel::LineConsole::encode({ { QStringLiteral("command"), QStringLiteral("watch") },
        { QStringLiteral("line"), line }, { QStringLiteral("bytes"), true } });
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&where), sizeof(where)) == 0
        && ::write(m_fd, request.constData(), size_t(request.size())) == request.size();
}

DeafWatcher::~DeafWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DeafWatcher::droppedByServer() const
{
    // Waiting events do not count, as POLLIN is not asked for, and the zero timeout makes this
    // return at once.
    pollfd state { m_fd, POLLRDHUP, 0 };
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
