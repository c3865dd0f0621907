#include "platform/telephony/sip/sip_agent.h"

#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_registration.h"

#include "platform/telephony/telephony.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkInterface>

#include <atomic>
#include <cctype>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// libre declares its OpenSSL context only for builds that say they use OpenSSL.
#define USE_OPENSSL 1
#include <re.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tel {

namespace {

constexpr quint64 kOfferTimeoutMs = 180000; // an offer nobody answers gets 480
constexpr uint32_t kRegistrationSeconds = 600;
constexpr uint64_t kUnregisterWaitMs = 2000; // at the end, for the registrars to answer
const char *const kContentType = "application/sdp";
const char *const kSoftware = "Parlomax";
const char *const kUserUserInfoType = "application";
const char *const kUserUserInfoSubtype = "vnd.parlomax.uui";

// The User-to-User header's value (RFC 7433): hex, with the encoding named.
QByteArray userToUserHeader(const QByteArray &bytes)
{
    return "User-to-User: " + bytes.toHex() + ";encoding=hex\r\n";
}

bool isHexText(const QByteArray &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The INVITE's user-user information; empty when it has none, or none in hex that fits.
QByteArray userUserInfoOf(const struct sip_msg *msg)
{
    const struct sip_hdr *header = sip_msg_xhdr(msg, "User-to-User");
    if (!header)
        return {};
    const QByteArray value = QByteArray(header->val.p, int(header->val.l));
    const QList<QByteArray> parts = value.split(';');
    for (const QByteArray &parameter : parts.mid(1)) {
        const QByteArray trimmed = parameter.trimmed().toLower();
        if (trimmed.startsWith("encoding=") && trimmed != "encoding=hex")
            return {};
    }
    const QByteArray hex = parts.first().trimmed();
    if (!isHexText(hex) || hex.size() / 2 > kMaxUserUserInfoBytes)
        return {};
    return QByteArray::fromHex(hex);
}

std::atomic<int> gNextCall { 1 };

constexpr uint32_t kSampleRate = 8000;
constexpr int kFrameMs = 20;

struct AudioFormat {
    const char *id;
    const char *name;
    const char *parameters;
    bool codec;
};

// In the order this side offers them.
const AudioFormat kAudioFormats[] = {
    { "0", "PCMU", nullptr, true },
    { "8", "PCMA", nullptr, true },
    { "101", "telephone-event", "0-15", false },
};

bool isCodec(const struct sdp_format *format)
{
    for (const AudioFormat &known : kAudioFormats) {
        const bool sameType = format->pt == std::atoi(known.id) && format->pt < 96;
        const bool sameName = format->name && str_casecmp(format->name, known.name) == 0;
        if (known.codec && (sameType || sameName))
            return true;
    }
    return false;
}

// The first codec of the offerer's list that both sides have; -1 when there is none.
int agreedPayload(const struct sdp_media *audio, bool weOffered)
{
    const struct list *formats = sdp_media_format_lst(audio, weOffered);
    for (const struct le *le = list_head(formats); le; le = le->next) {
        const auto *format = static_cast<const struct sdp_format *>(le->data);
        if (format->sup && isCodec(format))
            return format->pt;
    }
    return -1;
}

// The warning code (RFC 3261) and its text for a refusal.
std::pair<int, const char *> warningOf(Unservable::Kind kind)
{
    return kind == Unservable::Kind::Address ? std::pair { 301, "Incompatible network address format" }
                                             : std::pair { 305, "Incompatible media format" };
}

// The key of a "Signal=5" line; 0 when the body has none.
char relayedKey(const QByteArray &body)
{
    for (const QByteArray &line : body.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed().toLower() != "signal")
            continue;
        const QByteArray value = line.mid(equals + 1).trimmed().toUpper();
        if (value.size() == 1 && QByteArray("0123456789*#ABCD").contains(value[0]))
            return value[0];
    }
    return 0;
}

QString textOf(const struct pl &pl)
{
    return QString::fromUtf8(pl.p, int(pl.l));
}

// The address of this machine that packets to the peer leave from (the route's source), which
// the peer sees them come from.
std::optional<struct sa> routeSourceToward(const struct sa &peer)
{
    const int probe = ::socket(sa_af(&peer), SOCK_DGRAM, 0);
    if (probe < 0)
        return std::nullopt;
    struct sa found;
    sa_init(&found, sa_af(&peer));
    const bool routed
        = ::connect(probe, &peer.u.sa, peer.len) == 0 && ::getsockname(probe, &found.u.sa, &found.len) == 0;
    ::close(probe);
    return routed ? std::optional<struct sa>(found) : std::nullopt;
}

// The IPv4 address of a host (an address or a name) with the port; none when it has none.
std::optional<struct sa> ipv4AddressOf(const QString &host, uint16_t port)
{
    QHostAddress address(host);
    if (address.isNull()) {
        for (const QHostAddress &found : QHostInfo::fromName(host).addresses()) {
            if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                address = found;
                break;
            }
        }
    }
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    struct sa result;
    sa_set_in(&result, address.toIPv4Address(), port);
    return result;
}

// Where a request to the URI goes when its host is an address; none for a name, which is not
// looked up here: the lookup would hold the loop, and the calls' sound with it.
std::optional<struct sa> destinationOf(const QByteArray &requestUri)
{
    struct pl text;
    struct uri uri;
    struct sa destination;
    pl_set_str(&text, requestUri.constData());
    if (uri_decode(&uri, &text) != 0 || sa_set(&destination, &uri.host, uri.port ? uri.port : 5060) != 0)
        return std::nullopt;
    return destination;
}

// The payload type the far end gives telephone-events; -1 when it sends none.
int keysPayload(const struct sdp_media *audio)
{
    const struct sdp_format *format = sdp_media_rformat(audio, "telephone-event");
    return format ? format->pt : -1;
}

QByteArray bodyOf(const struct sip_msg *msg)
{
    return msg->mb ? QByteArray(reinterpret_cast<const char *>(mbuf_buf(msg->mb)), qsizetype(mbuf_get_left(msg->mb)))
                   : QByteArray();
}

QString unescapedUser(const struct pl &user)
{
    char *text = nullptr;
    if (re_sdprintf(&text, "%H", uri_user_unescape, &user) != 0 || !text)
        return textOf(user);
    const QString result = QString::fromUtf8(text);
    mem_deref(text);
    return result;
}

// The host of a "host[:port]" text.
QString hostOf(const QString &hostAndPort)
{
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    return colon > 0 ? hostAndPort.left(colon) : hostAndPort;
}

