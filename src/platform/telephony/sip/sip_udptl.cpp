#include "platform/telephony/sip/sip_udptl.h"

#include <algorithm>

namespace Tel {

namespace {

// Aligned PER length determinants: one octet below 128, two (the first 10xxxxxx) below 16384.
constexpr size_t kShortLength = 0x80;
constexpr size_t kLongestLength = 0x3fff;
// The error recovery's choice is the top bit of its octet; the rest pads it.
constexpr uint8_t kFecChoice = 0x80;
// The FEC count as an unconstrained integer: its octets, of which a 31-bit count needs 4.
constexpr size_t kLongestFecCount = 4;

// Reads the datagram front to back and fails, for good, at the first length that leaves it.
class Reader {
public:
    Reader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_size; }

    uint8_t octet()
    {
        if (m_failed || m_at >= m_size)
            return fail();
        return m_data[m_at++];
    }

    size_t length()
    {
        const uint8_t first = octet();
        if (first < kShortLength)
            return first;
        if ((first & 0xc0) != 0x80)
            return fail(); // fragmented
        return size_t(first & 0x3f) << 8 | octet();
    }

    QByteArray octets(size_t count)
    {
        if (m_failed || count > m_size - m_at) {
            fail();
            return {};
        }
        const QByteArray bytes(reinterpret_cast<const char *>(m_data + m_at), qsizetype(count));
        m_at += count;
        return bytes;
    }

    // An open type holding an IFP, never empty.
    QByteArray ifp()
    {
        const size_t size = length();
        if (size == 0)
            fail();
        return octets(size);
    }

    int fecCount()
    {
        const size_t size = length();
        if (size == 0 || size > kLongestFecCount)
            return fail();
        uint32_t count = 0;
        for (size_t i = 0; i < size; ++i)
            count = count << 8 | octet();
        if (count >> (8 * size - 1))
            return fail(); // two's complement: negative
        return int(count);
    }

private:
    uint8_t fail()
    {
        m_failed = true;
        return 0;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_failed = false;
};

// Reads a count of entries and the entries; each entry takes at least an octet, so a count
// past the datagram fails at its end.
QList<QByteArray> readEntries(Reader &reader, bool ifps)
{
    QList<QByteArray> entries;
    const size_t count = reader.length();
    for (size_t i = 0; i < count && !reader.failed(); ++i)
        entries.append(ifps ? reader.ifp() : reader.octets(reader.length()));
    return entries;
}

size_t lengthSize(qsizetype length)
{
    return size_t(length) < kShortLength ? 1 : 2;
}

bool appendLength(QByteArray &out, qsizetype length)
{
    if (length < 0 || size_t(length) > kLongestLength)
        return false;
    if (size_t(length) >= kShortLength)
        out.append(char(0x80 | length >> 8));
    out.append(char(length & 0xff));
    return true;
}

bool appendEntries(QByteArray &out, const QList<QByteArray> &entries)
{
    if (!appendLength(out, entries.size()))
        return false;
    return std::all_of(entries.begin(), entries.end(), [&out](const QByteArray &entry) {
        const bool fits = appendLength(out, entry.size());
        out.append(entry);
        return fits;
    });
}

void appendFecCount(QByteArray &out, int count)
{
    const auto value = uint32_t(std::max(count, 0));
    // The fewest octets that keep the top bit of the first clear (a non-negative value).
    int octets = 1;
    while (octets < 4 && value >= (1u << (8 * octets - 1)))
        ++octets;
    out.append(char(octets));
    for (int i = octets - 1; i >= 0; --i)
        out.append(char(value >> (8 * i) & 0xff));
}

// The size of a datagram whose secondaries are the newest `count` of `sent`.
size_t datagramSize(qsizetype primary, const std::deque<QByteArray> &sent, size_t count)
{
    size_t size = 2 + lengthSize(primary) + size_t(primary) + 1 + lengthSize(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        size += lengthSize(sent[i].size()) + size_t(sent[i].size());
    return size;
}

} // namespace

std::optional<UdptlPacket> decodeUdptl(const uint8_t *data, size_t size)
{
    Reader reader(data, size);
    UdptlPacket packet;
    packet.sequence = uint16_t(reader.octet() << 8);
    packet.sequence |= reader.octet();
    packet.primary = reader.ifp();
    if (reader.octet() & kFecChoice) {
        packet.recovery = UdptlPacket::Recovery::Fec;
        packet.fecPackets = reader.fecCount();
        packet.fecData = readEntries(reader, false);
    } else {
        packet.secondaries = readEntries(reader, true);
    }
    if (reader.failed() || !reader.atEnd())
        return std::nullopt;
    return packet;
}

QByteArray encodeUdptl(const UdptlPacket &packet)
{
    QByteArray out;
    out.append(char(packet.sequence >> 8));
    out.append(char(packet.sequence & 0xff));
    bool fits = appendLength(out, packet.primary.size());
    out.append(packet.primary);
    if (packet.recovery == UdptlPacket::Recovery::Fec) {
        out.append(char(kFecChoice));
        appendFecCount(out, packet.fecPackets);
        fits = fits && appendEntries(out, packet.fecData);
    } else {
        out.append(char(0));
        fits = fits && appendEntries(out, packet.secondaries);
    }
    return fits ? out : QByteArray();
}

UdptlSender::UdptlSender(int redundancy, int maxDatagram)
    : m_redundancy(std::min(size_t(std::max(redundancy, 0)), kLongestLength))
    , m_maxDatagram(size_t(std::max(maxDatagram, 0)))
{
}

QByteArray UdptlSender::send(QByteArrayView ifp)
{
    if (ifp.isEmpty() || size_t(ifp.size()) > kLongestLength || datagramSize(ifp.size(), m_sent, 0) > m_maxDatagram)
        return {};
    size_t count = std::min(m_sent.size(), m_redundancy);
    while (count > 0 && datagramSize(ifp.size(), m_sent, count) > m_maxDatagram)
        --count;
    UdptlPacket packet;
    packet.sequence = m_next++;
    packet.primary = ifp.toByteArray();
    packet.secondaries = QList<QByteArray>(m_sent.begin(), m_sent.begin() + qsizetype(count));
    m_sent.push_front(packet.primary);
    if (m_sent.size() > m_redundancy)
        m_sent.pop_back();
    return encodeUdptl(packet);
}

std::vector<UdptlReceiver::Ifp> UdptlReceiver::take(const uint8_t *data, size_t size)
{
    const std::optional<UdptlPacket> packet = decodeUdptl(data, size);
    if (!packet)
        return {};
    // How many numbers the packet skips; a fresh count gives whatever its copies hold.
    qsizetype skipped = packet->secondaries.size();
    if (m_expected) {
        const auto ahead = uint16_t(packet->sequence - *m_expected);
        const auto behind = uint16_t(*m_expected - packet->sequence);
        if (behind > 0 && behind <= kLateWindow)
            return {};
        if (ahead < 0x8000)
            skipped = std::min<qsizetype>(skipped, ahead);
    }
    std::vector<Ifp> ifps;
    for (qsizetype back = skipped; back > 0; --back)
        ifps.push_back({ uint16_t(packet->sequence - back), packet->secondaries[back - 1] });
    ifps.push_back({ packet->sequence, packet->primary });
    m_expected = uint16_t(packet->sequence + 1);
    return ifps;
}

} // namespace Tel
