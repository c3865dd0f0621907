#pragma once
// What a SIP call carries, in the agent's thread: the session description this side gives and
// takes, and a part for each kind of stream in it, each with its own sockets and media line.
// The dialog asks the media to open, to agree on the far end's description, to start once the
// call is up and to close; a new kind of stream joins as a part beside the sound and picture.

#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_dialog_fax.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <re.h>

struct mbuf;
struct sa;
struct sdp_media;
struct sdp_session;
struct sip_msg;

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
    // Takes the payload the descriptions agree on; false when they agree on none.
    bool agree(bool weOffered);
    // A new description gives the sound a new media line (the offer could not be taken into
    // the call's session).
    int describe(struct sdp_session *sdp);
    void start(const std::vector<struct sa> &callHosts);
    // The call's media moved to the fax stream: nothing more is sent until the sound resumes.
    void mute();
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
    struct Destination {
        struct sa peer;
        struct sa rtcpPeer;
        int payload;
        int keysPayload;
    };
    std::optional<Destination> m_sentTo; // where the sound went last
};

// The call's picture, when it was made or taken with video: VP8 over RTP.
class SipDialogVideo {
public:
    explicit SipDialogVideo(std::shared_ptr<SipVideo> picture);
    ~SipDialogVideo();

    bool isWanted() const { return bool(m_picture); }
    // Without a free port the video stream is declined and the call goes on with its sound.
    int open(struct sdp_session *sdp, const SipAccount &account, const SipTrace &trace);
    int describe(struct sdp_session *sdp);
    void start(const std::vector<struct sa> &callHosts);
    // The call's media moved to the fax stream: no picture is sent until the sound resumes.
    void mute();
    quint64 droppedPackets() const;
    void close();

    const std::shared_ptr<SipVideo> &picture() const { return m_picture; }
    const struct sdp_media *media() const { return m_media; }

private:
    std::shared_ptr<SipVideo> m_picture;
    std::unique_ptr<SipVideoRtp> m_rtp;
    struct sdp_media *m_media = nullptr;
    struct Destination {
        struct sa peer;
        struct sa rtcpPeer;
        int payload;
    };
    std::optional<Destination> m_sentTo; // where the pictures went last
};

class SipDialogMedia {
public:
    // The trace takes the call's lines of the "tapi" trace. The media is closed before it goes:
    // its libre objects belong to the agent's thread. A line without T.38 has no fax stream.
    SipDialogMedia(
        int call, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture, bool t38, SipTrace trace);
    ~SipDialogMedia();
    SipDialogMedia(const SipDialogMedia &) = delete;
    SipDialogMedia &operator=(const SipDialogMedia &) = delete;

    // The streams' sockets and this side's description of them, naming the local address.
    int open(SipAccount &account, const struct sa &local);
    // Reads the far end's description; what this side cannot serve in it, if anything. An
    // offer's fax stream is answered with T.38 when the line allows it, and an offer whose media
    // lines are not the ones the call agreed on, in their order (a fax peer's `m=image` alone),
    // is taken into a session of its own, which becomes the call's (libre cannot take it into
    // the call's: sip_description.h).
    Unservable agree(const struct sip_msg *msg, bool isOffer);
    // Frames flow once the descriptions agree, where the far end takes them (libre's direction
    // of a stream is the agreed one, seen from this side). When they agree on T.38 the sound
    // and picture stop sending and the fax endpoint carried, switched to T.38, moves onto the
    // fax stream; when they agree on sound again the fax stream stops, the sound and picture
    // resume, and a fax still carried ends as a dropped call (its T.30 began on T.38 and
    // cannot go on over the sound).
    void start(const std::vector<struct sa> &callHosts);
    bool runsT38() const { return m_fax.isRunning(); }
    // This side's offer that moves the fax to T.38: the sound and picture declined (port 0),
    // the fax stream added. False when the line has no fax stream.
    bool offerT38(struct mbuf **description);
    // This side's offer of the call's sound again, the fax stream declined: after a refusal of
    // T.38 the session offers what it did before, and after a late acceptance the far end is
    // asked back to the sound.
    void withdrawT38();
    int offerSound(struct mbuf **description);
    void close();

    int encode(struct mbuf **description, bool offer) const;
    // What the 180 carried; the 200 repeats it.
    void keepRingingDescription(struct mbuf *description);
    // The 200's description: the 180's again, else this side's (its offer when the INVITE
    // carried none).
    struct mbuf *answerDescription(bool offered);

    void sendKeys(const QByteArray &keys);
    // The fax speaks on the call's sound until the media moves to T.38, then on the fax stream
    // (one that comes when the call already runs T.38 is switched at once); null lets go of
    // it wherever it is carried.
    void carryFax(Fax::Endpoint *endpoint);
    const std::shared_ptr<SipAudio> &sound() const { return m_audio.sound(); }
    const std::shared_ptr<SipVideo> &picture() const { return m_video.picture(); }
    const struct sdp_media *audioMedia() const { return m_audio.media(); }
    const struct sdp_media *videoMedia() const { return m_video.media(); }

private:
    // A stream's lines of the trace.
    SipTrace streamTrace(const QString &stream) const;
    // Whether an offer's media lines are the ones the session agreed on, in their order.
    bool fitsSession(QByteArrayView offer) const;
    // A session of the offer's own for the streams: each joins by its name, in the offer's order.
    int takeIntoNewSession();
    void startFax(const std::vector<struct sa> &callHosts);
    // This side's description of the sound and picture: declined (port 0) or offered.
    void declineSoundAndPicture(bool declined);

    int m_call;
    SipTrace m_trace;
    struct sdp_session *m_sdp = nullptr;
    struct mbuf *m_ringingDescription = nullptr;
    struct sa m_local { };
    SipDialogAudio m_audio;
    SipDialogVideo m_video;
    SipDialogFax m_fax;
    Fax::Endpoint *m_faxEndpoint = nullptr; // the fax the program gave the call
};

} // namespace Tel