QHostAddress hostOf(const struct sa &address)
{
    // Each request is checked against the line's peers: an IPv4 source skips the text.
    if (sa_af(&address) == AF_INET)
        return QHostAddress(quint32(sa_in(&address)));
    char text[64] = {};
    if (sa_ntop(&address, text, int(sizeof(text))) != 0)
        return QHostAddress();
    return QHostAddress(QString::fromLatin1(text));
}

// A request from this machine itself may come from any of its addresses: it is a call from
// the loopback address.
QHostAddress sourceAsPeersSeeIt(const QHostAddress &source)
{
    static const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : own) {
        if (address.isEqual(source, QHostAddress::ConvertV4MappedToIPv4))
            return QHostAddress(QHostAddress::LocalHost);
    }
    return source;
}

const char *reasonOf(int status)
{
    switch (status) {
    case 603:
        return "Decline";
    case 480:
        return "Temporarily Unavailable";
    default:
        return "Busy Here";
    }
}

// Who calls: the account's address of record, or without an account this station's address
// as the peer sees it.
QString fromUriOf(const SipLineConfig &line, const struct sa &local)
{
    if (line.hasAccount() && !line.user.isEmpty())
        return QStringLiteral("sip:%1@%2").arg(line.user, line.registrarHost());
    const QString host = hostOf(local).toString();
    return line.port == 5060 ? QStringLiteral("sip:%1").arg(host)
                             : QStringLiteral("sip:%1:%2").arg(host).arg(line.port);
}

// The port of a "host[:port]" text; the fallback without one.
uint16_t serverPortOf(const QString &hostAndPort, uint16_t fallback)
{
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    bool number = false;
    const uint port = colon > 0 ? hostAndPort.mid(colon + 1).toUInt(&number) : 0;
    return number && port > 0 && port <= 65535 ? uint16_t(port) : fallback;
}

// The caller's number is the From address's user; a station calling directly has none and is
// known by its address.
QString callerIdOf(const struct sip_msg *msg)
{
    return msg->from.uri.user.l ? unescapedUser(msg->from.uri.user) : textOf(msg->from.uri.host);
}

int causeOfStatus(uint16_t status)
{
    switch (status) {
    case 486:
    case 600:
        return CEC_DISCONNECT_BUSY;
    case 404:
    case 410:
    case 484:
        return CEC_DISCONNECT_BADADDRESS;
    case 408:
    case 480:
        return CEC_DISCONNECT_NOANSWER;
    case 487:
        return CEC_DISCONNECT_CANCELLED;
    case 603:
        return CEC_DISCONNECT_REJECTED;
    default:
        return CEC_DISCONNECT_FAILED;
    }
}

int causeOfClose(int err, const struct sip_msg *msg)
{
    if (msg && !msg->req && msg->scode >= 300)
        return causeOfStatus(msg->scode);
    if (msg && msg->req)
        return CEC_DISCONNECT_NORMAL; // BYE
    switch (err) {
    case 0:
        return CEC_DISCONNECT_NORMAL;
    case ECONNRESET:
        return CEC_DISCONNECT_CANCELLED;
    case ETIMEDOUT:
        return CEC_DISCONNECT_NOANSWER;
    default:
        return CEC_DISCONNECT_FAILED;
    }
}

} // namespace

// Everything below runs in the agent's thread, except the constructor's and stop()'s
// hand-overs and answerFromProgram(), which runs in the program's thread inside the loop's lock.
class SipAgentLoop {
public:
    struct Line;
    // One local address of a line, with a SIP stack of its own whose transport is bound to it:
    // Via, Contact and the descriptions of what goes through it name that address.
    struct Endpoint {
        Line *line = nullptr;
        struct sa local { };
        struct sip *sip = nullptr;
        struct sipsess_sock *sock = nullptr;
        struct sip_lsnr *cutRequests = nullptr;
        struct sip_lsnr *strangers = nullptr;

        ~Endpoint()
        {
            sock = static_cast<struct sipsess_sock *>(mem_deref(sock));
            cutRequests = static_cast<struct sip_lsnr *>(mem_deref(cutRequests));
            strangers = static_cast<struct sip_lsnr *>(mem_deref(strangers));
            if (sip)
                sip_close(sip, true);
            sip = static_cast<struct sip *>(mem_deref(sip));
        }
    };
    struct Line {
        SipAgentLoop *loop = nullptr;
        SipLineConfig config;
        QByteArray contactUser;
        // The machine's own address and the loopback address, or the line's configured address
        // alone; an address a peer is reached from besides is added when first needed.
        std::vector<std::unique_ptr<Endpoint>> endpoints;
        std::unique_ptr<SipRegistration> registration;
        std::optional<struct sa> server; // where the REGISTER goes: the proxy, else the registrar
        struct tls *tls = nullptr;
        // The configured address, which the media sockets send from too; 0: each packet leaves
        // from the address of the interface toward its peer.
        quint32 mediaAddress = 0;
        // The next call's sound port, opened while the line waits so that an INVITE finds it
        // (an INVITE while a call is ringing opens its own).
        std::unique_ptr<SipRtp> spareRtp;
    };
    struct Session {
        SipAgentLoop *loop = nullptr;
        Line *line = nullptr;
        int id = 0;
        bool incoming = false;
        bool established = false;
        int unreleased = 0; // user-user information delivered or waiting, not yet released
        struct sipsess *sess = nullptr;
        struct tmr offerTimer;
        struct sdp_session *sdp = nullptr;
        struct mbuf *ringingDescription = nullptr; // what the 180 carried; the 200 repeats it
        struct sdp_media *audio = nullptr;
        std::shared_ptr<SipAudio> sound;
        std::unique_ptr<SipRtp> rtp;
        std::shared_ptr<SipVideo> picture; // a call with video
        std::unique_ptr<SipVideoRtp> videoRtp;
        struct sdp_media *video = nullptr;
        int payload = -1; // the agreed codec's payload type; -1 until the descriptions agree
        bool offered = false; // the INVITE carried the far end's offer
        // Where the far end's INVITE or its answers to ours came from: it may move the stream.
        std::optional<struct sa> farEnd;
        // The address of the dialog's remote target (the far end's Contact), where a proxy
        // that does not stay in the dialog leaves the far end's requests to come from.
        std::optional<struct sa> remoteTarget;
    };

    explicit SipAgentLoop(const QList<SipLineConfig> &lines)
    {
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        m_thread = std::thread([this, lines, &ready] { run(lines, ready); });
        started.wait();
    }

    ~SipAgentLoop()
    {
        if (!push([this] { shutDown(); }))
            return; // the loop never came up; the thread has ended
        if (m_thread.joinable())
            m_thread.join();
    }

