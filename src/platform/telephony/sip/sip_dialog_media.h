#pragma once
// What a SIP call carries, in the agent's thread: the session description this side gives and
// takes, and a part for each kind of stream in it, each with its own sockets and media line.
// The dialog asks the media to open, to agree on the far end's description, to start once the
// call is up and to close; a new kind of stream joins as a part beside the sound and picture.

#include "platform/telephony/sip/sip_description.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct mbuf;
struct sa;
struct sdp_media;
struct sdp_session;
struct sip_msg;

namespace Fax {
class Endpoint;
}

namespace Tel {

class SipAudio;
class SipRtp;
class SipVideo;
class SipVideoRtp;
struct SipAccount;

// A line of the "tapi" trace of the call's line.
using SipTrace = std::function<void(const QString &)>;

// The call's audio stream in the description: G.711 in both laws and keys as telephone-events,
// in 20 ms frames, on the port.
int addAudioMedia(struct sdp_session *sdp, uint16_t port, struct sdp_media **media);
// The first codec of the offerer's list that both sides have; -1 when there is none.
int agreedPayload(const struct sdp_media *audio, bool weOffered);

// The call's sound: G.711 and keys over RTP.
class SipDialogAudio {
public:
    explicit SipDialogAudio(std::shared_ptr<SipAudio> sound);
    ~SipDialogAudio();

    // Takes the line's spare port or opens one in its range; EADDRINUSE when none is free.
    int openSocket(SipAccount &account, const SipTrace &trace);
    int describe(struct sdp_session *sdp);
    // Takes the payload the descriptions agree on; false when they agree on none.
    bool agree(bool weOffered);
    void start(const std::vector<struct sa> &callHosts);
    void forgetPayload() { m_payload = -1; }
    void sendKeys(const QByteArray &keys);
    // What the far end said before the call ended goes into its recording.
    void finish();
    quint64 turnedAwayPackets() const;
    quint64 droppedPackets() const;
    void close();

    const std::shared_ptr<SipAudio> &sound() const { return m_sound; }
    const struct sdp_media *media() const { return m_media; }
    bool isAgreed() const { return m_payload >= 0 && m_rtp; }

private:
    std::shared_ptr<SipAudio> m_sound;
    std::unique_ptr<SipRtp> m_rtp;
    struct sdp_media *m_media = nullptr;
    int m_payload = -1; // the agreed codec's payload type; -1 until the descriptions agree
};

// The call's picture, when it was made or taken with video: VP8 over RTP.
class SipDialogVideo {
public:
    explicit SipDialogVideo(std::shared_ptr<SipVideo> picture);
    ~SipDialogVideo();

    bool isWanted() const { return bool(m_picture); }
    // Without a free port the video stream is declined and the call goes on with its sound.
    int open(struct sdp_session *sdp, const SipAccount &account, const SipTrace &trace);
    void start(const std::vector<struct sa> &callHosts);
    quint64 droppedPackets() const;
    void close();

    const std::shared_ptr<SipVideo> &picture() const { return m_picture; }
    const struct sdp_media *media() const { return m_media; }

private:
    std::shared_ptr<SipVideo> m_picture;
    std::unique_ptr<SipVideoRtp> m_rtp;
    struct sdp_media *m_media = nullptr;
};

class SipDialogMedia {
public:
    // The trace takes the call's lines of the "tapi" trace. The media is closed before it goes:
    // its libre objects belong to the agent's thread.
    SipDialogMedia(int call, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture, SipTrace trace);
    ~SipDialogMedia();
    SipDialogMedia(const SipDialogMedia &) = delete;
    SipDialogMedia &operator=(const SipDialogMedia &) = delete;

    // The streams' sockets and this side's description of them, naming the local address.
    int open(SipAccount &account, const struct sa &local);
    // Reads the far end's description; what this side cannot serve in it, if anything.
    Unservable agree(const struct sip_msg *msg, bool isOffer);
    // Frames flow once the descriptions agree, where the far end takes them (libre's direction
    // of a stream is the agreed one, seen from this side).
    void start(const std::vector<struct sa> &callHosts);
    void close();

    int encode(struct mbuf **description, bool offer) const;
    // What the 180 carried; the 200 repeats it.
    void keepRingingDescription(struct mbuf *description);
    // The 200's description: the 180's again, else this side's (its offer when the INVITE
    // carried none).
    struct mbuf *answerDescription(bool offered);

    void sendKeys(const QByteArray &keys);
    // The fax speaks on the call's sound until the media moves to T.38; null lets go.
    void carryFax(Fax::Endpoint *endpoint);
    const std::shared_ptr<SipAudio> &sound() const { return m_audio.sound(); }
    const std::shared_ptr<SipVideo> &picture() const { return m_video.picture(); }
    const struct sdp_media *audioMedia() const { return m_audio.media(); }
    const struct sdp_media *videoMedia() const { return m_video.media(); }

private:
    // A stream's lines of the trace.
    SipTrace streamTrace(const QString &stream) const;

    int m_call;
    SipTrace m_trace;
    struct sdp_session *m_sdp = nullptr;
    struct mbuf *m_ringingDescription = nullptr;
    SipDialogAudio m_audio;
    SipDialogVideo m_video;
};

} // namespace Tel
