#pragma once
// Where a SIP line listens and what it lets in, in the agent's thread: one SIP stack per local
// address of the line, the transport a request to a peer goes through, the servers the line
// trusts, the TLS check of its server, and the requests it refuses before a dialog sees them.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include <re.h>

namespace Tel {

struct SipAccount;
struct SipLineConfig;
class SipLoop;

// One local address of a line, with a SIP stack of its own whose transport is bound to it:
// Via, Contact and the descriptions of what goes through it name that address.
struct SipEndpoint {
    SipAccount *account = nullptr;
    struct sa local { };
    struct sip *sip = nullptr;
    struct sipsess_sock *sock = nullptr;
    struct sip_lsnr *cutRequests = nullptr;
    struct sip_lsnr *strangers = nullptr;
    struct sip_lsnr *glare = nullptr;
    struct sip_lsnr *repeatedAnswers = nullptr;

    SipEndpoint() = default;
    SipEndpoint(const SipEndpoint &) = delete;
    SipEndpoint &operator=(const SipEndpoint &) = delete;
    ~SipEndpoint();
};

// The line's configured address alone; else the machine's own address (where its default
// route leaves from), then the loopback address.
std::vector<struct sa> listenedAddresses(SipLoop &loop, const SipLineConfig &config);
// Listens on the address for the account; an error when it cannot.
int addEndpoint(SipAccount &account, const struct sa &local);
// Where requests to the peer leave from: the line's configured address, else the address of
// the interface that packets to the peer leave from (opened on the line's port when the line
// does not listen there yet), else the line's first address.
SipEndpoint &endpointToward(SipAccount &account, const std::optional<struct sa> &peer);
// The registrar and the proxy may call the line: their addresses join its peers.
void trustAccountServers(SipLineConfig &config);
// libre starts TLS without checking the server's certificate: the account's context checks it
// against the system's store or the line's cafile, for the registrar's (or proxy's) name.
int verifyingTls(SipAccount &account);

// Who calls: the account's address of record, or without an account this station's address
// as the peer sees it.
QString fromUriOf(const SipLineConfig &line, const struct sa &local);
// The address a message's Contact names, when it names one by its number.
std::optional<struct sa> contactAddress(const struct sip_msg *msg);
// Where a request to the URI goes when its host is an address; none for a name, which is not
// looked up here: the lookup would hold the loop, and the calls' sound with it.
std::optional<struct sa> destinationOf(const QByteArray &requestUri);
// The host of the URI when it is a name, to be looked up before a request goes there; empty
// when the URI names an address or cannot be read.
QString hostNameOf(const QByteArray &requestUri);
// Where a request to the URI goes once its host name was looked up: the first IPv4 address
// found, with the URI's port; none when the name stands for no IPv4 address.
std::optional<struct sa> destinationOf(const QByteArray &requestUri, const QList<QHostAddress> &hostAddresses);
// The route that takes a request to the URI to the address its host name stands for, with the
// URI's parameters (its transport), while the URI itself stays as dialled.
QByteArray routeToward(const QByteArray &requestUri, const struct sa &destination);
// The IPv4 address of a host (an address or a name) with the port; none when it has none.
std::optional<struct sa> ipv4AddressOf(const QString &host, uint16_t port);
// The host of a "host[:port]" text.
QString hostOf(const QString &hostAndPort);
QHostAddress hostOf(const struct sa &address);
// The port of a "host[:port]" text; the fallback without one.
uint16_t serverPortOf(const QString &hostAndPort, uint16_t fallback);

QString textOf(const struct pl &pl);
QByteArray bodyOf(const struct sip_msg *msg);

} // namespace Tel
