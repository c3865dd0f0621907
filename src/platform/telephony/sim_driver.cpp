#include "platform/telephony/sim_driver.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "platform/telephony/sim_provider.h"
#include "telephony/avi_wave.h"

namespace Tel {

namespace {

Provider &provider()
{
    return Provider::instance();
}

std::shared_ptr<SimCall> simCall(const CallPtr &call)
{
    return std::dynamic_pointer_cast<SimCall>(call);
}

bool hubEventBeforeRings()
{
    if (provider().m_hubBeforeRings >= 0)
        return provider().m_hubBeforeRings == 1;
    return Conv::val(gEditionCode) != 2;
}

// Tells every object registered on the address about a new call, as owner or monitor.
void notifyNewCall(const std::shared_ptr<SimCall> &call, bool foreign)
{
    bool owned = false;
    for (const SimRegistration &registration : provider().registrationsOf(call->m_address)) {
        if ((registration.mediaTypes & call->m_mediaTypes) == 0)
            continue;
        const bool owner = registration.owner && !foreign;
        owned = owned || owner;
        bool seen = false;
        for (const auto &observer : std::as_const(call->m_observers))
            seen = seen || observer == registration.object;
        if (!seen)
            call->m_observers.append(registration.object);
        Event event;
        event.code = TE_CALLNOTIFICATION;
        event.call = call;
        event.address = registration.object->address(call->m_address);
        event.notification = owner ? CNE_OWNER : CNE_MONITOR;
        event.callbackInstance = registration.callbackInstance;
        provider().post(registration.object, event);
    }
    call->m_privilege = owned ? CP_OWNER : CP_MONITOR;
}

void postHub(const std::shared_ptr<SimCall> &call, int hubEvent, const QList<CallPtr> &calls)
{
    Event event;
    event.code = TE_CALLHUB;
    event.hubEvent = hubEvent;
    event.hubCalls = calls;
    call->postToObservers(event);
}

} // namespace

void SimDriver::reset()
{
    provider().reset();
}

void SimDriver::setSpeedUp(double factor)
{
    provider().setSpeedUp(factor);
}

qint64 SimDriver::nowMs()
{
    return provider().nowMs();
}

int SimDriver::toRealMs(qint64 simulatedMs)
{
    return provider().toRealMs(simulatedMs);
}

void SimDriver::setRingIntervalMs(int milliseconds)
{
    provider().m_ringIntervalMs = milliseconds;
}

void SimDriver::setHubEventBeforeRings(bool on)
{
    provider().m_hubBeforeRings = on ? 1 : 0;
}

void SimDriver::setInitializeFails(bool fails)
{
    provider().m_initializeFails = fails;
}

CallPtr SimDriver::ring(
    int address, const QString &callerId, const QString &callerName, const QString &calledId, int rings)
{
    if (!provider().load() || !provider().line(address))
        return nullptr;
    auto call = std::make_shared<SimCall>(address, false);
    call->m_callerId = callerId;
    call->m_callerName = callerName;
    call->m_calledId = calledId;
    provider().m_calls.append(call);
    notifyNewCall(call, false);
    if (hubEventBeforeRings())
        postHub(call, CHE_CALLJOIN, { call });
    call->setState(CS_OFFERING, CEC_NONE);
    if (provider().line(address)->rings()) {
        call->ringOnce(rings > 0 ? rings : -1);
    } else if (rings > 0) {
        std::weak_ptr<Call> weak = call;
        provider().after(qint64(rings) * provider().m_ringIntervalMs, [weak] {
            if (auto offered = simCall(weak.lock()); offered && offered->m_state == CS_OFFERING)
                offered->farEndHangUp();
        });
    }
    return call;
}

void SimDriver::pressKeys(const CallPtr &call, const QString &keys, int intervalMs)
{
    std::weak_ptr<Call> weak = call;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar key = keys.at(i);
        provider().after(qint64(intervalMs) * (i + 1), [weak, key] {
            if (auto pressed = simCall(weak.lock()))
                pressed->receiveKey(key);
        });
    }
}

bool SimDriver::sendFarEndAudio(const CallPtr &call, const QString &wavePath)
{
    auto target = simCall(call);
    WaveContents contents;
    if (!target || !readWaveContents(wavePath, &contents))
        return false;
    target->receiveAudio(contents.format, contents.samples);
    return true;
}

void SimDriver::hangUp(const CallPtr &call)
{
    if (auto target = simCall(call))
        target->farEndHangUp();
}

void SimDriver::setOutgoingFate(int address, Fate fate)
{
    if (provider().load() && provider().line(address))
        provider().line(address)->outgoingFate = fate;
}

void SimDriver::setConsultationFate(int address, Fate fate)
{
    if (provider().load() && provider().line(address))
        provider().line(address)->consultationFate = fate;
}

void SimDriver::sendFaxTone(const CallPtr &call)
{
    auto target = simCall(call);
    if (!target || (target->m_monitorMedia & LINEMEDIAMODE_G3FAX) == 0)
        return;
    provider().postLinesOf(target->m_address, target->m_handle, LINE_MONITORMEDIA, LINEMEDIAMODE_G3FAX);
}

void SimDriver::sendUserUserInfo(const CallPtr &call, const QByteArray &bytes)
{
    auto target = simCall(call);
    if (!target)
        return;
    target->m_userUserInfo = bytes;
    Event event;
    event.code = TE_CALLINFOCHANGE;
    event.infoChange = CIC_USERUSERINFO;
    target->postToObservers(event);
}

CallPtr SimDriver::holdForeignCall(int address)
{
    if (!provider().load() || !provider().line(address))
        return nullptr;
    auto call = std::make_shared<SimCall>(address, false);
    call->m_foreign = true;
    provider().m_calls.append(call);
    notifyNewCall(call, true);
    postHub(call, CHE_CALLHUBNEW, { call });
    call->setState(CS_CONNECTED, CEC_NONE);
    return call;
}

void SimDriver::releaseForeignCall(const CallPtr &call)
{
    auto target = simCall(call);
    if (!target || !target->m_foreign)
        return;
    target->farEndHangUp();
    postHub(target, CHE_CALLHUBIDLE, {});
}

QList<CallPtr> SimDriver::calls(int address)
{
    QList<CallPtr> found;
    for (const auto &call : std::as_const(provider().m_calls)) {
        if (call->m_address == address)
            found.append(call);
    }
    return found;
}

const SimDriver::Log &SimDriver::log()
{
    return provider().m_log;
}

void SimDriver::clearLog()
{
    provider().m_log = {};
}

} // namespace Tel