    bool push(std::function<void()> step)
    {
        if (!m_queue) {
            if (m_thread.joinable())
                m_thread.join();
            return false;
        }
        auto *owned = new std::function<void()>(std::move(step));
        if (mqueue_push(m_queue, 0, owned) != 0) {
            delete owned;
            return false;
        }
        return true;
    }

    void dial(int call, int address, const QByteArray &requestUri, const std::shared_ptr<SipAudio> &sound,
        const QByteArray &userUserInfo, const std::shared_ptr<SipVideo> &video)
    {
        Line *line = lineOf(address);
        if (!line) {
            ended(call, address, CEC_DISCONNECT_FAILED);
            return;
        }
        auto session = std::make_unique<Session>();
        session->loop = this;
        session->line = line;
        session->id = call;
        session->sound = sound;
        session->picture = video;
        tmr_init(&session->offerTimer);
        const QByteArray fromName = line->config.displayName.toUtf8();
        const QByteArray headers = userUserInfo.isEmpty() ? QByteArray() : userToUserHeader(userUserInfo);
        struct mbuf *offer = nullptr;
        const Endpoint &endpoint = endpointToward(*line, destinationOf(requestUri));
        const QByteArray fromUri = fromUriOf(line->config, endpoint.local).toUtf8();
        int err = openMedia(*session, endpoint.local);
        if (!err)
            err = sdp_encode(&offer, session->sdp, true);
        if (!err)
            err = sipsess_connect(&session->sess, endpoint.sock, requestUri.constData(),
                fromName.isEmpty() ? nullptr : fromName.constData(), fromUri.constData(), line->contactUser.constData(),
                nullptr, 0, kContentType, offer, nullptr, nullptr, false, onOffer, onAnswer, onProgress, onEstablished,
                onInfo, nullptr, onClose, session.get(), "%s", headers.constData());
        mem_deref(offer);
        if (err) {
            closeMedia(*session);
            trace(address, QStringLiteral("INVITE to %1 not sent: %2").arg(QString::fromUtf8(requestUri)).arg(err));
            ended(call, address, err == EINVAL ? CEC_DISCONNECT_BADADDRESS : CEC_DISCONNECT_FAILED);
            return;
        }
        m_sessions[call] = std::move(session);
    }

    // The program's thread sends the 200 itself, inside the loop's lock: handing the answer to
    // the agent's thread would add a thread wake-up before it goes out.
    void answerFromProgram(int call)
    {
        re_thread_enter();
        answer(call);
        re_thread_leave();
        // The loop waits with a timeout taken before the 200's retransmission timer started:
        // a turn of the loop takes the timer in, and readies the line's next sound port.
        push([this, call] {
            if (Session *session = sessionOf(call))
                openSpareRtp(*session->line);
        });
    }

    void answer(int call)
    {
        Session *session = sessionOf(call);
        if (!session || !session->incoming)
            return;
        tmr_cancel(&session->offerTimer);
        struct mbuf *description = std::exchange(session->ringingDescription, nullptr);
        if (description)
            mbuf_set_pos(description, 0);
        else
            sdp_encode(&description, session->sdp, !session->offered);
        sipsess_answer(session->sess, 200, "OK", description, "");
        mem_deref(description);
    }

    void reject(int call, int status)
    {
        Session *session = sessionOf(call);
        if (!session)
            return;
        tmr_cancel(&session->offerTimer);
        if (session->incoming)
            sipsess_reject(session->sess, uint16_t(status), reasonOf(status), nullptr);
        forget(call);
    }

    // Taking the session down sends what its state needs: CANCEL, BYE or 486.
    void hangUp(int call) { forget(call); }

    void sendUserUserInfo(int call, const QByteArray &bytes)
    {
        Session *session = sessionOf(call);
        if (!session)
            return;
        struct mbuf *body = mbuf_alloc(size_t(bytes.size()) * 2 + 1);
        const QByteArray hex = bytes.toHex();
        int err = body ? mbuf_write_mem(body, reinterpret_cast<const uint8_t *>(hex.constData()), size_t(hex.size()))
                       : ENOMEM;
        if (!err) {
            body->pos = 0;
            const QByteArray type = QByteArray(kUserUserInfoType) + '/' + kUserUserInfoSubtype;
            err = sipsess_info(session->sess, type.constData(), body, onInfoReply, session);
        }
        mem_deref(body);
        if (err) {
            trace(session->line->config.address, QStringLiteral("INFO not sent: %1").arg(err));
            infoSent(*session, false);
        }
    }

    // The registration refreshes itself before it expires; a refusal or silence ends it and
    // the program's timer asks for the next attempt.
    void registerLine(int address)
    {
        Line *line = lineOf(address);
        if (!line || !line->config.hasAccount())
            return;
        line->registration.reset();
        const QString transport = line->config.transport == SipTransport::Tcp ? QStringLiteral(";transport=tcp")
            : line->config.transport == SipTransport::Tls                     ? QStringLiteral(";transport=tls")
                                                                              : QString();
        SipRegistration::Account account;
        account.registrarUri = (QStringLiteral("sip:") + line->config.registrar + transport).toUtf8();
        const Endpoint &endpoint = endpointToward(*line, line->server);
        account.addressOfRecord = fromUriOf(line->config, endpoint.local).toUtf8();
        account.displayName = line->config.displayName.toUtf8();
        account.contactUser = line->contactUser;
        if (!line->config.proxy.isEmpty())
            account.route = (QStringLiteral("sip:") + line->config.proxy + transport + QStringLiteral(";lr")).toUtf8();
        account.authUser = line->config.authUser.toUtf8();
        account.password = line->config.password.toUtf8();
        account.expires = kRegistrationSeconds;
        int err = 0;
        line->registration = SipRegistration::start(
            endpoint.sip, account,
            [this, address](bool registered, const QString &why) {
                if (Line *told = lineOf(address))
                    registered ? this->registered(*told) : registrationFailed(*told, why);
            },
            &err);
        if (line->registration)
            registering(*line);
        else
            registrationFailed(
                *line, QStringLiteral("REGISTER not sent: %1").arg(QString::fromLocal8Bit(strerror(err))));
    }

    void sendKeys(int call, const QByteArray &keys)
    {
        Session *session = sessionOf(call);
        if (session && session->rtp)
            session->rtp->sendKeys(keys);
        else if (session && session->sound)
            session->sound->keysSent();
    }

    void releaseUserUserInfo(int call)
    {
        if (Session *session = sessionOf(call); session && session->unreleased > 0)
            --session->unreleased;
    }

private:
    static void onMessage(int, void *data, void *)
    {
        std::unique_ptr<std::function<void()>> step(static_cast<std::function<void()> *>(data));
        (*step)();
    }

