#include "platform/telephony/sip/sip_call.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "platform/audio/call_audio.h"
#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_call_video.h"
#include "platform/telephony/sip/sip_fax_modem.h"
#include "platform/telephony/sip/sip_terminal.h"
#include "platform/telephony/static_audio_terminal.h"

#include <QStringDecoder>
#include <QtEndian>

#include <map>
#include <set>

namespace Tel {

namespace {

struct SipLines {
    QList<SipLineConfig> lines;
    // The calls alive in the agent, held here as the provider holds its live calls.
    std::map<int, std::shared_ptr<SipCall>> calls;
    // By address: the next registration attempt of a line whose registration failed.
    std::map<int, std::unique_ptr<Timer>> registrationRetries;
    // By address: why the last attempt failed; none once the registrar took it.
    std::map<int, QString> registrationFailures;
    // The addresses whose REGISTER waits for the registrar's answer, none refused before.
    std::set<int> pendingRegistrations;
};

constexpr int kRegistrationRetryMs = 60000;
// From a data call's connect to its modem taking the line off hook.
constexpr qint64 kDataCallOffHookMs = 100;

SipLines &sipLines()
{
    static SipLines *state = new SipLines();
    return *state;
}

const SipLineConfig *configOf(int address)
{
    for (const SipLineConfig &line : sipLines().lines) {
        if (line.address == address)
            return &line;
    }
    return nullptr;
}

// User-user information is two-byte text (low byte first); the watch shows it as text.
QString watchedText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    return decoder.decode(bytes);
}

void traceTapi(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("tapi"), text);
}

// Whether the line has a call other than this one, ringing, being made or up.
bool lineIsBusyBeside(const SipCall &call)
{
    for (const auto &[id, other] : sipLines().calls) {
        const bool occupies = other->m_dialling || (other->m_state != CS_IDLE && other->m_state != CS_DISCONNECTED);
        if (other.get() != &call && other->m_address == call.m_address && occupies)
            return true;
    }
    return false;
}

std::shared_ptr<SipCall> liveCall(int id)
{
    const auto found = sipLines().calls.find(id);
    return found == sipLines().calls.end() ? nullptr : found->second;
}

void offered(const SipEvent &event)
{
    auto call = std::make_shared<SipCall>(event.address, false, event.call);
    call->m_callerId = event.callerId;
    call->m_callerName = event.callerName;
    call->m_calledId = event.calledId;
    call->m_audio = event.audio;
    if (event.video)
        call->carryVideo(event.video);
    sipLines().calls[event.call] = call;
    traceTapi(QStringLiteral("SIP line %1: call from %2 (%3)").arg(event.address).arg(event.callerId, event.source));
    notifyNewCall(call, false);
    if (Provider::instance().hubEventBeforeRings())
        call->postHub(CHE_CALLJOIN, { call });
    Provider::instance().tell(event.address, QStringLiteral("ring"), event.callerId);
    call->setState(CS_OFFERING, CEC_NONE);
    if (!event.bytes.isEmpty())
        call->receiveUserUserInfo(event.bytes);
}

void retryRegistrationLater(int address)
{
    auto &timer = sipLines().registrationRetries[address];
    if (!timer) {
        timer = std::make_unique<Timer>(QStringLiteral("SipRegistrationRetry"), nullptr, kRegistrationRetryMs);
        Timer *retry = timer.get();
        QObject::connect(retry, &Timer::tick, retry, [retry, address] {
            retry->setEnabled(false);
            SipAgent::instance().registerLine(address);
        });
    }
    timer->setEnabled(true);
}

// The programs that watch the line hear that its registration changed; they ask the
// address for the reason.
void tellRegistrationChanged(int address)
{
    Provider &provider = Provider::instance();
    QList<TapiObject *> told;
    for (const SimRegistration &registration : provider.registrationsOf(address)) {
        if (!registration.object || told.contains(registration.object.data()))
            continue;
        told.append(registration.object.data());
        Event event;
        event.code = TE_ADDRESS;
        event.addressEvent = AE_STATE;
        event.address = registration.object->address(address);
        provider.post(registration.object, event);
    }
}

void reportRegistration(int address, const QString &failure)
{
    const bool wasPending = sipLines().pendingRegistrations.erase(address) > 0;
    QString &known = sipLines().registrationFailures[address];
    const bool changed = known != failure;
    known = failure;
    if (changed || wasPending)
        tellRegistrationChanged(address);
}

