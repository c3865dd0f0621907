#include "platform/telephony/sip/sip_far_source.h"

#include <iterator>
#include <type_traits>

namespace Tel {

namespace {

using State = SipFarSource::State;
using From = SipFarSource::From;
using Does = SipFarSource::Does;
using Rtcp = SipFarSource::Rtcp;
using RtcpFrom = SipFarSource::RtcpFrom;
template <typename Next> using Move = SipFarSource::Move<Next>;

// The tables, their cells written as what is done (H hear, D drop, T take, Y try) and the
// state left; in a namespace of their own, as the unity build sets other files beside them.
namespace farSourceTables {

template <typename Next> constexpr Move<Next> H(Next next)
{
    return { Does::Hear, next };
}
template <typename Next> constexpr Move<Next> D(Next next)
{
    return { Does::Drop, next };
}
template <typename Next> constexpr Move<Next> T(Next next)
{
    return { Does::Take, next };
}
template <typename Next> constexpr Move<Next> Y(Next next)
{
    return { Does::Try, next };
}

constexpr State Un = State::Undescribed;
constexpr State Le = State::Learning;
constexpr State De = State::Described;
constexpr State Ne = State::Near;
constexpr State St = State::Stranger;
constexpr State MD = State::MovedFromDescribed;
constexpr State MT = State::MovedFromTaken;

// A state's moves: a packet's by where it comes from (in From's order), and the state a
// description that moves the stream leads to (the call's first description too). A packet of a
// payload type not agreed is dropped in every state and breaks its sender's run; a description
// that repeats the described address (a refresh, a resume) or names no address (a hold:
// nothing is sent) leaves the state as it is. "-" marks a packet that cannot come in the state
// (nothing heard yet, no source taken, the source the described one).
struct Moves {
    State state;
    Move<State> from[int(From::OtherHost) + 1];
    State moved;
};

// clang-format off
constexpr Moves kMoves[] = {
    //      described   source on a             own stream on a         call   other    a description
    //                  call host   other host  call host   other host  host   host     moving the stream
    { Un, { D(Un)/*-*/, D(Un)/*-*/, D(Un)/*-*/, D(Un)/*-*/, D(Un)/*-*/, D(Un), D(Un) }, Le },
    { Le, { T(De),      D(Le)/*-*/, D(Le)/*-*/, D(Le)/*-*/, D(Le)/*-*/, Y(Ne), Y(St) }, Le },
    { De, { H(De),      D(De)/*-*/, D(De)/*-*/, D(De),      D(De),      D(De), D(De) }, MD },
    { Ne, { T(De),      H(Ne),      H(Ne),      T(Ne),      T(St),      D(Ne), D(Ne) }, MT },
    { St, { T(De),      H(St),      H(St),      T(Ne),      T(St),      Y(Ne), D(St) }, MT },
    { MD, { T(De),      H(MD),      H(MD),      Y(Ne),      Y(St),      Y(Ne), Y(St) }, MD },
    { MT, { T(De),      T(Ne),      T(St),      T(Ne),      T(St),      Y(Ne), Y(St) }, MT },
};
// clang-format on
static_assert(std::size(kMoves) == int(State::MovedFromTaken) + 1, "a row for each state");

// RTCP's moves by where a message comes from (in RtcpFrom's order); "-" as above. Besides, a
// source taken forgets where RTCP was learned (the described port stays), and so does a
// description that moves the stream, unless packets still go to the source taken from its
// packets (MovedFromTaken), whose RTCP destination stays, as Learned.
struct RtcpMoves {
    Rtcp state;
    Move<Rtcp> from[int(RtcpFrom::Other) + 1];
};

// clang-format off
constexpr RtcpMoves kRtcpMoves[] = {
    //                   described port      destination              report              other
    { Rtcp::Unheard,   { T(Rtcp::Described), H(Rtcp::Unheard),        Y(Rtcp::Learned),   D(Rtcp::Unheard) } },
    { Rtcp::Learned,   { T(Rtcp::Described), H(Rtcp::Learned),        Y(Rtcp::Learned),   D(Rtcp::Learned) } },
    { Rtcp::Described, { H(Rtcp::Described), D(Rtcp::Described)/*-*/, D(Rtcp::Described), D(Rtcp::Described) } },
};
// clang-format on
static_assert(std::size(kRtcpMoves) == int(Rtcp::Described) + 1, "a row for each RTCP state");

// Each row stands at its state's place; only what is taken changes the state, and an RTP try
// leads to Near or Stranger, whose run it makes (tryOut).
template <typename Row, std::size_t rows> constexpr bool wellFormed(const Row (&table)[rows])
{
    for (std::size_t row = 0; row < rows; ++row) {
        if (std::size_t(table[row].state) != row)
            return false;
        for (const auto &move : table[row].from) {
            const bool stays = move.does == Does::Hear || move.does == Does::Drop;
            if (stays && move.next != table[row].state)
                return false;
            if constexpr (std::is_same_v<decltype(move.next), State>) {
                if (move.does == Does::Try && move.next != Ne && move.next != St)
                    return false;
            }
        }
    }
    return true;
}
static_assert(wellFormed(kMoves));
static_assert(wellFormed(kRtcpMoves));

} // namespace farSourceTables

bool sendsToSource(State state)
{
    return state == State::Near || state == State::Stranger || state == State::MovedFromTaken;
}

bool isSource(From from)
{
    return from == From::SourceOnCallHost || from == From::SourceOnOtherHost;
}

bool isOwnStream(From from)
{
    return from == From::OwnStreamOnCallHost || from == From::OwnStreamOnOtherHost;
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

SipFarSource::Move<SipFarSource::State> SipFarSource::moveOf(State state, From from)
{
    return farSourceTables::kMoves[int(state)].from[int(from)];
}

SipFarSource::State SipFarSource::afterMove(State state)
{
    return farSourceTables::kMoves[int(state)].moved;
}

SipFarSource::Move<SipFarSource::Rtcp> SipFarSource::moveOf(Rtcp state, RtcpFrom from)
{
    return farSourceTables::kRtcpMoves[int(state)].from[int(from)];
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
    m_state = afterMove(m_state);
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
    const bool near = onCallHost(source);
    if (hasSource() && sa_cmp(&source, &m_source, SA_ALL) && (!moved || (m_last && packet.ssrc == m_last->ssrc)))
        return near ? From::SourceOnCallHost : From::SourceOnOtherHost;
    if (runsOn(packet))
        return near ? From::OwnStreamOnCallHost : From::OwnStreamOnOtherHost;
    return near ? From::CallHost : From::OtherHost;
}

SipFarSource::RtcpFrom SipFarSource::classifyRtcp(const struct sa &source, std::optional<uint32_t> reporter) const
{
    if (m_state != State::Undescribed && sa_cmp(&source, &m_describedRtcp, SA_ALL))
        return RtcpFrom::Described;
    const bool taken = m_state == State::Described || m_state == State::Near || m_state == State::Stranger;
    if (!taken || !sa_cmp(&source, &m_source, SA_ADDR))
        return RtcpFrom::Other;
    const struct sa *destination = rtcpDestination();
    if (destination && sa_cmp(&source, destination, SA_ALL))
        return RtcpFrom::Destination;
    return reporter ? RtcpFrom::Report : RtcpFrom::Other;
}

bool SipFarSource::drop()
{
    ++m_dropped;
    return false;
}

bool SipFarSource::tryOut(const struct sa &source, const Packet &packet, State next)
{
    if (next == State::Stranger)
        return m_strangerRun.extend(source, packet, kStrangerProbationPackets);
    return m_nearRun.extend(source, packet, kProbationPackets);
}

void SipFarSource::take(const struct sa &source, From from, State next)
{
    const bool gaveUp = sendsToSource(m_state);
    const struct sa given = m_source;
    sa_cpy(&m_source, &source);
    // RTCP rides on the port after the RTP one, unless it is heard from elsewhere.
    sa_cpy(&m_sourceRtcp, &source);
    sa_set_port(&m_sourceRtcp, uint16_t(sa_port(&source) + 1));
    m_state = next;
    m_nearRun.packets = 0;
    m_strangerRun.packets = 0;
    m_rtcpCandidateReports = 0;
    if (m_rtcp != Rtcp::Described)
        m_rtcp = Rtcp::Unheard;
    if (!m_trace || (isSource(from) && sa_cmp(&given, &source, SA_ALL)))
        return;
    if (isOwnStream(from))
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
    const Move<State> move = moveOf(m_state, from);
    switch (move.does) {
    case Does::Hear:
        heard(packet);
        return true;
    case Does::Drop:
        return drop();
    case Does::Try:
        if (!tryOut(source, packet, move.next))
            return drop();
        break;
    case Does::Take:
        break;
    }
    const struct sa *before = destination();
    const struct sa sentTo = before ? *before : sa {};
    const bool sameStream = runsOn(packet) || (isSource(from) && m_last && packet.ssrc == m_last->ssrc);
    take(source, from, move.next);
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
    const Move<Rtcp> move = moveOf(m_rtcp, classifyRtcp(source, reporter));
    switch (move.does) {
    case Does::Drop:
        return drop();
    case Does::Try:
        if (!countReport(source, *reporter))
            return drop();
        break;
    case Does::Hear:
    case Does::Take:
        break;
    }
    hearRtcp(source, move.next, moved);
    return true;
}

// A report of another SSRC starts the row again, counting none.
bool SipFarSource::countReport(const struct sa &source, uint32_t reporter)
{
    const bool ours = m_last && reporter == m_last->ssrc;
    if (ours && m_rtcpCandidateReports > 0 && sa_cmp(&source, &m_rtcpCandidate, SA_ALL)) {
        ++m_rtcpCandidateReports;
    } else {
        sa_cpy(&m_rtcpCandidate, &source);
        m_rtcpCandidateReports = ours ? 1 : 0;
    }
    return m_rtcpCandidateReports >= kProbationPackets;
}

void SipFarSource::hearRtcp(const struct sa &source, Rtcp next, bool *moved)
{
    const struct sa *destination = rtcpDestination();
    const bool changed = !destination || !sa_cmp(destination, &source, SA_ALL);
    m_rtcp = next;
    sa_cpy(&m_rtcpSource, &source);
    if (changed && m_trace)
        m_trace(QStringLiteral("RTCP from %1").arg(traceText(source)));
    if (moved)
        *moved = changed;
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
