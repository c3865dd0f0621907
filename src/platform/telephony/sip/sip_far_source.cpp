#include "platform/telephony/sip/sip_far_source.h"

namespace Tel {

namespace {

using State = SipFarSource::State;
using Does = SipFarSource::Does;

// Each state's moves. A packet of a payload type not agreed is dropped in every state and
// breaks its sender's run; a taken source's state is Described, Near or Stranger by where it
// comes from. A description that repeats the described address (a refresh, a resume) or names
// no address (a hold: nothing is sent) leaves the state as it is; one that moves the stream
// goes to the last column (the call's first description too). "-" marks a packet that cannot
// come in the state (nothing heard yet, no source taken).
struct Moves {
    State state;
    Does described; // from the address and port the description names
    Does source; // from the source taken (after a move: the one heard before, its SSRC)
    Does ownStream; // the last stream heard, its numbers running on, from elsewhere
    Does callHost; // from another port of a host of the call's signalling or description
    Does otherHost;
    State moved;
};

constexpr Does H = Does::Hear;
constexpr Does D = Does::Drop;
constexpr Does T = Does::Take;
constexpr Does Y = Does::Try;

// clang-format off
constexpr Moves kMoves[] = {
    // state                     described source own   call  other  a description moving the stream
    { State::Undescribed,        D, /*-*/ D,    /*-*/ D, D,   D,     State::Learning },
    { State::Learning,           T, /*-*/ D,    /*-*/ Y, Y,   Y,     State::Learning },
    { State::Described,          H, /*=*/ H,    D,    D,     D,     State::MovedFromDescribed },
    { State::Near,               T,       H,    T,    D,     D,     State::MovedFromTaken },
    { State::Stranger,           T,       H,    T,    Y,     D,     State::MovedFromTaken },
    { State::MovedFromDescribed, T,       H,    Y,    Y,     Y,     State::MovedFromDescribed },
    { State::MovedFromTaken,     T,       T,    T,    Y,     Y,     State::MovedFromTaken },
};
// clang-format on

const Moves &movesOf(State state)
{
    for (const Moves &moves : kMoves) {
        if (moves.state == state)
            return moves;
    }
    return kMoves[0];
}

bool sendsToSource(State state)
{
    return state == State::Near || state == State::Stranger || state == State::MovedFromTaken;
}

} // namespace

QString traceText(const struct sa &address)
{
    char text[64] = {};
    if (sa_ntop(&address, text, int(sizeof(text))) != 0)
        return QStringLiteral("?");
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(sa_port(&address));
}

std::optional<uint32_t> reporterOf(const struct rtcp_msg &message)
{
    if (message.hdr.pt == RTCP_SR)
        return message.r.sr.ssrc;
    if (message.hdr.pt == RTCP_RR)
        return message.r.rr.ssrc;
    return std::nullopt;
}

SipFarSource::Does SipFarSource::does(State state, From from)
{
    const Moves &moves = movesOf(state);
    switch (from) {
    case From::Described:
        return moves.described;
    case From::Source:
        return moves.source;
    case From::OwnStream:
        return moves.ownStream;
    case From::CallHost:
        return moves.callHost;
    case From::OtherHost:
        break;
    }
    return moves.otherHost;
}

bool SipFarSource::Run::extend(const struct sa &from, const Packet &packet, int length)
{
    const bool inRow = packets > 0 && sa_cmp(&from, &source, SA_ALL) && packet.ssrc == last.ssrc
        && packet.sequence == uint16_t(last.sequence + 1);
    if (inRow) {
        ++packets;
    } else {
        sa_cpy(&source, &from);
        packets = 1;
    }
    last = packet;
    return packets >= length;
}

void SipFarSource::expect(const struct sa &described, const struct sa &describedRtcp)
{
    const bool names = sa_isset(&described, SA_ADDR);
    if (m_state != State::Undescribed && sa_cmp(&described, &m_described, SA_ALL)) {
        // A refresh, or the resume of a hold: the stream stays where it was learned.
        if (names)
            m_held = false;
        if (!sa_cmp(&describedRtcp, &m_describedRtcp, SA_ALL)) {
            sa_cpy(&m_describedRtcp, &describedRtcp);
            m_rtcp = Rtcp::Unheard;
        }
        return;
    }
    if (m_state != State::Undescribed && !names) {
        m_held = true;
        if (m_trace)
            m_trace(QStringLiteral("the description names no address: nothing is sent until one does"));
        return;
    }
    m_held = false;
    move(described, describedRtcp);
}

// The source answered until then keeps its RTCP destination while it is answered.
void SipFarSource::move(const struct sa &described, const struct sa &describedRtcp)
{
    const State before = m_state;
    m_state = movesOf(before).moved;
    if (sendsToSource(m_state) && m_rtcp != Rtcp::Unheard) {
        if (const struct sa *rtcp = rtcpDestination())
            sa_cpy(&m_rtcpSource, rtcp);
        m_rtcp = Rtcp::Learned;
    } else if (!sendsToSource(m_state)) {
        m_rtcp = Rtcp::Unheard;
    }
    sa_cpy(&m_described, &described);
    sa_cpy(&m_describedRtcp, &describedRtcp);
    m_nearRun.packets = 0;
    m_strangerRun.packets = 0;
    m_rtcpCandidateReports = 0;
}

bool SipFarSource::hasSource() const
{
    return m_state != State::Undescribed && m_state != State::Learning;
}

bool SipFarSource::onCallHost(const struct sa &source) const
{
    if (sa_isset(&m_described, SA_ADDR) && sa_cmp(&source, &m_described, SA_ADDR))
        return true;
    for (const struct sa &host : m_callHosts) {
        if (sa_cmp(&source, &host, SA_ADDR))
            return true;
    }
    return false;
}

bool SipFarSource::runsOn(const Packet &packet) const
{
    if (!m_last || packet.ssrc != m_last->ssrc)
        return false;
    const uint16_t ahead = uint16_t(packet.sequence - m_last->sequence);
    return ahead > 0 && ahead <= kMostSkippedPackets;
}

SipFarSource::From SipFarSource::classify(const struct sa &source, const Packet &packet) const
{
    if (m_state != State::Undescribed && sa_cmp(&source, &m_described, SA_ALL))
        return From::Described;
    const bool moved = m_state == State::MovedFromDescribed || m_state == State::MovedFromTaken;
    if (hasSource() && sa_cmp(&source, &m_source, SA_ALL) && (!moved || (m_last && packet.ssrc == m_last->ssrc)))
        return From::Source;
    if (runsOn(packet))
        return From::OwnStream;
    return onCallHost(source) ? From::CallHost : From::OtherHost;
}

bool SipFarSource::drop()
{
    ++m_dropped;
    return false;
}

bool SipFarSource::tryOut(const struct sa &source, const Packet &packet, From from)
{
    if (from == From::OtherHost || (from == From::OwnStream && !onCallHost(source)))
        return m_strangerRun.extend(source, packet, kStrangerProbationPackets);
    return m_nearRun.extend(source, packet, kProbationPackets);
}

void SipFarSource::take(const struct sa &source, From from)
{
    const bool gaveUp = sendsToSource(m_state);
    const struct sa given = m_source;
    sa_cpy(&m_source, &source);
    // RTCP rides on the port after the RTP one, unless it is heard from elsewhere.
    sa_cpy(&m_sourceRtcp, &source);
    sa_set_port(&m_sourceRtcp, uint16_t(sa_port(&source) + 1));
    m_state = from == From::Described ? State::Described : onCallHost(source) ? State::Near : State::Stranger;
    m_nearRun.packets = 0;
    m_strangerRun.packets = 0;
    m_rtcpCandidateReports = 0;
    if (m_rtcp != Rtcp::Described)
        m_rtcp = Rtcp::Unheard;
    if (!m_trace || (from == From::Source && sa_cmp(&given, &source, SA_ALL)))
        return;
    if (from == From::OwnStream)
        m_trace(
            QStringLiteral("the far end's stream now comes from %1: sent there from now on").arg(traceText(source)));
    else if (m_state != State::Described)
        m_trace(QStringLiteral("media from %1, not %2 as described: sent there from now on")
                    .arg(traceText(source), traceText(m_described)));
    else if (gaveUp)
        m_trace(QStringLiteral("media from %1 as described: %2 given up").arg(traceText(source), traceText(given)));
    else
        m_trace(QStringLiteral("media from %1").arg(traceText(source)));
}

void SipFarSource::heard(const Packet &packet)
{
    m_last = packet;
}

bool SipFarSource::admit(const struct sa &source, const Packet &packet, Change *change)
{
    if (change)
        *change = Change::None;
    const bool fromStrangerRun = sa_cmp(&source, &m_strangerRun.source, SA_ALL);
    if (!packet.agreedType) {
        if (sa_cmp(&source, &m_nearRun.source, SA_ALL))
            m_nearRun.packets = 0;
        if (fromStrangerRun)
            m_strangerRun.packets = 0;
        return drop();
    }
    // A stranger is taken only where nobody else speaks.
    if (!fromStrangerRun)
        m_strangerRun.packets = 0;
    const From from = classify(source, packet);
    switch (does(m_state, from)) {
    case Does::Hear:
        heard(packet);
        return true;
    case Does::Drop:
        return drop();
    case Does::Try:
        if (!tryOut(source, packet, from))
            return drop();
        break;
    case Does::Take:
        break;
    }
    const struct sa *before = destination();
    const struct sa sentTo = before ? *before : sa {};
    const bool sameStream = runsOn(packet) || (from == From::Source && m_last && packet.ssrc == m_last->ssrc);
    take(source, from);
    heard(packet);
    const struct sa *after = destination();
    const bool redirected = (after != nullptr) != (before != nullptr) || (after && !sa_cmp(after, &sentTo, SA_ALL));
    if (change)
        *change = !sameStream ? Change::NewSource : redirected ? Change::SameStreamMoved : Change::None;
    return true;
}

// Only reports count, one to a compound packet; the rest of it neither counts nor breaks the
// row.
bool SipFarSource::admitRtcp(const struct sa &source, std::optional<uint32_t> reporter, bool *moved)
{
    if (moved)
        *moved = false;
    const struct sa *destination = rtcpDestination();
    struct sa before { };
    if (destination)
        sa_cpy(&before, destination);
    const bool taken = m_state == State::Described || m_state == State::Near || m_state == State::Stranger;
    if (m_state != State::Undescribed && sa_cmp(&source, &m_describedRtcp, SA_ALL)) {
        m_rtcp = Rtcp::Described;
    } else if (m_rtcp == Rtcp::Described || !taken || !sa_cmp(&source, &m_source, SA_ADDR)) {
        return drop();
    } else if (sa_cmp(&source, &before, SA_ALL)) {
        return true;
    } else if (!reporter) {
        return drop();
    } else {
        const bool ours = m_last && *reporter == m_last->ssrc;
        if (ours && m_rtcpCandidateReports > 0 && sa_cmp(&source, &m_rtcpCandidate, SA_ALL)) {
            ++m_rtcpCandidateReports;
        } else {
            sa_cpy(&m_rtcpCandidate, &source);
            m_rtcpCandidateReports = ours ? 1 : 0;
        }
        if (m_rtcpCandidateReports < kProbationPackets)
            return drop();
        m_rtcp = Rtcp::Learned;
    }
    sa_cpy(&m_rtcpSource, &source);
    const bool changed = !sa_cmp(&before, &source, SA_ALL);
    if (changed && m_trace)
        m_trace(QStringLiteral("RTCP from %1").arg(traceText(source)));
    if (moved)
        *moved = changed;
    return true;
}

const struct sa *SipFarSource::destination() const
{
    if (m_held)
        return nullptr;
    const struct sa *to = sendsToSource(m_state) ? &m_source : &m_described;
    return sa_isset(to, SA_ADDR) ? to : nullptr;
}

const struct sa *SipFarSource::rtcpDestination() const
{
    if (m_held)
        return nullptr;
    const struct sa *to = m_rtcp != Rtcp::Unheard ? &m_rtcpSource
        : sendsToSource(m_state)                  ? &m_sourceRtcp
                                                  : &m_describedRtcp;
    return sa_isset(to, SA_ADDR) ? to : nullptr;
}

} // namespace Tel