    void run(const QList<SipLineConfig> &lines, std::promise<void> &ready)
    {
        static std::once_flag initialized;
        std::call_once(initialized, [] { libre_init(); });
        // The agent runs libre's process-wide loop, not one of its own thread: a thread without
        // a loop of its own enters that one (re_thread_enter), so the program's thread can.
        const bool up = mqueue_alloc(&m_queue, onMessage, this) == 0;
        if (!up) {
            // The program's thread finds no queue once it is told the loop is ready.
            m_queue = static_cast<struct mqueue *>(mem_deref(m_queue));
            ready.set_value();
            return;
        }
        for (const SipLineConfig &config : lines)
            open(config);
        ready.set_value();
        re_main(nullptr);
        m_queue = static_cast<struct mqueue *>(mem_deref(m_queue));
    }

    // Registered lines take their registrations back first (answering the registrar's
    // challenge); the loop ends once every registrar answered, or after a short wait.
    void shutDown()
    {
        while (!m_sessions.empty())
            forget(m_sessions.begin()->first);
        tmr_init(&m_unregisterWait);
        for (auto &line : m_lines) {
            if (line->registration && line->registration->unregister([this] { unregistered(); }))
                ++m_unregistering;
        }
        tmr_start(&m_unregisterWait, m_unregistering > 0 ? kUnregisterWaitMs : 0, onUnregistered, this);
    }

    void unregistered()
    {
        if (--m_unregistering == 0)
            tmr_start(&m_unregisterWait, 0, onUnregistered, this);
    }

    static void onUnregistered(void *arg) { static_cast<SipAgentLoop *>(arg)->closeLines(); }

    void closeLines()
    {
        tmr_cancel(&m_unregisterWait);
        for (auto &line : m_lines) {
            line->spareRtp.reset();
            line->registration.reset();
            line->endpoints.clear();
            line->tls = static_cast<struct tls *>(mem_deref(line->tls));
        }
        m_lines.clear();
        re_cancel();
    }

    void open(const SipLineConfig &config)
    {
        auto line = std::make_unique<Line>();
        line->loop = this;
        line->config = config;
        trustAccountServers(line->config);
        if (config.hasAccount()) {
            const QString server = config.proxy.isEmpty() ? config.registrar : config.proxy;
            const uint16_t defaultPort = config.transport == SipTransport::Tls ? 5061 : 5060;
            line->server = ipv4AddressOf(hostOf(server), serverPortOf(server, defaultPort));
        }
        line->contactUser = (config.user.isEmpty() ? QStringLiteral("parlomax") : config.user).toUtf8();
        int err = config.transport == SipTransport::Tls ? verifyingTls(*line) : 0;
        for (const struct sa &local : listenedAddresses(config)) {
            if (!err)
                err = addEndpoint(*line, local);
        }
        if (!err && line->endpoints.empty())
            err = EADDRNOTAVAIL;
        if (!err && !config.localAddress.isEmpty())
            line->mediaAddress = sa_in(&line->endpoints.front()->local);
        if (err) {
            trace(config.address,
                QStringLiteral("\"%1\" cannot listen on port %2: %3")
                    .arg(config.name)
                    .arg(config.port)
                    .arg(QString::fromLocal8Bit(strerror(err))));
            line->endpoints.clear();
            line->tls = static_cast<struct tls *>(mem_deref(line->tls));
            return;
        }
        openSpareRtp(*line);
        m_lines.push_back(std::move(line));
        registerLine(config.address);
    }

    // The line's configured address alone; else the machine's own address (where its default
    // route leaves from), then the loopback address.
    std::vector<struct sa> listenedAddresses(const SipLineConfig &config)
    {
        struct sa address;
        if (!config.localAddress.isEmpty()) {
            if (sa_set_str(&address, config.localAddress.toLatin1().constData(), config.port) != 0
                || sa_af(&address) != AF_INET) {
                trace(config.address,
                    QStringLiteral("\"%1\": localaddress %2 is not an IPv4 address")
                        .arg(config.name, config.localAddress));
                return {};
            }
            return { address };
        }
        std::vector<struct sa> addresses;
        if (net_default_source_addr_get(AF_INET, &address) == 0 && !sa_is_loopback(&address)) {
            sa_set_port(&address, config.port);
            addresses.push_back(address);
        }
        sa_set_str(&address, "127.0.0.1", config.port);
        addresses.push_back(address);
        return addresses;
    }

    int addEndpoint(Line &line, const struct sa &local)
    {
        auto endpoint = std::make_unique<Endpoint>();
        endpoint->line = &line;
        endpoint->local = local;
        const enum sip_transp kind = line.config.transport == SipTransport::Tls ? SIP_TRANSP_TLS
            : line.config.transport == SipTransport::Tcp                        ? SIP_TRANSP_TCP
                                                                                : SIP_TRANSP_UDP;
        int err = sip_alloc(&endpoint->sip, nullptr, 32, 32, 32, kSoftware, nullptr, nullptr);
        if (!err)
            err = kind == SIP_TRANSP_TLS ? sip_transp_add(endpoint->sip, kind, &local, line.tls)
                                         : sip_transp_add(endpoint->sip, kind, &local);
        if (!err)
            err = sip_listen(&endpoint->cutRequests, endpoint->sip, true, refuseCutRequest, endpoint.get());
        if (!err)
            err = sip_listen(&endpoint->strangers, endpoint->sip, true, refuseStrangerInDialog, endpoint.get());
        if (!err)
            err = sipsess_listen(&endpoint->sock, endpoint->sip, 32, onIncoming, endpoint.get());
        if (!err)
            line.endpoints.push_back(std::move(endpoint));
        return err;
    }

    // Where requests to the peer leave from: the line's configured address, else the address of
    // the interface that packets to the peer leave from (opened on the line's port when the
    // line does not listen there yet), else the line's first address.
    Endpoint &endpointToward(Line &line, const std::optional<struct sa> &peer)
    {
        Endpoint &first = *line.endpoints.front();
        const std::optional<struct sa> source = peer ? routeSourceToward(*peer) : std::nullopt;
        if (!line.config.localAddress.isEmpty() || !source)
            return first;
        for (const auto &endpoint : line.endpoints) {
            if (sa_cmp(&endpoint->local, &*source, SA_ADDR))
                return *endpoint;
        }
        struct sa local = *source;
        sa_set_port(&local, line.config.port);
        if (const int err = addEndpoint(line, local); err != 0) {
            trace(line.config.address,
                QStringLiteral("\"%1\" cannot listen on %2 port %3: %4")
                    .arg(line.config.name, hostOf(local).toString())
                    .arg(line.config.port)
                    .arg(QString::fromLocal8Bit(strerror(err))));
            return first;
        }
        return *line.endpoints.back();
    }

