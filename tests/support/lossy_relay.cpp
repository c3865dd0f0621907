#include "support/lossy_relay.h"

#include <QList>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <queue>
#include <random>
#include <vector>

namespace {

constexpr int kCaller = 0;
constexpr int kAnswerer = 1;
constexpr int kLargestDatagram = 65536;
// How often the thread looks whether it is asked to stop; a relay idle that long lets go of
// every datagram it holds.
constexpr int kStopCheckMs = 50;
// A call's media goes out a datagram every 20 ms each way: a delay of the network is counted
// in the datagrams that overtake a held one, so no clock of the relay's is read.
constexpr int kMediaSpacingMs = 20;

int other(int side)
{
    return 1 - side;
}

// A UDP socket on 127.0.0.1 (port 0: any); -1 when it cannot be had.
int openSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 portOf(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

void sendTo(int fd, quint16 port, const QByteArray &datagram)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::sendto(
        fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
}

// A port of the relay that one side sends a stream to: RTP, and RTCP on the next port, as a
// description without "a=rtcp" names it.
struct Face {
    int rtp = -1;
    int rtcp = -1;
    quint16 port = 0;
};

Face openFace()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        Face face;
        face.rtp = openSocket(0);
        face.port = face.rtp >= 0 ? portOf(face.rtp) : 0;
        if (face.port > 0 && face.port < 65535)
            face.rtcp = openSocket(quint16(face.port + 1));
        if (face.rtcp >= 0)
            return face;
        if (face.rtp >= 0)
            ::close(face.rtp);
    }
    return {};
}

// The media line of a description at its place: the relay's face toward each side, and the
// port each side described for it.
struct Stream {
    std::array<Face, 2> faces;
    std::array<quint16, 2> described { 0, 0 };
};

// A datagram held until the way it goes has passed on `releaseAt` datagrams.
struct Held {
    quint64 releaseAt;
    quint64 order;
    int fd;
    quint16 port;
    QByteArray datagram;
    bool operator>(const Held &other) const
    {
        return releaseAt != other.releaseAt ? releaseAt > other.releaseAt : order > other.order;
    }
};

} // namespace

struct LossyRelay::State {
    Network network;
    // Each way has a source of its own: the n-th datagram a side sends meets the same fate
    // however the two ways' datagrams interleave.
    std::array<std::mt19937, 2> randomFrom;
    std::array<int, 2> sip { -1, -1 }; // facing the caller, facing the answerer
    std::array<quint16, 2> sipPort { 0, 0 }; // where each side's line listens
    std::vector<Stream> streams;
    // Each way's held datagrams and how many media datagrams that way has sent.
    std::array<std::priority_queue<Held, std::vector<Held>, std::greater<>>, 2> heldFrom;
    std::array<quint64, 2> sentFrom { 0, 0 };
    quint64 order = 0;

    ~State()
    {
        for (const int fd : sip) {
            if (fd >= 0)
                ::close(fd);
        }
        for (const Stream &stream : streams) {
            for (const Face &face : stream.faces) {
                ::close(face.rtp);
                ::close(face.rtcp);
            }
        }
    }

    // The side's port for the stream at the index, which the other side described.
    quint16 faceFor(int index, int from, quint16 described)
    {
        while (int(streams.size()) <= index)
            streams.push_back({ { openFace(), openFace() }, { 0, 0 } });
        streams[size_t(index)].described[size_t(from)] = described;
        return streams[size_t(index)].faces[size_t(other(from))].port;
    }

    // The description's streams and address renamed to the relay's faces toward the receiver.
    QByteArray rewriteDescription(const QByteArray &body, int from)
    {
        static const QRegularExpression mediaLine(QStringLiteral("^m=(\\S+) (\\d+)( .*)$"));
        QList<QByteArray> lines;
        int index = 0;
        for (const QByteArray &line : body.split('\n')) {
            const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
            if (bare.startsWith("a=rtcp:"))
                continue;
            if (bare.startsWith("c=")) {
                lines.append("c=IN IP4 127.0.0.1\r");
                continue;
            }
            const QRegularExpressionMatch media = mediaLine.match(QString::fromLatin1(bare));
            if (media.hasMatch()) {
                const auto described = quint16(media.captured(2).toUInt());
                const quint16 port = described ? faceFor(index, from, described) : 0;
                lines.append(
                    QStringLiteral("m=%1 %2%3\r").arg(media.captured(1)).arg(port).arg(media.captured(3)).toLatin1());
                ++index;
                continue;
            }
            lines.append(line);
        }
        return lines.join('\n');
    }

