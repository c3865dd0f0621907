// T.38 over UDPTL on a SIP call: the datagrams' framing read and written as peers send it, the
// far end's IFPs recovered in order from the copies later datagrams carry, this side's
// datagrams kept within the far end's size; the T.38 parameters of the fax stream read from a
// far end's description, answered and offered; and a description with a fax stream checked
// before the call takes it.

#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_t38_description.h"
#include "platform/telephony/sip/sip_udptl.h"

#include <QTest>

#include <re.h>

using namespace Tel;
using Recovery = UdptlPacket::Recovery;
using RateManagement = T38Parameters::RateManagement;
using ErrorCorrection = T38Parameters::ErrorCorrection;

// Checks UDPTL framing, loss recovery and the T.38 side of a call's description by handing octets
// and description text straight to the code, with no socket opened. Datagrams are written as hex
// or built by helpers that number IFPs as offsets from a first one, so one table can run across
// the 16-bit wrap. The sender's output is decoded again and partly fed to a receiver, which ties
// both directions together. For descriptions, text is decoded through a libre session, the
// parameters are read from its fax stream, and what this side encodes is read back the same way.
// Receivers and senders remember earlier IFPs, so the order of calls within a test matters.
Q_DECLARE_METATYPE(Tel::UdptlPacket)
Q_DECLARE_METATYPE(Tel::T38Parameters)

namespace {

// Named, as libre's header makes the words true and false plain ints, which a test table would
// refuse for its boolean columns.
constexpr bool kReadable = true;
constexpr bool kMalformed = false;
constexpr bool kTakesFax = true;
constexpr bool kTakesNoFax = false;

// A T.38 CNG indicator (version 0).
const QByteArray kCng = QByteArray::fromHex("02");
// V.21 HDLC data: one field of type hdlc-data with three octets.
const QByteArray kHdlcData = QByteArray::fromHex("c0018000000003ff1380");

// Leaves the recovery kind at its default, which the tables expect to be copies rather than FEC.
// The secondaries go newest first: the first one is the IFP numbered one below `sequence`.
UdptlPacket redundancyPacket(uint16_t sequence, const QByteArray &primary, const QList<QByteArray> &secondaries)
{
    UdptlPacket packet;
    packet.sequence = sequence;
    packet.primary = primary;
    packet.secondaries = secondaries;
    return packet;
}

// One datagram may give several IFPs, when its copies fill a gap, or none, when it is malformed or
// a repeat.
std::vector<UdptlReceiver::Ifp> take(UdptlReceiver &receiver, const QByteArray &datagram)
{
    return receiver.take(reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
}

// The far end's IFP numbered `offset` after its first.
QByteArray ifpAt(int offset)
{
    return "ifp" + QByteArray::number(offset);
}

// The datagram of the IFP numbered `offset` after the first (`first`), with copies of the ones
// before it back to the first, `redundancy` at most, as the far end sends it.
QByteArray farDatagram(uint16_t first, int offset, int redundancy)
{
    // Newest first and never before the first IFP: offset 4 with redundancy 3 carries ifp3, ifp2
    // and ifp1, while offset 1 carries ifp0 alone. A negative offset carries no copies at all.
    QList<QByteArray> copies;
    for (int back = 1; back <= redundancy && offset - back >= 0; ++back)
        copies.append(ifpAt(offset - back));
    // The cast wraps the number as the far end's counter does: first 65534 with offset 2 gives
    // sequence 0.
    return encodeUdptl(redundancyPacket(uint16_t(first + offset), ifpAt(offset), copies));
}

// Reads offsets separated by spaces, negative ones included. Empty parts are skipped, as they
// would otherwise read as offset 0.
QList<int> offsetsIn(const QString &text)
{
    QList<int> offsets;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        offsets.append(word.toInt());
    return offsets;
}

// A description of the far end at 198.51.100.1 with the media sections given, lines ended by CRLF.
QByteArray description(const QByteArrayList &media)
{
    // The connection line here stands for the whole session. A "c=" line in `media` comes after an
    // "m=" line, so it holds for that stream alone.
    const QByteArrayList head { "v=0", "o=- 1 2 IN IP4 198.51.100.1", "s=-", "c=IN IP4 198.51.100.1", "t=0 0" };
    return (head + media).join("\r\n") + "\r\n";
}

// A session with a fax stream that decoded `text` as an offer: the far end's fax stream.
class DecodedOffer {
public:
    // A failed QVERIFY returns from this constructor only and the test runs on, so a caller checks
    // decoded() before it uses image(). In that case m_decoded is still false and the stream may
    // be null.
    explicit DecodedOffer(const QByteArray &text)
    {
        struct sa local;
        sa_set_str(&local, "192.0.2.7", 5060);
        QVERIFY(sdp_session_alloc(&m_session, &local) == 0);
        QVERIFY(addImageMedia(m_session, 4004, offeredT38(), &m_image) == 0);
        struct mbuf *offer = mbuf_alloc(size_t(text.size()) + 1);
        mbuf_write_mem(offer, reinterpret_cast<const uint8_t *>(text.constData()), size_t(text.size()));
        // Writing left the position at the end of the text, and decoding reads from the position
        // on; without this it would find nothing.
        offer->pos = 0;
        m_decoded = sdp_decode(m_session, offer, true) == 0;
        mem_deref(offer);
    }
    // Only the session is released here; the fax stream was added to it and goes with it.
    ~DecodedOffer() { mem_deref(m_session); }
    // A copy would hold the same session pointer and release it a second time.
    DecodedOffer(const DecodedOffer &) = delete;
    DecodedOffer &operator=(const DecodedOffer &) = delete;

    bool decoded() const { return m_decoded; }
    const struct sdp_media *image() const { return m_image; }

private:
    struct sdp_session *m_session = nullptr;
    // Belongs to m_session, so what image() returns is good only while this object lives.
    struct sdp_media *m_image = nullptr;
    bool m_decoded = false;
};

// The offer this side would send for a fax stream naming the parameters.
QByteArray encodedOffer(const T38Parameters &parameters, const T38Parameters *thenReplacedBy = nullptr)
{
    // `thenReplacedBy` names a second set of parameters on the same stream before encoding, as an
    // answer after an offer does. If any step fails the text stays empty, which the callers'
    // comparisons then report.
    struct sa local;
    sa_set_str(&local, "192.0.2.7", 5060);
    struct sdp_session *session = nullptr;
    struct sdp_media *image = nullptr;
    struct mbuf *encoded = nullptr;
    QByteArray text;
    // The steps run in this order and stop at the first failure: the stream must exist before its
    // parameters are replaced, and both come before encoding. A null `thenReplacedBy` skips the
    // replacement.
    if (sdp_session_alloc(&session, &local) == 0 && addImageMedia(session, 4004, parameters, &image) == 0
        && (!thenReplacedBy || setLocalT38(image, *thenReplacedBy) == 0) && sdp_encode(&encoded, session, true) == 0)
        text = QByteArray(reinterpret_cast<const char *>(encoded->buf), qsizetype(encoded->end));
    // Both may still be null when an earlier step failed; mem_deref takes null. The text was
    // copied out of the buffer before this.
    mem_deref(encoded);
    mem_deref(session);
    return text;
}

// Keeps the T.38 lines in the order they were written, so a comparison checks the order too.
// Splitting at the line feed leaves a carriage return on each line, which trimming removes.
QByteArrayList attributeLines(const QByteArray &text)
{
    QByteArrayList attributes;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("a=T38"))
            attributes.append(line.trimmed());
    }
    return attributes;
}

