#pragma once
// Where a call's stream really comes from. The address and port the description names are
// taken the moment a packet comes from there, and from then on only they are heard. A phone
// behind a NAT or a signalling-only PBX sends from elsewhere: until the described source is
// heard, another one is taken once it has sent several packets in a row (sequence numbers in
// order, one SSRC, an agreed payload type), and given up as soon as the described one speaks.
// A stray sender that happens to send first cannot take the call that way. RTCP is heard from
// the port the description names, or from where it is sent; another port of the source's
// address is taken after its reports in a row, from the stream's own SSRC. Learning starts
// again only with a description (a re-INVITE) that moves the stream to another address: one
// that repeats the described address (a session refresh, a resume) keeps what was learned and
// lets nobody new in. A description that names no address (0.0.0.0, the old way to hold) means
// nothing is sent until one does, or, at the call's start, until a source is taken.

#include <QString>

#include <functional>
#include <optional>

#include <re.h>

namespace Tel {

class SipFarSource {
public:
    using Trace = std::function<void(const QString &)>;
    // Packets in a row a source other than the described one sends before it is taken.
    static constexpr int kProbationPackets = 4;

    struct Packet {
        uint32_t ssrc = 0;
        uint16_t sequence = 0;
        bool agreedType = false;
    };

    // The addresses a description names. When they move the stream, what was learned before is
    // forgotten, but the source heard until then is still heard until another is taken: its
    // packets still on their way are part of the call; a source taken for not being the
    // described one (a phone behind a NAT) is also still sent to until then.
    void expect(const struct sa &described, const struct sa &describedRtcp);
    void setTrace(Trace trace) { m_trace = std::move(trace); }
    // Whether an RTP packet from the source is heard; *moved says that the destinations changed
    // with it (RTP's and RTCP's).
    bool admit(const struct sa &source, const Packet &packet, bool *moved = nullptr);
    // Whether RTCP from the source is heard: from the described RTCP address (taken then, for
    // good), from where it is sent, or from another port of the address whose RTP was taken
    // once that sent reports in a row; reporter is the SSRC of a sender or receiver report.
    // *moved as for admit().
    bool admitRtcp(const struct sa &source, std::optional<uint32_t> reporter, bool *moved = nullptr);
    // Where packets go: the described addresses until another source is taken; nullptr while
    // there is nowhere to send.
    const struct sa *destination() const;
    const struct sa *rtcpDestination() const;
    quint64 dropped() const { return m_dropped; }

private:
    enum class Taken { None, Described, Other };

    bool drop();
    void learnAgain(const struct sa &described, const struct sa &describedRtcp);
    bool answersPrevious() const { return m_taken == Taken::None && m_hasPrevious && m_previousAnswered; }
    void take(const struct sa &source, Taken how);
    bool onProbation(const struct sa &source, const Packet &packet);
    bool rtcpOnProbation(const struct sa &source, std::optional<uint32_t> reporter);

    struct sa m_described { };
    struct sa m_describedRtcp { };
    struct sa m_source { };
    struct sa m_sourceRtcp { };
    Taken m_taken = Taken::None;
    bool m_expected = false; // a description came
    bool m_held = false; // the last description named no address
    // The source heard before the last description moved the stream, and its SSRC, while
    // nobody is taken; answered there too when it had been taken for another than described.
    struct sa m_previous { };
    struct sa m_previousRtcp { };
    uint32_t m_previousSsrc = 0;
    bool m_hasPrevious = false;
    bool m_previousAnswered = false;
    uint32_t m_ssrc = 0; // of the source's last packet heard
    // The RTCP destination learned from RTCP itself; the described one is final.
    struct sa m_rtcpSource { };
    bool m_rtcpHeard = false;
    bool m_rtcpFinal = false;
    // The RTCP sender on probation and its reports in a row.
    struct sa m_rtcpCandidate { };
    int m_rtcpCandidateReports = 0;
    // The sender on probation and how far it has come.
    struct sa m_candidate { };
    Packet m_candidateLast;
    int m_candidatePackets = 0;
    quint64 m_dropped = 0;
    Trace m_trace;
};

// An address as the trace shows it, "address:port".
QString traceText(const struct sa &address);
// Whose report an RTCP message is: the SSRC of a sender or receiver report, else none.
std::optional<uint32_t> reporterOf(const struct rtcp_msg &message);

} // namespace Tel