// A line the registrar refused keeps showing the refusal while it is tried again.
void reportRegistering(int address)
{
    if (!sipRegistrationFailure(address).isEmpty())
        return;
    if (sipLines().pendingRegistrations.insert(address).second)
        tellRegistrationChanged(address);
}

void handle(const SipEvent &event)
{
    if (event.kind == SipEvent::Kind::Offered) {
        offered(event);
        return;
    }
    if (event.kind == SipEvent::Kind::Refused) {
        traceTapi(QStringLiteral("SIP line %1: INVITE from %2 refused (403): not a listed peer")
                      .arg(event.address)
                      .arg(event.source));
        return;
    }
    if (event.kind == SipEvent::Kind::Trace) {
        traceTapi(QStringLiteral("SIP line %1: %2").arg(event.address).arg(event.text));
        return;
    }
    if (event.kind == SipEvent::Kind::Registering) {
        reportRegistering(event.address);
        return;
    }
    if (event.kind == SipEvent::Kind::Registered) {
        traceTapi(QStringLiteral("SIP line %1: %2").arg(event.address).arg(event.text));
        Provider::instance().tell(event.address, QStringLiteral("registered"));
        // A refresh answered after its grant ran out registers the line again: no retry is due.
        if (const auto retry = sipLines().registrationRetries.find(event.address);
            retry != sipLines().registrationRetries.end())
            retry->second->setEnabled(false);
        reportRegistration(event.address, QString());
        return;
    }
    if (event.kind == SipEvent::Kind::RegistrationFailed) {
        traceTapi(QStringLiteral("SIP line %1: registration failed: %2; tried again in %3 s")
                      .arg(event.address)
                      .arg(event.text)
                      .arg(kRegistrationRetryMs / 1000));
        Provider::instance().tell(event.address, QStringLiteral("registration failed"), event.text);
        reportRegistration(event.address, event.text);
        retryRegistrationLater(event.address);
        return;
    }
    const auto call = liveCall(event.call);
    if (!call)
        return;
    switch (event.kind) {
    case SipEvent::Kind::Progress:
        if (call->m_state == CS_IDLE)
            call->setState(CS_INPROGRESS, CEC_NONE);
        break;
    case SipEvent::Kind::Answered:
        call->answered();
        break;
    case SipEvent::Kind::UserUserInfo:
        call->receiveUserUserInfo(event.bytes);
        break;
    case SipEvent::Kind::UserUserInfoSent:
        call->userUserInfoSent();
        break;
    case SipEvent::Kind::Ended:
        call->ended(event.cause);
        break;
    case SipEvent::Kind::PlayedOut:
        call->playedOut();
        break;
    case SipEvent::Kind::Heard:
        call->heard();
        break;
    case SipEvent::Kind::Key:
        if (!event.text.isEmpty())
            call->receiveKey(event.text.front());
        break;
    case SipEvent::Kind::KeysSent:
        call->keysSent();
        break;
    case SipEvent::Kind::Picture:
        call->pictureArrived();
        break;
    case SipEvent::Kind::FaxTone:
        call->faxToneHeard();
        break;
    case SipEvent::Kind::AnswerTone:
        traceTapi(QStringLiteral("SIP line %1: a fax answered").arg(event.address));
        call->answerToneHeard();
        break;
    case SipEvent::Kind::FaxTransport:
        call->faxTransport(event.text, event.cause);
        break;
    default:
        break;
    }
}

// The audio capture stream switches the call's echo canceller: 1 runs it, 0 bypasses it.
StreamControls echoCancellationOf(int address, const std::shared_ptr<SipAudio> &audio)
{
    std::weak_ptr<SipAudio> weak = audio;
    return echoCancellationControl(
        address, PropertyRange { 0, 1, 1, 0, kPropertyFlagManual }, [weak](int property, long value) {
            if (auto audio = weak.lock(); audio && property == ADP_ECHOCANCELLATION)
                audio->setEchoCancellation(value == 1);
        });
}

} // namespace

void startSipLines(const QList<SipLineConfig> &lines)
{
    stopSipLines();
    if (lines.isEmpty())
        return;
    sipLines().lines = lines;
    SipAgent &agent = SipAgent::instance();
    // What the SIP thread's news changed reaches the lines in this turn of the event loop: a
    // ring is answered without waiting for another turn.
    agent.setEventHandler([](const SipEvent &event) {
        handle(event);
        Provider::instance().deliverPosted();
    });
    agent.start(lines);
}