// Sets five fields and leaves the buffer size, fill bit removal and transcoding at their defaults;
// a test that needs those sets them afterwards. A bit rate or datagram size of 0 means that none
// was named.
T38Parameters parameters(int version, int bitRate, RateManagement rate, int datagram, ErrorCorrection correction)
{
    T38Parameters result;
    result.version = version;
    result.maxBitRate = bitRate;
    result.rateManagement = rate;
    result.maxDatagram = datagram;
    result.errorCorrection = correction;
    return result;
}

} // namespace

// Qt Test runs a function once for each row of the table filled by its partner ending in _data.
// The names given to QFETCH must match the columns there.
class TestSipUdptl : public QObject {
    Q_OBJECT

private slots:
    // A datagram is a two-octet sequence number, the primary behind its length, then an octet
    // choosing the recovery. 00 is followed by a count of copies, each behind its length. 80 is
    // followed by a count of packets behind its own length, then the number of FEC entries and the
    // entries.
    void datagramsAreReadAsPeersSendThem_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<UdptlPacket>("packet");
        // The bytes of the FEC row trace as: 0020 the sequence, 01 06 the primary, 80 the choice
        // of FEC, 01 03 a one-octet count of 3 packets, 02 two entries, then 01 aa and 02 bbcc.
        UdptlPacket fec = redundancyPacket(0x0020, QByteArray::fromHex("06"), {});
        fec.recovery = Recovery::Fec;
        fec.fecPackets = 3;
        fec.fecData = { QByteArray::fromHex("aa"), QByteArray::fromHex("bbcc") };
        // An FEC entry may be empty, unlike a primary or a copy, for which rows further down
        // expect a refusal.
        UdptlPacket fecEmptyEntry = fec;
        fecEmptyEntry.fecData = { QByteArray() };
        // Lengths up to 127 take one octet. 200 needs two, with the top bit set: 0x8000 + 0x00c8
        // is the 80c8 below.
        const QByteArray long200(200, '\x5a');
        // 16383 is 0x3fff, all fourteen bits that a two-octet length has, hence bfff below.
        const QByteArray long16383(16383, '\x5a');

