// A far end's UDPTL datagram (T.38 over UDP), the input whole: never a crash or a read past it;
// a datagram read is written again no longer than it came (the shortest lengths) and reads back
// the same; the receiver gives its copies and then its IFP, in sequence order, once only; and
// this side's sender, sending those IFPs again, keeps every datagram within the size given.

#include "harness.h"

#include "platform/telephony/sip/sip_udptl.h"

namespace {

std::optional<Tel::UdptlPacket> decoded(const QByteArray &datagram)
{
    return Tel::decodeUdptl(reinterpret_cast<const std::uint8_t *>(datagram.constData()), std::size_t(datagram.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Tel::UdptlPacket> packet = Tel::decodeUdptl(data, size);
    if (!packet)
        return 0;
    const QByteArray written = Tel::encodeUdptl(*packet);
    FUZZ_CHECK(!written.isEmpty() && std::size_t(written.size()) <= size);
    const std::optional<Tel::UdptlPacket> again = decoded(written);
    FUZZ_CHECK(again && *again == *packet);

    Tel::UdptlReceiver receiver;
    const std::vector<Tel::UdptlReceiver::Ifp> ifps = receiver.take(data, size);
    FUZZ_CHECK(ifps.size() == std::size_t(packet->secondaries.size()) + 1);
    for (std::size_t i = 0; i < ifps.size(); ++i)
        FUZZ_CHECK(ifps[i].sequence == std::uint16_t(packet->sequence - (ifps.size() - 1 - i)));
    FUZZ_CHECK(ifps.back().data == packet->primary);
    FUZZ_CHECK(receiver.take(data, size).empty());

    Tel::UdptlSender sender(Tel::kUdptlDefaultRedundancy, int(size));
    for (const Tel::UdptlReceiver::Ifp &ifp : ifps) {
        const QByteArray datagram = sender.send(ifp.data);
        FUZZ_CHECK(std::size_t(datagram.size()) <= size);
        const std::optional<Tel::UdptlPacket> sent = decoded(datagram);
        FUZZ_CHECK(datagram.isEmpty() || (sent && sent->primary == ifp.data));
    }
    return 0;
}