void stopSipLines()
{
    SipAgent::instance().stop();
    sipLines().registrationRetries.clear();
    sipLines().registrationFailures.clear();
    sipLines().pendingRegistrations.clear();
    const auto calls = std::exchange(sipLines().calls, {});
    for (const auto &entry : calls) {
        if (entry.second->m_state != CS_DISCONNECTED)
            entry.second->setState(CS_DISCONNECTED, CEC_DISCONNECT_FAILED);
    }
    sipLines().lines.clear();
}

bool sipRegistrationPending(int address)
{
    return sipLines().pendingRegistrations.count(address) > 0;
}

QString sipRegistrationFailure(int address)
{
    const auto found = sipLines().registrationFailures.find(address);
    return found == sipLines().registrationFailures.end() ? QString() : found->second;
}

bool sipLinesFax()
{
    return gFaxEnabled == kTrue;
}

int sipLiveCallCount(int address)
{
    int count = 0;
    for (const auto &[id, call] : sipLines().calls) {
        const bool live = call->m_dialling || (call->m_state != CS_IDLE && call->m_state != CS_DISCONNECTED);
        if (call->m_address == address && live)
            ++count;
    }
    return count;
}

std::shared_ptr<SipCall> sipFaxCallOf(int address)
{
    for (const auto &[id, call] : sipLines().calls) {
        if (call->m_address == address && call->m_state != CS_DISCONNECTED
            && call->m_bearerMode == LINEBEARERMODE_PASSTHROUGH)
            return call;
    }
    return nullptr;
}

std::shared_ptr<SipCall> sipCallByHandle(quint32 handle)
{
    for (const auto &[id, call] : sipLines().calls) {
        if (call->m_handle == handle)
            return call;
    }
    return nullptr;
}

CallPtr createSipCall(TapiObject *object, int address, const QString &destination, int mediaTypes, int *error)
{
    const SipLineConfig *line = configOf(address);
    const bool dataCall
        = destination.trimmed().isEmpty() && (mediaTypes & TAPIMEDIATYPE_DATAMODEM) != 0 && sipLinesFax();
    const QString uri = line && !dataCall ? sipRequestUri(destination, *line) : QString();
    if (error)
        *error = line ? (uri.isEmpty() && !dataCall ? E_INVALIDARG : S_OK) : E_FAIL;
    if (!line || (uri.isEmpty() && !dataCall))
        return nullptr;
    auto call = std::make_shared<SipCall>(address, true, SipAgent::instance().newCall());
    call->m_audio = SipAgent::newAudio(call->m_id, address);
    call->m_requestUri = uri;
    call->m_calledId = destination.trimmed();
    call->m_mediaTypes = mediaTypes;
    call->m_dataCall = dataCall;
    if (mediaTypes & TAPIMEDIATYPE_VIDEO)
        call->carryVideo(SipAgent::newVideo(call->m_id, address));
    call->m_creator = object;
    call->m_observers.append(object);
    notifyNewCall(call, false);
    return call;
}

SipCall::SipCall(int address, bool outgoing, int id)
    : ProviderCall(address, outgoing)
    , m_id(id)
{
}

SipCall::~SipCall()
{
    if (m_faxModem) {
        m_faxModem->close();
        m_faxModem->deleteLater();
    }
}

void SipCall::setState(int state, int cause)
{
    const auto self = std::static_pointer_cast<SipCall>(shared_from_this());
    const int before = m_state;
    m_state = state;
    Provider &provider = Provider::instance();
    if (state == CS_CONNECTED && before != CS_CONNECTED)
        provider.tell(m_address, QStringLiteral("answer"));
    const bool ended = state == CS_DISCONNECTED && before != CS_DISCONNECTED;
    if (ended) {
        // The fax on the call ends as a dropped call before anyone hears of the call's end.
        if (m_faxModem)
            m_faxModem->callEnded();
        provider.tell(m_address, QStringLiteral("disconnect"), SimDriver::causeWord(cause));
        sipLines().calls.erase(m_id);
    }
    Event event;
    event.code = TE_CALLSTATE;
    event.callState = state;
    event.cause = cause;
    // The line's slot knows the call before the line answers it and watches its media: a SIP
    // call is offered once and answered at once.
    provider.postLinesOf(m_address, m_handle, LINE_CALLSTATE, lineCallStateOf(state, cause));
    postToObservers(event);
    if (ended)
        endMedia();
    else if (state == CS_CONNECTED)
        updateEndpoint();
    if (m_videoTerminals)
        m_videoTerminals->setConnected(state == CS_CONNECTED);
}

