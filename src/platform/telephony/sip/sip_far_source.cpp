#include "platform/telephony/sip/sip_far_source.h"

namespace Tel {

QString traceText(const struct sa &address)
{
    char text[64] = {};
    if (sa_ntop(&address, text, int(sizeof(text))) != 0)
        return QStringLiteral("?");
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(sa_port(&address));
}

void SipFarSource::expect(const struct sa &described, const struct sa &describedRtcp)
{
    sa_cpy(&m_described, &described);
    sa_cpy(&m_describedRtcp, &describedRtcp);
    m_taken = Taken::None;
    m_rtcpHeard = false;
    m_rtcpFinal = false;
    m_candidatePackets = 0;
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
    m_candidatePackets = 0;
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
        return true;
    }
    switch (m_taken) {
    case Taken::Described:
        return drop();
    case Taken::Other:
        return sa_cmp(&source, &m_source, SA_ALL) || drop();
    case Taken::None:
        break;
    }
    if (!onProbation(source, packet))
        return drop();
    take(source, Taken::Other);
    if (moved)
        *moved = true;
    return true;
}

bool SipFarSource::admitRtcp(const struct sa &source, bool *moved)
{
    if (moved)
        *moved = false;
    const struct sa before = rtcpDestination();
    if (sa_cmp(&source, &m_describedRtcp, SA_ALL)) {
        m_rtcpFinal = true;
    } else if (m_rtcpFinal || m_taken == Taken::None || !sa_cmp(&source, &m_source, SA_ADDR)) {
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

const struct sa &SipFarSource::rtcpDestination() const
{
    if (m_rtcpHeard)
        return m_rtcpSource;
    return m_taken == Taken::Other ? m_sourceRtcp : m_describedRtcp;
}

} // namespace Tel