    // The registrar and the proxy may call the line: their addresses join its peers.
    static void trustAccountServers(SipLineConfig &config)
    {
        for (const QString &server : { config.registrar, config.proxy }) {
            const QString host = hostOf(server);
            if (host.isEmpty())
                continue;
            if (const QHostAddress address(host); !address.isNull()) {
                config.peers.add(address);
                continue;
            }
            for (const QHostAddress &address : QHostInfo::fromName(host).addresses())
                config.peers.add(address);
        }
    }

    // libre starts TLS without checking the server's certificate: the line's context checks it
    // against the system's store or the line's cafile, for the registrar's (or proxy's) name.
    int verifyingTls(Line &line)
    {
        int err = tls_alloc(&line.tls, TLS_METHOD_SSLV23, nullptr, nullptr);
        if (err)
            return err;
        SSL_CTX *context = tls_openssl_context(line.tls);
        if (!context)
            return ENOSYS;
        const QByteArray caFile = line.config.caFile.toLocal8Bit();
        const bool storeLoaded = caFile.isEmpty()
            ? SSL_CTX_set_default_verify_paths(context) == 1
            : SSL_CTX_load_verify_locations(context, caFile.constData(), nullptr) == 1;
        if (!storeLoaded)
            trace(line.config.address, QStringLiteral("certificates of %1 cannot be read").arg(line.config.caFile));
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        const QString server = line.config.proxy.isEmpty() ? line.config.registrarHost() : hostOf(line.config.proxy);
        const QByteArray name = server.toUtf8();
        X509_VERIFY_PARAM *parameters = SSL_CTX_get0_param(context);
        const bool named = QHostAddress(server).isNull()
            ? X509_VERIFY_PARAM_set1_host(parameters, name.constData(), 0) == 1
            : X509_VERIFY_PARAM_set1_ip_asc(parameters, name.constData()) == 1;
        return named || server.isEmpty() ? 0 : EINVAL;
    }

    Line *lineOf(int address)
    {
        for (auto &line : m_lines) {
            if (line->config.address == address)
                return line.get();
        }
        return nullptr;
    }

    Session *sessionOf(int call)
    {
        const auto found = m_sessions.find(call);
        return found == m_sessions.end() ? nullptr : found->second.get();
    }

    void forget(int call)
    {
        const auto found = m_sessions.find(call);
        if (found == m_sessions.end())
            return;
        std::unique_ptr<Session> session = std::move(found->second);
        m_sessions.erase(found);
        tmr_cancel(&session->offerTimer);
        mem_deref(session->sess);
        closeMedia(*session);
        if (session->incoming)
            openSpareRtp(*session->line);
    }

    // The call's audio: an RTP socket in the line's port range and the description of what
    // it takes, G.711 in both laws and keys as telephone-events.
    int openMedia(Session &session, const struct sa &local)
    {
        session.rtp = std::move(session.line->spareRtp);
        if (session.rtp)
            session.rtp->carry(session.sound);
        else
            session.rtp = SipRtp::open(
                session.line->config.rtpFirst, session.line->config.rtpLast, session.sound, session.line->mediaAddress);
        int err = session.rtp ? 0 : EADDRINUSE;
        if (session.rtp)
            session.rtp->traceWith(mediaTrace(session, QStringLiteral("audio")));
        if (!err)
            err = sdp_session_alloc(&session.sdp, &local);
        if (!err)
            err = sdp_media_add(&session.audio, session.sdp, "audio", session.rtp->port(), "RTP/AVP");
        for (const AudioFormat &format : kAudioFormats) {
            if (!err)
                err = sdp_format_add(nullptr, session.audio, false, format.id, format.name, kSampleRate, 1, nullptr,
                    nullptr, nullptr, false, format.parameters);
        }
        if (!err)
            err = sdp_media_set_lattr(session.audio, true, "ptime", "%d", kFrameMs);
        if (!err && session.picture)
            err = openVideo(session);
        if (err)
            closeMedia(session);
        return err;
    }

    // Without a free port the video stream is declined and the call goes on with its sound.
    static int openVideo(Session &session)
    {
        const SipLineConfig &config = session.line->config;
        session.videoRtp
            = SipVideoRtp::open(config.rtpFirst, config.rtpLast, session.picture, session.line->mediaAddress);
        if (session.videoRtp)
            session.videoRtp->traceWith(mediaTrace(session, QStringLiteral("video")));
        return addVideoMedia(session.sdp, session.videoRtp.get(), &session.video);
    }

    // The stream's lines of the "tapi" trace, in the agent's thread.
    static std::function<void(const QString &)> mediaTrace(const Session &session, const QString &stream)
    {
        SipAgentLoop *loop = session.loop;
        const int address = session.line->config.address;
        const int call = session.id;
        return [loop, address, call, stream](const QString &text) {
            loop->trace(address, QStringLiteral("call %1 %2: %3").arg(call).arg(stream, text));
        };
    }

    static void closeMedia(Session &session)
    {
        // What the far end said before the call ended goes into its recording.
        if (session.rtp)
            session.rtp->finish();
        const quint64 turnedAway = session.rtp ? session.rtp->turnedAwayPackets() : 0;
        if (turnedAway > 0)
            session.loop->trace(session.line->config.address,
                QStringLiteral("call %1: %2 audio packets turned away by the jitter buffer")
                    .arg(session.id)
                    .arg(turnedAway));
        const quint64 dropped = session.rtp ? session.rtp->droppedPackets() : 0;
        const quint64 droppedVideo = session.videoRtp ? session.videoRtp->droppedPackets() : 0;
        if (dropped + droppedVideo > 0)
            session.loop->trace(session.line->config.address,
                QStringLiteral("call %1: %2 audio and %3 video packets from other sources dropped")
                    .arg(session.id)
                    .arg(dropped)
                    .arg(droppedVideo));
        session.rtp.reset();
        session.videoRtp.reset();
        session.video = nullptr;
        session.audio = nullptr;
        session.sdp = static_cast<struct sdp_session *>(mem_deref(session.sdp));
        session.ringingDescription = static_cast<struct mbuf *>(mem_deref(session.ringingDescription));
        session.payload = -1;
    }