// A call that ends stops its terminals; their idle states follow the disconnection.
void SipCall::endMedia()
{
    m_digitMode = 0;
    if (m_audio) {
        m_audio->setKeyWatch(false);
        m_audio->setFaxToneWatch(false);
        m_audio->setAnswerToneWatch(false);
    }
    for (const TerminalPtr &terminal : std::as_const(m_selected)) {
        if (terminal->state() == TMS_ACTIVE)
            terminal->stop();
    }
    updateEndpoint();
}

void SipCall::updateEndpoint()
{
    QList<std::shared_ptr<StaticAudioTerminal>> statics;
    bool microphone = false;
    bool speaker = false;
    for (const TerminalPtr &terminal : std::as_const(m_selected)) {
        if (auto device = std::dynamic_pointer_cast<StaticAudioTerminal>(terminal)) {
            statics.append(device);
            (device->direction() == TD_CAPTURE ? microphone : speaker) = true;
        }
    }
    const bool joined = !statics.isEmpty() && m_state == CS_CONNECTED && m_audio;
    if (!joined) {
        if (!m_endpoint)
            return;
        if (m_audio)
            m_audio->setEndpoint(nullptr, false, false);
        for (const auto &device : std::as_const(statics))
            device->leave();
        std::exchange(m_endpoint, nullptr)->close();
        return;
    }
    if (!m_endpoint)
        m_endpoint = Audio::openCallEndpoint();
    for (const auto &device : std::as_const(statics))
        device->join(m_endpoint);
    m_audio->setEndpoint(m_endpoint, microphone, speaker);
}

void SipCall::playedOut()
{
    if (auto player = m_player.lock())
        player->playedOut();
}

void SipCall::heard()
{
    const QByteArray samples = m_audio ? m_audio->takeHeard() : QByteArray();
    if (auto recorder = m_recorder.lock())
        recorder->heard(samples);
}

void SipCall::receiveKey(QChar key)
{
    if (m_state != CS_CONNECTED || m_digitMode == 0)
        return;
    Provider::instance().tell(m_address, QStringLiteral("keys"), QString(key));
    Event event;
    event.code = TE_DIGITEVENT;
    event.digit = key.unicode();
    event.digitMode = m_digitMode;
    postToObservers(event);
}

QList<StreamPtr> SipCall::streams()
{
    if (m_streams.isEmpty()) {
        std::weak_ptr<Call> self = shared_from_this();
        m_streams = { makeCallStream(self, QStringLiteral("Audio Capture Stream"), TAPIMEDIATYPE_AUDIO, TD_CAPTURE,
                          echoCancellationOf(m_address, m_audio)),
            makeCallStream(self, QStringLiteral("Audio Render Stream"), TAPIMEDIATYPE_AUDIO, TD_RENDER) };
        // The far end's picture first: the first video window in use on a call is the one that
        // shows the far end, the camera's preview comes after it.
        if (m_videoTerminals)
            m_streams += { makeCallStream(self, QStringLiteral("Video Render Stream"), TAPIMEDIATYPE_VIDEO, TD_RENDER),
                makeCallStream(self, QStringLiteral("Video Capture Stream"), TAPIMEDIATYPE_VIDEO, TD_CAPTURE,
                    SipCallVideo::captureControls(m_videoTerminals)) };
    }
    return m_streams;
}

// Before connect() the information rides on the INVITE; after, each buffer goes in an INFO
// once the call is answered, except one that repeats what the INVITE carried, before or after
// the answer (the caller's identity is set again a second into the call, which may be after a
// quick answer; the far end hears it once).
int SipCall::setUserUserInfo(const QByteArray &bytes)
{
    if (bytes.size() > kMaxUserUserInfoBytes)
        return E_INVALIDARG;
    if (m_state == CS_DISCONNECTED)
        return E_INVALIDSTATE;
    if (bytes.isEmpty())
        return S_OK;
    if (m_outgoing && m_state == CS_IDLE && !m_dialling) {
        m_inviteUserUserInfo = bytes;
        return S_OK;
    }
    if (bytes == m_inviteUserUserInfo)
        return S_OK;
    if (m_unsentUserUserInfo.size() >= kMaxWaitingUserUserInfo)
        return E_FAIL;
    m_unsentUserUserInfo.append(bytes);
    sendNextUserUserInfo();
    return S_OK;
}

