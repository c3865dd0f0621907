#include "platform/telephony/sip/sip_registration.h"

#include <re.h>

#include <algorithm>
#include <cstring>

namespace Tel {

namespace {

// A refresh leaves a tenth of the grant before it lapses, and at least this long (or half of a
// shorter grant): time for the registrar's challenge, its answer, and a retransmission.
constexpr uint64_t kRefreshLeadMs = 5000;
// A registrar that calls every answer stale would otherwise be answered without end.
constexpr int kMaxStaleAnswersPerRegister = 3;

bool isStaleChallenge(const struct sip_hdr *header, const struct sip_msg *, void *arg)
{
    struct httpauth_digest_chall challenge;
    if (httpauth_digest_challenge_decode(&challenge, &header->val) == 0 && pl_isset(&challenge.stale)
        && pl_strcasecmp(&challenge.stale, "true") == 0)
        *static_cast<bool *>(arg) = true;
    return false;
}

// Whether the registrar asks again only because the nonce the answer used has expired.
bool saysStale(const struct sip_msg *msg)
{
    bool stale = false;
    sip_msg_hdr_apply(msg, true, SIP_HDR_WWW_AUTHENTICATE, isStaleChallenge, &stale);
    sip_msg_hdr_apply(msg, true, SIP_HDR_PROXY_AUTHENTICATE, isStaleChallenge, &stale);
    return stale;
}

struct ContactSearch {
    const char *user;
    const struct sa *local;
    uint32_t seconds = 0;
    bool found = false;
};

bool isOurContact(const struct sip_hdr *header, const struct sip_msg *, void *arg)
{
    auto *search = static_cast<ContactSearch *>(arg);
    struct sip_addr contact;
    struct sa host;
    struct pl expires;
    if (sip_addr_decode(&contact, &header->val) != 0 || pl_strcmp(&contact.uri.user, search->user) != 0
        || sa_set(&host, &contact.uri.host, contact.uri.port) != 0 || !sa_cmp(&host, search->local, SA_ALL)
        || msg_param_decode(&contact.params, "expires", &expires) != 0)
        return false;
    search->seconds = pl_u32(&expires);
    search->found = true;
    return true;
}

QString failureReasonOf(int err, const struct sip_msg *msg)
{
    if (msg && msg->scode >= 300)
        return QStringLiteral("%1 %2").arg(msg->scode).arg(QString::fromUtf8(msg->reason.p, int(msg->reason.l)));
    return err == ETIMEDOUT ? QStringLiteral("no answer") : QString::fromLocal8Bit(strerror(err));
}

} // namespace

struct SipRegistration::Private {
    struct sip *stack = nullptr;
    struct sip_dialog *dialog = nullptr;
    struct sip_auth *auth = nullptr;
    struct sip_request *request = nullptr;
    struct tmr refresh { };
    struct tmr lapse { }; // the end of the last grant
    Account account;
    Outcome outcome;
    std::function<void()> unregistered;
    struct sa local { }; // where the REGISTER left from: its Contact
    enum sip_transp transport = SIP_TRANSP_UDP;
    uint32_t expires = 0; // of the REGISTER in flight
    bool registered = false;
    bool challengeAnswered = false; // the REGISTER in flight carries credentials
    int staleAnswers = 0;
    bool minimumTaken = false; // a 423's Min-Expires was taken once

    ~Private()
    {
        tmr_cancel(&refresh);
        tmr_cancel(&lapse);
        mem_deref(request);
        mem_deref(auth);
        mem_deref(dialog);
        mem_deref(stack);
    }

    // A REGISTER of its own (not the answer to a challenge): it may answer one.
    int registerFor(uint32_t seconds)
    {
        expires = seconds;
        challengeAnswered = false;
        staleAnswers = 0;
        minimumTaken = false;
        sip_auth_reset(auth);
        return send();
    }

    int send()
    {
        request = static_cast<struct sip_request *>(mem_deref(request));
        return sip_drequestf(
            &request, stack, true, "REGISTER", dialog, 0, auth, onSend, onResponse, this, "Content-Length: 0\r\n\r\n");
    }

    static int onSend(enum sip_transp transport, const struct sa *source, const struct sa *, struct mbuf *mb, void *arg)
    {
        auto *d = static_cast<Private *>(arg);
        d->local = *source;
        d->transport = transport;
        return mbuf_printf(mb, "Contact: <sip:%s@%J%s>;expires=%u\r\n", d->account.contactUser.constData(), source,
            sip_transp_param(transport), d->expires);
    }

    static void onResponse(int err, const struct sip_msg *msg, void *arg)
    {
        if (!err && msg && msg->scode < 200)
            return;
        static_cast<Private *>(arg)->answered(err, msg);
    }

    void answered(int err, const struct sip_msg *msg)
    {
        if (!err && msg && msg->scode < 300) {
            accepted(msg);
            return;
        }
        if (!err && msg && (msg->scode == 401 || msg->scode == 407) && answerChallenge(msg))
            return;
        if (!err && msg && msg->scode == 423 && takeMinimum(msg))
            return;
        failed(failureReasonOf(err, msg));
    }

