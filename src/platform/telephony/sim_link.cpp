#include "platform/telephony/sim_link.h"

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/sim_provider.h"

#include <QFile>

#include <spandsp.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tel {

namespace {

int gAliveMachines = 0;
int gAliveLinks = 0;
// Blocks a link on the provider's clock runs at most per tick, when the event loop lagged.
constexpr qint64 kMostCatchUpBlocks = 500;

} // namespace

// --- the far end's fax machine -------------------------------------------------------------

SimFaxMachine::SimFaxMachine(int address, Role role, const QString &file, const QString &ident)
    : m_address(address)
    , m_role(role)
    , m_file(file)
{
    ++gAliveMachines;
    Fax::Endpoint::Options options;
    options.role = role == Role::Sending ? Fax::Endpoint::Role::Calling : Fax::Endpoint::Role::Answering;
    options.ident = ident;
    (role == Role::Sending ? options.sendFile : options.receiveFile) = file;
    m_endpoint = std::make_unique<Fax::Endpoint>(options);
    connect(m_endpoint.get(), &Fax::Endpoint::finished, this, &SimFaxMachine::report);
}

// A file the provider made for the machine is the machine's working file: it goes with it.
SimFaxMachine::~SimFaxMachine()
{
    m_endpoint.reset();
    Provider::instance().dropFaxFile(m_file);
    --gAliveMachines;
}

int SimFaxMachine::aliveCount()
{
    return gAliveMachines;
}

bool SimFaxMachine::hasEnded() const
{
    return m_endpoint->isFinished();
}

void SimFaxMachine::countBlock()
{
    if (hasEnded())
        ++m_blocksSinceEnd;
}

void SimFaxMachine::callGone()
{
    m_callGone = !hasEnded();
    m_endpoint->terminate();
}

void SimFaxMachine::report(int code, const QString &text)
{
    SimDriver::FaxResult result;
    result.address = m_address;
    result.sending = m_role == Role::Sending;
    result.code = code;
    result.text = text;
    result.pages = m_endpoint->pagesDone();
    result.remoteIdent = m_endpoint->remoteIdent();
    result.file = m_file;
    if (m_role == Role::Receiving) {
        QFile received(m_file);
        if (received.open(QIODevice::ReadOnly))
            result.received = received.readAll();
    }
    result.callEnded = m_callGone;
    Provider::instance().reportFax(result);
}

// --- the fax tone ----------------------------------------------------------------------------

FaxToneWatch::FaxToneWatch(Tone tone)
    : m_tone(tone)
{
    m_detector = modem_connect_tones_rx_init(
        nullptr, tone == Tone::Calling ? MODEM_CONNECT_TONES_FAX_CNG : MODEM_CONNECT_TONES_FAX_CED_OR_PREAMBLE,
        [](void *user, int code, int, int) {
            auto *self = static_cast<FaxToneWatch *>(user);
            if (isTone(self->m_tone, code))
                self->m_heard = true;
        },
        this);
}

bool FaxToneWatch::isTone(Tone tone, int code)
{
    if (tone == Tone::Calling)
        return code == MODEM_CONNECT_TONES_FAX_CNG;
    return code == MODEM_CONNECT_TONES_FAX_CED || code == MODEM_CONNECT_TONES_FAX_PREAMBLE;
}

FaxToneWatch::~FaxToneWatch()
{
    modem_connect_tones_rx_free(m_detector);
}

bool FaxToneWatch::hear(const qint16 *samples, int count)
{
    if (!m_heard && count > 0)
        modem_connect_tones_rx(m_detector, reinterpret_cast<const int16_t *>(samples), count);
    return m_heard;
}

// --- the link ------------------------------------------------------------------------------

namespace {

// The endpoint on a line's side: the one on the call's data modem, once connected.
Fax::Endpoint *lineEndpoint(SimCall &call)
{
    DataModem *modem = call.m_modem;
    return modem && modem->isConnected() ? modem->endpoint() : nullptr;
}

// What a line's side sends: its endpoint's audio, else silence.
void lineTransmit(SimCall &call, qint16 *block)
{
    if (Fax::Endpoint *endpoint = lineEndpoint(call))
        endpoint->transmit(block);
    else
        std::fill(block, block + Fax::kBlockSamples, qint16(0));
}

// What a line's side hears: its endpoint, else the voice call listening for the fax tone
// (a modem that has connected without an endpoint hears nothing).
void lineReceive(SimCall &call, const qint16 *block)
{
    if (Fax::Endpoint *endpoint = lineEndpoint(call))
        endpoint->receive(block);
    else if (!(call.m_modem && call.m_modem->isConnected()))
        call.hearFarEnd(block, Fax::kBlockSamples);
}

} // namespace

