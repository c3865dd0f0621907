#pragma once
// The call's fax stream, in the agent's thread: T.38 over UDPTL on a socket of the line's port
// range, `m=image <port> udptl t38` in the description. It stays out of this side's offers
// until the fax is asked to move to T.38, and an offer of it is answered with T.38 when the
// line allows it. Once both sides agreed on it, a 20 ms pacer drives the fax endpoint it
// carries and the endpoint's IFPs go to the far end, framed with copies of the ones before
// them as the far end's largest datagram allows; the far end's datagrams, from its source
// only, give the endpoint its IFPs in order.

#include "platform/telephony/sip/sip_far_source.h"
#include "platform/telephony/sip/sip_t38_description.h"
#include "platform/telephony/sip/sip_udptl.h"

#include "platform/fax/fax_endpoint.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <re.h>

namespace Tel {

struct SipAccount;

class SipDialogFax {
public:
    using Trace = std::function<void(const QString &)>;

    // A line that keeps its faxes on G.711 (t38=0) neither offers nor takes the stream.
    explicit SipDialogFax(bool allowed);
    ~SipDialogFax();
    SipDialogFax(const SipDialogFax &) = delete;
    SipDialogFax &operator=(const SipDialogFax &) = delete;

    bool isAllowed() const { return m_allowed; }
    // The socket, on a port of the line's range; EADDRINUSE when none is free. Nothing is
    // opened on a line without T.38.
    int open(const SipAccount &account, const Trace &trace);
    // The stream in the session, left out of offers (declined in answers) until offered.
    int describe(struct sdp_session *sdp);
    // This side's offer of T.38.
    int offer();
    // Left out of this side's offers again (the far end refused, or the fax is over).
    void withdraw();
    // An offer's fax stream is answered with T.38 when the line allows it, else declined; one
    // the offer leaves out (or declines) is left out of this side's offers.
    int answer();
    // Both sides agreed on T.38: a port each way, on the line's terms.
    bool isAgreed() const;
    bool isRunning() const { return m_running; }
    // What the endpoint is switched to: the parameters both sides settled on.
    Fax::Endpoint::T38Options options() const;
    // The descriptions agreed: IFPs go to the far end's address (or the source learned as
    // SipFarSource tells) and the pacer runs.
    void start(const std::vector<struct sa> &callHosts);
    // The call left T.38: the pacer stops, nothing is sent or taken, and the endpoint is let go.
    void stop();
    // The endpoint, already on T.38, that the stream drives from now; null lets go. Until one
    // comes the far end's datagrams are dropped.
    void carry(Fax::Endpoint *endpoint);
    quint64 droppedPackets() const { return m_far.dropped(); }
    void close();

    const struct sdp_media *media() const { return m_media; }

private:
    static void onDatagram(const struct sa *source, struct mbuf *datagram, void *arg);
    static void onTick(void *arg);
    void tick();
    void schedule();
    void sendIfp(const uint8_t *ifp, int length, int repeats);
    // Whether an IFP's copies ride on the datagrams after it.
    bool sendsRedundancy() const;

    bool m_allowed;
    struct rtp_sock *m_socket = nullptr; // its UDP socket takes the datagrams
    struct sdp_media *m_media = nullptr;
    SipFarSource m_far;
    std::optional<UdptlSender> m_sender;
    UdptlReceiver m_receiver;
    Fax::Endpoint *m_endpoint = nullptr;
    struct tmr m_pacer { };
    uint64_t m_nextTickMs = 0;
    bool m_running = false;
};

} // namespace Tel
