#pragma once
// A modem that carries a fax call: AT command lines in, result lines out, and once it has
// connected the call's audio to and from the endpoint attached to it. The telephony layer
// provides the modems; the fax engine reaches them through the opener it is given.

#include <QObject>
#include <QString>

#include <functional>

namespace Fax {

class Endpoint;

class Modem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // One command line; its result line follows from the event loop.
    virtual void command(const QString &line) = 0;
    // The endpoint that speaks on the line while the modem is connected (not owned). The
    // modem may drive it on a thread of its own (a SIP line: the agent's media thread); once
    // attachEndpoint(nullptr) or close() has returned, and before the modem is destroyed, it
    // no longer calls the endpoint it had and is inside none of its calls, so its owner may
    // delete it. The owner detaches an endpoint before it deletes it.
    virtual void attachEndpoint(Endpoint *endpoint) = 0;
    // On hook for good: an attached endpoint's fax ends as a dropped call, and the modem lets
    // go of it as attachEndpoint(nullptr) does.
    virtual void close() = 0;

signals:
    void resultLine(const QString &text);
};

// The modem of the data call whose port handle is given, or nullptr when there is none.
using ModemOpener = std::function<Modem *(quint32 portHandle)>;

} // namespace Fax