int SipCall::releaseUserUserInfo()
{
    if (m_userUserInfo.isEmpty())
        return S_OK;
    m_userUserInfo.clear();
    SipAgent::instance().releaseUserUserInfo(m_id);
    if (!m_waitingUserUserInfo.isEmpty())
        deliverUserUserInfo(m_waitingUserUserInfo.takeFirst());
    return S_OK;
}

void SipCall::receiveUserUserInfo(const QByteArray &bytes)
{
    if (!m_userUserInfo.isEmpty() || !m_waitingUserUserInfo.isEmpty()) {
        m_waitingUserUserInfo.append(bytes);
        return;
    }
    deliverUserUserInfo(bytes);
}

void SipCall::deliverUserUserInfo(const QByteArray &bytes)
{
    m_userUserInfo = bytes;
    Provider::instance().tell(m_address, QStringLiteral("uui"), watchedText(bytes));
    Event event;
    event.code = TE_CALLINFOCHANGE;
    event.infoChange = CIC_USERUSERINFO;
    postToObservers(event);
}

void SipCall::established()
{
    m_established = true;
    sendNextUserUserInfo();
}

void SipCall::userUserInfoSent()
{
    m_infoOutstanding = false;
    sendNextUserUserInfo();
}

void SipCall::sendNextUserUserInfo()
{
    if (!m_established || m_infoOutstanding || m_state != CS_CONNECTED || m_unsentUserUserInfo.isEmpty())
        return;
    m_infoOutstanding = true;
    const QByteArray bytes = m_unsentUserUserInfo.takeFirst();
    Provider::instance().tell(m_address, QStringLiteral("line-uui"), watchedText(bytes));
    SipAgent::instance().sendUserUserInfo(m_id, bytes);
}

int SipCall::setBearerMode(int mode)
{
    if (mode != LINEBEARERMODE_VOICE && !(mode == LINEBEARERMODE_PASSTHROUGH && sipLinesFax()))
        return E_NOTSUPPORTED;
    m_bearerMode = mode;
    return S_OK;
}

int SipCall::answer()
{
    if (m_state != CS_OFFERING || m_privilege != CP_OWNER)
        return E_INVALIDSTATE;
    SipAgent::instance().answer(m_id);
    setState(CS_CONNECTED, CEC_NONE);
    return S_OK;
}

int SipCall::connect(bool)
{
    if (!m_outgoing || m_state != CS_IDLE || m_dialling)
        return E_INVALIDSTATE;
    if (!SipAgent::instance().isRunning())
        return E_FAIL;
    sipLines().calls[m_id] = std::static_pointer_cast<SipCall>(shared_from_this());
    if (m_dataCall)
        return takeOffHook();
    m_dialling = true;
    Provider::instance().tell(m_address, QStringLiteral("dial"), m_calledId);
    if (!m_inviteUserUserInfo.isEmpty())
        Provider::instance().tell(m_address, QStringLiteral("line-uui"), watchedText(m_inviteUserUserInfo));
    SipAgent::instance().dial(m_id, m_address, m_requestUri, m_audio, m_inviteUserUserInfo, m_video);
    // Under way from the dial, as a call on any other line: the person may hang up a dial that
    // the far end never answers at all, not only once it rings.
    setState(CS_INPROGRESS, CEC_NONE);
    return S_OK;
}

int SipCall::disconnect(int code)
{
    if (m_state == CS_DISCONNECTED || (m_state == CS_IDLE && !m_dialling))
        return E_INVALIDSTATE;
    m_dialling = false;
    if (m_state == CS_OFFERING) {
        // A call the line refuses because it has one already is told the line is busy; 603 is
        // for a caller screening or the person turned away.
        SipAgent::instance().reject(m_id, code == DC_REJECTED && !lineIsBusyBeside(*this) ? 603 : 486);
    } else {
        SipAgent::instance().hangUp(m_id);
    }
    setState(CS_DISCONNECTED, code == DC_REJECTED ? CEC_DISCONNECT_REJECTED : CEC_DISCONNECT_NORMAL);
    return S_OK;
}

