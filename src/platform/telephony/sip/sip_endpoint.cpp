#include "platform/telephony/sip/sip_endpoint.h"

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_dialog.h"
#include "platform/telephony/sip/sip_loop.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tel {

namespace {

const char *const kSoftware = "Parlomax";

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

bool decodeUri(const QByteArray &text, struct uri *uri)
{
    struct pl pl;
    pl_set_str(&pl, text.constData());
    return uri_decode(uri, &pl) == 0;
}

uint16_t portOfUri(const struct uri &uri)
{
    return uri.port ? uri.port : 5060;
}

// A request longer than a UDP read arrives cut short: what is left must not be taken for
// the whole. It is refused before the sessions see it (an ACK is only dropped).
bool refuseCutRequest(const struct sip_msg *msg, void *arg)
{
    const size_t body = msg->mb ? mbuf_get_left(msg->mb) : 0;
    if (!pl_isset(&msg->clen) || pl_u32(&msg->clen) <= body)
        return false;
    const auto *endpoint = static_cast<const SipEndpoint *>(arg);
    const SipAccount *account = endpoint->account;
    if (pl_strcmp(&msg->met, "ACK") != 0)
        sip_treplyf(nullptr, nullptr, endpoint->sip, msg, false, 400, "Bad Request",
            "Warning: 399 %j \"Body shorter than Content-Length: large requests need TCP\"\r\n"
            "Content-Length: 0\r\n\r\n",
            &msg->dst);
    account->loop->trace(account->config.address,
        QStringLiteral("%1 from %2 refused (400): %3 bytes of its %4 came")
            .arg(textOf(msg->met), hostOf(msg->src).toString())
            .arg(body)
            .arg(pl_u32(&msg->clen)));
    return true;
}

// Only the line's peers and the dialog's far end (or the proxy the dialog runs through) may
// move or end a call: a request in a call's dialog that may carry a description (an INVITE or
// UPDATE, or another with one) or that ends it (a BYE) from anyone else is refused (an ACK is
// only dropped) before the session sees it, and the call goes on.
bool movesOrEndsCall(const struct sip_msg *msg)
{
    return pl_strcmp(&msg->met, "INVITE") == 0 || pl_strcmp(&msg->met, "UPDATE") == 0
        || pl_strcmp(&msg->met, "BYE") == 0
        || (msg->mb && mbuf_get_left(msg->mb) > 0 && msg_ctype_cmp(&msg->ctyp, "application", "sdp"));
}

bool refuseStrangerInDialog(const struct sip_msg *msg, void *arg)
{
    const auto *endpoint = static_cast<const SipEndpoint *>(arg);
    const SipAccount *account = endpoint->account;
    if (!pl_isset(&msg->to.tag) || !movesOrEndsCall(msg))
        return false;
    const SipDialog *dialog = account->loop->dialogOf(*account, msg);
    if (!dialog || account->config.peers.allows(sourceAsPeersSeeIt(hostOf(msg->src)))
        || (dialog->farEnd && sa_cmp(&*dialog->farEnd, &msg->src, SA_ADDR))
        || (dialog->remoteTarget && sa_cmp(&*dialog->remoteTarget, &msg->src, SA_ADDR)))
        return false;
    if (pl_strcmp(&msg->met, "ACK") != 0)
        sip_treply(nullptr, endpoint->sip, msg, 403, "Forbidden");
    account->loop->trace(account->config.address,
        QStringLiteral("call %1: %2 from %3 refused (403): not the call's far end nor a peer of the line")
            .arg(dialog->id)
            .arg(textOf(msg->met), hostOf(msg->src).toString()));
    return true;
}

// A re-INVITE from the far end while the call's own waits for its answer gets 491 (libre
// knows only of the re-INVITEs it sends itself).
bool refuseGlare(const struct sip_msg *msg, void *arg)
{
    const auto *endpoint = static_cast<const SipEndpoint *>(arg);
    if (pl_strcmp(&msg->met, "INVITE") != 0 || !pl_isset(&msg->to.tag))
        return false;
    const SipDialog *dialog = endpoint->account->loop->dialogOf(*endpoint->account, msg);
    if (!dialog || !dialog->isReinviting())
        return false;
    sip_treply(nullptr, endpoint->sip, msg, 491, "Request Pending");
    return true;
}

// A 2xx of a call's own re-INVITE that comes again is ACKed again; libre's sessions take the
// rest.
bool ackRepeatedAnswer(const struct sip_msg *msg, void *arg)
{
    const auto *endpoint = static_cast<const SipEndpoint *>(arg);
    if (msg->scode < 200 || msg->scode > 299)
        return false;
    const SipDialog *dialog = endpoint->account->loop->dialogOf(*endpoint->account, msg);
    return dialog && dialog->ackAgain(msg);
}

// An INVITE from an address the line does not take calls from is refused; the dialog takes
// any other.
void onIncoming(const struct sip_msg *msg, void *arg)
{
    auto *endpoint = static_cast<SipEndpoint *>(arg);
    const SipAccount &account = *endpoint->account;
    const QHostAddress source = hostOf(msg->src);
    if (account.config.peers.allows(sourceAsPeersSeeIt(source))) {
        SipDialog::accept(*endpoint, msg);
        return;
    }
    sip_treply(nullptr, endpoint->sip, msg, 403, "Forbidden");
    SipEvent event;
    event.kind = SipEvent::Kind::Refused;
    event.address = account.config.address;
    event.source = source.toString();
    account.loop->post(event);
}

} // namespace