    // Reads the far end's description; what this side cannot serve in it, if anything.
    static Unservable agree(Session &session, const struct sip_msg *msg, bool isOffer)
    {
        session.payload = -1;
        if (!session.sdp || !msg->mb || mbuf_get_left(msg->mb) == 0)
            return { Unservable::Kind::Codec, QStringLiteral("no description") };
        const size_t position = msg->mb->pos;
        const int err = sdp_decode(session.sdp, msg->mb, isOffer);
        msg->mb->pos = position;
        if (err)
            return { Unservable::Kind::Codec, QStringLiteral("the description cannot be read") };
        // What libre decoded is what the sound would be sent to.
        if (Unservable unservable = unservableIn(bodyOf(msg), session.audio, session.video);
            unservable.kind != Unservable::Kind::None)
            return unservable;
        session.payload = agreedPayload(session.audio, !isOffer);
        if (session.payload < 0)
            return { Unservable::Kind::Codec, QStringLiteral("no common codec") };
        return {};
    }

    // Once the call is up and the descriptions agree, frames flow, where the far end takes
    // them (libre's direction of a stream is the agreed one, seen from this side).
    static void startMedia(Session &session)
    {
        if (!session.established || session.payload < 0 || !session.rtp)
            return;
        std::vector<struct sa> callHosts;
        for (const std::optional<struct sa> &host : { session.farEnd, session.remoteTarget }) {
            if (host)
                callHosts.push_back(*host);
        }
        struct sa rtcp;
        sdp_media_raddr_rtcp(session.audio, &rtcp);
        session.rtp->setCallHosts(callHosts);
        session.rtp->start(*sdp_media_raddr(session.audio), rtcp, session.payload, keysPayload(session.audio),
            sdp_media_dir(session.audio) & SDP_SENDONLY);
        const int videoPayload = agreedVideoPayload(session.video);
        if (videoPayload >= 0 && session.videoRtp && sa_af(sdp_media_raddr(session.video)) == AF_INET) {
            sdp_media_raddr_rtcp(session.video, &rtcp);
            session.videoRtp->setCallHosts(callHosts);
            session.videoRtp->start(
                *sdp_media_raddr(session.video), rtcp, videoPayload, sdp_media_dir(session.video) & SDP_SENDONLY);
        }
    }

    // A request longer than a UDP read arrives cut short: what is left must not be taken for
    // the whole. It is refused before the sessions see it (an ACK is only dropped).
    static bool refuseCutRequest(const struct sip_msg *msg, void *arg)
    {
        const size_t body = msg->mb ? mbuf_get_left(msg->mb) : 0;
        if (!pl_isset(&msg->clen) || pl_u32(&msg->clen) <= body)
            return false;
        const auto *endpoint = static_cast<const Endpoint *>(arg);
        const Line *line = endpoint->line;
        if (pl_strcmp(&msg->met, "ACK") != 0)
            sip_treplyf(nullptr, nullptr, endpoint->sip, msg, false, 400, "Bad Request",
                "Warning: 399 %j \"Body shorter than Content-Length: large requests need TCP\"\r\n"
                "Content-Length: 0\r\n\r\n",
                &msg->dst);
        line->loop->trace(line->config.address,
            QStringLiteral("%1 from %2 refused (400): %3 bytes of its %4 came")
                .arg(textOf(msg->met), hostOf(msg->src).toString())
                .arg(body)
                .arg(pl_u32(&msg->clen)));
        return true;
    }

    // Only the line's peers and the dialog's far end may move a call's stream: a request in a
    // call's dialog that may carry a description (an INVITE or UPDATE, or another with one) from
    // anyone else is refused (an ACK is only dropped) before the session sees it.
    static bool refuseStrangerInDialog(const struct sip_msg *msg, void *arg)
    {
        const auto *endpoint = static_cast<const Endpoint *>(arg);
        const Line *line = endpoint->line;
        const bool mayDescribe = pl_strcmp(&msg->met, "INVITE") == 0 || pl_strcmp(&msg->met, "UPDATE") == 0
            || (msg->mb && mbuf_get_left(msg->mb) > 0 && msg_ctype_cmp(&msg->ctyp, "application", "sdp"));
        if (!pl_isset(&msg->to.tag) || !mayDescribe)
            return false;
        const Session *session = line->loop->sessionInDialog(*line, msg);
        if (!session || line->config.peers.allows(sourceAsPeersSeeIt(hostOf(msg->src)))
            || (session->farEnd && sa_cmp(&*session->farEnd, &msg->src, SA_ADDR))
            || (session->remoteTarget && sa_cmp(&*session->remoteTarget, &msg->src, SA_ADDR)))
            return false;
        if (pl_strcmp(&msg->met, "ACK") != 0)
            sip_treply(nullptr, endpoint->sip, msg, 403, "Forbidden");
        line->loop->trace(line->config.address,
            QStringLiteral("call %1: %2 from %3 refused (403): not the call's far end nor a peer of the line")
                .arg(session->id)
                .arg(textOf(msg->met), hostOf(msg->src).toString()));
        return true;
    }

    const Session *sessionInDialog(const Line &line, const struct sip_msg *msg) const
    {
        for (const auto &[call, session] : m_sessions) {
            const struct sip_dialog *dialog = session->sess ? sipsess_dialog(session->sess) : nullptr;
            if (session->line == &line && dialog && sip_dialog_cmp(dialog, msg))
                return session.get();
        }
        return nullptr;
    }

    static void onIncoming(const struct sip_msg *msg, void *arg)
    {
        auto *endpoint = static_cast<Endpoint *>(arg);
        endpoint->line->loop->offer(*endpoint, msg);
    }

