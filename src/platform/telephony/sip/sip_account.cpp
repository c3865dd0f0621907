/*
 * Opens a SIP line's listening endpoints, registers it through one of them and reports the outcome
 * to the program. open() must come first, since registerLine() picks its endpoint from those
 * open() made. Every change of state goes through moveOn(), which looks the step up in one table,
 * sets the state and posts the event, if the step has one, to the loop.
 */
#include "platform/telephony/sip/sip_account.h"

#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_endpoint.h"
#include "platform/telephony/sip/sip_loop.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_registration.h"

#include <cstring>

namespace Tel {

namespace {

constexpr uint32_t kRegistrationSeconds = 600;

using State = SipAccount::State;

enum class AccountStep { Sent, Granted, Refused, TakingBack, TakenBack };

// What the line hears of its registration makes of it, and what the program is told: every
// grant (a refresh's too) and every failure, whatever came before.
struct AccountMove {
    AccountStep heard;
    State to;
    std::optional<SipEvent::Kind> told;
};

// Each step needs a row here: moveOn() silently ignores a step it does not find, leaving the state
// as it was.
constexpr AccountMove kAccountMoves[] = {
    { AccountStep::Sent, State::Registering, SipEvent::Kind::Registering },
    { AccountStep::Granted, State::Registered, SipEvent::Kind::Registered },
    { AccountStep::Refused, State::Failed, SipEvent::Kind::RegistrationFailed },
    { AccountStep::TakingBack, State::Unregistering, std::nullopt },
    { AccountStep::TakenBack, State::Unregistered, std::nullopt },
};

// The event's text is the registrar's reason, as the line's status shows it.
void moveOn(SipAccount &account, AccountStep heard, const QString &text = {})
{
    for (const AccountMove &move : kAccountMoves) {
        if (move.heard != heard)
            continue;
        // The state changes before the event is posted, and also for steps that tell the program
        // nothing.
        account.state = move.to;
        if (!move.told)
            return;
        SipEvent event;
        event.kind = *move.told;
        event.address = account.config.address;
        event.text = text;
        account.loop->post(event);
        return;
    }
}

QByteArray transportParameterOf(SipTransport transport)
{
    switch (transport) {
    case SipTransport::Tcp:
        return ";transport=tcp";
    case SipTransport::Tls:
        return ";transport=tls";
    default:
        // Any other transport adds nothing to the URI, which in SIP then means UDP by default.
        return {};
    }
}

} // namespace

SipAccount::SipAccount(SipLoop &loop, const SipLineConfig &config)
    : loop(&loop)
    , config(config)
{
}

SipAccount::~SipAccount()
{
    close();
}

std::unique_ptr<SipAccount> SipAccount::open(SipLoop &loop, const SipLineConfig &config)
{
    auto account = std::make_unique<SipAccount>(loop, config);
    trustAccountServers(account->config);
    if (config.hasAccount()) {
        const QString server = config.proxy.isEmpty() ? config.registrar : config.proxy;
        // The usual SIP ports, 5061 for TLS and 5060 otherwise, serve as fallback for a server
        // given without one.
        const uint16_t defaultPort = config.transport == SipTransport::Tls ? 5061 : 5060;
        account->server = ipv4AddressOf(hostOf(server), serverPortOf(server, defaultPort));
    }
    account->contactUser = (config.user.isEmpty() ? QStringLiteral("parlomax") : config.user).toUtf8();
    // The first error is kept and skips the remaining addresses, so a line that cannot listen on
    // one of them fails as a whole.
    int err = config.transport == SipTransport::Tls ? verifyingTls(*account) : 0;
    for (const struct sa &local : listenedAddresses(loop, config)) {
        if (!err)
            err = addEndpoint(*account, local);
    }
    // Having no address to listen on counts as an error too; this also guarantees that front()
    // below has an endpoint.
    if (!err && account->endpoints.empty())
        err = EADDRNOTAVAIL;
    if (!err && !config.localAddress.isEmpty())
        account->mediaAddress = sa_in(&account->endpoints.front()->local);
    if (err) {
        loop.trace(config.address,
            QStringLiteral("\"%1\" cannot listen on port %2: %3")
                .arg(config.name)
                .arg(config.port)
                .arg(QString::fromLocal8Bit(strerror(err))));
        // Dropping the account here runs close(), which releases the endpoints and TLS context
        // opened so far.
        return nullptr;
    }
    // Comes after mediaAddress is set, because the sound port is bound with it.
    account->openSpareRtp();
    return account;
}

void SipAccount::registerLine()
{
    if (!config.hasAccount())
        return;
    // The old registration goes before a new one starts, so a line holds one at a time.
    registration.reset();
    const QByteArray transport = transportParameterOf(config.transport);
    SipRegistration::Account request;
    request.registrarUri = "sip:" + config.registrar.toUtf8() + transport;
    const SipEndpoint &endpoint = endpointToward(*this, server);
    request.addressOfRecord = fromUriOf(config, endpoint.local).toUtf8();
    request.displayName = config.displayName.toUtf8();
    request.contactUser = contactUser;
    // With proxy P over TCP the route is "sip:P;transport=tcp;lr". The lr marks loose routing: the
    // request travels via the proxy while its URI still names the registrar.
    if (!config.proxy.isEmpty())
        request.route = "sip:" + config.proxy.toUtf8() + transport + ";lr";
    request.authUser = config.authUser.toUtf8();
    request.password = config.password.toUtf8();
    request.expires = kRegistrationSeconds;
    int err = 0;
    registration = SipRegistration::start(
        endpoint.sip, request, [this](bool registered, const QString &why) { answered(registered, why); }, &err);
    if (registration)
        registering();
    else
        notSent(err);
}

bool SipAccount::unregister(std::function<void()> done)
{
    // Without a registration this is false and done never runs. Otherwise the state becomes
    // Unregistered before done is called, so done sees the finished move.
    const bool sent = registration && registration->unregister([this, done = std::move(done)] {
        takenBack();
        done();
    });
    if (sent)
        takingBack();
    return sent;
}

void SipAccount::openSpareRtp()
{
    // Does nothing while a spare is still held, so it can be called after any call to refill it.
    if (!spareRtp)
        spareRtp = SipRtp::open(config.rtpFirst, config.rtpLast, nullptr, mediaAddress);
}

void SipAccount::close()
{
    // The registration was started on an endpoint's SIP stack, so it goes before the endpoints,
    // and the TLS context goes last. mem_deref() returns null, which clears the pointer and lets
    // the destructor call close() again after an explicit one.
    spareRtp.reset();
    registration.reset();
    endpoints.clear();
    tls = static_cast<struct tls *>(mem_deref(tls));
}

void SipAccount::registering()
{
    moveOn(*this, AccountStep::Sent);
}

void SipAccount::answered(bool registered, const QString &why)
{
    if (registered)
        moveOn(*this, AccountStep::Granted, QStringLiteral("registered at %1").arg(config.registrar));
    else
        moveOn(*this, AccountStep::Refused, why);
}

void SipAccount::notSent(int err)
{
    // Shares the step of a refusal, so the program hears RegistrationFailed either way and only
    // the text tells them apart.
    moveOn(*this, AccountStep::Refused,
        QStringLiteral("REGISTER not sent: %1").arg(QString::fromLocal8Bit(strerror(err))));
}

void SipAccount::takingBack()
{
    moveOn(*this, AccountStep::TakingBack);
}

void SipAccount::takenBack()
{
    moveOn(*this, AccountStep::TakenBack);
}

} // namespace Tel