// As a modem line's data call: off hook a moment after the connect, the number still to dial.
int SipCall::takeOffHook()
{
    Provider::instance().tell(m_address, QStringLiteral("dial"), QString());
    setState(CS_INPROGRESS, CEC_NONE);
    std::weak_ptr<Call> self = shared_from_this();
    Provider::instance().after(kDataCallOffHookMs, [self] {
        const auto call = std::static_pointer_cast<SipCall>(self.lock());
        if (call && call->m_state == CS_INPROGRESS)
            call->setState(CS_CONNECTED, CEC_NONE);
    });
    return S_OK;
}

bool SipCall::dialByModem(const QString &destination)
{
    const SipLineConfig *line = configOf(m_address);
    const QString uri = line ? sipRequestUri(destination, *line) : QString();
    if (uri.isEmpty() || !waitsForModemDial())
        return false;
    m_requestUri = uri;
    m_calledId = destination;
    m_dialling = true;
    Provider::instance().tell(m_address, QStringLiteral("dial"), m_calledId);
    traceTapi(QStringLiteral("SIP line %1: fax call to %2").arg(m_address).arg(uri));
    SipAgent::instance().dial(m_id, m_address, m_requestUri, m_audio);
    return true;
}

void SipCall::hangUpModemDial()
{
    if (!std::exchange(m_dialling, false))
        return;
    SipAgent::instance().hangUp(m_id);
}

void SipCall::answered()
{
    m_dialling = false;
    if (m_state != CS_CONNECTED)
        setState(CS_CONNECTED, CEC_NONE);
    established();
    if (m_faxModem)
        m_faxModem->farEndAnswered();
}

// A modem's dial that fails leaves its data call off hook, as a modem line's does: the line
// hangs it up once the fax has ended.
void SipCall::ended(int cause)
{
    const bool wasDialling = std::exchange(m_dialling, false);
    if (wasDialling && m_faxModem && m_faxModem->dialEnded(cause))
        return;
    setState(CS_DISCONNECTED, cause);
}

SipFaxModem *SipCall::faxModem()
{
    if (m_faxModem && m_faxModem->isClosed()) {
        m_faxModem->deleteLater();
        m_faxModem = nullptr;
    }
    if (!m_faxModem)
        m_faxModem = new SipFaxModem(std::static_pointer_cast<SipCall>(shared_from_this()));
    return m_faxModem;
}

void SipCall::answerToneHeard()
{
    if (m_faxModem)
        m_faxModem->answerToneHeard();
}

// A far end that moves the call to T.38 before any fax runs on it is a fax calling, as its
// tone would be.
void SipCall::faxTransport(const QString &transport, int refusal)
{
    const bool carried = m_faxModem && m_faxModem->carriesFax();
    traceTapi(refusal == 0 ? QStringLiteral("SIP line %1: the fax runs on %2").arg(m_address).arg(transport)
                           : QStringLiteral("SIP line %1: T.38 refused (%2): the fax runs on %3")
                                 .arg(m_address)
                                 .arg(refusal)
                                 .arg(transport));
    if (!carried && transport == QLatin1String("T.38"))
        faxToneHeard();
}

void SipCall::carryVideo(std::shared_ptr<SipVideo> video)
{
    m_video = std::move(video);
    m_videoTerminals = std::make_shared<SipCallVideo>(m_video);
}

void SipCall::pictureArrived()
{
    if (m_videoTerminals)
        m_videoTerminals->showPicture();
}

int SipCall::selectTerminal(const TerminalPtr &terminal)
{
    return selectTerminalOnStream(terminal, terminal ? terminal->mediaType() : 0, terminal ? terminal->direction() : 0);
}

int SipCall::selectTerminalOnStream(const TerminalPtr &terminal, int streamMediaType, int streamDirection)
{
    if (!terminal)
        return E_INVALIDARG;
    if (m_state == CS_DISCONNECTED)
        return E_INVALIDSTATE;
    if (!m_selected.contains(terminal))
        m_selected.append(terminal);
    if (auto file = std::dynamic_pointer_cast<SipFileTerminal>(terminal))
        file->m_call = std::static_pointer_cast<SipCall>(shared_from_this());
    showSelectionOnStreams(m_streams, terminal, true);
    if (m_videoTerminals && streamMediaType == TAPIMEDIATYPE_VIDEO)
        m_videoTerminals->select(terminal, streamDirection);
    updateEndpoint();
    return S_OK;
}