    // The message as the other side is to see it: its Contact names the relay's SIP port facing
    // that side, its description the relay's media faces.
    QByteArray rewriteMessage(const QByteArray &message, int from)
    {
        const qsizetype split = message.indexOf("\r\n\r\n");
        if (split < 0)
            return message;
        QByteArray head = message.first(split + 2);
        QByteArray body = message.sliced(split + 4);
        if (body.startsWith("v=0"))
            body = rewriteDescription(body, from);
        static const QRegularExpression contact(
            QStringLiteral("^((?:Contact|m):[^\\r]*?sips?:(?:[^@>;\\r]*@)?)[^;>:\\r]+(?::\\d+)?"),
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression length(QStringLiteral("^((?:Content-Length|l):\\s*)\\d+"),
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        QString text = QString::fromLatin1(head);
        text.replace(contact, QStringLiteral("\\1127.0.0.1:%1").arg(portOf(sip[size_t(other(from))])));
        text.replace(length, QStringLiteral("\\1%1").arg(body.size()));
        return text.toLatin1() + "\r\n" + body;
    }

    void relaySip(int from)
    {
        QByteArray datagram(kLargestDatagram, Qt::Uninitialized);
        sockaddr_in source {};
        socklen_t length = sizeof source;
        const ssize_t size = ::recvfrom(sip[size_t(from)], datagram.data(), size_t(datagram.size()), 0,
            reinterpret_cast<sockaddr *>(&source), &length);
        if (size <= 0)
            return;
        if (from == kCaller)
            sipPort[kCaller] = ntohs(source.sin_port);
        datagram.truncate(size);
        if (sipPort[size_t(other(from))])
            sendTo(sip[size_t(other(from))], sipPort[size_t(other(from))], rewriteMessage(datagram, from));
    }

    // A media datagram from the side, lost or held for its delay; RTCP is neither.
    void relayMedia(const Stream &stream, int from, bool rtcp, std::atomic<int> &lost)
    {
        const Face &face = stream.faces[size_t(from)];
        QByteArray datagram(kLargestDatagram, Qt::Uninitialized);
        const ssize_t size = ::recv(rtcp ? face.rtcp : face.rtp, datagram.data(), size_t(datagram.size()), 0);
        const quint16 described = stream.described[size_t(other(from))];
        if (size <= 0 || described == 0)
            return;
        datagram.truncate(size);
        const Face &toward = stream.faces[size_t(other(from))];
        if (rtcp) {
            sendTo(toward.rtcp, quint16(described + 1), datagram);
            return;
        }
        std::mt19937 &random = randomFrom[size_t(from)];
        if (std::uniform_real_distribution<double>(0, 1)(random) < network.lostShare) {
            ++lost;
            return;
        }
        const int overtaking
            = std::uniform_int_distribution<int>(0, std::max(network.jitterMs, 0) / kMediaSpacingMs)(random);
        const quint64 sent = ++sentFrom[size_t(from)];
        heldFrom[size_t(from)].push({ sent + quint64(overtaking), order++, toward.rtp, described, datagram });
        sendDue(from, sent);
    }

    void sendDue(int from, quint64 sent)
    {
        auto &held = heldFrom[size_t(from)];
        while (!held.empty() && held.top().releaseAt <= sent) {
            sendTo(held.top().fd, held.top().port, held.top().datagram);
            held.pop();
        }
    }

    // Nothing came for a while: what is held goes now, as a network's queue drains.
    void sendAllHeld()
    {
        for (int side : { kCaller, kAnswerer })
            sendDue(side, ~quint64(0));
    }
};

LossyRelay::LossyRelay(const Network &network)
    : m_state(std::make_unique<State>())
{
    m_state->network = network;
    for (int side : { kCaller, kAnswerer })
        m_state->randomFrom[size_t(side)].seed(network.seed * 2 + quint32(side));
}

LossyRelay::~LossyRelay()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool LossyRelay::start(quint16 answererPort)
{
    m_state->sipPort[kAnswerer] = answererPort;
    for (int &fd : m_state->sip)
        fd = openSocket(0);
    if (m_state->sip[kCaller] < 0 || m_state->sip[kAnswerer] < 0)
        return false;
    m_callerFacingPort = portOf(m_state->sip[kCaller]);
    m_thread = std::thread([this] { run(); });
    return true;
}

void LossyRelay::run()
{
    State &state = *m_state;
    while (!m_stopping) {
        // Where each socket's datagrams come from: SIP of a side, or a stream's face.
        struct Source {
            int stream;
            int side;
            bool rtcp;
        };
        std::vector<pollfd> watched;
        std::vector<Source> sources;
        for (int side : { kCaller, kAnswerer }) {
            watched.push_back({ state.sip[size_t(side)], POLLIN, 0 });
            sources.push_back({ -1, side, false });
        }
        for (int index = 0; index < int(state.streams.size()); ++index) {
            for (int side : { kCaller, kAnswerer }) {
                const Face &face = state.streams[size_t(index)].faces[size_t(side)];
                watched.push_back({ face.rtp, POLLIN, 0 });
                sources.push_back({ index, side, false });
                watched.push_back({ face.rtcp, POLLIN, 0 });
                sources.push_back({ index, side, true });
            }
        }
        if (::poll(watched.data(), watched.size(), kStopCheckMs) == 0) {
            state.sendAllHeld();
            continue;
        }
        for (size_t at = 0; at < watched.size(); ++at) {
            if (!(watched[at].revents & POLLIN))
                continue;
            const Source &source = sources[at];
            if (source.stream < 0)
                state.relaySip(source.side);
            else
                state.relayMedia(state.streams[size_t(source.stream)], source.side, source.rtcp, m_lost);
        }
    }
}
