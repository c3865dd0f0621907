#pragma once
// Where a call's stream really comes from, as named states and one table of moves
// (sip_far_source.cpp, kMoves): what each packet does in each state, by where it comes from.
//
// The address and port the description names are taken the moment a packet comes from there,
// for good until a description moves the stream. A phone behind a NAT or a signalling-only PBX
// sends from elsewhere: until the described source is heard, another one is taken once it has
// sent several packets in a row (sequence numbers in order, one SSRC, an agreed payload type).
// A source on a host the call's signalling or its description names wins over one on another
// host, which is taken only after a longer run in which nobody on the call's hosts spoke. Once
// such a source is taken, the caller's own stream (its SSRC, its sequence numbers running on)
// is followed at once to a new port, as a NAT gives after a pause; a stranger, who cannot know
// those, gets nothing. RTCP is heard from the port the description names, or from where it is
// sent; another port of the source's address is taken after its reports in a row, from the
// stream's own SSRC. A description that repeats the described address (a session refresh, a
// resume) keeps what was learned and lets nobody new in; one that moves the stream learns again,
// still hearing the source heard until then; one that names no address (0.0.0.0, the old way to
// hold) means nothing is sent until one does, or, at the call's start, until a source is taken.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <re.h>

namespace Tel {

class SipFarSource {
public:
    using Trace = std::function<void(const QString &)>;
    // Packets in a row a source on the call's hosts, other than the described one, sends
    // before it is taken.
    static constexpr int kProbationPackets = 4;
    // Packets in a row a source on another host sends, with nobody on the call's hosts
    // speaking meanwhile, before it is taken: half a second.
    static constexpr int kStrangerProbationPackets = 25;
    // How far the caller's own stream may run ahead of its last packet heard when it comes
    // from a new port (packets lost while its NAT moved it).
    static constexpr uint16_t kMostSkippedPackets = 100;

    struct Packet {
        uint32_t ssrc = 0;
        uint16_t sequence = 0;
        bool agreedType = false;
    };

    enum class State {
        Undescribed, // no description yet: nothing is heard
        Learning, // nobody taken: the described address is sent to
        Described, // the described source taken
        Near, // another source on the call's hosts taken (a phone behind a NAT)
        Stranger, // a source on another host taken, nobody on the call's hosts having spoken
        // A description moved the stream away from the described source taken: its stream
        // still on its way is heard, the new address is sent to.
        MovedFromDescribed,
        // A description moved the stream away from a source taken from its packets: it is
        // still heard and sent to until another is taken, and taken again when it speaks.
        MovedFromTaken,
    };
    // Where a packet comes from, as the state sees it; the first that fits.
    enum class From {
        Described, // the address and port the description names
        Source, // the source taken, or the one heard before the stream moved, with its SSRC
        OwnStream, // elsewhere, the SSRC of the last packet heard and its sequence numbers on
        CallHost, // another port of a host the call's signalling or its description names
        OtherHost,
    };
    enum class Does {
        Hear,
        Drop,
        Take, // at once
        Try, // taken after its run in a row: kProbationPackets, or kStrangerProbationPackets on another host
    };
    // What a heard packet changed: nothing, the destinations (the caller's own stream followed
    // to a new port), or the source (a new stream begins).
    enum class Change { None, SameStreamMoved, NewSource };

    // The hosts the call's signalling comes from (where its requests or answers came from, its
    // Contact's address); before or with each description.
    void setCallHosts(std::vector<struct sa> hosts) { m_callHosts = std::move(hosts); }
    void expect(const struct sa &described, const struct sa &describedRtcp);
    void setTrace(Trace trace) { m_trace = std::move(trace); }
    // Whether an RTP packet from the source is heard, and what that changed.
    bool admit(const struct sa &source, const Packet &packet, Change *change = nullptr);
    // Whether RTCP from the source is heard: from the described RTCP address (taken then, for
    // good), from where it is sent, or from another port of the address whose RTP was taken
    // once that sent reports in a row; reporter is the SSRC of a sender or receiver report.
    // *moved says the RTCP destination changed with it.
    bool admitRtcp(const struct sa &source, std::optional<uint32_t> reporter, bool *moved = nullptr);
    // Where packets go: the described addresses until another source is taken; nullptr while
    // there is nowhere to send.
    const struct sa *destination() const;
    const struct sa *rtcpDestination() const;
    quint64 dropped() const { return m_dropped; }
    State state() const { return m_state; }
    // What a packet from there does in the state (the table's row).
    static Does does(State state, From from);

private:
    // Where RTCP is sent: the described port or the one after the source's until it is heard,
    // then where it was heard; the described port once heard from there, for good.
    enum class Rtcp { Unheard, Learned, Described };
    // A sender's run of packets in a row.
    struct Run {
        struct sa source { };
        Packet last;
        int packets = 0;
        // Counts the packet; whether the run reached the length.
        bool extend(const struct sa &from, const Packet &packet, int length);
    };

    From classify(const struct sa &source, const Packet &packet) const;
    bool onCallHost(const struct sa &source) const;
    bool runsOn(const Packet &packet) const;
    bool hasSource() const;
    void move(const struct sa &described, const struct sa &describedRtcp);
    bool tryOut(const struct sa &source, const Packet &packet, From from);
    void take(const struct sa &source, From from);
    void heard(const Packet &packet);
    bool drop();

    State m_state = State::Undescribed;
    struct sa m_described { };
    struct sa m_describedRtcp { };
    // The last description named no address while the one before did: the far end holds.
    bool m_held = false;
    std::vector<struct sa> m_callHosts;
    struct sa m_source { };
    struct sa m_sourceRtcp { }; // the port after the source's
    std::optional<Packet> m_last; // the last packet heard
    Rtcp m_rtcp = Rtcp::Unheard;
    struct sa m_rtcpSource { }; // where RTCP was heard, or followed with the source
    struct sa m_rtcpCandidate { };
    int m_rtcpCandidateReports = 0;
    Run m_nearRun; // broken by another sender on the call's hosts
    Run m_strangerRun; // broken by anyone else who speaks
    quint64 m_dropped = 0;
    Trace m_trace;
};

// An address as the trace shows it, "address:port".
QString traceText(const struct sa &address);
// Whose report an RTCP message is: the SSRC of a sender or receiver report, else none.
std::optional<uint32_t> reporterOf(const struct rtcp_msg &message);

} // namespace Tel
