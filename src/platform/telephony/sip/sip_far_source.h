#pragma once
// Where a call's stream really comes from, as two tables of moves (sip_far_source.cpp): in each
// state, by where a packet comes from, what it does and the state it leaves.
//
// RTP (kMoves): the call starts Undescribed and, with its first description, Learning. The
// described address and port are taken the moment they are heard (Described), for good until a
// description moves the stream. Until then another source is taken after a run of packets in a
// row (sequence numbers in order, one SSRC, an agreed payload type): one on a host the call's
// signalling or description names (Near, a phone behind a NAT) after a short run, one on another
// host (Stranger) only after a longer run in which nobody on the call's hosts spoke. Once such a
// source is taken, the caller's own stream (its SSRC, its numbers running on) is followed at once
// to a new port, as a NAT gives after a pause; a stranger, who cannot know those, gets nothing.
// A description that moves the stream learns again (MovedFrom...), still hearing the source
// heard until then; one that repeats the described address (a refresh, a resume) keeps the
// state; one that names no address (0.0.0.0, the old way to hold) leaves nowhere to send until
// one does, or, at the call's start, until a source is taken.
//
// RTCP (kRtcpMoves), beside it: sent to the described port, or the one after the source's, until
// heard (Unheard); the described port is taken the moment it is heard, for good (Described);
// another port of the source's address after its reports in a row of the stream's SSRC (Learned).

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
    // before it is taken; RTCP reports in a row from another port of the source's address.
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
    // Where a packet comes from, as the state sees it; the first that fits. A call host is one
    // the call's signalling or its description names.
    enum class From {
        Described, // the address and port the description names
        // The source taken, or the one heard before the stream moved, with its SSRC.
        SourceOnCallHost,
        SourceOnOtherHost,
        // Elsewhere, the SSRC of the last packet heard and its sequence numbers running on.
        OwnStreamOnCallHost,
        OwnStreamOnOtherHost,
        CallHost, // another port of a call host
        OtherHost,
    };
    // Where RTCP is sent: the described port or the one after the source's until it is heard,
    // then where it was heard; the described port once heard from there, for good.
    enum class Rtcp { Unheard, Learned, Described };
    // Where an RTCP message comes from, as the RTCP state sees it; the first that fits.
    enum class RtcpFrom {
        Described, // the RTCP address and port the description names
        Destination, // where RTCP is sent, on the address of the RTP source taken
        Report, // a sender's or receiver's report from another port of that address
        Other, // any other message, or from anywhere else
    };
    enum class Does {
        Hear,
        Drop,
        Take, // at once
        // Taken after its run in a row: kProbationPackets packets to Near, kStrangerProbationPackets
        // to Stranger; kProbationPackets reports of the stream's SSRC for RTCP.
        Try,
    };
    // A cell of a table: what a packet does, and the state it leaves (a try's once it is taken).
    template <typename Next> struct Move {
        Does does;
        Next next;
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
    // Whether RTCP from the source is heard; reporter is the SSRC of a sender or receiver
    // report. *moved says the RTCP destination changed with it.
    bool admitRtcp(const struct sa &source, std::optional<uint32_t> reporter, bool *moved = nullptr);
    // Where packets go: the described addresses until another source is taken; nullptr while
    // there is nowhere to send.
    const struct sa *destination() const;
    const struct sa *rtcpDestination() const;
    quint64 dropped() const { return m_dropped; }
    State state() const { return m_state; }
    Rtcp rtcpState() const { return m_rtcp; }
    // The tables' cells: a packet's move in the state, where a description that moves the
    // stream leads from it, and an RTCP message's move.
    static Move<State> moveOf(State state, From from);
    static State afterMove(State state);
    static Move<Rtcp> moveOf(Rtcp state, RtcpFrom from);

private:
    // A sender's run of packets in a row.
    struct Run {
        struct sa source { };
        Packet last;
        int packets = 0;
        // Counts the packet; whether the run reached the length.
        bool extend(const struct sa &from, const Packet &packet, int length);
    };

    From classify(const struct sa &source, const Packet &packet) const;
    RtcpFrom classifyRtcp(const struct sa &source, std::optional<uint32_t> reporter) const;
    bool onCallHost(const struct sa &source) const;
    bool runsOn(const Packet &packet) const;
    bool hasSource() const;
    void move(const struct sa &described, const struct sa &describedRtcp);
    bool tryOut(const struct sa &source, const Packet &packet, State next);
    void take(const struct sa &source, From from, State next);
    void heard(const Packet &packet);
    bool countReport(const struct sa &source, uint32_t reporter);
    void hearRtcp(const struct sa &source, Rtcp next, bool *moved);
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
