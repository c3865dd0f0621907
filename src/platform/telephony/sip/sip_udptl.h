#pragma once
// T.38 fax over UDP: the UDPTL framing (T.38 clause 9, ASN.1 aligned PER) of the IFP packets
// spandsp's t38_core speaks. Each datagram carries a sequence number, one new IFP (the
// primary) and, for error recovery, either copies of the IFPs sent just before it (redundancy)
// or FEC data. This side sends redundancy only; of a far end's FEC packets it takes the
// primary, which is all a receiver needs while nothing is lost.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace Tel {

struct UdptlPacket {
    enum class Recovery { Redundancy, Fec };
    uint16_t sequence = 0;
    QByteArray primary;
    Recovery recovery = Recovery::Redundancy;
    // Redundancy: the IFPs numbered sequence - 1, sequence - 2, ..., newest first.
    QList<QByteArray> secondaries;
    // FEC: how many packets each entry covers, and the entries.
    int fecPackets = 0;
    QList<QByteArray> fecData;

    bool operator==(const UdptlPacket &) const = default;
};

// The packet a datagram carries; none when it is malformed: a length past the end or in the
// fragmented form (no IFP comes near 16K), an empty IFP (every IFP has a type octet), a
// negative or overlong FEC count, or bytes after the error recovery.
std::optional<UdptlPacket> decodeUdptl(const uint8_t *data, size_t size);
// The datagram; empty when a length or count does not fit the two-octet form (16383 at most).
QByteArray encodeUdptl(const UdptlPacket &packet);

// Copies of earlier IFPs each datagram carries unless the far end agreed to none.
constexpr int kUdptlDefaultRedundancy = 3;
// What a datagram adds around an IFP that travels alone: its sequence number, the IFP's
// length (two octets from 128 on) and an empty redundancy.
constexpr int kUdptlLoneIfpOverhead = 6;

// Numbers this side's IFPs and frames each with the ones sent before it, as many as the
// agreed redundancy names and the far end's largest datagram holds: the oldest are left out
// first.
class UdptlSender {
public:
    UdptlSender(int redundancy, int maxDatagram);

    // The datagram for the next IFP; empty when the IFP alone does not fit the far end's
    // datagram (nothing is sent then, and its number is not used).
    QByteArray send(QByteArrayView ifp);

private:
    size_t m_redundancy;
    size_t m_maxDatagram;
    uint16_t m_next = 0;
    std::deque<QByteArray> m_sent; // newest first
};

// Turns the far end's datagrams into its IFPs in sequence order for spandsp: the one expected
// next is passed on; a packet that skips ahead first gives what its copies hold of the ones
// skipped, oldest first; one already passed (a repeat, or late) gives nothing. Numbers wrap at
// 65536. A packet far behind the expected one is the far end numbering afresh (as some do when
// a stream restarts) and starts the count again.
class UdptlReceiver {
public:
    struct Ifp {
        uint16_t sequence = 0;
        QByteArray data;
        bool operator==(const Ifp &) const = default;
    };

    // How far behind the expected number a packet is still a late one; a network holds
    // none back for that long (tens of seconds of fax data).
    static constexpr uint16_t kLateWindow = 1024;

    // The IFPs the datagram gives, in order; none for a malformed one.
    std::vector<Ifp> take(const uint8_t *data, size_t size);

private:
    std::optional<uint16_t> m_expected;
};

} // namespace Tel
