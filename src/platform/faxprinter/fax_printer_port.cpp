/*
 * Takes print jobs from a local socket and converts them into page files, one after another. An
 * accepted connection waits in a queue as a bare descriptor until no job runs, then gets a file
 * name and a worker thread. The worker unpacks the chunks, converts the raster, answers, closes
 * the descriptor and posts the job's end to the port's own thread, which starts the next job. The
 * queue and the busy flag stay on that thread; the mutex guards the running job's descriptor,
 * which the destructor shuts down to wake a blocked worker.
 */
#include "platform/faxprinter/fax_printer_port.h"

#include "core/program_socket.h"
#include "platform/faxprinter/fax_printer_protocol.h"
#include "platform/faxprinter/raster_job.h"

#include <QLocalServer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace FaxPrinter {

namespace {

// Atomic because the worker reads it while another thread may set it. It is read once as a job
// starts, so a change does not reach a job already running.
std::atomic<int> gSilenceLimitMs { FaxPrinterPort::kSilenceLimitMs };

bool isOwnersPeer(int fd)
{
    // The kernel reports the user at the other end; if it cannot be asked, the peer counts as a
    // stranger.
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

void makeBlockingWithLimits(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int limitMs = gSilenceLimitMs;
    // The limit holds for each single wait, not for the whole job; 1500 ms becomes 1 s and 500000
    // µs. A read that runs into it fails, and the readers below take that as a broken connection.
    const timeval silence { limitMs / 1000, (limitMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &silence, sizeof silence);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &silence, sizeof silence);
}

bool readWhole(int fd, void *buffer, size_t length)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    // A read may bring fewer bytes than asked, so it goes on until the buffer is full; 0 means the
    // other end has closed.
    while (length > 0) {
        const ssize_t got = ::read(fd, bytes, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= size_t(got);
    }
    return true;
}

// The job's raster out of the backend's chunks: 0 at the closing chunk, -1 when the
// connection ends or falls silent before it, or a chunk is out of bounds.
class ChunkReader {
public:
    explicit ChunkReader(int fd)
        : m_fd(fd)
    {
    }

    ssize_t read(unsigned char *buffer, size_t length)
    {
        // Ended and Broken are final: later calls repeat their result without touching the socket.
        if (m_state != State::Open)
            return m_state == State::Ended ? 0 : -1;
        if (m_left == 0 && !startChunk())
            return m_state == State::Ended ? 0 : -1;
        // One call stays within one chunk: with 10 bytes left, a request for 4096 returns at most
        // 10, and the call after the last of them reads the next length.
        ssize_t got;
        do
            got = ::read(m_fd, buffer, std::min<size_t>(length, m_left));
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
            m_state = State::Broken;
            return -1;
        }
        m_left -= std::uint32_t(got);
        return got;
    }

    // Reads what the backend still sends after a refusal, so it always gets to the answer.
    void drain()
    {
        unsigned char buffer[64 * 1024];
        while (read(buffer, sizeof buffer) > 0) { }
    }

    bool ended() const { return m_state == State::Ended; }

private:
    enum class State { Open, Ended, Broken };

    bool startChunk()
    {
        std::uint32_t length = 0;
        if (!readWhole(m_fd, &length, sizeof length)) {
            m_state = State::Broken;
            return false;
        }
        m_left = ntohl(length);
        if (m_left == 0)
            m_state = State::Ended;
        else if (m_left > kMaxChunkBytes)
            m_state = State::Broken;
        return m_state == State::Open;
    }

    int m_fd;
    State m_state = State::Open;
    std::uint32_t m_left = 0;
};

void answer(int fd, const QByteArray &line)
{
    // Without MSG_NOSIGNAL, a backend that has already gone would raise SIGPIPE and could end the
    // whole program.
    const QByteArray whole = line + '\n';
    ::send(fd, whole.constData(), size_t(whole.size()), MSG_NOSIGNAL);
}

// Converts one job; the answer is what the backend is told.
bool convert(int fd, const QString &file, QByteArray *reply)
{
    ChunkReader chunks(fd);
    RasterJob job;
    QString problem;
    const bool converted = !file.isEmpty()
        && convertRasterJob([&chunks](unsigned char *buffer, size_t length) { return chunks.read(buffer, length); },
            file, &job, &problem);
    if (file.isEmpty())
        problem = QStringLiteral("no page file name is free");
    // Runs after a success as well, taking in whatever the conversion left unread before the
    // answer goes out.
    chunks.drain();
    *reply = converted ? "ok " + file.toUtf8() : "error " + problem.toUtf8();
    return converted;
}

} // namespace