int SipCall::unselectTerminal(const TerminalPtr &terminal)
{
    if (!m_selected.removeOne(terminal))
        return E_INVALIDARG;
    showSelectionOnStreams(m_streams, terminal, false);
    if (auto device = std::dynamic_pointer_cast<StaticAudioTerminal>(terminal))
        device->leave();
    if (m_videoTerminals)
        m_videoTerminals->unselect(terminal);
    updateEndpoint();
    return S_OK;
}

TerminalPtr SipCall::requestTerminal(const QString &terminalClass, int mediaType, int direction, int *error)
{
    const bool playback = terminalClass.compare(QLatin1String(kFilePlaybackTerminalClass), Qt::CaseInsensitive) == 0;
    const bool recording = terminalClass.compare(QLatin1String(kFileRecordingTerminalClass), Qt::CaseInsensitive) == 0;
    // The line plays an AVI prompt through a video terminal beside the audio one and records
    // calls as multitrack: a SIP call carries their audio only, so the video terminal is one
    // that never starts, and a recording holds the audio track.
    const bool offered = (playback && (mediaType == TAPIMEDIATYPE_AUDIO || mediaType == TAPIMEDIATYPE_VIDEO))
        || (recording && (mediaType == TAPIMEDIATYPE_AUDIO || mediaType == TAPIMEDIATYPE_MULTITRACK));
    if (error)
        *error = offered ? S_OK : E_NOTSUPPORTED;
    if (!offered)
        return nullptr;
    return std::make_shared<SipFileTerminal>(playback, mediaType, direction);
}

int SipCall::detectDigits(int digitMode)
{
    if (m_state == CS_DISCONNECTED || m_state == CS_IDLE)
        return E_INVALIDSTATE;
    m_digitMode = digitMode;
    if (m_audio)
        m_audio->setKeyWatch(digitMode != 0);
    return S_OK;
}

void SipCall::monitorMedia(quint32 mediaModes)
{
    m_monitorMedia = mediaModes;
    if (m_audio)
        m_audio->setFaxToneWatch((mediaModes & LINEMEDIAMODE_G3FAX) && !m_faxToneHeard);
}

void SipCall::faxToneHeard()
{
    if ((m_monitorMedia & LINEMEDIAMODE_G3FAX) == 0 || std::exchange(m_faxToneHeard, true))
        return;
    reportFaxTone();
}

// Keys go as telephone-events; "!" (a flash) has no meaning on SIP.
int SipCall::generateDigits(const QString &digits, int)
{
    static const QString kKeys = QStringLiteral("0123456789*#ABCD,");
    for (const QChar key : digits) {
        if (!kKeys.contains(key.toUpper()))
            return E_INVALIDARG;
    }
    if (m_state != CS_CONNECTED)
        return E_INVALIDSTATE;
    Provider::instance().tell(m_address, QStringLiteral("digits"), digits);
    SipAgent::instance().sendKeys(m_id, digits.toUpper().toLatin1());
    return S_OK;
}

void SipCall::keysSent()
{
    Event event;
    event.code = TE_GENERATEEVENT;
    event.generateTermination = LINEGENERATETERM_DONE;
    postToObservers(event);
}

// Keys are heard as telephone-events and in the sound; no other tone is listened for on a SIP
// call's audio yet.
int SipCall::detectTones(const QList<DetectTone> &tones)
{
    if (m_state == CS_DISCONNECTED)
        return E_INVALIDSTATE;
    return tones.isEmpty() ? S_OK : E_NOTSUPPORTED;
}

// No wave device: a SIP line's sound goes over the network. A line that faxes has a data
// modem, found by the handle as a modem line's is.
QByteArray SipCall::deviceId(const QString &deviceClass, int *error) const
{
    const bool modem = sipLinesFax() && deviceClass.compare(QLatin1String("comm/datamodem"), Qt::CaseInsensitive) == 0;
    if (error)
        *error = modem ? S_OK : E_NOTSUPPORTED;
    if (!modem)
        return QByteArray();
    QByteArray bytes(4, '\0');
    qToLittleEndian(dataModemId(m_address), bytes.data());
    return bytes;
}

} // namespace Tel
