#pragma once
// Where a call's stream really comes from. A phone with two addresses, or one behind a NAT,
// names one address in its description and sends from another: the stream learns the far
// end's address from its first fitting packet, sends there from then on, and hears nobody else.

#include <QString>

#include <functional>

#include <re.h>

namespace Tel {

class SipFarSource {
public:
    using Trace = std::function<void(const QString &)>;

    // The addresses the descriptions and the dialog name. A new description that names another
    // address (the far end moved the stream) forgets what was learned.
    void expect(const struct sa &described, const struct sa &describedRtcp, const struct sa &signalling);
    void setTrace(Trace trace) { m_trace = std::move(trace); }
    // Whether a packet of an agreed payload type from the source is heard. The first one from
    // the described address or the dialog's teaches where the far end is; *learned says so.
    bool admit(const struct sa &source, bool agreedType, bool *learned = nullptr);
    // Whether RTCP from the source comes from the far end.
    bool admitsRtcp(const struct sa &source) const;
    // Where packets go: the described address until the far end's is learned.
    const struct sa &destination() const { return m_learned ? m_source : m_described; }
    const struct sa &rtcpDestination() const { return m_learned ? m_sourceRtcp : m_describedRtcp; }
    bool learned() const { return m_learned; }
    quint64 dropped() const { return m_dropped; }

private:
    struct sa m_described { };
    struct sa m_describedRtcp { };
    struct sa m_signalling { };
    struct sa m_source { };
    struct sa m_sourceRtcp { };
    bool m_learned = false;
    quint64 m_dropped = 0;
    Trace m_trace;
};

// An address as the trace shows it, "address:port".
QString traceText(const struct sa &address);

} // namespace Tel