// Handing the descriptor on without calling the base class means Qt makes no QLocalSocket for it,
// so the port owns it and must close it.
class FaxPrinterPort::Server : public QLocalServer {
public:
    explicit Server(FaxPrinterPort *port)
        : QLocalServer(port)
        , m_port(port)
    {
    }

protected:
    // The bare descriptor: the job is read on a worker thread.
    void incomingConnection(quintptr socketDescriptor) override { m_port->take(int(socketDescriptor)); }

private:
    FaxPrinterPort *m_port;
};

FaxPrinterPort::FaxPrinterPort(const QString &programDir, OutputFileRequest request, QObject *parent)
    : QObject(parent)
    , m_path(FaxPrinter::socketPath(programDir, &m_pathError))
    , m_notePath(FaxPrinter::socketNotePath(programDir))
    , m_request(std::move(request))
    , m_server(new Server(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
}

FaxPrinterPort::~FaxPrinterPort()
{
    m_server->close();
    if (m_listening)
        ProgramSocket::removeNoteIfOurs(m_notePath, m_path);
    {
        // The worker closes the descriptor and clears the field under this same lock, so the
        // number seen here still belongs to the job and not to something opened since.
        const std::lock_guard lock(m_activeMutex);
        if (m_activeFd >= 0)
            ::shutdown(m_activeFd, SHUT_RDWR);
    }
    // The thread uses this object's members, so it must end before they are destroyed. Jobs still
    // waiting are then closed without an answer.
    if (m_worker.joinable())
        m_worker.join();
    for (const int fd : std::as_const(m_waiting))
        ::close(fd);
}

void FaxPrinterPort::setSilenceLimitMs(int milliseconds)
{
    gSilenceLimitMs = milliseconds;
}

bool FaxPrinterPort::listen()
{
    if (m_path.isEmpty()) {
        qWarning("The fax printer cannot listen: %s", qPrintable(m_pathError));
        return false;
    }
    // A socket left by a program that ended without closing it.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        qWarning("The fax printer cannot listen at %s: %s", qPrintable(m_path), qPrintable(m_server->errorString()));
        return false;
    }
    m_listening = true;
    // A failed note is only a warning, as the socket itself is already listening.
    if (!ProgramSocket::writeNote(m_notePath, m_path))
        qWarning("The fax printer cannot note its socket in %s", qPrintable(m_notePath));
    return true;
}

void FaxPrinterPort::take(int fd)
{
    if (!isOwnersPeer(fd)) {
        ::close(fd);
        return;
    }
    m_waiting.enqueue(fd);
    startNextJob();
}

void FaxPrinterPort::startNextJob()
{
    if (m_busy || m_waiting.isEmpty())
        return;
    // Set before the owner is asked for a name, so a connection taken in the meantime stays in the
    // queue.
    m_busy = true;
    const int fd = m_waiting.dequeue();
    QString file;
    if (m_request)
        m_request(file);
    // The previous worker has posted its end and is about to finish. Assigning to a thread that is
    // still joinable would terminate the program.
    if (m_worker.joinable())
        m_worker.join();
    {
        // Set before the thread starts, so the destructor can interrupt the job from its first
        // read.
        const std::lock_guard lock(m_activeMutex);
        m_activeFd = fd;
    }
    m_worker = std::thread([this, fd, file] { runJob(fd, file); });
}

void FaxPrinterPort::runJob(int fd, const QString &file)
{
    makeBlockingWithLimits(fd);
    QByteArray reply;
    const bool converted = convert(fd, file, &reply);
    answer(fd, reply);
    {
        const std::lock_guard lock(m_activeMutex);
        m_activeFd = -1;
        ::close(fd);
    }
    // Queued, so the end is handled on the port's thread and not on the worker, which startNextJob
    // joins.
    QMetaObject::invokeMethod(
        this, [this, file, converted] { endJob(file, !converted); }, Qt::QueuedConnection);
}

void FaxPrinterPort::endJob(const QString &file, bool failed)
{
    m_busy = false;
    emit jobEnded(file, failed ? 1 : 0);
    startNextJob();
}

} // namespace FaxPrinter