    // The call is answered through the endpoint it came to, whose address the far end called:
    // libre's Contact and the description name that address.
    void offer(Endpoint &endpoint, const struct sip_msg *msg)
    {
        Line &line = *endpoint.line;
        const QHostAddress source = hostOf(msg->src);
        if (!line.config.peers.allows(sourceAsPeersSeeIt(source))) {
            sip_treply(nullptr, endpoint.sip, msg, 403, "Forbidden");
            SipEvent event;
            event.kind = SipEvent::Kind::Refused;
            event.address = line.config.address;
            event.source = source.toString();
            SipAgent::instance().post(event);
            return;
        }
        auto session = std::make_unique<Session>();
        session->loop = this;
        session->line = &line;
        session->id = gNextCall++;
        session->incoming = true;
        session->farEnd = msg->src;
        session->remoteTarget = contactAddress(msg);
        session->sound = SipAgent::newAudio(session->id, line.config.address);
        if (line.config.video && offersVideo(bodyOf(msg)))
            session->picture = SipAgent::newVideo(session->id, line.config.address);
        tmr_init(&session->offerTimer);
        if (openMedia(*session, msg->dst) != 0) {
            sip_treply(nullptr, endpoint.sip, msg, 500, "Server Internal Error");
            return;
        }
        // An INVITE without a description gets our offer in the 200 and its answer in the ACK.
        const bool offered = mbuf_get_left(msg->mb) > 0;
        session->offered = offered;
        if (const Unservable unservable = offered ? agree(*session, msg, true) : Unservable {};
            unservable.kind != Unservable::Kind::None) {
            const auto [code, text] = warningOf(unservable.kind);
            sip_treplyf(nullptr, nullptr, endpoint.sip, msg, false, 488, "Not Acceptable Here",
                "Warning: %d %j \"%s\"\r\nContent-Length: 0\r\n\r\n", code, &msg->dst, text);
            trace(line.config.address,
                QStringLiteral("INVITE from %1 refused (488): %2").arg(source.toString(), unservable.why));
            closeMedia(*session);
            return;
        }
        // The program hears of the call before the 180 is built and sent, so that its ring and
        // answer run meanwhile; its answer waits for the loop's lock, which this holds until the
        // 180 is out.
        SipEvent event;
        event.bytes = userUserInfoOf(msg);
        session->unreleased = event.bytes.isEmpty() ? 0 : 1;
        event.kind = SipEvent::Kind::Offered;
        event.audio = session->sound;
        event.video = session->picture;
        event.call = session->id;
        event.address = line.config.address;
        event.callerId = callerIdOf(msg);
        event.callerName = textOf(msg->from.dname).remove(u'"');
        event.calledId = unescapedUser(msg->uri.user);
        event.source = source.toString();
        SipAgent::instance().post(event);
        struct mbuf *description = nullptr;
        int err = sdp_encode(&description, session->sdp, !offered);
        if (!err)
            err = sipsess_accept(&session->sess, endpoint.sock, msg, 180, "Ringing", line.contactUser.constData(),
                kContentType, description, nullptr, nullptr, false, onOffer, onAnswer, onEstablished, onInfo, nullptr,
                onClose, session.get(), "");
        if (err) {
            mem_deref(description);
            closeMedia(*session);
            sip_treply(nullptr, endpoint.sip, msg, 500, "Server Internal Error");
            ended(event.call, event.address, CEC_DISCONNECT_FAILED);
            return;
        }
        session->ringingDescription = description;
        tmr_start(&session->offerTimer, kOfferTimeoutMs, onOfferTimeout, session.get());
        // The next call's port is opened once this one is answered or gone: opening it here
        // would hold the loop, which the program's answer waits for.
        m_sessions[session->id] = std::move(session);
    }

    static void openSpareRtp(Line &line)
    {
        if (!line.spareRtp)
            line.spareRtp = SipRtp::open(line.config.rtpFirst, line.config.rtpLast, nullptr, line.mediaAddress);
    }

    void registering(const Line &line)
    {
        SipEvent event;
        event.kind = SipEvent::Kind::Registering;
        event.address = line.config.address;
        SipAgent::instance().post(event);
    }

    void registered(const Line &line)
    {
        SipEvent event;
        event.kind = SipEvent::Kind::Registered;
        event.address = line.config.address;
        event.text = QStringLiteral("registered at %1").arg(line.config.registrar);
        SipAgent::instance().post(event);
    }

    // The event's text is the registrar's reason, as the line's status shows it.
    void registrationFailed(const Line &line, const QString &why)
    {
        SipEvent event;
        event.kind = SipEvent::Kind::RegistrationFailed;
        event.address = line.config.address;
        event.text = why;
        SipAgent::instance().post(event);
    }

    // A re-INVITE: the far end's new description is taken (its stream may have moved, and the
    // far source is learned again) and answered with ours; one without a description gets our
    // offer, and its ACK the answer.
    static int onOffer(struct mbuf **description, const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        if (!msg->mb || mbuf_get_left(msg->mb) == 0)
            return sdp_encode(description, session->sdp, true);
        const Unservable unservable = agree(*session, msg, true);
        if (unservable.kind != Unservable::Kind::None) {
            session->loop->trace(session->line->config.address,
                QStringLiteral("call %1: re-INVITE refused: %2").arg(session->id).arg(unservable.why));
            return EPROTO;
        }
        // A re-INVITE refreshes the dialog's target.
        if (const std::optional<struct sa> target = contactAddress(msg))
            session->remoteTarget = target;
        startMedia(*session);
        return sdp_encode(description, session->sdp, false);
    }

    // The answer to our offer: in the 200 of our INVITE, where an error ends the call before it
    // is up, or in the ACK of an INVITE that came without an offer, where the call is taken down.
    static int onAnswer(const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        // Simple phones and test tools may leave the answer out: the call goes on without sound.
        if (!msg->mb || mbuf_get_left(msg->mb) == 0)
            return 0;
        const Unservable unservable = agree(*session, msg, false);
        if (unservable.kind == Unservable::Kind::None) {
            startMedia(*session);
            return 0;
        }
        SipAgentLoop *loop = session->loop;
        const int call = session->id;
        const int address = session->line->config.address;
        loop->trace(address, QStringLiteral("the far end's answer cannot be served: %1").arg(unservable.why));
        if (!msg->req)
            return EPROTO;
        loop->push([loop, call, address] {
            if (!loop->sessionOf(call))
                return;
            loop->forget(call);
            loop->ended(call, address, CEC_DISCONNECT_FAILED);
        });
        return 0;
    }

    static void onInfo(struct sip *sip, const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        if (msg_ctype_cmp(&msg->ctyp, "application", "dtmf-relay")) {
            heardRelayedKey(sip, msg, *session);
            return;
        }
        if (!msg_ctype_cmp(&msg->ctyp, kUserUserInfoType, kUserUserInfoSubtype)) {
            sip_reply(sip, msg, 415, "Unsupported Media Type");
            return;
        }
        const QByteArray hex = bodyOf(msg).trimmed();
        if (hex.size() / 2 > kMaxUserUserInfoBytes) {
            sip_reply(sip, msg, 413, "Request Entity Too Large");
            return;
        }
        if (!isHexText(hex)) {
            sip_reply(sip, msg, 400, "Bad Request");
            return;
        }
        if (session->unreleased > kMaxWaitingUserUserInfo) {
            sip_reply(sip, msg, 503, "Service Unavailable");
            return;
        }
        ++session->unreleased;
        sip_reply(sip, msg, 200, "OK");
        SipEvent event;
        event.kind = SipEvent::Kind::UserUserInfo;
        event.call = session->id;
        event.address = session->line->config.address;
        event.bytes = QByteArray::fromHex(hex);
        SipAgent::instance().post(event);
    }

