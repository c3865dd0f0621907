#include "platform/telephony/sip/sip_far_source.h"

namespace Tel {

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

void SipFarSource::expect(const struct sa &described, const struct sa &describedRtcp)
{
    const bool names = sa_isset(&described, SA_ADDR);
    if (m_expected && sa_cmp(&described, &m_described, SA_ALL)) {
        // A refresh, or the resume of a hold: the stream stays where it was learned.
        if (names)
            m_held = false;
        if (!sa_cmp(&describedRtcp, &m_describedRtcp, SA_ALL)) {
            sa_cpy(&m_describedRtcp, &describedRtcp);
            m_rtcpHeard = false;
            m_rtcpFinal = false;
        }
        return;
    }
    if (m_expected && !names) {
        m_held = true;
        if (m_trace)
            m_trace(QStringLiteral("the description names no address: nothing is sent until one does"));
        return;
    }
    m_expected = true;
    m_held = false;
    learnAgain(described, describedRtcp);
}

void SipFarSource::learnAgain(const struct sa &described, const struct sa &describedRtcp)
{
    if (m_taken != Taken::None) {
        const struct sa *rtcp = rtcpDestination();
        m_hasPrevious = true;
        m_previousAnswered = m_taken == Taken::Other;
        sa_cpy(&m_previous, &m_source);
        m_previousRtcp = rtcp ? *rtcp : m_sourceRtcp;
        m_previousSsrc = m_ssrc;
    }
    sa_cpy(&m_described, &described);
    sa_cpy(&m_describedRtcp, &describedRtcp);
    m_taken = Taken::None;
    m_rtcpHeard = false;
    m_rtcpFinal = false;
    m_candidatePackets = 0;
    m_rtcpCandidateReports = 0;
}

bool SipFarSource::drop()
{
    ++m_dropped;
    return false;
}

void SipFarSource::take(const struct sa &source, Taken how)
{
    const bool gaveUp = m_taken == Taken::Other;
    const struct sa given = m_source;
    sa_cpy(&m_source, &source);
    // RTCP rides on the port after the RTP one, unless it is heard from elsewhere.
    sa_cpy(&m_sourceRtcp, &source);
    sa_set_port(&m_sourceRtcp, uint16_t(sa_port(&source) + 1));
    m_taken = how;
    m_hasPrevious = false;
    m_candidatePackets = 0;
    m_rtcpCandidateReports = 0;
    if (!m_rtcpFinal)
        m_rtcpHeard = false;
    if (!m_trace)
        return;
    if (how == Taken::Other)
        m_trace(QStringLiteral("media from %1, not %2 as described: sent there from now on")
                    .arg(traceText(source), traceText(m_described)));
    else if (gaveUp)
        m_trace(QStringLiteral("media from %1 as described: %2 given up").arg(traceText(source), traceText(given)));
    else
        m_trace(QStringLiteral("media from %1").arg(traceText(source)));
}

bool SipFarSource::onProbation(const struct sa &source, const Packet &packet)
{
    const bool inRow = m_candidatePackets > 0 && sa_cmp(&source, &m_candidate, SA_ALL)
        && packet.ssrc == m_candidateLast.ssrc && packet.sequence == uint16_t(m_candidateLast.sequence + 1);
    if (inRow) {
        ++m_candidatePackets;
    } else {
        sa_cpy(&m_candidate, &source);
        m_candidatePackets = 1;
    }
    m_candidateLast = packet;
    return m_candidatePackets >= kProbationPackets;
}

bool SipFarSource::admit(const struct sa &source, const Packet &packet, bool *moved)
{
    if (moved)
        *moved = false;
    if (!packet.agreedType) {
        if (m_taken == Taken::None && sa_cmp(&source, &m_candidate, SA_ALL))
            m_candidatePackets = 0;
        return drop();
    }
    if (sa_cmp(&source, &m_described, SA_ALL)) {
        if (m_taken != Taken::Described) {
            take(source, Taken::Described);
            if (moved)
                *moved = true;
        }
        m_ssrc = packet.ssrc;
        return true;
    }
    switch (m_taken) {
    case Taken::Described:
        return drop();
    case Taken::Other:
        if (!sa_cmp(&source, &m_source, SA_ALL))
            return drop();
        m_ssrc = packet.ssrc;
        return true;
    case Taken::None:
        break;
    }
    if (m_hasPrevious && packet.ssrc == m_previousSsrc && sa_cmp(&source, &m_previous, SA_ALL))
        return true;
    if (!onProbation(source, packet))
        return drop();
    take(source, Taken::Other);
    m_ssrc = packet.ssrc;
    if (moved)
        *moved = true;
    return true;
}

// Only reports count, one to a compound packet; the rest of it neither counts nor breaks the
// row.
bool SipFarSource::rtcpOnProbation(const struct sa &source, std::optional<uint32_t> reporter)
{
    if (!reporter)
        return false;
    const bool ours = *reporter == m_ssrc;
    if (ours && m_rtcpCandidateReports > 0 && sa_cmp(&source, &m_rtcpCandidate, SA_ALL)) {
        ++m_rtcpCandidateReports;
    } else {
        sa_cpy(&m_rtcpCandidate, &source);
        m_rtcpCandidateReports = ours ? 1 : 0;
    }
    return m_rtcpCandidateReports >= kProbationPackets;
}

bool SipFarSource::admitRtcp(const struct sa &source, std::optional<uint32_t> reporter, bool *moved)
{
    if (moved)
        *moved = false;
    const struct sa *destination = rtcpDestination();
    struct sa before { };
    if (destination)
        sa_cpy(&before, destination);
    if (sa_cmp(&source, &m_describedRtcp, SA_ALL)) {
        m_rtcpFinal = true;
    } else if (m_rtcpFinal || m_taken == Taken::None || !sa_cmp(&source, &m_source, SA_ADDR)) {
        return drop();
    } else if (sa_cmp(&source, &before, SA_ALL)) {
        return true;
    } else if (!rtcpOnProbation(source, reporter)) {
        return drop();
    }
    sa_cpy(&m_rtcpSource, &source);
    m_rtcpHeard = true;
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
    const struct sa *to = m_taken == Taken::Other ? &m_source : answersPrevious() ? &m_previous : &m_described;
    return sa_isset(to, SA_ADDR) ? to : nullptr;
}

const struct sa *SipFarSource::rtcpDestination() const
{
    if (m_held)
        return nullptr;
    const struct sa *to = m_rtcpHeard ? &m_rtcpSource
        : m_taken == Taken::Other     ? &m_sourceRtcp
        : answersPrevious()           ? &m_previousRtcp
                                      : &m_describedRtcp;
    return sa_isset(to, SA_ADDR) ? to : nullptr;
}

} // namespace Tel
