// Which payload a SIP call's sound is sent in, as the descriptions agree: the first codec both
// sides have, in the offerer's order, whichever side offered; keys are no codec; a codec this
// side lacks is passed over, and one of ours under a dynamic payload type is taken by its name.

#include "platform/telephony/sip/sip_dialog_media.h"

#include <QTest>

#include <re.h>

using namespace Tel;

namespace {

// The far end's description of its sound, with the formats of its media line and their lines.
QByteArray farDescription(const QByteArray &formats, const QByteArray &attributes)
{
    QByteArray text = "v=0\r\n"
                      "o=- 1 1 IN IP4 127.0.0.2\r\n"
                      "s=-\r\n"
                      "c=IN IP4 127.0.0.2\r\n"
                      "t=0 0\r\n"
                      "m=audio 5000 RTP/AVP "
        + formats + "\r\n";
    for (const QByteArray &line : attributes.split('|')) {
        if (!line.isEmpty())
            text += "a=" + line + "\r\n";
    }
    return text;
}

enum class Offerer { Near, Far };

// This side's sound in a session of its own, bound to no socket, as a call describes it.
class Call {
public:
    Call()
    {
        struct sa local;
        sa_set_str(&local, "127.0.0.1", 0);
        m_err = sdp_session_alloc(&m_sdp, &local);
        if (!m_err)
            m_err = addAudioMedia(m_sdp, 4000, &m_audio);
    }
    ~Call() { mem_deref(m_sdp); }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    // This side's offer goes out first when it offered; the far end's description answers it.
    int agree(const QByteArray &far, Offerer offerer)
    {
        const bool weOffered = offerer == Offerer::Near;
        if (weOffered) {
            struct mbuf *offer = nullptr;
            m_err = sdp_encode(&offer, m_sdp, true);
            mem_deref(offer);
        }
        struct mbuf *description = mbuf_alloc(size_t(far.size()));
        if (!m_err && description) {
            mbuf_write_mem(description, reinterpret_cast<const uint8_t *>(far.constData()), size_t(far.size()));
            description->pos = 0;
            m_err = sdp_decode(m_sdp, description, !weOffered);
        }
        mem_deref(description);
        return m_err ? -2 : agreedPayload(m_audio, weOffered);
    }

private:
    struct sdp_session *m_sdp = nullptr;
    struct sdp_media *m_audio = nullptr;
    int m_err = 0;
};

} // namespace

Q_DECLARE_METATYPE(Offerer)

class TestSipPayloadAgreement : public QObject {
    Q_OBJECT

private slots:
    void agreesOnTheOfferersFirstCommonCodec_data()
    {
        QTest::addColumn<Offerer>("offerer");
        QTest::addColumn<QByteArray>("formats");
        QTest::addColumn<QByteArray>("attributes"); // split at '|'
        QTest::addColumn<int>("payload");
        const QByteArray keys = "rtpmap:101 telephone-event/8000|fmtp:101 0-15";
        QTest::newRow("their offer, PCMU first") << Offerer::Far << QByteArray("0 8 101") << keys << 0;
        QTest::newRow("their offer, PCMA first") << Offerer::Far << QByteArray("8 0 101") << keys << 8;
        QTest::newRow("our offer, answered PCMA first") << Offerer::Near << QByteArray("8 0 101") << keys << 0;
        QTest::newRow("our offer, answered PCMA alone") << Offerer::Near << QByteArray("8") << QByteArray() << 8;
        QTest::newRow("their codec we lack first") << Offerer::Far << QByteArray("18 8") << QByteArray() << 8;
        QTest::newRow("only codecs we lack") << Offerer::Far << QByteArray("18 3") << QByteArray() << -1;
        QTest::newRow("our offer, answered with a codec we lack")
            << Offerer::Near << QByteArray("18") << QByteArray() << -1;
        QTest::newRow("keys first") << Offerer::Far << QByteArray("101 8") << keys << 8;
        QTest::newRow("keys alone") << Offerer::Far << QByteArray("101") << keys << -1;
        QTest::newRow("keys under another dynamic type")
            << Offerer::Far << QByteArray("97 0") << QByteArray("rtpmap:97 telephone-event/8000") << 0;
        QTest::newRow("PCMA under a dynamic type")
            << Offerer::Far << QByteArray("96 0") << QByteArray("rtpmap:96 PCMA/8000") << 96;
        QTest::newRow("a dynamic codec we lack")
            << Offerer::Far << QByteArray("96 8") << QByteArray("rtpmap:96 opus/48000/2") << 8;
    }

    void agreesOnTheOfferersFirstCommonCodec()
    {
        QFETCH(Offerer, offerer);
        QFETCH(QByteArray, formats);
        QFETCH(QByteArray, attributes);
        QFETCH(int, payload);
        Call call;
        QCOMPARE(call.agree(farDescription(formats, attributes), offerer), payload);
    }
};

QTEST_GUILESS_MAIN(TestSipPayloadAgreement)
#include "tst_sip_payload_agreement.moc"
