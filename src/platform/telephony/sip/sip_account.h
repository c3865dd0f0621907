#pragma once
// A SIP line in the agent's thread: its endpoints, its registration with its registrar and the
// next call's spare sound port. What the line hears of its registration moves it from state to
// state, and each move tells the program what it needs to know.

#include "platform/telephony/sip/sip_line_config.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <re.h>

namespace Tel {

class SipLoop;
class SipRegistration;
class SipRtp;
struct SipEndpoint;

struct SipAccount {
    enum class State {
        Idle, // nothing sent: a line without an account, or one not registered yet
        Registering, // a REGISTER went out; the registrar has not answered yet
        Registered, // the registrar granted the registration (a refresh grants it again)
        Failed, // refused, unanswered, not sent, or run out unrefreshed: the program tries again
        Unregistering, // the line takes its registration back at the end
        Unregistered, // the registrar answered the un-REGISTER, or it failed
    };

    SipLoop *loop = nullptr;
    SipLineConfig config;
    QByteArray contactUser;
    // The machine's own address and the loopback address, or the line's configured address
    // alone; an address a peer is reached from besides is added when first needed.
    std::vector<std::unique_ptr<SipEndpoint>> endpoints;
    std::unique_ptr<SipRegistration> registration;
    std::optional<struct sa> server; // where the REGISTER goes: the proxy, else the registrar
    struct tls *tls = nullptr;
    // The configured address, which the media sockets send from too; 0: each packet leaves
    // from the address of the interface toward its peer.
    quint32 mediaAddress = 0;
    // The next call's sound port, opened while the line waits so that an INVITE finds it
    // (an INVITE while a call is ringing opens its own).
    std::unique_ptr<SipRtp> spareRtp;
    State state = State::Idle;

    SipAccount(SipLoop &loop, const SipLineConfig &config);
    SipAccount(const SipAccount &) = delete;
    SipAccount &operator=(const SipAccount &) = delete;
    ~SipAccount();

    // Listens where the line is configured to; nullptr, traced, when it cannot.
    static std::unique_ptr<SipAccount> open(SipLoop &loop, const SipLineConfig &config);
    // Registers the line with its registrar, again after a failure. The registration refreshes
    // itself before it expires; a refusal or silence ends it and the program's timer asks for
    // the next attempt.
    void registerLine();
    // Takes a granted registration back (answering the registrar's challenge); done runs once
    // the registrar answered. False when there is nothing to take back.
    bool unregister(std::function<void()> done);
    void openSpareRtp();
    void close();

    // The moves, as the line hears of its registration.
    void registering();
    // The registration's outcome: granted, or refused, unanswered or run out with the reason.
    void answered(bool registered, const QString &why);
    void notSent(int err);
    void takingBack();
    void takenBack();
};

} // namespace Tel
