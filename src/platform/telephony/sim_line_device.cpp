// The older line interface and the phone device over the simulated provider.

#include "platform/telephony/sim_provider.h"
#include "platform/telephony/sip/sip_call.h"

namespace Tel {

namespace {

// Simulated time between dialling a consultation call and its outcome.
constexpr qint64 kConsultationDialMs = 2000;

// The open line of an address that hears the replies to requests made with a call handle.
quint32 lineOfAddress(int address)
{
    // If several applications have opened the address, the first match hears the reply. The 0
    // returned for no match is tested by replyTo() and lineSetupTransfer().
    for (auto it = provider().m_openLines.cbegin(); it != provider().m_openLines.cend(); ++it) {
        if (it->address == address)
            return it.key();
    }
    return 0;
}

// Follows the interface's rule for asynchronous requests: a positive return value is the request's
// id, a negative one an error. The same id comes back in LINE_REPLY, with 0 for success, so the
// application can match the two. With no open line nothing is posted and only the id is returned.
qint32 replyTo(quint32 line, quint32 device)
{
    const quint32 request = provider().nextHandle();
    if (line)
        provider().postLine(line, device, LINE_REPLY, request, 0);
    return qint32(request);
}

void finishConsultation(quint32 consultCall, SimDriver::Fate fate)
{
    // Looked up again by handle because this runs some time after the dialling; a consultation
    // dropped meanwhile has left the table and gets no further event.
    const auto consultation = provider().m_consultations.constFind(consultCall);
    if (consultation == provider().m_consultations.cend())
        return;
    quint32 state = 0;
    switch (fate) {
    case SimDriver::Fate::Answer:
        state = LINECALLSTATE_CONNECTED;
        break;
    case SimDriver::Fate::Busy:
        state = LINECALLSTATE_BUSY;
        break;
    case SimDriver::Fate::Rejected:
    case SimDriver::Fate::Refused:
        state = LINECALLSTATE_DISCONNECTED;
        break;
    case SimDriver::Fate::NoAnswer:
        // No event at all: the consultation call just goes on ringing until the application drops
        // it.
        return;
    }
    // The entry stays in the table whatever the outcome, even after busy or disconnected. It is
    // lineDrop() that removes it and brings the caller back.
    provider().postLine(consultation->line, consultCall, LINE_CALLSTATE, state);
}

// A line or phone application: one callback, and as many devices as the provider has addresses.
qint32 startApplication(QMap<quint32, SimLineApp> &apps, quint32 *app, LineCallback callback, quint32 *numDevices)
{
    // Loading comes first, so a failure registers no application and leaves the caller's output
    // values untouched.
    if (!provider().load())
        return LINEERR_OPERATIONFAILED;
    // Applications, open lines, phones, consultations and requests all take their numbers from
    // this one counter, which keeps a handle of one kind from matching one of another.
    const quint32 handle = provider().nextHandle();
    apps.insert(handle, { std::move(callback) });
    *app = handle;
    *numDevices = quint32(provider().lineCount());
    return 0;
}

} // namespace

qint32 SimLineDevice::lineInitialize(quint32 *lineApp, LineCallback callback, const QString &, quint32 *numDevices)
{
    if (provider().m_lineInitializeFails) {
        // Cleared before returning, so the failure happens once and the next attempt goes through.
        provider().m_lineInitializeFails = false;
        return LINEERR_OPERATIONFAILED;
    }
    return startApplication(provider().m_lineApps, lineApp, std::move(callback), numDevices);
}

qint32 SimLineDevice::lineShutdown(quint32 lineApp)
{
    if (!provider().m_lineApps.remove(lineApp))
        return LINEERR_INVALAPPHANDLE;
    // The lines the application left open are closed with it, so no event is sent for an
    // application that is gone. Lines of other applications stay open.
    provider().m_openLines.removeIf([lineApp](const auto &line) { return line.value().app == lineApp; });
    return 0;
}

qint32 SimLineDevice::lineOpen(quint32 lineApp, quint32 deviceId, quint32 *line, quint32, quint32,
    quint32 callbackInstance, quint32, quint32, const QByteArray &)
{
    if (!provider().m_lineApps.contains(lineApp))
        return LINEERR_INVALAPPHANDLE;
    // Device ids count from 0 and addresses from 1: with 4 lines, ids 0 to 3 are accepted and open
    // addresses 1 to 4. The check must come before the line is looked up and used below.
    if (deviceId >= quint32(provider().lineCount()))
        return LINEERR_BADDEVICEID;
    // A SIP line is opened here for its fax calls only: it has no phone device or transfer on
    // this interface.
    if (provider().line(int(deviceId) + 1)->isSip() && !sipLinesFax())
        return LINEERR_OPERATIONUNAVAIL;
    const quint32 handle = provider().nextHandle();
    provider().m_openLines.insert(handle, { lineApp, int(deviceId) + 1, callbackInstance });
    *line = handle;
    return 0;
}

qint32 SimLineDevice::lineClose(quint32 line)
{
    return provider().m_openLines.remove(line) ? 0 : LINEERR_INVALLINEHANDLE;
}

qint32 SimLineDevice::lineMonitorMedia(quint32 call, quint32 mediaModes)
{
    // A handle may belong to a simulated call or to a SIP call. The simulated ones are tried
    // first, and the shared base class lets the rest of the function treat both alike.
    std::shared_ptr<ProviderCall> found = provider().callByHandle(call);
    if (!found)
        found = sipCallByHandle(call);
    if (!found)
        return LINEERR_INVALCALLHANDLE;
    found->monitorMedia(mediaModes);
    return 0;
}

qint32 SimLineDevice::lineGetLineDevStatus(quint32 line, LineDevStatus *status)
{
    const auto open = provider().m_openLines.constFind(line);
    if (open == provider().m_openLines.cend())
        return LINEERR_INVALLINEHANDLE;
    *status = {};
    // Starts from the live SIP calls on the address and adds the simulated ones. A held call
    // raises both counters: with no SIP call, one connected and one held call give 2 active and 1
    // on hold.
    status->dwNumActiveCalls = quint32(sipLiveCallCount(open->address));
    for (const auto &call : provider().callsOf(open->address)) {
        if (!call->isLive())
            continue;
        ++status->dwNumActiveCalls;
        if (call->m_state == CS_HOLD)
            ++status->dwNumOnHoldCalls;
    }
    return 0;
}

qint32 SimLineDevice::lineDrop(quint32 call, const QByteArray &)
{
    // Consultation calls exist only in this table and are not call objects, so the handle is
    // looked for here before it is tried as an ordinary call.
    const auto consultation = provider().m_consultations.constFind(call);
    if (consultation != provider().m_consultations.cend()) {
        // Copied out first, because erasing the entry invalidates the iterator. The original is
        // locked as well, so that it survives until its state has been restored below.
        const quint32 line = consultation->line;
        const auto original = consultation->original.lock();
        provider().m_consultations.erase(consultation);
        provider().postLine(line, call, LINE_CALLSTATE, LINECALLSTATE_IDLE);
        const qint32 request = replyTo(line, call);
        // The caller comes back from hold once the consultation call is gone.
        if (original && original->m_state == CS_HOLD)
            original->setState(CS_CONNECTED, CEC_NONE);
        return request;
    }
    std::shared_ptr<ProviderCall> found = provider().callByHandle(call);
    if (!found)
        found = sipCallByHandle(call);
    if (!found)
        return LINEERR_INVALCALLHANDLE;
    if (found->disconnect(DC_NORMAL) != S_OK)
        return LINEERR_INVALCALLSTATE;
    // The shared pointer still keeps the call here, so its address can be read after the
    // disconnect.
    return replyTo(lineOfAddress(found->m_address), call);
}

qint32 SimLineDevice::lineSetCallPrivilege(quint32 call, quint32 privilege)
{
    // Recorded before the handle is checked, so the log also shows requests that are then refused.
    provider().record(provider().m_log.privileges, { call, privilege });
    const auto found = provider().callByHandle(call);
    if (!found)
        return LINEERR_INVALCALLHANDLE;
    // Only a request for ownership changes anything, and another application's call is never
    // handed over. Both cases still return 0.
    if (privilege == LINECALLPRIVILEGE_OWNER && !found->m_foreign)
        found->m_privilege = CP_OWNER;
    return 0;
}

qint32 SimLineDevice::lineSetupTransfer(quint32 call, quint32 *consultCall, const QByteArray &callParams)
{
    provider().record(provider().m_log.transferSetups, { call, callParams });
    const auto found = provider().callByHandle(call);
    if (!found)
        return LINEERR_INVALCALLHANDLE;
    const quint32 line = lineOfAddress(found->m_address);
    // Without an open line the application could not hear the dial tone posted below, so the
    // transfer is refused before anything has changed.
    if (!line)
        return LINEERR_INVALLINEHANDLE;
    if (found->m_state != CS_CONNECTED)
        return LINEERR_INVALCALLSTATE;
    // Consultations whose call is gone are of no use to anyone.
    provider().m_consultations.removeIf([](const auto &entry) { return entry.value().original.expired(); });
    const quint32 consultation = provider().nextHandle();
    // The entry refers to the caller's call weakly: a waiting consultation does not keep an ended
    // call alive, and its users must lock the pointer and cope with null.
    provider().m_consultations.insert(consultation, { line, found, found->m_address });
    *consultCall = consultation;
    // The caller goes on hold before the consultation call reports its dial tone, so the
    // application never sees both ready to talk at once. The reply to the request is posted last.
    found->setState(CS_HOLD, CEC_NONE);
    provider().postLine(line, consultation, LINE_CALLSTATE, LINECALLSTATE_DIALTONE);
    return replyTo(line, call);
}

qint32 SimLineDevice::lineDial(quint32 call, const QString &destination, quint32)
{
    const auto consultation = provider().m_consultations.constFind(call);
    if (consultation != provider().m_consultations.cend()) {
        const auto original = consultation->original.lock();
        // If the original call has gone, the address is 0. The dialling is still logged and told
        // under that number.
        const int address = original ? original->m_address : 0;
        provider().record(provider().m_log.dialled, { address, destination, true });
        provider().tell(address, QStringLiteral("dial"), destination);
        const SimLine *line = provider().line(address);
        // The fate is read now and not when the time is up, so a change made during the 2000 ms
        // applies to the next dialling. Where no line is found, the far end answers.
        const SimDriver::Fate fate = line ? line->consultationFate : SimDriver::Fate::Answer;
        // Captures the handle and not the iterator, which may no longer be valid by then. The
        // reply below only confirms the request; the outcome follows as a call state.
        provider().after(kConsultationDialMs, [call, fate] { finishConsultation(call, fate); });
        return replyTo(consultation->line, call);
    }
    const auto found = provider().callByHandle(call);
    if (!found)
        return LINEERR_INVALCALLHANDLE;
    // For an ordinary call the number is only logged and told to the watchers; no outcome is
    // scheduled here.
    provider().record(provider().m_log.dialled, { found->m_address, destination, false });
    provider().tell(found->m_address, QStringLiteral("dial"), destination);
    return replyTo(lineOfAddress(found->m_address), call);
}

// Phone device: one per address; each request is answered by one posted PHONE_REPLY.

namespace {

qint32 phoneRequest(quint32 phone, const QString &kind, quint32 device, quint32 value)
{
    const auto open = provider().m_phones.constFind(phone);
    if (open == provider().m_phones.cend())
        return PHONEERR_INVALPHONEHANDLE;
    provider().record(provider().m_log.phoneRequests, { kind, device, value });
    const quint32 request = provider().nextHandle();
    // Copied before tell(), which runs the watchers at once: one of them could close the phone,
    // and the iterator must not be used after that.
    const quint32 app = open->app;
    const quint32 instance = open->instance;
    provider().tell(open->address, QStringLiteral("phone"), QStringLiteral("%1 %2").arg(kind).arg(value));
    // Queued, so that the caller has received the request id before the reply carrying it arrives.
    QMetaObject::invokeMethod(
        &provider(),
        [phone, app, instance, request] {
            const auto found = provider().m_phoneApps.constFind(app);
            // The phone may have been closed, or its application shut down, between the request
            // and this moment. Nobody waits for the reply then.
            if (found == provider().m_phoneApps.cend() || !provider().m_phones.contains(phone))
                return;
            // Called through a copy because the callback may itself shut the application down,
            // which would destroy the stored function while it is running.
            const PhoneCallback callback = found->callback;
            callback(phone, PHONE_REPLY, instance, request, 0, 0);
        },
        Qt::QueuedConnection);
    return qint32(request);
}

} // namespace

qint32 SimLineDevice::phoneInitialize(quint32 *phoneApp, PhoneCallback callback, const QString &, quint32 *numDevices)
{
    return startApplication(provider().m_phoneApps, phoneApp, std::move(callback), numDevices);
}

qint32 SimLineDevice::phoneShutdown(quint32 phoneApp)
{
    if (!provider().m_phoneApps.remove(phoneApp))
        return PHONEERR_INVALAPPHANDLE;
    // Phones still open go with their application, which also silences the replies still queued
    // for them.
    provider().m_phones.removeIf([phoneApp](const auto &phone) { return phone.value().app == phoneApp; });
    return 0;
}

qint32 SimLineDevice::phoneOpen(
    quint32 phoneApp, quint32 deviceId, quint32 *phone, quint32, quint32, quint32 callbackInstance, quint32)
{
    if (!provider().m_phoneApps.contains(phoneApp))
        return PHONEERR_INVALAPPHANDLE;
    // The range is tested first, as the line may only be used if it exists. A SIP line has no
    // phone device and is refused with the same error as an id that is too high.
    if (deviceId >= quint32(provider().lineCount()) || provider().line(int(deviceId) + 1)->isSip())
        return PHONEERR_BADDEVICEID;
    const quint32 handle = provider().nextHandle();
    // Phone device n is the speakerphone of line n + 1.
    provider().m_phones.insert(handle, { phoneApp, callbackInstance, int(deviceId) + 1 });
    *phone = handle;
    return 0;
}

qint32 SimLineDevice::phoneClose(quint32 phone)
{
    return provider().m_phones.remove(phone) ? 0 : PHONEERR_INVALPHONEHANDLE;
}

// No switch position is kept here. Like the gain and volume requests, this is only logged, told to
// the watchers and confirmed by a reply.
qint32 SimLineDevice::phoneSetHookSwitch(quint32 phone, quint32 hookSwitchDevices, quint32 hookSwitchMode)
{
    return phoneRequest(phone, QStringLiteral("hookswitch"), hookSwitchDevices, hookSwitchMode);
}

qint32 SimLineDevice::phoneSetGain(quint32 phone, quint32 hookSwitchDevice, quint32 gain)
{
    return phoneRequest(phone, QStringLiteral("gain"), hookSwitchDevice, gain);
}

qint32 SimLineDevice::phoneSetVolume(quint32 phone, quint32 hookSwitchDevice, quint32 volume)
{
    return phoneRequest(phone, QStringLiteral("volume"), hookSwitchDevice, volume);
}

} // namespace Tel