        // fromHex skips the spaces, which only mark off the fields for the reader.
        QTest::newRow("indicator, no copies")
            << QByteArray::fromHex("0000 01 02 00 00") << kReadable << redundancyPacket(0, kCng, {});
        // The primary is number 0x0103, so the copies 06, 04 and 02 are numbers 0x0102, 0x0101 and
        // 0x0100.
        QTest::newRow("data with three copies")
            << QByteArray::fromHex("0103 0a c0018000000003ff1380 00 03 01 06 01 04 01 02") << kReadable
            << redundancyPacket(0x0103, kHdlcData,
                   { QByteArray::fromHex("06"), QByteArray::fromHex("04"), QByteArray::fromHex("02") });
        QTest::newRow("FEC") << QByteArray::fromHex("0020 01 06 80 01 03 02 01 aa 02 bbcc") << kReadable << fec;
        QTest::newRow("FEC with an empty entry")
            << QByteArray::fromHex("0020 01 06 80 01 03 01 00") << kReadable << fecEmptyEntry;
        QTest::newRow("two-octet length")
            << QByteArray::fromHex("ffff 80c8") + long200 + QByteArray::fromHex("00 01 01 02") << kReadable
            << redundancyPacket(0xffff, long200, { kCng });
        QTest::newRow("the longest two-octet length")
            << QByteArray::fromHex("0001 bfff") + long16383 + QByteArray::fromHex("00 00") << kReadable
            << redundancyPacket(1, long16383, {});
        // The choice's octet pads its bit; a sender may leave rubbish there.
        QTest::newRow("padding after the choice bit")
            << QByteArray::fromHex("0000 01 02 7f 00") << kReadable << redundancyPacket(0, kCng, {});