    // The first challenge of a REGISTER is answered, and a stale one again with its new nonce.
    bool answerChallenge(const struct sip_msg *msg)
    {
        if (challengeAnswered) {
            if (!saysStale(msg) || staleAnswers >= kMaxStaleAnswersPerRegister)
                return false;
            ++staleAnswers;
        }
        // Each challenge brings its own nonce: the credentials are computed for it afresh.
        sip_auth_reset(auth);
        if (sip_auth_authenticate(auth, msg) != 0)
            return false;
        challengeAnswered = true;
        return send() == 0;
    }

    bool takeMinimum(const struct sip_msg *msg)
    {
        const struct sip_hdr *minimum = sip_msg_hdr(msg, SIP_HDR_MIN_EXPIRES);
        if (!minimum || minimumTaken || expires == 0 || pl_u32(&minimum->val) == 0)
            return false;
        minimumTaken = true;
        account.expires = pl_u32(&minimum->val);
        expires = account.expires;
        challengeAnswered = false;
        sip_auth_reset(auth);
        return send() == 0;
    }

    void accepted(const struct sip_msg *msg)
    {
        if (expires == 0) {
            registered = false;
            finishUnregistering();
            return;
        }
        // A grant of no time is a registration the registrar took back at once.
        const uint32_t granted = grantedSeconds(msg);
        if (granted == 0) {
            failed(QStringLiteral("%1 %2 granting 0 seconds")
                       .arg(msg->scode)
                       .arg(QString::fromUtf8(msg->reason.p, int(msg->reason.l))));
            return;
        }
        registered = true;
        tmr_start(&refresh, refreshDelayMs(granted), onRefresh, this);
        tmr_start(&lapse, uint64_t(granted) * 1000, onLapse, this);
        outcome(true, QString());
    }

    // Always before the grant runs out: a Min-Expires in a 200 (a registrar's mistake) does not
    // put the refresh past the grant.
    static uint64_t refreshDelayMs(uint32_t granted)
    {
        const uint64_t grantMs = uint64_t(granted) * 1000;
        const uint64_t lead = std::max(grantMs / 10, std::min(grantMs / 2, kRefreshLeadMs));
        return grantMs - lead;
    }

    // The refresh went unanswered until the grant ran out: the line is no longer registered,
    // though the refresh may still be answered.
    static void onLapse(void *arg)
    {
        auto *d = static_cast<Private *>(arg);
        d->registered = false;
        d->outcome(false, QStringLiteral("the registration ran out unrefreshed"));
    }

    // The registrar's time for this Contact, else its Expires, else what was asked.
    uint32_t grantedSeconds(const struct sip_msg *msg) const
    {
        ContactSearch search { account.contactUser.constData(), &local };
        sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT, isOurContact, &search);
        if (search.found)
            return search.seconds;
        return pl_isset(&msg->expires) ? pl_u32(&msg->expires) : expires;
    }

    static void onRefresh(void *arg)
    {
        auto *d = static_cast<Private *>(arg);
        if (const int err = d->registerFor(d->account.expires); err != 0)
            d->failed(failureReasonOf(err, nullptr));
    }

    void failed(const QString &why)
    {
        tmr_cancel(&refresh);
        tmr_cancel(&lapse);
        if (expires == 0) {
            finishUnregistering();
            return;
        }
        registered = false;
        outcome(false, why);
    }

    // The last thing done in a handler: what runs may end this registration.
    void finishUnregistering()
    {
        if (auto done = std::exchange(unregistered, nullptr))
            done();
    }
};

std::unique_ptr<SipRegistration> SipRegistration::start(
    struct sip *stack, const Account &account, Outcome outcome, int *error)
{
    auto d = std::make_unique<Private>();
    d->stack = static_cast<struct sip *>(mem_ref(stack));
    d->account = account;
    d->outcome = std::move(outcome);
    tmr_init(&d->refresh);
    tmr_init(&d->lapse);
    const char *route = account.route.constData();
    int err = sip_dialog_alloc(&d->dialog, account.registrarUri.constData(), account.addressOfRecord.constData(),
        account.displayName.isEmpty() ? nullptr : account.displayName.constData(), account.addressOfRecord.constData(),
        account.route.isEmpty() ? nullptr : &route, account.route.isEmpty() ? 0 : 1);
    if (!err)
        err = sip_auth_alloc(
            &d->auth,
            [](char **user, char **password, const char *, void *arg) {
                const auto *account = static_cast<const Account *>(arg);
                const int err = str_dup(user, account->authUser.constData());
                return err ? err : str_dup(password, account->password.constData());
            },
            &d->account, false);
    if (!err)
        err = d->registerFor(account.expires);
    if (error)
        *error = err;
    return err ? nullptr : std::unique_ptr<SipRegistration>(new SipRegistration(std::move(d)));
}

SipRegistration::SipRegistration(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

SipRegistration::~SipRegistration() = default;

bool SipRegistration::isRegistered() const
{
    return d->registered;
}

bool SipRegistration::unregister(std::function<void()> done)
{
    if (!d->registered)
        return false;
    tmr_cancel(&d->refresh);
    tmr_cancel(&d->lapse);
    d->unregistered = std::move(done);
    if (d->registerFor(0) != 0) {
        d->unregistered = nullptr;
        return false;
    }
    return true;
}

} // namespace Tel
