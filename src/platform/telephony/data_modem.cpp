#include "platform/telephony/data_modem.h"

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/sim_link.h"
#include "platform/telephony/sim_provider.h"
#include "platform/telephony/sip/sip_fax_modem.h"

#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace Tel {

namespace {

int gAliveModems = 0;

// The settings an "AT" line may carry: each command with the digits it takes (none: no digit).
const struct {
    const char *command;
    const char *values;
} kSettings[] = {
    { "&F", "" },
    { "&C", "01" },
    { "&D", "0123" },
    { "Z", "" },
    { "E", "01" },
    { "V", "01" },
    { "Q", "01" },
    { "X", "01234" },
    { "M", "0123" },
    { "L", "0123" },
};

// Reads one setting at position *at; false when none matches there.
bool readSetting(const QString &rest, int *at)
{
    static const QRegularExpression sRegister(QStringLiteral("S\\d+=\\d+"));
    const auto match
        = sRegister.match(rest, *at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (match.hasMatch()) {
        *at += int(match.capturedLength());
        return true;
    }
    for (const auto &setting : kSettings) {
        const QLatin1String command(setting.command);
        if (!QStringView(rest).mid(*at).startsWith(command))
            continue;
        const int next = *at + int(command.size());
        const QLatin1String values(setting.values);
        if (values.isEmpty()) {
            *at = next;
            return true;
        }
        if (next < rest.size() && values.contains(rest.at(next))) {
            *at = next + 1;
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

DataModem::DataModem(std::weak_ptr<SimCall> call)
    : m_call(std::move(call))
{
    ++gAliveModems;
}

DataModem::~DataModem()
{
    --gAliveModems;
}

int DataModem::aliveCount()
{
    return gAliveModems;
}

// Commands are read without regard to case or blanks, as modems do.
// A ";" (stay in command mode) is not among them: this modem only dials fax calls. Nor is a
// station's address, which only a SIP line reaches: it is answered ERROR, and the fax engine
// says the line cannot dial it.
bool DataModem::isDialString(const QString &text)
{
    static const QRegularExpression allowed(QStringLiteral("^[0-9*#,+WwPpTt!@ABCD]*$"));
    return allowed.match(text).hasMatch();
}

bool DataModem::isSettingsLine(const QString &line)
{
    QString text = line.toUpper();
    text.remove(QLatin1Char(' '));
    if (!text.startsWith(QLatin1String("AT")))
        return false;
    int at = 2;
    while (at < text.size()) {
        if (!readSetting(text, &at))
            return false;
    }
    return true;
}

std::shared_ptr<SimCall> DataModem::liveCall() const
{
    auto call = m_call.lock();
    return call && !m_closed && call->m_state == CS_CONNECTED ? call : nullptr;
}

void DataModem::post(const QString &text)
{
    QTimer::singleShot(0, this, [this, text] { emit resultLine(text); });
}

AtLine readAtLine(const QString &text)
{
    QString upper = text.toUpper();
    upper.remove(QLatin1Char(' '));
    if (upper == QLatin1String("ATA"))
        return { AtLine::Kind::Answer, {} };
    if (upper.startsWith(QLatin1String("ATD")))
        return { AtLine::Kind::Dial, text.mid(text.indexOf(QLatin1Char('D'), 0, Qt::CaseInsensitive) + 1).trimmed() };
    if (upper == QLatin1String("ATH") || upper == QLatin1String("ATH0"))
        return { AtLine::Kind::HangUp, {} };
    return { DataModem::isSettingsLine(upper) ? AtLine::Kind::Settings : AtLine::Kind::Unknown, {} };
}

void noteModemCommand(int address, const QString &text)
{
    Provider &provider = Provider::instance();
    provider.record(provider.m_log.modemCommands, { address, text });
    provider.tell(address, QStringLiteral("modem"), text);
}

void DataModem::command(const QString &line)
{
    const QString text = line.trimmed();
    if (auto call = m_call.lock())
        noteModemCommand(call->m_address, text);
    const AtLine command = readAtLine(text);
    switch (command.kind) {
    case AtLine::Kind::Answer:
        return answer();
    case AtLine::Kind::Dial:
        return dial(QString(command.dialString).remove(QLatin1Char(' ')));
    case AtLine::Kind::HangUp:
        m_connected = false;
        m_dialling = false;
        stopRinging();
        return post(QStringLiteral("OK"));
    case AtLine::Kind::Settings:
        return post(QStringLiteral("OK"));
    case AtLine::Kind::Unknown:
        break;
    }
    post(QStringLiteral("ERROR"));
}

void DataModem::answer()
{
    if (!liveCall() || m_connected || m_dialling)
        return post(QStringLiteral("ERROR"));
    m_connected = true;
    startWaitingFax();
    post(QStringLiteral("CONNECT"));
}

// A manual receive: the program's own data call without a destination reaches the machine
// waiting on the line.
void DataModem::startWaitingFax()
{
    const auto call = liveCall();
    SimLine *line = call ? Provider::instance().line(call->m_address) : nullptr;
    if (!line || !call->m_outgoing || !call->m_destination.isEmpty() || line->waitingFaxFile.isEmpty())
        return;
    call->startFaxLink(std::make_unique<SimFaxMachine>(
        call->m_address, SimFaxMachine::Role::Sending, line->waitingFaxFile, line->waitingFaxIdent));
    line->waitingFaxFile.clear();
    line->waitingFaxIdent.clear();
}

// The dial mode letter (T or P) is not part of the number the far end is reached at. The
// number after the last pause that is another line's reaches that line; any other number
// meets the line's outgoing fate.
void DataModem::dial(const QString &dialString)
{
    const auto call = liveCall();
    QString number = plainDialNumber(dialString);
    if (!call || !call->m_outgoing || m_connected || m_dialling || !isDialString(number))
        return post(QStringLiteral("ERROR"));
    if (number.startsWith(QLatin1Char('T'), Qt::CaseInsensitive)
        || number.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
        number.remove(0, 1);
    Provider &provider = Provider::instance();
    provider.record(provider.m_log.dialled, { call->m_address, number, false });
    provider.tell(call->m_address, QStringLiteral("dial"), number);
    m_dialling = true;
    if (const int called = provider.addressOfNumber(number.mid(number.lastIndexOf(QLatin1Char(',')) + 1)))
        return dialLine(called);
    const SimLine *line = provider.line(call->m_address);
    const SimDriver::Fate fate = line ? line->outgoingFate : SimDriver::Fate::Rejected;
    const qint64 delayMs = fate == SimDriver::Fate::Answer ? line->answerAfterMs
        : fate == SimDriver::Fate::NoAnswer                ? kFarEndNoAnswerMs
                                                           : kFarEndDialMs;
    QPointer<DataModem> self(this);
    provider.after(delayMs, [self, fate, number] {
        if (!self || !self->m_dialling)
            return;
        self->m_dialling = false;
        switch (fate) {
        case SimDriver::Fate::Answer:
            return self->dialOutcome(number);
        case SimDriver::Fate::Busy:
            return self->post(QStringLiteral("BUSY"));
        case SimDriver::Fate::NoAnswer:
            return self->post(QStringLiteral("NO ANSWER"));
        case SimDriver::Fate::Rejected:
        case SimDriver::Fate::Refused:
            return self->post(QStringLiteral("NO CARRIER"));
        }
    });
}

// Another line of the program rings with the calling line's number as its caller ID. A line
// that has a call is busy; one that has not answered when the far end's ring time is over
// (or that ends the call unanswered) gives NO ANSWER.
void DataModem::dialLine(int called)
{
    Provider &provider = Provider::instance();
    QPointer<DataModem> self(this);
    const auto finish = [self](const QString &result) {
        if (!self || !self->m_dialling)
            return;
        self->m_dialling = false;
        self->stopRinging();
        self->post(result);
    };
    const SimLine *calling = provider.line(liveCall()->m_address);
    const CallPtr ringing
        = provider.hasLiveCall(called) ? nullptr : SimDriver::ring(called, calling ? calling->number : QString());
    if (!ringing) {
        provider.after(kFarEndDialMs, [finish] { finish(QStringLiteral("BUSY")); });
        return;
    }
    m_ringing = std::static_pointer_cast<SimCall>(ringing);
    SimDriver::whenAnsweredOrEnded(ringing, [self, finish](bool answered) {
        if (answered && self && self->m_dialling)
            self->lineAnswered();
        else
            finish(QStringLiteral("NO ANSWER"));
    });
    provider.after(kFarEndNoAnswerMs, [finish] { finish(QStringLiteral("NO ANSWER")); });
}

void DataModem::lineAnswered()
{
    m_dialling = false;
    const auto call = liveCall();
    const auto answered = std::exchange(m_ringing, {}).lock();
    if (!call || !answered || !answered->isLive()) {
        if (answered)
            answered->farEndHangUp();
        return post(QStringLiteral("NO CARRIER"));
    }
    call->startLineLink(answered);
    m_connected = true;
    post(QStringLiteral("CONNECT"));
}

// The caller gives up on a line still ringing.
void DataModem::stopRinging()
{
    const auto ringing = std::exchange(m_ringing, {}).lock();
    if (ringing && ringing->m_state == CS_OFFERING)
        ringing->farEndHangUp();
}

// A driver fax machine answers; its ident is the number after the last pause (the part
// that reaches it past a switchboard's outside line).
void DataModem::dialOutcome(const QString &number)
{
    const auto call = liveCall();
    if (!call)
        return post(QStringLiteral("NO CARRIER"));
    const QString ident = number.mid(number.lastIndexOf(QLatin1Char(',')) + 1);
    call->startFaxLink(std::make_unique<SimFaxMachine>(
        call->m_address, SimFaxMachine::Role::Receiving, Provider::instance().newFaxFile(), ident));
    m_connected = true;
    post(QStringLiteral("CONNECT"));
}

void DataModem::attachEndpoint(Fax::Endpoint *endpoint)
{
    m_endpoint = endpoint;
}

void DataModem::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_connected = false;
    m_dialling = false;
    stopRinging();
    if (m_endpoint)
        m_endpoint->terminate();
}

DataModem *openDataModem(quint32 portHandle, int *error)
{
    Provider &provider = Provider::instance();
    const int address = int(portHandle) - int(dataModemId(0));
    const SimLine *line = provider.line(address);
    std::shared_ptr<SimCall> found;
    if (line && line->isModem()) {
        for (const auto &call : provider.callsOf(address)) {
            if (call->isLive() && call->m_bearerMode == LINEBEARERMODE_PASSTHROUGH)
                found = call;
        }
    }
    if (error)
        *error = found ? S_OK : E_INVALIDSTATE;
    return found ? found->dataModem() : nullptr;
}

Fax::Modem *openFaxModem(quint32 portHandle, int *error)
{
    const int address = int(portHandle) - int(dataModemId(0));
    const SimLine *line = Provider::instance().line(address);
    if (!line || !line->isSip())
        return openDataModem(portHandle, error);
    Fax::Modem *modem = openSipFaxModem(address);
    if (error)
        *error = modem ? S_OK : E_INVALIDSTATE;
    return modem;
}

} // namespace Tel
