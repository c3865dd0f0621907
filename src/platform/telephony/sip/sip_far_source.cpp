#include "platform/telephony/sip/sip_far_source.h"

namespace Tel {

QString traceText(const struct sa &address)
{
    char text[64] = {};
    if (sa_ntop(&address, text, int(sizeof(text))) != 0)
        return QStringLiteral("?");
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(sa_port(&address));
}

void SipFarSource::expect(const struct sa &described, const struct sa &describedRtcp, const struct sa &signalling)
{
    if (!sa_cmp(&described, &m_described, SA_ALL))
        m_learned = false;
    sa_cpy(&m_described, &described);
    sa_cpy(&m_describedRtcp, &describedRtcp);
    sa_cpy(&m_signalling, &signalling);
}

bool SipFarSource::admit(const struct sa &source, bool agreedType, bool *learned)
{
    if (learned)
        *learned = false;
    if (m_learned) {
        if (sa_cmp(&source, &m_source, SA_ALL))
            return true;
        ++m_dropped;
        return false;
    }
    const bool known = sa_cmp(&source, &m_described, SA_ADDR) || sa_cmp(&source, &m_signalling, SA_ADDR);
    if (!known || !agreedType) {
        ++m_dropped;
        return false;
    }
    sa_cpy(&m_source, &source);
    // RTCP rides on the next port, unless the far end sends from where it said it would.
    if (sa_cmp(&source, &m_described, SA_ALL)) {
        sa_cpy(&m_sourceRtcp, &m_describedRtcp);
    } else {
        sa_cpy(&m_sourceRtcp, &source);
        sa_set_port(&m_sourceRtcp, uint16_t(sa_port(&source) + 1));
    }
    m_learned = true;
    if (learned)
        *learned = true;
    if (m_trace) {
        const bool elsewhere = !sa_cmp(&source, &m_described, SA_ALL);
        m_trace(elsewhere ? QStringLiteral("media from %1, not %2 as described: sent there from now on")
                                .arg(traceText(source), traceText(m_described))
                          : QStringLiteral("media from %1").arg(traceText(source)));
    }
    return true;
}

bool SipFarSource::admitsRtcp(const struct sa &source) const
{
    if (m_learned)
        return sa_cmp(&source, &m_sourceRtcp, SA_ADDR);
    return sa_cmp(&source, &m_describedRtcp, SA_ADDR) || sa_cmp(&source, &m_signalling, SA_ADDR);
}

} // namespace Tel
