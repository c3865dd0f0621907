#pragma once
// A SIP call in the agent's thread: its INVITE session (dialled, or offered and answered or
// refused), the offers and answers that move its media, its keys and user-user information in
// INFOs, its progress and its end. The answer to an offered call is the exception: the
// program's thread sends it inside the loop's lock.

#include "platform/telephony/sip/sip_dialog_media.h"

#include <QByteArray>

#include <memory>
#include <optional>

#include <re.h>

namespace Tel {

class SipAudio;
class SipLoop;
class SipVideo;
struct SipAccount;
struct SipEndpoint;

// How long this side waits for the answer to its offer of T.38 before the fax stays on G.711.
constexpr uint64_t kT38AnswerWaitMs = 5000;

struct SipDialog {
    // What this side's re-INVITE asks for.
    enum class Asking { Nothing, T38, Sound };

    SipLoop *loop = nullptr;
    SipAccount *account = nullptr;
    const SipEndpoint *endpoint = nullptr; // where the call's requests leave from
    int id = 0;
    bool incoming = false;
    bool established = false;
    int unreleased = 0; // user-user information delivered or waiting, not yet released
    struct sipsess *sess = nullptr;
    struct tmr offerTimer { };
    bool offered = false; // the INVITE carried the far end's offer
    // Where the far end's INVITE or its answers to ours came from: it may move the stream.
    std::optional<struct sa> farEnd;
    // The address of the dialog's remote target (the far end's Contact), where a proxy that
    // does not stay in the dialog leaves the far end's requests to come from.
    std::optional<struct sa> remoteTarget;
    SipDialogMedia media;
    // This side's re-INVITE goes in a transaction of its own (sip_dialog.cpp says why); one at
    // a time, answered within kT38AnswerWaitMs or given up.
    Asking asking = Asking::Nothing;
    struct sip_request *reinvite = nullptr; // until its final answer
    bool gaveUp = false; // the answer to the T.38 offer is no longer waited for
    bool retriedAfterGlare = false;
    bool answeredChallenge = false;
    // The call runs through the line's registrar or proxy, whose challenges the account's
    // credentials answer; anyone else who challenges gets nothing from them.
    bool throughAccountServer = false;
    struct sip_auth *auth = nullptr; // the line's account answers a challenge to it
    struct tmr answerWait { };
    struct tmr glareWait { };
    // The ACK of its last 2xx, sent again when the 2xx comes again.
    struct mbuf *ack = nullptr;
    struct sa ackTo { };
    enum sip_transp ackTransport = SIP_TRANSP_NONE;
    uint32_t ackSequence = 0;

    SipDialog(SipAccount &account, int id, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture);
    SipDialog(const SipDialog &) = delete;
    SipDialog &operator=(const SipDialog &) = delete;
    ~SipDialog();

    // The number of the next call, made or taken.
    static int newId();
    // The user-user information, when any, rides on the INVITE. A URI whose host is a name
    // goes to the address the name was looked up as (nextHop).
    static void dial(SipAccount &account, int call, const QByteArray &requestUri,
        const std::optional<struct sa> &nextHop, const std::shared_ptr<SipAudio> &sound, const QByteArray &userUserInfo,
        const std::shared_ptr<SipVideo> &picture);
    // An INVITE from a peer of the line, answered through the endpoint it came to (whose
    // address the far end called: libre's Contact and the description name it).
    static void accept(SipEndpoint &endpoint, const struct sip_msg *msg);

    void answer();
    // An offered call refused with the status; the dialog is gone afterwards.
    void reject(int status);
    void sendUserUserInfo(const QByteArray &bytes);
    void sendKeys(const QByteArray &keys) { media.sendKeys(keys); }
    // A re-INVITE that moves the call's fax to T.38; the answer, or its absence, is told as a
    // FaxTransport event.
    void requestT38();
    // The far end answered this side's re-INVITE (a final answer), or failed to.
    void reinviteAnswered(int err, const struct sip_msg *msg);
    // A 2xx of this side's re-INVITE that came again: its ACK went missing. False when it is
    // not one.
    bool ackAgain(const struct sip_msg *msg) const;
    // The far end's re-INVITE meets this side's (glare): it gets 491.
    bool isReinviting() const { return reinvite != nullptr; }
    void releaseUserUserInfo();
    // Whether the request belongs to this dialog of the account.
    bool holds(const SipAccount &of, const struct sip_msg *msg) const;
    // Ends the session and its media; a call the line took readies the line's next sound port.
    void close();
};

// The call ended with the cause, a CEC_* value.
void postEnded(SipLoop &loop, int call, int address, int cause);

} // namespace Tel