        // Only fills the column: the test returns before comparing packets when a datagram is not
        // readable.
        const UdptlPacket none;
        QTest::newRow("empty") << QByteArray() << kMalformed << none;
        QTest::newRow("sequence number only") << QByteArray::fromHex("0000") << kMalformed << none;
        QTest::newRow("cut in the sequence number") << QByteArray::fromHex("00") << kMalformed << none;
        // The length says five octets and two are left.
        QTest::newRow("primary past the end") << QByteArray::fromHex("0000 05 0102") << kMalformed << none;
        // The set top bit of 80 promises a second length octet, which is not there.
        QTest::newRow("two-octet length cut") << QByteArray::fromHex("0000 80") << kMalformed << none;
        // Both top bits set mark a length sent in fragments, which is refused even though octets
        // follow it.
        QTest::newRow("fragmented length") << QByteArray::fromHex("0000 c1 02 00 00") << kMalformed << none;
        QTest::newRow("empty primary") << QByteArray::fromHex("0000 00 00 00") << kMalformed << none;
        QTest::newRow("no error recovery") << QByteArray::fromHex("0000 01 02") << kMalformed << none;
        QTest::newRow("no count of copies") << QByteArray::fromHex("0000 01 02 00") << kMalformed << none;
        QTest::newRow("more copies counted than sent")
            << QByteArray::fromHex("0000 01 02 00 05 01 aa") << kMalformed << none;
        QTest::newRow("copy past the end") << QByteArray::fromHex("0000 01 02 00 01 04 aa") << kMalformed << none;
        QTest::newRow("empty copy") << QByteArray::fromHex("0000 01 02 00 01 00") << kMalformed << none;
        // The copies must end the datagram exactly; one octet left over makes the whole of it
        // malformed.
        QTest::newRow("a byte after the copies") << QByteArray::fromHex("0000 01 02 00 00 ff") << kMalformed << none;
        // The count is signed, so the single octet ff is -1.
        QTest::newRow("negative FEC count") << QByteArray::fromHex("0000 01 02 80 01 ff 00") << kMalformed << none;
        QTest::newRow("negative FEC count of four octets")
            << QByteArray::fromHex("0000 01 02 80 04 80000000 00") << kMalformed << none;
        // The value 3 would fit in one octet; it is the count's length of five octets that is
        // refused.
        QTest::newRow("FEC count of five octets")
            << QByteArray::fromHex("0000 01 02 80 05 0000000003 00") << kMalformed << none;
        QTest::newRow("FEC count of no octets") << QByteArray::fromHex("0000 01 02 80 00 00") << kMalformed << none;
        // Two entries are counted, and the octets end after the first.
        QTest::newRow("FEC entries past the end")
            << QByteArray::fromHex("0000 01 02 80 01 03 02 01 aa") << kMalformed << none;
    }

    // Every readable datagram is written again as it came (but for the padding) and read back
    // the same.
    void datagramsAreReadAsPeersSendThem()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, readable);
        QFETCH(UdptlPacket, packet);
        const std::optional<UdptlPacket> read
            = decodeUdptl(reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
        // Checked before `read` is dereferenced below, as a malformed datagram leaves it empty.
        QCOMPARE(read.has_value(), readable);
        if (!readable)
            return;
        QVERIFY(*read == packet);
        // Encodes the table's packet rather than the one just read, so a mistake shared by reader
        // and writer still shows against the table's bytes.
        const QByteArray written = encodeUdptl(packet);
        const std::optional<UdptlPacket> again
            = decodeUdptl(reinterpret_cast<const uint8_t *>(written.constData()), size_t(written.size()));
        QVERIFY(again && *again == packet);
        // The padding row arrives with 7f where the writer puts 00, so its bytes cannot match. It
        // is told by its name: renaming that row would bring the comparison back and fail it.
        if (!QByteArray(QTest::currentDataTag()).startsWith("padding"))
            QCOMPARE(written.toHex(), datagram.toHex());
    }

    void anIfpTooLongForALengthIsNotWritten()
    {
        // 16384 is one more than fourteen bits hold. The limit goes for the primary and for a copy
        // alike, and an empty result stands for the refusal.
        QVERIFY(encodeUdptl(redundancyPacket(0, QByteArray(16384, 'x'), {})).isEmpty());
        QVERIFY(encodeUdptl(redundancyPacket(0, kCng, { QByteArray(16384, 'x') })).isEmpty());
    }

    // `arrivals` lists the datagrams that get through and `passedOn` the IFPs handed out, both as
    // offsets from `first`. With "0 2 3" and three copies, datagram 2 brings ifp1 along, so 0 1 2
    // 3 come out.
    void lostIfpsAreRecoveredFromLaterCopies_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("redundancy");
        QTest::addColumn<QString>("arrivals");
        QTest::addColumn<QString>("passedOn");
        QTest::newRow("in order") << 0 << 3 << "0 1 2 3"
                                  << "0 1 2 3";
        QTest::newRow("one lost") << 0 << 3 << "0 2 3"
                                  << "0 1 2 3";
        QTest::newRow("as many lost as copies") << 0 << 3 << "0 4 5"
                                                << "0 1 2 3 4 5";
        // Datagram 4 carries copies of 3 and 2 only. Number 1 is lost for good, and the receiver
        // goes on without waiting for it.
        QTest::newRow("a burst longer than the copies") << 0 << 2 << "0 4 5"
                                                        << "0 2 3 4 5";
        QTest::newRow("no copies") << 0 << 0 << "0 2 3"
                                   << "0 2 3";
        // A number already passed on gives nothing again, whether it repeats at once or after
        // later ones.
        QTest::newRow("repeats") << 0 << 3 << "0 1 1 2 0 2"
                                 << "0 1 2";
        QTest::newRow("swapped: the late one was already recovered") << 0 << 3 << "0 2 1 3"
                                                                     << "0 1 2 3";
        // The copies in the very first datagram to arrive count too, though nothing shows yet that
        // something was lost.
        QTest::newRow("the first lost: the second's copy gives it") << 0 << 3 << "1 2"
                                                                    << "0 1 2";
        QTest::newRow("the count starts anywhere") << 40000 << 3 << "0 1 2"
                                                   << "0 1 2";
        QTest::newRow("wrap from 65535 to 0") << 65534 << 3 << "0 1 2 3"
                                              << "0 1 2 3";
        // Offsets 2 and 3 are numbers 65535 and 0. Datagram 4, numbered 1, carries copies of both,
        // so the gap is filled across the wrap.
        QTest::newRow("wrap with 65535 and 0 lost") << 65533 << 3 << "0 1 4 5"
                                                    << "0 1 2 3 4 5";
        // Offset 2 comes 1023 behind the last one passed on, 1025, and is dropped as late rather
        // than taken for a new count. The row opens with 1021 because datagram 1024 brings three
        // copies.
        QTest::newRow("late by the whole window") << 0 << 3 << "1024 1025 2 1026"
                                                  << "1021 1022 1023 1024 1025 1026";
        // Further behind than any late packet: the far end numbers afresh.
        QTest::newRow("a count started again") << 5000 << 3 << "0 1 -4000 -3999"
                                               << "0 1 -4000 -3999";
    }

    void lostIfpsAreRecoveredFromLaterCopies()
    {
        QFETCH(int, first);
        QFETCH(int, redundancy);
        QFETCH(QString, arrivals);
        QFETCH(QString, passedOn);
        // One receiver serves the whole row, as what it passes on depends on the numbers it has
        // seen before.
        UdptlReceiver receiver;
        QList<int> got;
        for (const int offset : offsetsIn(arrivals)) {
            for (const UdptlReceiver::Ifp &ifp : take(receiver, farDatagram(uint16_t(first), offset, redundancy))) {
                // The 16-bit difference undoes the wrap: with first 65533, sequence 1 gives 4. For
                // a count started again it comes out too high: first 5000 and sequence 1000 give
                // 61536, and taking off 65536 restores -4000. The test on `offset` only tells
                // those arrivals from the rest.
                const int gotOffset = int(uint16_t(ifp.sequence - uint16_t(first))) - (offset < -1000 ? 65536 : 0);
                QCOMPARE(ifp.data, ifpAt(gotOffset));
                got.append(gotOffset);
            }
        }
        QCOMPARE(got, offsetsIn(passedOn));
    }

    void aMalformedDatagramGivesNothingAndChangesNothing()
    {
        // The last datagram is number 1 with a copy of 0, and must give exactly one IFP. It would
        // give none if the malformed one had used up number 1, and two if the receiver had
        // forgotten number 0.
        UdptlReceiver receiver;
        QCOMPARE(take(receiver, farDatagram(0, 0, 3)).size(), size_t(1));
        QVERIFY(take(receiver, QByteArray::fromHex("0001 05 0102")).empty());
        QCOMPARE(take(receiver, farDatagram(0, 1, 3)).size(), size_t(1));
    }

    void eachDatagramCarriesTheIfpsSentBeforeIt()
    {
        // Three copies at most, in datagrams of up to 400 octets, which these short IFPs never
        // reach; so only the count of copies limits what is carried.
        UdptlSender sender(3, 400);
        UdptlReceiver receiver;
        for (int offset = 0; offset < 5; ++offset) {
            const QByteArray datagram = sender.send(ifpAt(offset));
            const std::optional<UdptlPacket> packet
                = decodeUdptl(reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
            QVERIFY(packet);
            QCOMPARE(packet->sequence, uint16_t(offset));
            QCOMPARE(packet->primary, ifpAt(offset));
            // Built as the far end's copies are, newest first: the datagram at offset 4 must carry
            // ifp3, ifp2 and ifp1, with ifp0 dropped.
            QList<QByteArray> copies;
            for (int back = 1; back <= 3 && offset - back >= 0; ++back)
                copies.append(ifpAt(offset - back));
            QCOMPARE(packet->secondaries, copies);
            // Every other datagram lost: each that arrives gives the one lost before it.
            if (offset % 2 == 0)
                QCOMPARE(take(receiver, datagram).size(), size_t(offset == 0 ? 1 : 2));
        }
        // With no redundancy the recovery part is still written, as the choice 00 and a count of
        // 00. The first send only uses up number 0, so the second shows that no copy of it is
        // carried.
        UdptlSender none(0, 400);
        none.send(kCng);
        QCOMPARE(none.send(kHdlcData), QByteArray::fromHex("0001 0a c0018000000003ff1380 00 00"));
    }

    void datagramsStayWithinTheFarEndsSize_data()
    {
        QTest::addColumn<int>("maxDatagram");
        QTest::addColumn<int>("ifpSize");
        QTest::addColumn<int>("copies"); // carried by the fifth; -1: it is refused
        // The datagram of a 100-octet IFP with n copies: 2 + 1 + 100 + 1 + 1 + 101 n.
        QTest::newRow("room for all three copies") << 408 << 100 << 3;
        // A copy is left out whole, never shortened: the datagram shrinks to 105 + 202 = 307
        // octets.
        QTest::newRow("one octet short of three: the oldest is left out") << 407 << 100 << 2;
        // 105 octets is exactly the primary with an empty recovery part, so the limit itself is
        // still allowed; the next row is one less and is refused.
        QTest::newRow("room for the primary only") << 105 << 100 << 0;
        QTest::newRow("the primary alone too long") << 104 << 100 << -1;
        // Lengths of 200 take two octets: 206 for the primary's part and 202 for each copy make
        // 610, an exact fit for two copies. The third would need 812.
        QTest::newRow("two-octet lengths counted") << 2 + 2 + 200 + 1 + 1 + 2 * (2 + 200) << 200 << 2;
    }

    void datagramsStayWithinTheFarEndsSize()
    {
        QFETCH(int, maxDatagram);
        QFETCH(int, ifpSize);
        QFETCH(int, copies);
        // The first four IFPs, filled with 'a' to 'd', give the sender more history than it may
        // carry; the fifth, of 'e', is the one checked.
        UdptlSender sender(3, maxDatagram);
        for (int i = 0; i < 4; ++i)
            sender.send(QByteArray(ifpSize, char('a' + i)));
        const QByteArray datagram = sender.send(QByteArray(ifpSize, 'e'));
        if (copies < 0) {
            QVERIFY(datagram.isEmpty());
            return;
        }
        QVERIFY(datagram.size() <= maxDatagram);
        const std::optional<UdptlPacket> packet
            = decodeUdptl(reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
        QVERIFY(packet);
        QCOMPARE(packet->secondaries.size(), qsizetype(copies));
        // Counts back from 'd', the IFP sent just before, so the copies that remain must be the
        // newest ones.
        for (qsizetype i = 0; i < packet->secondaries.size(); ++i)
            QCOMPARE(packet->secondaries[i], QByteArray(ifpSize, char('d' - i)));
    }

    // An IFP that does not fit is not sent and takes no number: the far end sees no gap.
    void aRefusedIfpTakesNoNumber()
    {
        UdptlSender sender(3, 100);
        QVERIFY(!sender.send(kCng).isEmpty());
        QVERIFY(sender.send(QByteArray(200, 'x')).isEmpty());
        // The refused IFP is not kept as a copy either: this datagram is number 1 and carries only
        // the CNG indicator, number 0.
        const QByteArray next = sender.send(kHdlcData);
        const std::optional<UdptlPacket> packet
            = decodeUdptl(reinterpret_cast<const uint8_t *>(next.constData()), size_t(next.size()));
        QVERIFY(packet);
        QCOMPARE(packet->sequence, uint16_t(1));
        QCOMPARE(packet->secondaries, QList<QByteArray> { kCng });
    }

    void theFarEndsT38ParametersAreRead_data()
    {
        QTest::addColumn<QByteArrayList>("attributes");
        QTest::addColumn<T38Parameters>("expected");
        // MMR transcoding stays false here, as the first row names it with the value 0. A flag
        // named with no value at all counts as set, as JBIG does in the second row.
        T38Parameters all = parameters(3, 33600, RateManagement::LocalTcf, 272, ErrorCorrection::Fec);
        all.maxBuffer = 1800;
        all.fillBitRemoval = true;
        all.transcodingJbig = true;
        QTest::newRow("all of them") << QByteArrayList { "a=T38FaxVersion:3", "a=T38MaxBitRate:33600",
            "a=T38FaxRateManagement:localTCF", "a=T38FaxMaxBuffer:1800", "a=T38FaxMaxDatagram:272",
            "a=T38FaxUdpEC:t38UDPFEC", "a=T38FaxFillBitRemoval", "a=T38FaxTranscodingMMR:0",
            "a=T38FaxTranscodingJBIG:1" }
                                     << all;
        QTest::newRow("names and values in other cases") << QByteArrayList { "a=t38faxversion:3",
            "a=T38MAXBITRATE:33600", "a=t38FaxRateManagement:LOCALTCF", "a=t38faxmaxbuffer:1800",
            "a=t38FaxMaxDatagram:272", "a=t38faxudpec:T38UDPFEC", "a=t38faxfillbitremoval", "a=T38FAXTRANSCODINGJBIG" }
                                                         << all;
        QTest::newRow("none: the defaults") << QByteArrayList {} << T38Parameters {};
        QTest::newRow("redundancy, spaces around the values")
            << QByteArrayList { "a=T38FaxUdpEC: t38UDPRedundancy ", "a=T38MaxBitRate: 9600" }
            << parameters(0, 9600, RateManagement::TransferredTcf, 0, ErrorCorrection::Redundancy);
        // A value that is no number, negative, unknown or missing is passed over by itself; the
        // description is still decoded.
        QTest::newRow("unreadable values keep the defaults") << QByteArrayList { "a=T38FaxVersion:x",
            "a=T38MaxBitRate:-9600", "a=T38FaxRateManagement:remoteTCF", "a=T38FaxMaxDatagram:" }
                                                             << T38Parameters {};
        QTest::newRow("no error correction named") << QByteArrayList { "a=T38FaxUdpEC:t38UDPNoEC" } << T38Parameters {};
    }

    void theFarEndsT38ParametersAreRead()
    {
        QFETCH(QByteArrayList, attributes);
        QFETCH(T38Parameters, expected);
        // The attributes follow the "m=" line, which makes them the fax stream's own.
        const DecodedOffer offer(description(QByteArrayList { "m=image 6000 udptl t38" } + attributes));
        QVERIFY(offer.decoded());
        QVERIFY(remoteT38(offer.image()) == expected);
    }

    // In these rows the answer has version 0, at most 14400 bit/s and this side's own datagram
    // size of 400, whatever was offered. The far end's rate management is kept, FEC becomes
    // redundancy, and an offer with no error correction is answered with none.
    void theAnswerSettlesOnWhatBothSidesDo_data()
    {
        QTest::addColumn<T38Parameters>("offer");
        QTest::addColumn<T38Parameters>("answer");
        // The flags and the buffer size are set here to show that the answer drops them: the row
        // expects their defaults.
        T38Parameters flags = parameters(0, 14400, RateManagement::TransferredTcf, 1400, ErrorCorrection::Redundancy);
        flags.fillBitRemoval = flags.transcodingMmr = flags.transcodingJbig = true;
        flags.maxBuffer = 2000;
        QTest::newRow("a later version, V.34, FEC, local TCF") << parameters(3, 33600, RateManagement::LocalTcf, 272,
            ErrorCorrection::Fec) << parameters(0, 14400, RateManagement::LocalTcf, 400, ErrorCorrection::Redundancy);
        QTest::newRow("9600, no error correction") << parameters(0, 9600, RateManagement::TransferredTcf, 0,
            ErrorCorrection::None) << parameters(0, 9600, RateManagement::TransferredTcf, 400, ErrorCorrection::None);
        QTest::newRow("fill bits removed, transcoding: none of it")
            << flags << parameters(0, 14400, RateManagement::TransferredTcf, 400, ErrorCorrection::Redundancy);
        // A bit rate of 0 means none was named, so it does not hold the answer down: 14400 is
        // answered.
        QTest::newRow("no bit rate named") << parameters(1, 0, RateManagement::TransferredTcf, 0,
            ErrorCorrection::None) << parameters(0, 14400, RateManagement::TransferredTcf, 400, ErrorCorrection::None);
        QTest::newRow("our own offer") << offeredT38() << offeredT38();
    }

    void theAnswerSettlesOnWhatBothSidesDo()
    {
        QFETCH(T38Parameters, offer);
        QFETCH(T38Parameters, answer);
        QVERIFY(answeredT38(offer) == answer);
    }

    void theOfferNamesOurParametersAndReadsBackTheSame()
    {
        const QByteArray offer = encodedOffer(offeredT38());
        QVERIFY(offer.contains("m=image 4004 udptl t38\r\n"));
        // Parameters at their defaults, such as the buffer size and the flags, get no line of
        // their own.
        QCOMPARE(attributeLines(offer),
            (QByteArrayList { "a=T38FaxVersion:0", "a=T38MaxBitRate:14400", "a=T38FaxRateManagement:transferredTCF",
                "a=T38FaxMaxDatagram:400", "a=T38FaxUdpEC:t38UDPRedundancy" }));
        // Decoding our own offer as if the far end had sent it checks the writer and the reader
        // against each other.
        const DecodedOffer read(offer);
        QVERIFY(read.decoded());
        QVERIFY(remoteT38(read.image()) == offeredT38());
        QCOMPARE(farMaxDatagram(remoteT38(read.image())), 400);
        QCOMPARE(udptlRedundancy(remoteT38(read.image())), kUdptlDefaultRedundancy);
    }

    // A stream named again (an answer after an offer) names only what it names now.
    void parametersNamedAgainReplaceTheEarlierOnes()
    {
        T38Parameters flags = offeredT38();
        flags.fillBitRemoval = true;
        flags.maxBuffer = 2000;
        // Differs from `flags` by leaving out fill bit removal, the buffer size and error
        // correction, so a line surviving from the first naming would show up below. No error
        // correction is written as no T38FaxUdpEC line.
        const T38Parameters plain = parameters(0, 9600, RateManagement::LocalTcf, 400, ErrorCorrection::None);
        const QByteArray offer = encodedOffer(flags, &plain);
        QCOMPARE(attributeLines(offer),
            (QByteArrayList { "a=T38FaxVersion:0", "a=T38MaxBitRate:9600", "a=T38FaxRateManagement:localTCF",
                "a=T38FaxMaxDatagram:400" }));
        QCOMPARE(udptlRedundancy(plain), 0);
        // A far end that names no datagram size gets the default limit, not a limit of 0 that
        // would refuse every IFP.
        QCOMPARE(farMaxDatagram(T38Parameters {}), kT38MaxDatagram);
    }

    // `kind` is what makes the description unservable, or None when the call can take it. It goes
    // through the table as an int, as the enum is not declared to Qt's meta types here.
    void descriptionsWithAFaxStreamAreChecked_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("takesFax");
        QTest::addColumn<int>("kind");
        using Kind = Unservable::Kind;
        const QByteArray audio = "m=audio 5000 RTP/AVP 0";
        const QByteArray image = "m=image 6000 udptl t38";
        QTest::newRow("sound and fax") << description({ audio, image }) << kTakesFax << int(Kind::None);
        QTest::newRow("fax alone (a re-INVITE)") << description({ image }) << kTakesFax << int(Kind::None);
        // With the fax stream not taken nothing is left to serve, which is reported as Port, as
        // when the only stream is declined with port 0.
        QTest::newRow("fax alone, the line takes none") << description({ image }) << kTakesNoFax << int(Kind::Port);
        QTest::newRow("sound declined, then fax")
            << description({ "m=audio 0 RTP/AVP 0", image }) << kTakesFax << int(Kind::None);
        QTest::newRow("fax first") << description({ image, audio }) << kTakesFax << int(Kind::None);
        QTest::newRow("fax declined") << description({ audio, "m=image 0 udptl t38" }) << kTakesFax << int(Kind::None);
        QTest::newRow("fax declined, no sound")
            << description({ "m=image 0 udptl t38" }) << kTakesFax << int(Kind::Port);
        // The last line belongs to the fax stream alone; the sound keeps the session's IPv4
        // address, yet the description is refused.
        QTest::newRow("fax at IPv6") << description({ audio, image, "c=IN IP6 2001:db8::1" }) << kTakesFax
                                     << int(Kind::Address);
        // A fax stream the line does not take is not held against the call: its address does not
        // matter and the sound is enough.
        QTest::newRow("fax at IPv6, the line takes none")
            << description({ audio, image, "c=IN IP6 2001:db8::1" }) << kTakesNoFax << int(Kind::None);
        QTest::newRow("fax at 0.0.0.0") << description({ image, "c=IN IP4 0.0.0.0" }) << kTakesFax << int(Kind::None);
        // 70000 is above 65535, the highest port. Unlike port 0, which declines one stream, it
        // makes the whole description unservable, good sound or not.
        QTest::newRow("fax at port 70000")
            << description({ audio, "m=image 70000 udptl t38" }) << kTakesFax << int(Kind::Port);
        QTest::newRow("fax without T.38")
            << description({ audio, "m=image 6000 udptl t4" }) << kTakesFax << int(Kind::Codec);
        QTest::newRow("T.38 in capitals") << description({ "m=image 6000 udptl T38" }) << kTakesFax << int(Kind::None);
        // libre takes UDPTL in capitals for a stream of its own and answers it with port 0.
        QTest::newRow("UDPTL in capitals, with sound")
            << description({ audio, "m=image 6000 UDPTL t38" }) << kTakesFax << int(Kind::None);
        // The stream in capitals does not count as fax, so with no sound beside it nothing is left
        // to serve.
        QTest::newRow("UDPTL in capitals alone")
            << description({ "m=image 6000 UDPTL t38" }) << kTakesFax << int(Kind::Port);
    }

    void descriptionsWithAFaxStreamAreChecked()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, takesFax);
        QFETCH(int, kind);
        // None of these descriptions has a video stream, so the verdict must be the same whether
        // or not the line takes video.
        for (const bool takesVideo : { false, true }) {
            const Unservable unservable = unservableOffer(text, takesVideo, takesFax);
            QVERIFY2(int(unservable.kind) == kind, qPrintable(unservable.why));
            // A reason is given exactly when the description is refused.
            QCOMPARE(unservable.why.isEmpty(), kind == int(Unservable::Kind::None));
        }
    }
};

// Makes a main() that needs no GUI. The .moc file is included below because the class with
// Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestSipUdptl)
#include "tst_sip_udptl.moc"