SipEndpoint::~SipEndpoint()
{
    sock = static_cast<struct sipsess_sock *>(mem_deref(sock));
    cutRequests = static_cast<struct sip_lsnr *>(mem_deref(cutRequests));
    strangers = static_cast<struct sip_lsnr *>(mem_deref(strangers));
    glare = static_cast<struct sip_lsnr *>(mem_deref(glare));
    repeatedAnswers = static_cast<struct sip_lsnr *>(mem_deref(repeatedAnswers));
    if (sip)
        sip_close(sip, true);
    sip = static_cast<struct sip *>(mem_deref(sip));
}

std::vector<struct sa> listenedAddresses(SipLoop &loop, const SipLineConfig &config)
{
    struct sa address;
    if (!config.localAddress.isEmpty()) {
        if (sa_set_str(&address, config.localAddress.toLatin1().constData(), config.port) != 0
            || sa_af(&address) != AF_INET) {
            loop.trace(config.address,
                QStringLiteral("\"%1\": localaddress %2 is not an IPv4 address").arg(config.name, config.localAddress));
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

int addEndpoint(SipAccount &account, const struct sa &local)
{
    auto endpoint = std::make_unique<SipEndpoint>();
    endpoint->account = &account;
    endpoint->local = local;
    const enum sip_transp kind = account.config.transport == SipTransport::Tls ? SIP_TRANSP_TLS
        : account.config.transport == SipTransport::Tcp                        ? SIP_TRANSP_TCP
                                                                               : SIP_TRANSP_UDP;
    int err = sip_alloc(&endpoint->sip, nullptr, 32, 32, 32, kSoftware, nullptr, nullptr);
    if (!err)
        err = kind == SIP_TRANSP_TLS ? sip_transp_add(endpoint->sip, kind, &local, account.tls)
                                     : sip_transp_add(endpoint->sip, kind, &local);
    if (!err)
        err = sip_listen(&endpoint->cutRequests, endpoint->sip, true, refuseCutRequest, endpoint.get());
    if (!err)
        err = sip_listen(&endpoint->strangers, endpoint->sip, true, refuseStrangerInDialog, endpoint.get());
    if (!err)
        err = sip_listen(&endpoint->glare, endpoint->sip, true, refuseGlare, endpoint.get());
    if (!err)
        err = sip_listen(&endpoint->repeatedAnswers, endpoint->sip, false, ackRepeatedAnswer, endpoint.get());
    if (!err)
        err = sipsess_listen(&endpoint->sock, endpoint->sip, 32, onIncoming, endpoint.get());
    if (!err)
        account.endpoints.push_back(std::move(endpoint));
    return err;
}

SipEndpoint &endpointToward(SipAccount &account, const std::optional<struct sa> &peer)
{
    SipEndpoint &first = *account.endpoints.front();
    const std::optional<struct sa> source = peer ? routeSourceToward(*peer) : std::nullopt;
    if (!account.config.localAddress.isEmpty() || !source)
        return first;
    for (const auto &endpoint : account.endpoints) {
        if (sa_cmp(&endpoint->local, &*source, SA_ADDR))
            return *endpoint;
    }
    struct sa local = *source;
    sa_set_port(&local, account.config.port);
    if (const int err = addEndpoint(account, local); err != 0) {
        account.loop->trace(account.config.address,
            QStringLiteral("\"%1\" cannot listen on %2 port %3: %4")
                .arg(account.config.name, hostOf(local).toString())
                .arg(account.config.port)
                .arg(QString::fromLocal8Bit(strerror(err))));
        return first;
    }
    return *account.endpoints.back();
}

void trustAccountServers(SipLineConfig &config)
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

int verifyingTls(SipAccount &account)
{
    int err = tls_alloc(&account.tls, TLS_METHOD_SSLV23, nullptr, nullptr);
    if (err)
        return err;
    SSL_CTX *context = tls_openssl_context(account.tls);
    if (!context)
        return ENOSYS;
    const SipLineConfig &config = account.config;
    const QByteArray caFile = config.caFile.toLocal8Bit();
    const bool storeLoaded = caFile.isEmpty()
        ? SSL_CTX_set_default_verify_paths(context) == 1
        : SSL_CTX_load_verify_locations(context, caFile.constData(), nullptr) == 1;
    if (!storeLoaded)
        account.loop->trace(config.address, QStringLiteral("certificates of %1 cannot be read").arg(config.caFile));
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const QString server = config.proxy.isEmpty() ? config.registrarHost() : hostOf(config.proxy);
    const QByteArray name = server.toUtf8();
    X509_VERIFY_PARAM *parameters = SSL_CTX_get0_param(context);
    const bool named = QHostAddress(server).isNull() ? X509_VERIFY_PARAM_set1_host(parameters, name.constData(), 0) == 1
                                                     : X509_VERIFY_PARAM_set1_ip_asc(parameters, name.constData()) == 1;
    return named || server.isEmpty() ? 0 : EINVAL;
}

QString fromUriOf(const SipLineConfig &line, const struct sa &local)
{
    if (line.hasAccount() && !line.user.isEmpty())
        return QStringLiteral("sip:%1@%2").arg(line.user, line.registrarHost());
    const QString host = hostOf(local).toString();
    return line.port == 5060 ? QStringLiteral("sip:%1").arg(host)
                             : QStringLiteral("sip:%1:%2").arg(host).arg(line.port);
}

std::optional<struct sa> contactAddress(const struct sip_msg *msg)
{
    const struct sip_hdr *contact = sip_msg_hdr(msg, SIP_HDR_CONTACT);
    struct sip_addr address;
    struct sa target;
    if (!contact || sip_addr_decode(&address, &contact->val) != 0
        || sa_set(&target, &address.uri.host, address.uri.port) != 0)
        return std::nullopt;
    return target;
}

std::optional<struct sa> destinationOf(const QByteArray &requestUri)
{
    struct uri uri;
    struct sa destination;
    if (!decodeUri(requestUri, &uri) || sa_set(&destination, &uri.host, portOfUri(uri)) != 0)
        return std::nullopt;
    return destination;
}

QString hostNameOf(const QByteArray &requestUri)
{
    struct uri uri;
    struct sa address;
    if (!decodeUri(requestUri, &uri) || sa_set(&address, &uri.host, 0) == 0)
        return QString();
    return textOf(uri.host);
}

std::optional<struct sa> destinationOf(const QByteArray &requestUri, const QList<QHostAddress> &hostAddresses)
{
    struct uri uri;
    if (!decodeUri(requestUri, &uri))
        return std::nullopt;
    for (const QHostAddress &address : hostAddresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            struct sa destination;
            sa_set_in(&destination, address.toIPv4Address(), portOfUri(uri));
            return destination;
        }
    }
    return std::nullopt;
}

QByteArray routeToward(const QByteArray &requestUri, const struct sa &destination)
{
    struct uri uri;
    const QString parameters = decodeUri(requestUri, &uri) ? textOf(uri.params) : QString();
    return QStringLiteral("sip:%1:%2%3;lr")
        .arg(hostOf(destination).toString())
        .arg(sa_port(&destination))
        .arg(parameters)
        .toUtf8();
}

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

uint16_t serverPortOf(const QString &hostAndPort, uint16_t fallback)
{
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    bool number = false;
    const uint port = colon > 0 ? hostAndPort.mid(colon + 1).toUInt(&number) : 0;
    return number && port > 0 && port <= 65535 ? uint16_t(port) : fallback;
}

QString textOf(const struct pl &pl)
{
    return QString::fromUtf8(pl.p, int(pl.l));
}

QByteArray bodyOf(const struct sip_msg *msg)
{
    return msg->mb ? QByteArray(reinterpret_cast<const char *>(mbuf_buf(msg->mb)), qsizetype(mbuf_get_left(msg->mb)))
                   : QByteArray();
}

} // namespace Tel
