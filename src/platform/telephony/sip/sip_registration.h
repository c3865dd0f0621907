#pragma once
// A SIP line's registration with its registrar, in the SIP agent's thread: the REGISTER,
// its refresh before the registration expires and the un-REGISTER at the end. Every REGISTER
// answers the registrar's digest challenge once, and again only when the registrar says the
// nonce was stale: a second challenge to the same credentials is a refusal. A 200 that grants
// no time is a refusal too. Every grant is refreshed before it runs out, and one that runs out
// unrefreshed ends the registration.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct sip;

namespace Tel {

class SipRegistration {
public:
    struct Account {
        QByteArray registrarUri; // the REGISTER's request URI
        QByteArray addressOfRecord; // To and From
        QByteArray displayName;
        QByteArray contactUser;
        QByteArray route; // a proxy's URI; empty without one
        QByteArray authUser;
        QByteArray password;
        uint32_t expires = 600; // what the line asks for, in seconds
    };
    // Registered, or refused or unanswered with the reason; after a refusal nothing more is
    // sent until the line asks again.
    using Outcome = std::function<void(bool registered, const QString &why)>;

    // Sends the first REGISTER; nullptr with *error set when it cannot be sent.
    static std::unique_ptr<SipRegistration> start(
        struct sip *stack, const Account &account, Outcome outcome, int *error);
    ~SipRegistration();

    bool isRegistered() const;
    // Takes the registration back (expires=0); done runs once the registrar answered or the
    // request failed. False when the line is not registered: nothing is sent.
    bool unregister(std::function<void()> done);

    struct Private;

private:
    explicit SipRegistration(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace Tel
