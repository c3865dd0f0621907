#pragma once
// The fax modem of a SIP line's pass-through call: AT command lines in, result lines out, as
// a modem line's data modem answers them. "ATA" takes the fax on the call that rings or is up,
// "ATD" dials the destination over SIP; once connected the SIP agent carries the attached
// endpoint on the call (G.711 until the media moves to T.38).

#include "platform/fax/fax_endpoint.h"
#include "platform/fax/fax_modem.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace Tel {

class SipCall;

class SipFaxModem : public Fax::Modem {
    Q_OBJECT
public:
    explicit SipFaxModem(const std::shared_ptr<SipCall> &call);
    ~SipFaxModem() override;

    void command(const QString &line) override;
    void attachEndpoint(Fax::Endpoint *endpoint) override;
    void close() override;
    bool isClosed() const { return m_step == Step::Closed; }

    // From the call. The far end answered the modem's dial.
    void farEndAnswered();
    // The SIP call ended with the cause: true when that was the modem's dial failing, which
    // the modem answers with its result line while the data call stays off hook.
    bool dialEnded(int cause);
    // The call has gone: the fax ends as a dropped call.
    void callEnded();
    void answerToneHeard();
    bool carriesFax() const { return m_carrying; }

    // The result line of a dial that ended with the call's cause (CEC_*).
    static QString resultOfCause(int cause);
    // What a dial string reaches: a station's address (StationAddress::isAddress) as given,
    // a dial string of digits the number it dials without its mode letter and pauses; any
    // other text is the destination as given, which the line's destination rules refuse.
    static QString destinationOfDialString(const QString &dialString);

private:
    enum class Step { Idle, Dialling, Connected, Closed };

    std::weak_ptr<SipCall> m_call;
    int m_callId;
    Step m_step = Step::Idle;
    bool m_answering = false;
    bool m_carrying = false;
    bool m_t38Asked = false;
    QPointer<Fax::Endpoint> m_endpoint;

    void post(const QString &text);
    void answer();
    void dial(const QString &dialString);
    void hangUpDial();
    void connected();
    void carryEndpoint();
    void letGoOfEndpoint();
    void askForT38();
};

// The modem of the SIP line's live pass-through call, made at the first request and deleted
// with its call; nullptr when the line has none.
SipFaxModem *openSipFaxModem(int address);

} // namespace Tel
