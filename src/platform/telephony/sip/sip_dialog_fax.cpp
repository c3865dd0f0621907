/*
 * Keeps a call's T.38 line in the session description, disabled until either side asks for fax,
 * and runs the UDPTL stream once both agreed. open() comes before describe(), which adds the line
 * only when there is a socket, and start() reads the far end's address and limits from that line.
 * While it runs, the timer advances the borrowed fax endpoint, whose IFPs return through a
 * callback to sendIfp(), and datagrams pass the source filter and the receiver on their way to the
 * same endpoint.
 */
#include "platform/telephony/sip/sip_dialog_fax.h"

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_media.h"

#include <algorithm>

namespace Tel {

namespace {

constexpr uint64_t kTickMs = 20;
// A pacer that fell further behind than this starts again from now rather than catch up.
constexpr uint64_t kMostLagMs = 200;
// spandsp asks for an indicator or the end of a burst to go up to this often; each copy is
// the same datagram, which the far end takes once.
constexpr int kMostRepeats = 3;
// Other spellings of the stream's transport that peers write.
const char *const kUdptlUpper = "UDPTL";

// The socket is opened as a media socket of the line; its datagrams are UDPTL, not RTP.
void ignoreRtp(const struct sa *, const struct rtp_header *, struct mbuf *, void *) { }

} // namespace

SipDialogFax::SipDialogFax(bool allowed)
    : m_allowed(allowed)
{
    // The destructor cancels this timer even when the stream never started, so it has to be
    // initialised here.
    tmr_init(&m_pacer);
}

SipDialogFax::~SipDialogFax()
{
    close();
}

int SipDialogFax::open(const SipAccount &account, const Trace &trace)
{
    // Success without a socket: describe() then adds no line, m_media stays null, and offer(),
    // answer() and isAgreed() take that as no T.38.
    if (!m_allowed)
        return 0;
    const int err = listenInPortRange(&m_socket, account.config.rtpFirst, account.config.rtpLast, account.mediaAddress,
        false, ignoreRtp, nullptr, this);
    if (err)
        return EADDRINUSE;
    // Replaces the RTP socket's own receive handler, so datagrams reach onDatagram() whole instead
    // of being parsed for an RTP header.
    udp_handler_set(static_cast<struct udp_sock *>(rtp_sock(m_socket)), onDatagram, this);
    m_far.setTrace(trace);
    return 0;
}

int SipDialogFax::describe(struct sdp_session *sdp)
{
    if (!m_socket)
        return 0;
    int err = addImageMedia(sdp, sa_port(rtp_local(m_socket)), offeredT38(), &m_media);
    if (!err)
        err = sdp_media_set_alt_protos(m_media, 1, kUdptlUpper);
    sdp_media_set_disabled(m_media, true);
    return err;
}

int SipDialogFax::offer()
{
    if (!m_media)
        return EINVAL;
    sdp_media_set_disabled(m_media, false);
    // The terms are written again because an earlier answer() may have left ones fitted to the far
    // end's offer.
    return setLocalT38(m_media, offeredT38());
}

void SipDialogFax::withdraw()
{
    sdp_media_set_disabled(m_media, true);
}

int SipDialogFax::answer()
{
    // Reads what the last decoded offer left in the line, so it must run after sdp_decode().
    const bool offered = m_media && sdp_media_rport(m_media) != 0 && carriesT38(m_media);
    sdp_media_set_disabled(m_media, !offered);
    return offered ? setLocalT38(m_media, answeredT38(remoteT38(m_media))) : 0;
}

bool SipDialogFax::isAgreed() const
{
    // The far end's port can outlast a withdraw(), so the disabled flag is tested as well.
    return m_media && !sdp_media_disabled(const_cast<struct sdp_media *>(m_media)) && sdp_media_rport(m_media) != 0
        && carriesT38(m_media) && sa_af(sdp_media_raddr(m_media)) == AF_INET;
}

Fax::Endpoint::T38Options SipDialogFax::options() const
{
    // The far end's stream names the terms: our answer took its offer's rate management, and
    // its answer settles ours; the lower version and rate stand either way.
    const T38Parameters far = remoteT38(m_media);
    const T38Parameters ours = offeredT38();
    Fax::Endpoint::T38Options options;
    options.version = std::min(far.version, ours.version);
    options.maxBitRate = far.maxBitRate > 0 ? std::min(far.maxBitRate, kT38FastestBitRate) : kT38FastestBitRate;
    options.rateManagement = far.rateManagement == T38Parameters::RateManagement::LocalTcf
        ? Fax::Endpoint::T38Options::RateManagement::LocalTcf
        : Fax::Endpoint::T38Options::RateManagement::TransferredTcf;
    // The endpoint is told the room for one IFP sent alone; the sender in start() gets the whole
    // datagram size.
    options.farMaxDatagram = farMaxDatagram(far) - kUdptlLoneIfpOverhead;
    return options;
}

bool SipDialogFax::sendsRedundancy() const
{
    return remoteT38(m_media).errorCorrection != T38Parameters::ErrorCorrection::None;
}

void SipDialogFax::start(const std::vector<struct sa> &callHosts)
{
    struct sa noRtcp;
    sa_init(&noRtcp, AF_INET);
    m_far.setCallHosts(callHosts);
    m_far.expect(*sdp_media_raddr(m_media), noRtcp);
    // A start() on a running stream only updates the destination: the sender and the pacer's
    // deadline carry on.
    if (m_running)
        return;
    T38Parameters agreed;
    agreed.errorCorrection
        = sendsRedundancy() ? T38Parameters::ErrorCorrection::Redundancy : T38Parameters::ErrorCorrection::None;
    m_sender.emplace(udptlRedundancy(agreed), farMaxDatagram(remoteT38(m_media)));
    m_running = true;
    m_nextTickMs = tmr_jiffies();
    tmr_start(&m_pacer, 0, onTick, this);
}

void SipDialogFax::stop()
{
    tmr_cancel(&m_pacer);
    m_running = false;
    carry(nullptr);
}

// The endpoint holds a callback that captures this object, so the old one is detached first. It
// must still exist at that moment.
void SipDialogFax::carry(Fax::Endpoint *endpoint)
{
    if (m_endpoint)
        m_endpoint->setIfpSender(nullptr);
    m_endpoint = endpoint;
    if (m_endpoint)
        m_endpoint->setIfpSender(
            [this](const uint8_t *ifp, int length, int repeats) { sendIfp(ifp, length, repeats); });
}

// May run twice, as SipDialogMedia::close() and the destructor both lead here. The session owns
// the media line, so only the pointer is cleared.
void SipDialogFax::close()
{
    stop();
    m_sender.reset();
    m_media = nullptr;
    m_socket = static_cast<struct rtp_sock *>(mem_deref(m_socket));
}

void SipDialogFax::onDatagram(const struct sa *source, struct mbuf *datagram, void *arg)
{
    auto *self = static_cast<SipDialogFax *>(arg);
    const size_t size = mbuf_get_left(datagram);
    // The sequence number takes the first two bytes, high byte first: 0x01, 0x2C reads as 300.
    if (!self->m_running || size < 2)
        return;
    const uint8_t *data = mbuf_buf(datagram);
    // UDPTL has neither SSRC nor payload type: the sequence numbers alone make a run.
    const auto sequence = uint16_t(data[0] << 8 | data[1]);
    // The source filter is asked before the endpoint is checked, so it follows the stream even
    // while no endpoint is carried.
    if (!self->m_far.admit(*source, { 0, sequence, true }) || !self->m_endpoint)
        return;
    for (const UdptlReceiver::Ifp &ifp : self->m_receiver.take(data, size))
        self->m_endpoint->receiveIfp(
            reinterpret_cast<const uint8_t *>(ifp.data.constData()), int(ifp.data.size()), ifp.sequence);
}

void SipDialogFax::onTick(void *arg)
{
    auto *self = static_cast<SipDialogFax *>(arg);
    self->tick();
    self->schedule();
}

void SipDialogFax::tick()
{
    if (m_endpoint)
        m_endpoint->advance(Fax::kBlockSamples);
}

// Deadlines build on the previous deadline, not on now, so late ticks do not add up. After a
// deadline of 1000, a tick at 1005 waits 15 ms for 1020; at 1100 it waits 0 and catches up; at
// 1300 the lag passes 200 ms and the deadline becomes 1300.
void SipDialogFax::schedule()
{
    const uint64_t now = tmr_jiffies();
    m_nextTickMs += kTickMs;
    if (m_nextTickMs + kMostLagMs < now)
        m_nextTickMs = now;
    tmr_start(&m_pacer, m_nextTickMs > now ? m_nextTickMs - now : 0, onTick, this);
}

void SipDialogFax::sendIfp(const uint8_t *ifp, int length, int repeats)
{
    const struct sa *to = m_far.destination();
    if (!m_sender || !to)
        return;
    const QByteArray datagram
        = m_sender->send(QByteArrayView(reinterpret_cast<const char *>(ifp), qsizetype(std::max(length, 0))));
    if (datagram.isEmpty())
        return;
    auto *socket = static_cast<struct udp_sock *>(rtp_sock(m_socket));
    // At least one copy goes out: repeats of 0 gives 1, and 5 gives 3.
    for (int copy = 0; copy < std::clamp(repeats, 1, kMostRepeats); ++copy) {
        struct mbuf *packet = mbuf_alloc(size_t(datagram.size()));
        if (!packet)
            return;
        mbuf_write_mem(packet, reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
        // Writing left the position at the end, and udp_send() sends from the position onwards.
        packet->pos = 0;
        udp_send(socket, to, packet);
        mem_deref(packet);
    }
}

} // namespace Tel
