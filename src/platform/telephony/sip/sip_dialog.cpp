#include "platform/telephony/sip/sip_dialog.h"

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_endpoint.h"
#include "platform/telephony/sip/sip_loop.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_video.h"

#include "platform/telephony/telephony.h"

#include <atomic>
#include <cctype>
#include <utility>
#include <vector>

namespace Tel {

namespace {

constexpr quint64 kOfferTimeoutMs = 180000; // an offer nobody answers gets 480
// The far end's re-INVITE met ours (491): ours is sent again once, after a random wait up to
// this, unless the far end's came meanwhile.
constexpr uint64_t kMostGlareWaitMs = 2000;
const char *const kContentType = "application/sdp";
const char *const kUserUserInfoType = "application";
const char *const kUserUserInfoSubtype = "vnd.parlomax.uui";

std::atomic<int> gNextCall { 1 };

// The User-to-User header's value (RFC 7433): hex, with the encoding named.
QByteArray userToUserHeader(const QByteArray &bytes)
{
    return "User-to-User: " + bytes.toHex() + ";encoding=hex\r\n";
}

bool isHexText(const QByteArray &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The INVITE's user-user information; empty when it has none, or none in hex that fits.
QByteArray userUserInfoOf(const struct sip_msg *msg)
{
    const struct sip_hdr *header = sip_msg_xhdr(msg, "User-to-User");
    if (!header)
        return {};
    const QByteArray value = QByteArray(header->val.p, int(header->val.l));
    const QList<QByteArray> parts = value.split(';');
    for (const QByteArray &parameter : parts.mid(1)) {
        const QByteArray trimmed = parameter.trimmed().toLower();
        if (trimmed.startsWith("encoding=") && trimmed != "encoding=hex")
            return {};
    }
    const QByteArray hex = parts.first().trimmed();
    if (!isHexText(hex) || hex.size() / 2 > kMaxUserUserInfoBytes)
        return {};
    return QByteArray::fromHex(hex);
}

// The warning code (RFC 3261) and its text for a refusal.
std::pair<int, const char *> warningOf(Unservable::Kind kind)
{
    return kind == Unservable::Kind::Address ? std::pair { 301, "Incompatible network address format" }
                                             : std::pair { 305, "Incompatible media format" };
}

// The key of a "Signal=5" line; 0 when the body has none.
char relayedKey(const QByteArray &body)
{
    for (const QByteArray &line : body.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed().toLower() != "signal")
            continue;
        const QByteArray value = line.mid(equals + 1).trimmed().toUpper();
        if (value.size() == 1 && QByteArray("0123456789*#ABCD").contains(value[0]))
            return value[0];
    }
    return 0;
}

QString unescapedUser(const struct pl &user)
{
    char *text = nullptr;
    if (re_sdprintf(&text, "%H", uri_user_unescape, &user) != 0 || !text)
        return textOf(user);
    const QString result = QString::fromUtf8(text);
    mem_deref(text);
    return result;
}

const char *reasonOf(int status)
{
    switch (status) {
    case 603:
        return "Decline";
    case 480:
        return "Temporarily Unavailable";
    default:
        return "Busy Here";
    }
}

// The caller's number is the From address's user; a station calling directly has none and is
// known by its address.
QString callerIdOf(const struct sip_msg *msg)
{
    return msg->from.uri.user.l ? unescapedUser(msg->from.uri.user) : textOf(msg->from.uri.host);
}

// The line's account answers a challenge to its INVITE; the password is never traced.
int accountCredentials(char **user, char **password, const char *, void *arg)
{
    const SipLineConfig &line = static_cast<const SipAccount *>(arg)->config;
    const int err = str_dup(user, line.authUser.toUtf8().constData());
    return err ? err : str_dup(password, line.password.toUtf8().constData());
}

// Whether a call to the request URI goes to the line's own registrar or proxy: the host and
// port it names, or the address and port the account registers with.
bool goesToAccountServer(const QByteArray &requestUri, const SipAccount &account)
{
    const SipLineConfig &line = account.config;
    if (!line.hasAccount())
        return false;
    struct pl text;
    struct uri uri;
    pl_set_str(&text, requestUri.constData());
    if (uri_decode(&uri, &text) != 0)
        return false;
    const uint16_t defaultPort = line.transport == SipTransport::Tls ? 5061 : 5060;
    const QString host = textOf(uri.host);
    const uint16_t port = uri.port ? uri.port : defaultPort;
    for (const QString &server : { line.registrar, line.proxy }) {
        if (!server.isEmpty() && host.compare(hostOf(server), Qt::CaseInsensitive) == 0
            && port == serverPortOf(server, defaultPort))
            return true;
    }
    const std::optional<struct sa> destination = destinationOf(requestUri);
    return destination && account.server && sa_cmp(&*destination, &*account.server, SA_ALL);
}

// A call the line took comes through its registrar or proxy when it came from there.
bool comesFromAccountServer(const struct sip_msg *msg, const SipAccount &account)
{
    return account.config.hasAccount() && account.server && sa_cmp(&msg->src, &*account.server, SA_ADDR);
}

int causeOfStatus(uint16_t status)
{
    switch (status) {
    case 486:
    case 600:
        return CEC_DISCONNECT_BUSY;
    case 404:
    case 410:
    case 484:
        return CEC_DISCONNECT_BADADDRESS;
    case 408:
    case 480:
        return CEC_DISCONNECT_NOANSWER;
    case 487:
        return CEC_DISCONNECT_CANCELLED;
    case 603:
        return CEC_DISCONNECT_REJECTED;
    default:
        return CEC_DISCONNECT_FAILED;
    }
}

int causeOfClose(int err, const struct sip_msg *msg)
{
    if (msg && !msg->req && msg->scode >= 300)
        return causeOfStatus(msg->scode);
    if (msg && msg->req)
        return CEC_DISCONNECT_NORMAL; // BYE
    switch (err) {
    case 0:
        return CEC_DISCONNECT_NORMAL;
    case ECONNRESET:
        return CEC_DISCONNECT_CANCELLED;
    case ETIMEDOUT:
        return CEC_DISCONNECT_NOANSWER;
    default:
        return CEC_DISCONNECT_FAILED;
    }
}

void tellProgram(const SipDialog &dialog, SipEvent::Kind kind)
{
    SipEvent event;
    event.kind = kind;
    event.call = dialog.id;
    event.address = dialog.account->config.address;
    dialog.loop->post(event);
}

void traceCall(const SipDialog &dialog, const QString &text)
{
    dialog.loop->trace(dialog.account->config.address, text);
}

// The hosts the call's signalling comes from.
std::vector<struct sa> callHostsOf(const SipDialog &dialog)
{
    std::vector<struct sa> hosts;
    for (const std::optional<struct sa> &host : { dialog.farEnd, dialog.remoteTarget }) {
        if (host)
            hosts.push_back(*host);
    }
    return hosts;
}

// Where the call's fax runs now: on T.38, or on G.711 with the status that refused T.38.
void postFaxTransport(const SipDialog &dialog, bool t38, int cause)
{
    SipEvent event;
    event.kind = SipEvent::Kind::FaxTransport;
    event.call = dialog.id;
    event.address = dialog.account->config.address;
    event.text = t38 ? QStringLiteral("T.38") : QStringLiteral("G.711");
    event.cause = cause;
    dialog.loop->post(event);
}

// Once the call is up and the descriptions agree, frames flow; the program hears when they
// agree on T.38, whichever side asked.
void startMedia(SipDialog &dialog)
{
    if (!dialog.established)
        return;
    const bool wasT38 = dialog.media.runsT38();
    dialog.media.start(callHostsOf(dialog));
    if (!wasT38 && dialog.media.runsT38())
        postFaxTransport(dialog, true, 0);
}

// The far end of a call this side made is where the answers to its INVITE come from.
void heardFarEnd(SipDialog &dialog, const struct sip_msg *msg)
{
    if (msg && !msg->req && !dialog.farEnd)
        dialog.farEnd = msg->src;
    if (msg && !msg->req) {
        if (const std::optional<struct sa> target = contactAddress(msg))
            dialog.remoteTarget = target;
    }
}

// A re-INVITE: the far end's new description is taken (its stream may have moved, and the
// far source is learned again) and answered with ours; one without a description gets our
// offer, and its ACK the answer.
int onOffer(struct mbuf **description, const struct sip_msg *msg, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    if (!msg->mb || mbuf_get_left(msg->mb) == 0)
        return dialog->media.encode(description, true);
    const Unservable unservable = dialog->media.agree(msg, true);
    if (unservable.kind != Unservable::Kind::None) {
        traceCall(*dialog, QStringLiteral("call %1: re-INVITE refused: %2").arg(dialog->id).arg(unservable.why));
        return EPROTO;
    }
    // A re-INVITE refreshes the dialog's target.
    if (const std::optional<struct sa> target = contactAddress(msg))
        dialog->remoteTarget = target;
    startMedia(*dialog);
    return dialog->media.encode(description, false);
}

// The answer to our offer: in the 200 of our INVITE, where an error ends the call before it
// is up, or in the ACK of an INVITE that came without an offer, where the call is taken down.
int onAnswer(const struct sip_msg *msg, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    // Simple phones and test tools may leave the answer out: the call goes on without sound.
    if (!msg->mb || mbuf_get_left(msg->mb) == 0)
        return 0;
    const Unservable unservable = dialog->media.agree(msg, false);
    if (unservable.kind == Unservable::Kind::None) {
        startMedia(*dialog);
        return 0;
    }
    SipLoop *loop = dialog->loop;
    const int call = dialog->id;
    const int address = dialog->account->config.address;
    loop->trace(address, QStringLiteral("the far end's answer cannot be served: %1").arg(unservable.why));
    if (!msg->req)
        return EPROTO;
    loop->push([loop, call, address] {
        if (!loop->dialogOf(call))
            return;
        loop->forget(call);
        postEnded(*loop, call, address, CEC_DISCONNECT_FAILED);
    });
    return 0;
}

// PBXs relay a key in an INFO as "Signal=5".
void heardRelayedKey(struct sip *sip, const struct sip_msg *msg, const SipDialog &dialog)
{
    const char key = relayedKey(bodyOf(msg));
    sip_reply(sip, msg, key ? 200 : 400, key ? "OK" : "Bad Request");
    if (key && dialog.media.sound())
        dialog.media.sound()->key(key);
}

void onInfo(struct sip *sip, const struct sip_msg *msg, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    if (msg_ctype_cmp(&msg->ctyp, "application", "dtmf-relay")) {
        heardRelayedKey(sip, msg, *dialog);
        return;
    }
    if (!msg_ctype_cmp(&msg->ctyp, kUserUserInfoType, kUserUserInfoSubtype)) {
        sip_reply(sip, msg, 415, "Unsupported Media Type");
        return;
    }
    const QByteArray hex = bodyOf(msg).trimmed();
    if (hex.size() / 2 > kMaxUserUserInfoBytes) {
        sip_reply(sip, msg, 413, "Request Entity Too Large");
        return;
    }
    if (!isHexText(hex)) {
        sip_reply(sip, msg, 400, "Bad Request");
        return;
    }
    if (dialog->unreleased > kMaxWaitingUserUserInfo) {
        sip_reply(sip, msg, 503, "Service Unavailable");
        return;
    }
    ++dialog->unreleased;
    sip_reply(sip, msg, 200, "OK");
    SipEvent event;
    event.kind = SipEvent::Kind::UserUserInfo;
    event.call = dialog->id;
    event.address = dialog->account->config.address;
    event.bytes = QByteArray::fromHex(hex);
    dialog->loop->post(event);
}

void infoSent(const SipDialog &dialog, bool accepted)
{
    SipEvent event;
    event.kind = SipEvent::Kind::UserUserInfoSent;
    event.call = dialog.id;
    event.address = dialog.account->config.address;
    event.cause = accepted ? 0 : CEC_DISCONNECT_FAILED;
    dialog.loop->post(event);
}

void onInfoReply(int err, const struct sip_msg *msg, void *arg)
{
    infoSent(*static_cast<SipDialog *>(arg), !err && msg && msg->scode < 300);
}

void onProgress(const struct sip_msg *msg, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    heardFarEnd(*dialog, msg);
    if (msg->scode == 180 || msg->scode == 183)
        tellProgram(*dialog, SipEvent::Kind::Progress);
}

void onEstablished(const struct sip_msg *msg, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    heardFarEnd(*dialog, msg);
    tmr_cancel(&dialog->offerTimer);
    dialog->established = true;
    startMedia(*dialog);
    tellProgram(*dialog, SipEvent::Kind::Answered);
}

void onClose(int err, const struct sip_msg *msg, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    SipLoop *loop = dialog->loop;
    const int call = dialog->id;
    const int address = dialog->account->config.address;
    // libre ends a session the far end left with ECONNRESET, for a BYE and a CANCEL alike.
    const int cause = err == ECONNRESET && dialog->established ? CEC_DISCONNECT_NORMAL : causeOfClose(err, msg);
    loop->forget(call);
    postEnded(*loop, call, address, cause);
}

void onOfferTimeout(void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    SipLoop *loop = dialog->loop;
    const int call = dialog->id;
    const int address = dialog->account->config.address;
    dialog->reject(480);
    postEnded(*loop, call, address, CEC_DISCONNECT_NOANSWER);
}

// This side's re-INVITEs go in transactions of their own rather than through libre's
// sipsess_modify (1.1.0), which ends the call when the far end answers 408 or 481 or not at
// all, and tells nothing of a refusal. The dialog's CSeq and target stay libre's: the request
// takes the next number of the session's dialog, a 2xx updates its target, and this side ACKs
// the 2xx itself (the endpoint sends the ACK again when the 2xx comes again).
int onReinviteSend(
    enum sip_transp transport, const struct sa *source, const struct sa *, struct mbuf *message, void *arg)
{
    const auto *dialog = static_cast<const SipDialog *>(arg);
    struct sip_contact contact;
    sip_contact_set(&contact, dialog->account->contactUser.constData(), source, transport);
    return mbuf_printf(message, "%H", sip_contact_print, &contact);
}

int onAckSend(
    enum sip_transp transport, const struct sa *, const struct sa *destination, struct mbuf *message, void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    mem_deref(dialog->ack);
    dialog->ack = static_cast<struct mbuf *>(mem_ref(message));
    dialog->ackTo = *destination;
    dialog->ackTransport = transport;
    return 0;
}

void onReinviteReply(int err, const struct sip_msg *msg, void *arg)
{
    if (!err && msg && msg->scode < 200)
        return;
    static_cast<SipDialog *>(arg)->reinviteAnswered(err, err ? nullptr : msg);
}

// The far end did not take the offer: the fax stays on the sound, which never stopped.
void refusedReinvite(SipDialog &dialog, int status)
{
    const SipDialog::Asking asked = std::exchange(dialog.asking, SipDialog::Asking::Nothing);
    tmr_cancel(&dialog.answerWait);
    tmr_cancel(&dialog.glareWait);
    dialog.media.withdrawT38();
    traceCall(dialog, QStringLiteral("call %1: re-INVITE refused (%2)").arg(dialog.id).arg(status));
    if (asked == SipDialog::Asking::T38 && !dialog.gaveUp)
        postFaxTransport(dialog, false, status);
}

// Sends the offer of what the dialog asks for: T.38, or the sound again.
void sendReinvite(SipDialog &dialog)
{
    struct mbuf *offer = nullptr;
    int err = dialog.asking == SipDialog::Asking::T38 ? (dialog.media.offerT38(&offer) ? 0 : EINVAL)
                                                      : dialog.media.offerSound(&offer);
    if (!err && !dialog.auth && dialog.throughAccountServer)
        err = sip_auth_alloc(&dialog.auth, accountCredentials, dialog.account, false);
    if (!err)
        err = sip_drequestf(&dialog.reinvite, dialog.endpoint->sip, true, "INVITE", sipsess_dialog(dialog.sess), 0,
            dialog.auth, onReinviteSend, onReinviteReply, &dialog, "Content-Type: %s\r\nContent-Length: %zu\r\n\r\n%b",
            kContentType, mbuf_get_left(offer), mbuf_buf(offer), mbuf_get_left(offer));
    mem_deref(offer);
    if (err) {
        traceCall(dialog, QStringLiteral("call %1: re-INVITE not sent: %2").arg(dialog.id).arg(err));
        refusedReinvite(dialog, 503);
    }
}

void ackReinvite(SipDialog &dialog, const struct sip_msg *msg)
{
    sip_drequestf(nullptr, dialog.endpoint->sip, false, "ACK", sipsess_dialog(dialog.sess), msg->cseq.num, dialog.auth,
        onAckSend, nullptr, &dialog, "Content-Length: 0\r\n\r\n");
    dialog.ackSequence = msg->cseq.num;
}

// A 2xx: ACKed, and its answer taken. T.38 accepted after the wait ran out, or a 2xx that
// declines the fax stream, leaves the far end on neither the fax nor the sound: it is asked
// back to the sound, as the program was told.
void acceptedReinvite(SipDialog &dialog, const struct sip_msg *msg)
{
    const SipDialog::Asking asked = std::exchange(dialog.asking, SipDialog::Asking::Nothing);
    tmr_cancel(&dialog.answerWait);
    sip_dialog_update(sipsess_dialog(dialog.sess), msg);
    ackReinvite(dialog, msg);
    if (const std::optional<struct sa> target = contactAddress(msg))
        dialog.remoteTarget = target;
    const Unservable unservable = dialog.media.agree(msg, false);
    const bool served = unservable.kind == Unservable::Kind::None;
    if (served && (asked != SipDialog::Asking::T38 || !dialog.gaveUp))
        startMedia(dialog);
    if (asked != SipDialog::Asking::T38 || dialog.media.runsT38())
        return;
    traceCall(dialog,
        dialog.gaveUp
            ? QStringLiteral("call %1: T.38 accepted too late: the far end is asked back to the sound").arg(dialog.id)
            : QStringLiteral("call %1: T.38 not taken: %2").arg(dialog.id).arg(unservable.why));
    if (!dialog.gaveUp)
        postFaxTransport(dialog, false, 488);
    dialog.asking = SipDialog::Asking::Sound;
    sendReinvite(dialog);
}

// No answer in time: the fax stays on the sound. The re-INVITE is cancelled; an answer that
// still comes is taken as acceptedReinvite and refusedReinvite say.
void onT38Unanswered(void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    dialog->gaveUp = true;
    tmr_cancel(&dialog->glareWait);
    dialog->media.withdrawT38();
    postFaxTransport(*dialog, false, 408);
    if (dialog->reinvite)
        sip_request_cancel(dialog->reinvite);
    else
        dialog->asking = SipDialog::Asking::Nothing;
}

void onGlareWaited(void *arg)
{
    auto *dialog = static_cast<SipDialog *>(arg);
    // The far end's own re-INVITE may have moved the call to T.38 meanwhile.
    if (dialog->media.runsT38()) {
        dialog->asking = SipDialog::Asking::Nothing;
        tmr_cancel(&dialog->answerWait);
        return;
    }
    sendReinvite(*dialog);
}

} // namespace

SipDialog::SipDialog(SipAccount &account, int id, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture)
    : loop(account.loop)
    , account(&account)
    , id(id)
    , media(id, std::move(sound), std::move(picture), account.config.t38,
          [loop = account.loop, address = account.config.address](const QString &text) { loop->trace(address, text); })
{
    tmr_init(&offerTimer);
    tmr_init(&answerWait);
    tmr_init(&glareWait);
}

SipDialog::~SipDialog() = default;

int SipDialog::newId()
{
    return gNextCall++;
}

void SipDialog::dial(SipAccount &account, int call, const QByteArray &requestUri,
    const std::optional<struct sa> &nextHop, const std::shared_ptr<SipAudio> &sound, const QByteArray &userUserInfo,
    const std::shared_ptr<SipVideo> &picture)
{
    auto dialog = std::make_unique<SipDialog>(account, call, sound, picture);
    const QByteArray fromName = account.config.displayName.toUtf8();
    const QByteArray headers = userUserInfo.isEmpty() ? QByteArray() : userToUserHeader(userUserInfo);
    struct mbuf *offer = nullptr;
    // libre looks up no names: a named host's request goes by a route to its address.
    const QByteArray route = nextHop ? routeToward(requestUri, *nextHop) : QByteArray();
    const char *routes[] = { route.constData() };
    const SipEndpoint &endpoint = endpointToward(account, nextHop ? nextHop : destinationOf(requestUri));
    const QByteArray fromUri = fromUriOf(account.config, endpoint.local).toUtf8();
    dialog->endpoint = &endpoint;
    dialog->throughAccountServer = goesToAccountServer(requestUri, account);
    int err = dialog->media.open(account, endpoint.local);
    if (!err)
        err = dialog->media.encode(&offer, true);
    if (!err)
        err = sipsess_connect(&dialog->sess, endpoint.sock, requestUri.constData(),
            fromName.isEmpty() ? nullptr : fromName.constData(), fromUri.constData(), account.contactUser.constData(),
            nextHop ? routes : nullptr, nextHop ? 1 : 0, kContentType, offer,
            dialog->throughAccountServer ? accountCredentials : nullptr, &account, false, onOffer, onAnswer, onProgress,
            onEstablished, onInfo, nullptr, onClose, dialog.get(), "%s", headers.constData());
    mem_deref(offer);
    if (err) {
        dialog->media.close();
        traceCall(*dialog, QStringLiteral("INVITE to %1 not sent: %2").arg(QString::fromUtf8(requestUri)).arg(err));
        postEnded(*account.loop, call, account.config.address,
            err == EINVAL ? CEC_DISCONNECT_BADADDRESS : CEC_DISCONNECT_FAILED);
        return;
    }
    account.loop->keep(std::move(dialog));
}

void SipDialog::accept(SipEndpoint &endpoint, const struct sip_msg *msg)
{
    SipAccount &account = *endpoint.account;
    const int address = account.config.address;
    const int call = newId();
    const std::shared_ptr<SipVideo> picture
        = account.config.video && offersVideo(bodyOf(msg)) ? SipAgent::newVideo(call, address) : nullptr;
    auto dialog = std::make_unique<SipDialog>(account, call, SipAgent::newAudio(call, address), picture);
    dialog->incoming = true;
    dialog->endpoint = &endpoint;
    dialog->farEnd = msg->src;
    dialog->remoteTarget = contactAddress(msg);
    dialog->throughAccountServer = comesFromAccountServer(msg, account);
    if (dialog->media.open(account, msg->dst) != 0) {
        sip_treply(nullptr, endpoint.sip, msg, 500, "Server Internal Error");
        return;
    }
    // An INVITE without a description gets our offer in the 200 and its answer in the ACK.
    const bool offered = mbuf_get_left(msg->mb) > 0;
    dialog->offered = offered;
    const QHostAddress source = hostOf(msg->src);
    if (const Unservable unservable = offered ? dialog->media.agree(msg, true) : Unservable {};
        unservable.kind != Unservable::Kind::None) {
        const auto [code, text] = warningOf(unservable.kind);
        sip_treplyf(nullptr, nullptr, endpoint.sip, msg, false, 488, "Not Acceptable Here",
            "Warning: %d %j \"%s\"\r\nContent-Length: 0\r\n\r\n", code, &msg->dst, text);
        traceCall(*dialog, QStringLiteral("INVITE from %1 refused (488): %2").arg(source.toString(), unservable.why));
        dialog->media.close();
        return;
    }
    // The program hears of the call before the 180 is built and sent, so that its ring and
    // answer run meanwhile; its answer waits for the loop's lock, which this holds until the
    // 180 is out.
    SipEvent event;
    event.bytes = userUserInfoOf(msg);
    dialog->unreleased = event.bytes.isEmpty() ? 0 : 1;
    event.kind = SipEvent::Kind::Offered;
    event.audio = dialog->media.sound();
    event.video = dialog->media.picture();
    event.call = call;
    event.address = address;
    event.callerId = callerIdOf(msg);
    event.callerName = textOf(msg->from.dname).remove(u'"');
    event.calledId = unescapedUser(msg->uri.user);
    event.source = source.toString();
    account.loop->post(event);
    struct mbuf *description = nullptr;
    int err = dialog->media.encode(&description, !offered);
    if (!err)
        err = sipsess_accept(&dialog->sess, endpoint.sock, msg, 180, "Ringing", account.contactUser.constData(),
            kContentType, description, nullptr, nullptr, false, onOffer, onAnswer, onEstablished, onInfo, nullptr,
            onClose, dialog.get(), "");
    if (err) {
        mem_deref(description);
        dialog->media.close();
        sip_treply(nullptr, endpoint.sip, msg, 500, "Server Internal Error");
        postEnded(*account.loop, call, address, CEC_DISCONNECT_FAILED);
        return;
    }
    dialog->media.keepRingingDescription(description);
    tmr_start(&dialog->offerTimer, kOfferTimeoutMs, onOfferTimeout, dialog.get());
    // The next call's port is opened once this one is answered or gone: opening it here
    // would hold the loop, which the program's answer waits for.
    account.loop->keep(std::move(dialog));
}

void SipDialog::answer()
{
    if (!incoming)
        return;
    tmr_cancel(&offerTimer);
    struct mbuf *description = media.answerDescription(offered);
    sipsess_answer(sess, 200, "OK", description, "");
    mem_deref(description);
}

void SipDialog::reject(int status)
{
    tmr_cancel(&offerTimer);
    if (incoming)
        sipsess_reject(sess, uint16_t(status), reasonOf(status), nullptr);
    loop->forget(id);
}

void SipDialog::sendUserUserInfo(const QByteArray &bytes)
{
    struct mbuf *body = mbuf_alloc(size_t(bytes.size()) * 2 + 1);
    const QByteArray hex = bytes.toHex();
    int err
        = body ? mbuf_write_mem(body, reinterpret_cast<const uint8_t *>(hex.constData()), size_t(hex.size())) : ENOMEM;
    if (!err) {
        body->pos = 0;
        const QByteArray type = QByteArray(kUserUserInfoType) + '/' + kUserUserInfoSubtype;
        err = sipsess_info(sess, type.constData(), body, onInfoReply, this);
    }
    mem_deref(body);
    if (err) {
        traceCall(*this, QStringLiteral("INFO not sent: %1").arg(err));
        infoSent(*this, false);
    }
}

void SipDialog::requestT38()
{
    if (!account->config.t38) {
        postFaxTransport(*this, false, 0);
        return;
    }
    if (media.runsT38()) {
        postFaxTransport(*this, true, 0);
        return;
    }
    if (!established || asking != Asking::Nothing) {
        // Not up yet, or a re-INVITE of ours (perhaps one given up) still waits for its answer.
        traceCall(*this, QStringLiteral("call %1: T.38 not asked for now").arg(id));
        postFaxTransport(*this, false, 491);
        return;
    }
    asking = Asking::T38;
    gaveUp = false;
    retriedAfterGlare = false;
    answeredChallenge = false;
    tmr_start(&answerWait, kT38AnswerWaitMs, onT38Unanswered, this);
    sendReinvite(*this);
}

void SipDialog::reinviteAnswered(int err, const struct sip_msg *msg)
{
    if (!err && msg->scode < 300) {
        acceptedReinvite(*this, msg);
        return;
    }
    const int status = err ? 408 : msg->scode;
    if ((status == 401 || status == 407) && auth && !answeredChallenge && sip_auth_authenticate(auth, msg) == 0) {
        answeredChallenge = true;
        sendReinvite(*this);
        return;
    }
    if (status == 491 && !retriedAfterGlare && !gaveUp) {
        retriedAfterGlare = true;
        tmr_start(&glareWait, rand_u32() % kMostGlareWaitMs, onGlareWaited, this);
        return;
    }
    refusedReinvite(*this, status);
}

bool SipDialog::ackAgain(const struct sip_msg *msg) const
{
    if (!ack || msg->cseq.num != ackSequence || pl_strcmp(&msg->cseq.met, "INVITE") != 0)
        return false;
    sip_send(endpoint->sip, nullptr, ackTransport, &ackTo, ack);
    return true;
}

void SipDialog::releaseUserUserInfo()
{
    if (unreleased > 0)
        --unreleased;
}

bool SipDialog::holds(const SipAccount &of, const struct sip_msg *msg) const
{
    const struct sip_dialog *dialog = sess ? sipsess_dialog(sess) : nullptr;
    return account == &of && dialog && sip_dialog_cmp(dialog, msg);
}

void SipDialog::close()
{
    tmr_cancel(&offerTimer);
    tmr_cancel(&answerWait);
    tmr_cancel(&glareWait);
    // A re-INVITE still waiting is cancelled and tells nothing more.
    reinvite = static_cast<struct sip_request *>(mem_deref(reinvite));
    ack = static_cast<struct mbuf *>(mem_deref(ack));
    auth = static_cast<struct sip_auth *>(mem_deref(auth));
    sess = static_cast<struct sipsess *>(mem_deref(sess));
    media.close();
    if (incoming)
        account->openSpareRtp();
}

void postEnded(SipLoop &loop, int call, int address, int cause)
{
    SipEvent event;
    event.kind = SipEvent::Kind::Ended;
    event.call = call;
    event.address = address;
    event.cause = cause;
    loop.post(event);
}

} // namespace Tel
