#pragma once
// The SIP user agents of the SIP lines. libre runs in one thread of its own: every call into
// libre happens there, the program's thread reaches it through a message queue, and what
// happens on the lines comes back posted to the program's thread.

#include "platform/telephony/sip/sip_line_config.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Tel {

// What a line saw; cause is a CEC_* value.
struct SipEvent {
    enum class Kind {
        Offered, // an INVITE the line accepted: it is ringing
        Progress, // the far end of an outgoing call rings
        Answered, // the call is up
        Ended, // the call ended with the cause
        Refused, // an INVITE from an address the line does not take calls from (403)
        Trace, // a line of the "tapi" trace
    };
    Kind kind = Kind::Trace;
    int call = 0;
    int address = 0;
    int cause = 0;
    QString callerId;
    QString callerName;
    QString calledId;
    QString source;
    QString text;
    QByteArray bytes;
};

class SipAgentLoop;

class SipAgent : public QObject {
public:
    static SipAgent &instance();
    ~SipAgent() override;

    // Starts the lines in the agent's thread and returns once they listen (or failed, which
    // is traced); the running lines end first.
    void start(const QList<SipLineConfig> &lines);
    void stop();
    bool isRunning() const { return bool(m_loop); }
    // Where the events go, on the program's thread.
    void setEventHandler(std::function<void(const SipEvent &)> handler) { m_handler = std::move(handler); }

    int newCall();
    void dial(int call, int address, const QString &requestUri);
    void answer(int call);
    // An offered call refused with the status (603 rejected, 486 busy).
    void reject(int call, int status);
    // CANCEL or BYE as the call stands.
    void hangUp(int call);

    // From the agent's thread.
    void post(const SipEvent &event);

private:
    SipAgent() = default;
    std::unique_ptr<SipAgentLoop> m_loop;
    std::function<void(const SipEvent &)> m_handler;
};

} // namespace Tel
