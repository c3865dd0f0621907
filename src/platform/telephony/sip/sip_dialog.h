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

struct SipDialog {
    SipLoop *loop = nullptr;
    SipAccount *account = nullptr;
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

    SipDialog(SipAccount &account, int id, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture);
    SipDialog(const SipDialog &) = delete;
    SipDialog &operator=(const SipDialog &) = delete;
    ~SipDialog();

    // The number of the next call, made or taken.
    static int newId();
    // The user-user information, when any, rides on the INVITE.
    static void dial(SipAccount &account, int call, const QByteArray &requestUri,
        const std::shared_ptr<SipAudio> &sound, const QByteArray &userUserInfo,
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
    void releaseUserUserInfo();
    // Whether the request belongs to this dialog of the account.
    bool holds(const SipAccount &of, const struct sip_msg *msg) const;
    // Ends the session and its media; a call the line took readies the line's next sound port.
    void close();
};

// The call ended with the cause, a CEC_* value.
void postEnded(SipLoop &loop, int call, int address, int cause);

} // namespace Tel