SimLink::SimLink(SimCall &call, std::unique_ptr<SimFaxMachine> machine)
    : m_call(call)
    , m_machine(std::move(machine))
{
    start();
}

SimLink::SimLink(SimCall &call, const std::shared_ptr<SimCall> &peer)
    : m_call(call)
    , m_peer(peer)
    , m_callHeld(std::static_pointer_cast<SimCall>(call.shared_from_this()))
{
    start();
}

void SimLink::start()
{
    ++gAliveLinks;
    m_baseMs = Provider::instance().nowMs();
    connect(&m_timer, &QTimer::timeout, this, &SimLink::tick);
    m_timer.start(0);
}

SimLink::~SimLink()
{
    stop();
    --gAliveLinks;
}

int SimLink::aliveCount()
{
    return gAliveLinks;
}

// Between two lines, whichever call has not ended hears the other hang up, from the event
// loop: this stop may come from inside a call's own state change.
void SimLink::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_timer.stop();
    if (m_machine)
        m_machine->callGone();
    if (m_peer.expired() && m_callHeld.expired())
        return;
    const std::weak_ptr<SimCall> ends[] = { std::exchange(m_callHeld, {}), std::exchange(m_peer, {}) };
    for (const auto &end : ends) {
        QTimer::singleShot(0, &Provider::instance(), [end] {
            if (auto call = end.lock())
                call->farEndHangUp();
        });
    }
}

Fax::Endpoint *SimLink::farEndpoint() const
{
    if (m_machine)
        return &m_machine->endpoint();
    const auto peer = m_peer.lock();
    return peer ? lineEndpoint(*peer) : nullptr;
}

void SimLink::farTransmit(qint16 *block)
{
    if (m_machine)
        m_machine->endpoint().transmit(block);
    else if (const auto peer = m_peer.lock())
        lineTransmit(*peer, block);
    else
        std::fill(block, block + Fax::kBlockSamples, qint16(0));
}

void SimLink::farReceive(const qint16 *block)
{
    if (m_machine)
        m_machine->endpoint().receive(block);
    else if (const auto peer = m_peer.lock())
        lineReceive(*peer, block);
}

// Flat out only while both ends have a fax to exchange: two ended faxes wait on the clock.
bool SimLink::isFlatOut() const
{
    const Fax::Endpoint *line = lineEndpoint(m_call);
    const Fax::Endpoint *far = m_stopped ? nullptr : farEndpoint();
    return line && far && !(line->isFinished() && far->isFinished());
}

void SimLink::rebase()
{
    m_baseMs = Provider::instance().nowMs();
    m_baseBlocks = m_blocks;
}

void SimLink::tick()
{
    Provider &provider = Provider::instance();
    if (isFlatOut()) {
        for (int i = 0; i < kFlatOutSlice && !m_stopped && isFlatOut(); ++i)
            step();
        rebase();
    } else {
        const qint64 due = m_baseBlocks + (provider.nowMs() - m_baseMs) / kBlockMs - m_blocks;
        for (qint64 i = 0; i < std::min(due, kMostCatchUpBlocks) && !m_stopped; ++i)
            step();
        if (due > kMostCatchUpBlocks)
            rebase();
    }
    if (!m_stopped)
        m_timer.setInterval(isFlatOut() ? 0 : std::max(1, provider.toRealMs(kBlockMs)));
}

// One block each way. Any endpoint's slot may end a call meanwhile: the link then stops.
void SimLink::step()
{
    qint16 far[Fax::kBlockSamples];
    qint16 line[Fax::kBlockSamples];
    farTransmit(far);
    lineTransmit(m_call, line);
    if (m_stopped)
        return;
    lineReceive(m_call, far);
    if (m_stopped)
        return;
    farReceive(line);
    ++m_blocks;
    if (!m_machine)
        return;
    m_machine->countBlock();
    if (m_machine->blocksSinceEnd() >= kHangUpAfterBlocks && m_machine->isSending() && !m_hangUpAsked) {
        m_hangUpAsked = true;
        QPointer<SimLink> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->m_stopped)
                self->m_call.farEndHangUp();
        });
    }
}

} // namespace Tel