    // PBXs relay a key in an INFO as "Signal=5".
    static void heardRelayedKey(struct sip *sip, const struct sip_msg *msg, Session &session)
    {
        const char key = relayedKey(bodyOf(msg));
        sip_reply(sip, msg, key ? 200 : 400, key ? "OK" : "Bad Request");
        if (key && session.sound)
            session.sound->key(key);
    }

    static void onInfoReply(int err, const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        session->loop->infoSent(*session, !err && msg && msg->scode < 300);
    }

    void infoSent(const Session &session, bool accepted)
    {
        SipEvent event;
        event.kind = SipEvent::Kind::UserUserInfoSent;
        event.call = session.id;
        event.address = session.line->config.address;
        event.cause = accepted ? 0 : CEC_DISCONNECT_FAILED;
        SipAgent::instance().post(event);
    }

    static void onProgress(const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        heardFarEnd(*session, msg);
        if (msg->scode != 180 && msg->scode != 183)
            return;
        SipEvent event;
        event.kind = SipEvent::Kind::Progress;
        event.call = session->id;
        event.address = session->line->config.address;
        SipAgent::instance().post(event);
    }

    static void onEstablished(const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        heardFarEnd(*session, msg);
        tmr_cancel(&session->offerTimer);
        session->established = true;
        startMedia(*session);
        SipEvent event;
        event.kind = SipEvent::Kind::Answered;
        event.call = session->id;
        event.address = session->line->config.address;
        SipAgent::instance().post(event);
    }

    // The far end of a call this side made is where the answers to its INVITE come from.
    static void heardFarEnd(Session &session, const struct sip_msg *msg)
    {
        if (msg && !msg->req && !session.farEnd)
            session.farEnd = msg->src;
        if (msg && !msg->req) {
            if (const std::optional<struct sa> target = contactAddress(msg))
                session.remoteTarget = target;
        }
    }

    // The address a message's Contact names, when it names one by its number.
    static std::optional<struct sa> contactAddress(const struct sip_msg *msg)
    {
        const struct sip_hdr *contact = sip_msg_hdr(msg, SIP_HDR_CONTACT);
        struct sip_addr address;
        struct sa target;
        if (!contact || sip_addr_decode(&address, &contact->val) != 0
            || sa_set(&target, &address.uri.host, address.uri.port) != 0)
            return std::nullopt;
        return target;
    }

    static void onClose(int err, const struct sip_msg *msg, void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        SipAgentLoop *loop = session->loop;
        const int call = session->id;
        const int address = session->line->config.address;
        // libre ends a session the far end left with ECONNRESET, for a BYE and a CANCEL alike.
        const int cause = err == ECONNRESET && session->established ? CEC_DISCONNECT_NORMAL : causeOfClose(err, msg);
        loop->forget(call);
        loop->ended(call, address, cause);
    }

    static void onOfferTimeout(void *arg)
    {
        auto *session = static_cast<Session *>(arg);
        SipAgentLoop *loop = session->loop;
        const int call = session->id;
        const int address = session->line->config.address;
        loop->reject(call, 480);
        loop->ended(call, address, CEC_DISCONNECT_NOANSWER);
    }

    void ended(int call, int address, int cause)
    {
        SipEvent event;
        event.kind = SipEvent::Kind::Ended;
        event.call = call;
        event.address = address;
        event.cause = cause;
        SipAgent::instance().post(event);
    }

    void trace(int address, const QString &text)
    {
        SipEvent event;
        event.kind = SipEvent::Kind::Trace;
        event.address = address;
        event.text = text;
        SipAgent::instance().post(event);
    }

    std::thread m_thread;
    struct mqueue *m_queue = nullptr;
    std::vector<std::unique_ptr<Line>> m_lines;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    struct tmr m_unregisterWait { };
    int m_unregistering = 0;
};

SipAgent &SipAgent::instance()
{
    static SipAgent *agent = new SipAgent();
    return *agent;
}

SipAgent::~SipAgent() = default;

void SipAgent::start(const QList<SipLineConfig> &lines)
{
    stop();
    m_loop = std::make_unique<SipAgentLoop>(lines);
}

void SipAgent::stop()
{
    m_loop.reset();
}

int SipAgent::newCall()
{
    return gNextCall++;
}

std::shared_ptr<SipAudio> SipAgent::newAudio(int call, int address)
{
    return std::make_shared<SipAudio>([call, address](SipAudio::Note note, char key) {
        SipEvent event;
        static const std::map<SipAudio::Note, SipEvent::Kind> kinds = {
            { SipAudio::Note::PlayedOut, SipEvent::Kind::PlayedOut },
            { SipAudio::Note::Heard, SipEvent::Kind::Heard },
            { SipAudio::Note::Key, SipEvent::Kind::Key },
            { SipAudio::Note::KeysSent, SipEvent::Kind::KeysSent },
            { SipAudio::Note::FaxTone, SipEvent::Kind::FaxTone },
            { SipAudio::Note::AnswerTone, SipEvent::Kind::AnswerTone },
        };
        event.kind = kinds.at(note);
        event.call = call;
        event.address = address;
        event.text = QString(QLatin1Char(key));
        SipAgent::instance().post(event);
    });
}

std::shared_ptr<SipVideo> SipAgent::newVideo(int call, int address)
{
    return std::make_shared<SipVideo>([call, address] {
        SipEvent event;
        event.kind = SipEvent::Kind::Picture;
        event.call = call;
        event.address = address;
        SipAgent::instance().post(event);
    });
}

void SipAgent::dial(int call, int address, const QString &requestUri, const std::shared_ptr<SipAudio> &audio,
    const QByteArray &userUserInfo, const std::shared_ptr<SipVideo> &video)
{
    const QByteArray uri = requestUri.toUtf8();
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, address, uri, audio, userUserInfo, video] {
            loop->dial(call, address, uri, audio, userUserInfo, video);
        });
}

void SipAgent::sendUserUserInfo(int call, const QByteArray &bytes)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, bytes] { loop->sendUserUserInfo(call, bytes); });
}

void SipAgent::sendKeys(int call, const QByteArray &keys)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, keys] { loop->sendKeys(call, keys); });
}

void SipAgent::registerLine(int address)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), address] { loop->registerLine(address); });
}

void SipAgent::releaseUserUserInfo(int call)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call] { loop->releaseUserUserInfo(call); });
}

void SipAgent::answer(int call)
{
    if (m_loop)
        m_loop->answerFromProgram(call);
}

void SipAgent::reject(int call, int status)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, status] { loop->reject(call, status); });
}

void SipAgent::hangUp(int call)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call] { loop->hangUp(call); });
}

void SipAgent::post(const SipEvent &event)
{
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            if (m_handler)
                m_handler(event);
        },
        Qt::QueuedConnection);
}

} // namespace Tel
