/*
 * Drives a fax over a SIP call from AT commands. A dial moves the modem from idle to dialling, and
 * the call then reports that the far end answered or that the dial ended; an answer command skips
 * the dialling. Both ways meet in connected(), which hands the attached endpoint to the SIP agent.
 * The step decides what counts: an event that does not fit it is ignored, and a dial or answer
 * command gets ERROR. The endpoint is taken back from the agent before it is replaced or
 * terminated.
 */
#include "platform/telephony/sip/sip_fax_modem.h"

#include "core/station_address.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/sim_provider.h"
#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_call.h"

#include <QRegularExpression>
#include <QTimer>

namespace Tel {

namespace {

// The result lines of the dials the far end did not answer; every other end is NO CARRIER.
const struct {
    int cause;
    const char *result;
} kDialResults[] = {
    { CEC_DISCONNECT_BUSY, "BUSY" },
    { CEC_DISCONNECT_NOANSWER, "NO ANSWER" },
};

} // namespace

// Keeps the call's id beside the weak pointer, so the agent can still be told to let go once the
// call itself is destroyed.
SipFaxModem::SipFaxModem(const std::shared_ptr<SipCall> &call)
    : m_call(call)
    , m_callId(call->m_id)
{
}

SipFaxModem::~SipFaxModem()
{
    letGoOfEndpoint();
}

QString SipFaxModem::resultOfCause(int cause)
{
    for (const auto &entry : kDialResults) {
        if (entry.cause == cause)
            return QString::fromLatin1(entry.result);
    }
    return QStringLiteral("NO CARRIER");
}

QString SipFaxModem::destinationOfDialString(const QString &dialString)
{
    QString text = dialString.trimmed();
    if (StationAddress::isAddress(text) || !DataModem::isDialString(text))
        return text;
    if (text.startsWith(QLatin1Char('T'), Qt::CaseInsensitive)
        || text.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
        text.remove(0, 1);
    // Mode letters, pauses and waits can stand anywhere among the digits: T9,,5551234 becomes
    // 95551234. A station address has already returned, so its letters are not stripped.
    static const QRegularExpression modifiers(QStringLiteral("[,WwPpTt!@]"));
    return text.remove(modifiers);
}

void SipFaxModem::post(const QString &text)
{
    // Queued on the event loop, so the listener hears the result after command() has returned; a
    // modem deleted before then emits nothing.
    QTimer::singleShot(0, this, [this, text] { emit resultLine(text); });
}

void SipFaxModem::command(const QString &line)
{
    const QString text = line.trimmed();
    if (const auto call = m_call.lock())
        noteModemCommand(call->m_address, text);
    const AtLine command = readAtLine(text);
    switch (command.kind) {
    case AtLine::Kind::Answer:
        return answer();
    case AtLine::Kind::Dial:
        return dial(command.dialString);
    case AtLine::Kind::HangUp:
        hangUpDial();
        return post(QStringLiteral("OK"));
    case AtLine::Kind::Settings:
        return post(QStringLiteral("OK"));
    case AtLine::Kind::Unknown:
        break;
    }
    post(QStringLiteral("ERROR"));
}

// The fax is taken on a call whose far end is there: one the line answered, or one it made.
void SipFaxModem::answer()
{
    const auto call = m_call.lock();
    if (m_step != Step::Idle || !call)
        return post(QStringLiteral("ERROR"));
    if (!call->hasFarEnd())
        return post(QStringLiteral("NO CARRIER"));
    // Set before connected(), which reads it to ask for T.38 without waiting for an answer tone.
    m_answering = true;
    connected();
}

void SipFaxModem::dial(const QString &dialString)
{
    const auto call = m_call.lock();
    if (m_step != Step::Idle || !call || !call->waitsForModemDial())
        return post(QStringLiteral("ERROR"));
    if (!call->dialByModem(destinationOfDialString(dialString)))
        return post(QStringLiteral("ERROR"));
    m_step = Step::Dialling;
}

void SipFaxModem::hangUpDial()
{
    if (m_step != Step::Dialling)
        return;
    // Idle first: if the hang-up makes the call report the end of the dial, dialEnded() finds none
    // and adds no result line of its own.
    m_step = Step::Idle;
    if (const auto call = m_call.lock())
        call->hangUpModemDial();
}

void SipFaxModem::farEndAnswered()
{
    if (m_step != Step::Dialling)
        return;
    // The sender asks for T.38 once the far end's answer tone says a fax machine is there.
    if (const auto call = m_call.lock(); call && call->m_audio)
        call->m_audio->setAnswerToneWatch(true);
    connected();
}

bool SipFaxModem::dialEnded(int cause)
{
    if (m_step != Step::Dialling)
        return false;
    m_step = Step::Idle;
    post(resultOfCause(cause));
    return true;
}

void SipFaxModem::connected()
{
    m_step = Step::Connected;
    post(QStringLiteral("CONNECT"));
    carryEndpoint();
    if (m_answering)
        askForT38();
}

void SipFaxModem::answerToneHeard()
{
    if (m_step == Step::Connected && !m_answering)
        askForT38();
}

// Asks at most once in the modem's life, however often the tone is heard.
void SipFaxModem::askForT38()
{
    if (!std::exchange(m_t38Asked, true))
        SipAgent::instance().requestT38(m_callId);
}

// Called on connecting and on attaching, as either may come first; the later one starts the
// carrying.
void SipFaxModem::carryEndpoint()
{
    if (m_step != Step::Connected || !m_endpoint || m_carrying)
        return;
    m_carrying = true;
    SipAgent::instance().carryFax(m_callId, m_endpoint);
}

// Returns once the agent's thread no longer touches the endpoint.
void SipFaxModem::letGoOfEndpoint()
{
    if (std::exchange(m_carrying, false))
        SipAgent::instance().carryFax(m_callId, nullptr);
}

void SipFaxModem::attachEndpoint(Fax::Endpoint *endpoint)
{
    letGoOfEndpoint();
    m_endpoint = endpoint;
    carryEndpoint();
}

void SipFaxModem::callEnded()
{
    if (m_step == Step::Closed)
        return;
    letGoOfEndpoint();
    m_step = Step::Idle;
    if (m_endpoint)
        m_endpoint->terminate();
}

void SipFaxModem::close()
{
    if (m_step == Step::Closed)
        return;
    letGoOfEndpoint();
    hangUpDial();
    // Only after hangUpDial(), which does nothing unless the step is still Dialling.
    m_step = Step::Closed;
    if (m_endpoint)
        m_endpoint->terminate();
}

SipFaxModem *openSipFaxModem(int address)
{
    const auto call = sipFaxCallOf(address);
    return call ? call->faxModem() : nullptr;
}

} // namespace Tel
