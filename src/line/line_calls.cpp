/*
 * Runs the calls of one telephone line: it takes or rejects notified calls, answers and drops
 * them, and steers the supervised transfer and the dialer window. Events enter through
 * gobjTapiWithEvents_Event, which hands digit, tone and file events to the media control and the
 * others to handlers here; these report to the session through the host's lineEvents(), set the
 * status or start timers. The handlers share the line's state, above all CurrentCall,
 * OutgoingCall, gJustMonitor and LineSlotNr. callNotification has to store a call before its state
 * events arrive, because callStateEvent drops events of calls it cannot match.
 */
#include "line/line_calls.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/provider_file.h"
#include "core/settings.h"
#include "core/timer.h"
#include "line/call_state.h"
#include "line/caller_identification.h"
#include "line/coordination_rows.h"
#include "line/line_control.h"
#include "line/line_host.h"
#include "line/line_media_control.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "platform/telephony/line_device.h"
#include "script/script_model.h"
#include "telephony/user_user_info.h"

#include <QtEndian>

#include <optional>

#include <utility>

namespace {

// The prompts that the operator's stop and a fax tone end; a menu prompt that waits for the
// caller's key (Get 1 Digit) plays on.
bool isStoppablePlayback(qint32 callState)
{
    // The modem transfer prompts are not in this list. StopProcess adds them itself, so the
    // operator can stop them while a fax tone leaves them playing.
    switch (callState) {
    case StatePlayingGreeting:
    case StateGet1DigitInvalid:
    case StateMailboxGreeting:
    case StateMessageOptions:
    case StatePlayingMessage:
    case StateMessageSaved:
    case StateMessageCancelled:
    case StateMailboxPrompt:
    case StatePasswordPrompt:
    case StatePasswordEntry:
    case StateGreetingOptions:
    case StatePlayingGreetingBack:
    case StateGreetingSaved:
    case StateGreetingCancelled:
    case StateMailboxMenu:
    case StatePlayingMailboxMessage:
    case StateMailboxMessageMenu:
    case StateMailboxGreetingMenu:
    case StatePlayingMailboxGreeting:
    case StateMailboxGreetingOptions:
    case StatePlayingMailboxGreetingBack:
    case StateMailboxGreetingCancelled:
    case StateMailboxGreetingSaved:
    case StateMailboxGreetingInfo:
    case StatePlayDigits:
    case StatePlayDigitsEmpty:
        return true;
    default:
        return false;
    }
}

// Kept apart from the playback states because a recording is ended by TapiRecordWaveStop and a
// prompt by TapiPlayWavestop.
bool isStoppableRecording(qint32 callState)
{
    return callState == StateRecordingMessage || callState == StateRecordingGreeting
        || callState == StateRecordingMailboxGreeting;
}

// The same bit as LINEBEARERMODE_PASSTHROUGH (0x40) in the capability trace; StartFaxReceiveOnCall
// sets it on the call.
constexpr int kPassThroughBearerMode = 64;
// Values that transferOutcomeStep looks for in gConsultResult. A value other than these three
// leaves the line's status as it is.
constexpr quint32 kConsultBusy = 64;
constexpr quint32 kConsultConnected = 256;
constexpr quint32 kConsultNoAnswer = 3;
// The part of the no-answer wait that applies even when the script gives no usable number of
// seconds.
constexpr int kTransferBaseWaitMs = 15000;

// Plain file names that isProvider compares with the line's ProviderFile, ignoring case.
const char *const kBoard = "d41mt.tsp";
const char *const kModem = "unimdm.tsp";
const char *const kIsdn = "avmtapi.tsp";

// The events that are only traced, by code.
struct TracedEvent {
    quint32 code;
    const char *text;
};
// Searched from the top by traceOnly. A code without an entry is still traced, but by its number.
constexpr TracedEvent kTracedEvents[] = {
    { Tel::TE_TAPIOBJECT, "Tapi object event" },
    { Tel::TE_CALLMEDIA, "TE_CALLMEDIA" },
    { Tel::TE_PRIVATE, "TE_PRIVATE" },
    { Tel::TE_REQUEST, "TE_REQUEST" },
    { Tel::TE_AGENT, "TE_AGENT" },
    { Tel::TE_AGENTSESSION, "TE_AGENTSESSION" },
    { Tel::TE_QOSEVENT, "TE_QOSEVENT" },
    { Tel::TE_AGENTHANDLER, "TE_AGENTHANDLER" },
    { Tel::TE_ACDGROUP, "TE_ACDGROUP" },
    { Tel::TE_QUEUE, "TE_QUEUE" },
    { Tel::TE_ASRTERMINAL, "TE_ASRTERMINAL" },
    { Tel::TE_TTSTERMINAL, "TE_TTSTERMINAL" },
    { Tel::TE_TONETERMINAL, "TE_TONETERMINAL" },
    { Tel::TE_PHONEEVENT, "TE_PHONEEVENT" },
};

// What a monitored line (another application owns the call) does not act on.
bool ignoredWhileMonitoring(quint32 code)
{
    // Call notifications, call states and hub events are left out on purpose: they go on to their
    // handlers while the line monitors, and a hub event is what ends the monitoring again.
    switch (code) {
    case Tel::TE_ADDRESS:
    case Tel::TE_CALLINFOCHANGE:
    case Tel::TE_DIGITEVENT:
    case Tel::TE_GENERATEEVENT:
    case Tel::TE_FILETERMINAL:
    case Tel::TE_TONEEVENT:
        return true;
    default:
        return false;
    }
}

// All four codes are also in ignoredWhileMonitoring, which is asked first, so the media control
// gets none of them while the line only monitors.
bool isMediaEvent(quint32 code)
{
    return code == Tel::TE_DIGITEVENT || code == Tel::TE_GENERATEEVENT || code == Tel::TE_FILETERMINAL
        || code == Tel::TE_TONEEVENT;
}

QString stateTraceText(int callState)
{
    // Connected and disconnected have no text here because both callers handle them before they
    // get this far. Any other state without a case shares the CS_LASTITEM text.
    switch (callState) {
    case Tel::CS_IDLE:
        return QStringLiteral("TE_CALLSTATE CS_IDLE");
    case Tel::CS_INPROGRESS:
        return QStringLiteral("TE_CALLSTATE CS_INPROGRESS");
    case Tel::CS_OFFERING:
        return QStringLiteral("TE_CALLSTATE CS_OFFERING");
    case Tel::CS_HOLD:
        return QStringLiteral("TE_CALLSTATE CS_HOLD");
    default:
        return QStringLiteral("TE_CALLSTATE CS_LASTITEM");
    }
}

} // namespace

// The media control reports to whatever currently takes the session's call events (the
// engine, or a test's stand-in installed later).
class LineCalls::EventsToSession : public LineEvents {
public:
    explicit EventsToSession(LineHost &host)
        : m_host(host)
    {
    }
    // Each method asks the host for the receiver anew instead of storing it, which is what lets a
    // later receiver take over.
    void VoiceEventRing() override { m_host.lineEvents().VoiceEventRing(); }
    void VoiceEventVoiceConnect() override { m_host.lineEvents().VoiceEventVoiceConnect(); }
    void VoiceEventHangup() override { m_host.lineEvents().VoiceEventHangup(); }
    void EndCall() override { m_host.lineEvents().EndCall(); }
    void VoiceEventDTMFDigit(qint16 Digit) override { m_host.lineEvents().VoiceEventDTMFDigit(Digit); }
    void VoiceEventDTMFSent() override { m_host.lineEvents().VoiceEventDTMFSent(); }
    void VoiceEventVoicePlayFinished() override { m_host.lineEvents().VoiceEventVoicePlayFinished(); }
    void VoiceEventVoiceRecordFinished(const RecordResult &result) override
    {
        m_host.lineEvents().VoiceEventVoiceRecordFinished(result);
    }
    void DelayTimer_Timer() override { m_host.lineEvents().DelayTimer_Timer(); }

private:
    // Only a reference, so the host must outlive this object.
    LineHost &m_host;
};

LineCalls::LineCalls(LineHost &host)
    : m_host(host)
    , m_events(std::make_unique<EventsToSession>(host))
{
    // What the media control needs from the line is passed as functions. They capture this and
    // look up the tag and the telephony object at each call, so a change in the host is seen
    // without building the media control again.
    LineMediaControl::Owner side;
    side.tag = [this] { return tag(); };
    side.tapiObject = [this] { return m_host.lineControl().tapiObject(); };
    side.timers = host.mediaTimers();
    side.StartFaxReceiveOnCall = [this] { StartFaxReceiveOnCall(); };
    // The operator at the dialer window takes the call over.
    side.StartTalking = &LineCalls::handCallToOperator;
    // Takes *m_events, so the event forwarder has to exist before this line; the initialiser list
    // creates it.
    m_media = std::make_unique<LineMediaControl>(host.script(), host.state(), *m_events, side);
    m_callerId = std::make_unique<CallerIdentification>(host.script(), host.state(), [this] { return tag(); });

    // The media control connects the ticks of the media count-downs and of the wait after a
    // prompt itself.
    connect(host.controlTimers().RestartTimer, &Timer::tick, this, &LineCalls::RestartTimer_Timer);
    connect(host.controlTimers().SetCameraWindowTimer, &Timer::tick, this, &LineCalls::SetCameraWindowTimer_Timer);
    connect(host.controlTimers().UpdateIPDialerTimer, &Timer::tick, this, &LineCalls::UpdateIPDialerTimer_Timer);
}

LineCalls::~LineCalls() = default;

void LineCalls::handCallToOperator()
{
    if (board().dialerLoaded())
        emit board().callHandedToOperator();
}

LineState &LineCalls::state() const
{
    return m_host.state();
}

QString LineCalls::tag() const
{
    return m_host.Tag();
}

void LineCalls::trace(const QString &text) const
{
    // Without gDebugOn at 1 the text is dropped. Callers on busy paths may check the flag
    // themselves to spare building the string.
    if (gDebugOn == 1)
        DebugLog(tag(), text);
}

void LineCalls::logError(const QString &place, const QString &description) const
{
    // Errors are also logged only while debugging is on, so a log entry never replaces handling a
    // failure.
    if (gDebugOn == 1)
        LogError(tag(), -1, description, place);
}

bool LineCalls::isProvider(const char *provider) const
{
    // The whole string has to match apart from case: "D41MT.TSP" equals "d41mt.tsp", but a name
    // with a folder in front would not.
    return m_host.script().LineDevice.ProviderFile.compare(QLatin1String(provider), Qt::CaseInsensitive) == 0;
}

bool LineCalls::holdsBoardSlot() const
{
    // Slot numbers start at 1, so 0 means that the line holds none.
    return isBoardEdition() && isProvider(kBoard) && state().LineSlotNr > 0;
}

// --- media ------------------------------------------------------------------------------

qint16 LineCalls::Tapiplaywavestart(const QString &FileName, qint16 DetectDigits, qint32 WaitSeconds)
{
    return m_media->Tapiplaywavestart(FileName, DetectDigits, WaitSeconds);
}

void LineCalls::TapiPlayWavestop()
{
    m_media->TapiPlayWavestop();
}

qint16 LineCalls::TapiRecordWaveStart(const QString &FileName, qint32 MaxSeconds)
{
    return m_media->TapiRecordWaveStart(FileName, MaxSeconds);
}

void LineCalls::TapiRecordWaveStop()
{
    m_media->TapiRecordWaveStop();
}

void LineCalls::TapiEnableDetectDigits()
{
    m_media->TapiEnableDetectDigits();
}

void LineCalls::TapiGenerateDigits(const QString &Digits)
{
    m_media->TapiGenerateDigits(Digits);
}

// --- caller identification ----------------------------------------------------------------

QString LineCalls::TapicallerID()
{
    return m_callerId->TapicallerID();
}

QString LineCalls::TapiCallerName()
{
    return m_callerId->TapiCallerName();
}

QString LineCalls::TapiCallerCompany()
{
    return m_callerId->TapiCallerCompany();
}

CallerDetails LineCalls::TapiCallerDetails()
{
    return m_callerId->TapiCallerDetails();
}

QString LineCalls::TapiCalledID()
{
    return m_callerId->TapiCalledID();
}

// --- coordination, older line interface, activation ------------------------------------------

bool LineCalls::dbsRequestPickup()
{
    return m_host.lineControl().dbsRequestPickup();
}

bool LineCalls::TapiCheckStack()
{
    return m_host.lineControl().TapiCheckStack();
}

void LineCalls::DbsSetHookStatus(bool OffHook)
{
    m_host.lineControl().DbsSetHookStatus(OffHook);
}

void LineCalls::OpenTapi2Line(qint16 DeviceId)
{
    m_host.OpenTapi2Line(DeviceId);
}

void LineCalls::MonitorFaxTone()
{
    m_host.MonitorFaxTone();
}

// The supervised transfer: the slot's call is taken as owner and a transfer set up on it;
// the service holds the caller and hands back the consultation call in the slot.
void LineCalls::SetupTransfer()
{
    const qint32 slot = state().LineSlotNr;
    // Checked before any use as an index: gLineSlots and gConsultCall are indexed by the slot
    // number itself, from 1 to kLineSlotCount.
    if (slot < 1 || slot > kLineSlotCount) {
        logError(QStringLiteral("ScriptForm:SetupTransfer"), QStringLiteral("The line holds no line slot"));
        return;
    }
    const quint32 call = gLineSlots[slot].hCall;
    const qint32 privilege = Tel::lineSetCallPrivilege(call, Tel::LINECALLPRIVILEGE_OWNER);
    // Only logged: the transfer is still tried without the owner privilege, and its own result
    // then tells whether it worked.
    if (privilege < 0)
        logError(QStringLiteral("ScriptForm:SetupTransfer"), QStringLiteral("lineSetCallPrivilege %1").arg(privilege));
    QByteArray params = emptyCallParams();
    // The parameters are a raw byte record, so the field is written at its offset in little-endian
    // order. The 1 is the voice bit, LINEBEARERMODE_VOICE in the capability trace.
    qToLittleEndian<quint32>(1, params.data() + kCallParamsBearerModeOffset);
    // The handle of the consultation call goes into gConsultCall[slot]. transferDialStep dials on
    // it later, and dropConsultationCall ends it if it is still there. Only a negative result
    // counts as an error.
    const qint32 result = Tel::lineSetupTransfer(call, &gConsultCall[slot], params);
    if (result < 0)
        logError(QStringLiteral("ScriptForm:SetupTransfer"), QStringLiteral("lineSetupTransfer %1").arg(result));
}

void LineCalls::Connect_Disconnect()
{
    m_host.lineControl().Connect_Disconnect();
}

void LineCalls::endCallMedia()
{
    // Needs LineSlotNr and the handle in gConsultCall, so it has to run while the line still holds
    // its slot.
    dropConsultationCall();
    m_media->endCallMedia();
}

// --- answering, dropping, take-over, fax ------------------------------------------------------

void LineCalls::TapiAnswer()
{
    trace(QStringLiteral("Entering TapiAnswer"));
    // A local copy keeps the call usable in this method even after CurrentCall is reset below.
    const Tel::CallPtr call = state().CurrentCall;
    if (!call)
        return;
    // A call that is already connected or gone is left alone, so a second request to answer does
    // nothing.
    if (call->state() != Tel::CS_OFFERING) {
        trace(QStringLiteral("Callstate is not offering"));
        return;
    }
    // The terminals are chosen before the answer, so that the streams already have them when the
    // call connects.
    if (isIpPhoneEdition())
        selectAnswerTerminals(call);
    // FAXDetectedFax returns at once while this flag is set, so a flag left over from an earlier
    // call would hide a fax tone on this one.
    state().IncomingFax = false;
    trace(QStringLiteral("Answer call"));
    const int answered = answerWithHookRow(call);
    if (answered != Tel::S_OK) {
        logError(QStringLiteral("Scriptform:TapiAnswer"), QStringLiteral("Answer failed: %1").arg(answered));
        // The line is freed first and the hang-up reported second, so the session's handler finds
        // no current call. Once it is reset, later state events of this call no longer match and
        // cannot report the end themselves.
        state().CurrentCall.reset();
        m_host.lineEvents().VoiceEventHangup();
        return;
    }
}

// The row is there before the answer, for the lines, which share the thread's connection: from
// then on no other line activates. Its commit, the disk write (the first after the journal was
// emptied syncs it), waits until the answer is on its way. Another program's hold on the file
// does not delay the answer: the transaction and the row wait only briefly for it, and a row
// that could not go in is written at the next check. An unanswered call holds no line: its
// row goes with it.
int LineCalls::answerWithHookRow(const Tel::CallPtr &call)
{
    const QSqlDatabase voice = Db::sharedVoice();
    // The order of these two objects matters. They are destroyed in reverse when the method
    // returns, so the batch commits first, while the short wait still applies to the commit as
    // well.
    const Db::ShortWait briefly(voice, CoordinationRows::kWaitMs);
    const Db::Batch committedAfterTheAnswer(voice);
    DbsSetHookStatus(true);
    const int answered = call->answer();
    // Still inside the batch, so the insert and the removal are committed together.
    if (answered != Tel::S_OK)
        DbsSetHookStatus(false);
    return answered;
}

// The terminals a video or IP phone call is answered with: the sound card both ways, and on a
// video line the video window and (when the operator wants it) the camera.
void LineCalls::selectAnswerTerminals(const Tel::CallPtr &call)
{
    // Without an address the method returns and TapiAnswer goes on to answer with no terminals
    // selected here.
    const Tel::AddressPtr address = m_host.lineControl().tapiAddress();
    if (!address)
        return;
    bool video = address->supportsMediaType(Tel::TAPIMEDIATYPE_VIDEO);
    // A camera counts only on an address that supports video and has a default capture device for
    // it.
    bool camera = video && address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_CAPTURE);
    // An IP phone edition without video answers with sound alone, even if the address could do
    // video.
    if (isIpPhoneEdition() && !isVideoPhoneEdition())
        video = camera = false;
    QList<Tel::TerminalPtr> terminals;
    // Skips a missing device, so the list holds only real terminals: a computer without a
    // microphone still gets its speaker.
    const auto add = [&terminals](const Tel::TerminalPtr &terminal) {
        if (terminal)
            terminals.append(terminal);
    };
    add(address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_RENDER));
    add(address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_CAPTURE));
    // The video window is created for this call, while the sound devices and the camera are
    // existing default terminals.
    if (video)
        add(address->createTerminal(
            QLatin1String(Tel::kVideoWindowTerminalClass), Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_RENDER));
    // The default is "1", so the camera is used unless the setting holds something else.
    if (camera && Settings::read(QStringLiteral("ipdialer"), QStringLiteral("usecamera"), QStringLiteral("1")) == u"1")
        add(address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_CAPTURE));
    // A call whose terminals were not all selected goes on with those that were.
    CallMedia::selectTerminalsOnStreams(call, terminals, m_callMedia, errorSink());
    // Applied only when the host supplies the operator's sound controls; otherwise the levels are
    // left as they are.
    if (const std::optional<CallMedia::SoundControls> sound = m_host.operatorSound())
        CallMedia::applyAtMediaStart(address, call, m_callMedia, *sound, errorSink());
}

CallMedia::ErrorSink LineCalls::errorSink() const
{
    // The returned function holds this object's pointer, so it must not be called after the object
    // is gone.
    return [this](const QString &place, int error) {
        logError(place, QStringLiteral("The telephony service answered %1").arg(error));
    };
}

void LineCalls::SetSoundCard(const QString &What, const CallMedia::SoundControls &controls)
{
    CallMedia::SetSoundCard(
        What, m_host.lineControl().tapiAddress(), state().CurrentCall, m_callMedia, controls, errorSink());
}

namespace {

// The volume of a default sound terminal; none when the terminal is missing or has no level.
std::optional<int> terminalVolumeOf(const Tel::AddressPtr &address, int direction, int *error)
{
    // A missing address ends the test before the service is asked, and *error then keeps the value
    // the caller gave it.
    const Tel::TerminalPtr terminal = address && address->hasTerminalSupport(error)
        ? address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, direction, error)
        : nullptr;
    // -1 stands for a missing terminal and joins any negative reading as "no level". A volume of 0
    // is a valid level and is returned.
    const int volume = terminal ? terminal->volume() : -1;
    if (volume < 0)
        return std::nullopt;
    return volume;
}

} // namespace

void LineCalls::InitVolumeControls()
{
    // Only a loaded dialer shows the levels.
    if (!board().dialerLoaded())
        return;
    const Tel::AddressPtr address = m_host.lineControl().tapiAddress();
    // Shared by both readings and preset to 0, so a log text ending in 0 can simply mean that
    // there was no address to ask.
    int error = 0;
    const std::optional<int> speaker = terminalVolumeOf(address, Tel::TD_RENDER, &error);
    if (!speaker)
        logError(QStringLiteral("Scriptform:InitVolumeControls"), QStringLiteral("No speaker volume: %1").arg(error));
    const std::optional<int> microphone = terminalVolumeOf(address, Tel::TD_CAPTURE, &error);
    if (!microphone)
        logError(
            QStringLiteral("Scriptform:InitVolumeControls"), QStringLiteral("No microphone volume: %1").arg(error));
    const auto levelText = [](int volume) { return QString::number(CallMedia::levelOfTerminalVolume(volume)); };
    // The two flags have opposite senses: at volume 0 the speaker signal carries false and the
    // microphone signal true.
    if (speaker)
        emit board().speakerLevelKnown(*speaker != 0, levelText(*speaker));
    if (microphone)
        emit board().microphoneLevelKnown(*microphone == 0, levelText(*microphone));
}

qint32 LineCalls::terminalsInUse(const Tel::CallPtr &call, QList<Tel::TerminalPtr> &terminals) const
{
    return CallMedia::Call_GetTerminalsInUse(call, terminals, errorSink());
}

void LineCalls::TapiDisconnect(qint32 Reason)
{
    // While a fax is being sent, the call to end is the outgoing one. Neither pointer is reset
    // here on success; that happens when the disconnected event arrives.
    const Tel::CallPtr call = state().SendFaxNow ? state().OutgoingCall : state().CurrentCall;
    if (!call)
        return;
    const int result = call->disconnect(Reason);
    if (result != Tel::S_OK)
        logError(QStringLiteral("Scriptform:Tapidisconnect"), QStringLiteral("Disconnect failed: %1").arg(result));
}

void LineCalls::StopProcess()
{
    trace(QStringLiteral("Current process stopped, wants to talk"));
    // Set before the step is ended, because ending it can run session code at once, as the direct
    // call of DelayTimer_Timer below does.
    state().DialerTalk = true;
    // At most one way of ending a step is taken, chosen by the status. The transfer prompts are
    // tested as a range, so StateModemTransferPrompt1 to 4 must keep consecutive values. In any
    // other state only the DialerTalk flag changes.
    const qint32 callState = m_host.GetStatus();
    if (callState == StateRinging)
        TapiAnswer();
    else if (isStoppablePlayback(callState)
        || (callState >= StateModemTransferPrompt1 && callState <= StateModemTransferPrompt4))
        TapiPlayWavestop();
    else if (isStoppableRecording(callState))
        TapiRecordWaveStop();
    else if (callState == StateDelay)
        m_host.lineEvents().DelayTimer_Timer();
}

// The step in progress ends so that its end event starts reception; a step that waits for
// the caller (a key, digits) is left alone and reception starts at its next event.
void LineCalls::FAXDetectedFax()
{
    trace(QStringLiteral("A fax has been detected!!!"));
    // Makes repeated tone reports harmless: only the first one ends a step.
    if (state().IncomingFax)
        return;
    // Set before the step is ended, so that code run by its end already sees that a fax is coming
    // in.
    state().IncomingFax = true;
    m_host.StopMonitorFaxTone();
    const qint32 callState = m_host.GetStatus();
    if (isStoppablePlayback(callState))
        TapiPlayWavestop();
    else if (callState == StateDelay)
        m_host.lineEvents().DelayTimer_Timer();
    else if (isStoppableRecording(callState))
        TapiRecordWaveStop();
}

void LineCalls::StartFaxReceiveOnCall()
{
    // Set here as well, because the media control can call this method without FAXDetectedFax
    // having run.
    state().IncomingFax = true;
    const Tel::CallPtr call = state().CurrentCall;
    // Reception is started below even without a current call or after the bearer mode was refused;
    // a refusal is only logged.
    if (call) {
        const int result = call->setBearerMode(kPassThroughBearerMode);
        if (result != Tel::S_OK)
            logError(QStringLiteral("ScriptForm:StartFaxReceiveOnCall"), QStringLiteral("Bearer mode %1").arg(result));
    }
    m_host.FAXStartReceiving();
}

// A failed read leaves the device undetermined (0), so the next connected call asks again.
void LineCalls::GetWaveOutDevice()
{
    const Tel::CallPtr call = state().CurrentCall;
    int error = 0;
    bool ok = false;
    const qint32 device = qint32(
        Tel::deviceIdentifierValue(call ? call->deviceId(QStringLiteral("wave/out"), &error) : QByteArray(), &ok));
    if (!ok) {
        logError(QStringLiteral("ScriptForm:GetWaveOutDevice"),
            call ? QStringLiteral("No wave/out identifier: %1").arg(error) : QStringLiteral("No current call"));
        return;
    }
    // Three meanings share this field: 0 is not yet determined, -1 is asked but no usable device,
    // and 1 or more is the device. A reading of 3 is stored as 3, a reading of 0 as -1, so
    // currentCallConnected does not ask again.
    state().WaveOutDevice = device >= 1 ? device : -1;
    trace(QStringLiteral("WaveOutDevice ") + QString::number(state().WaveOutDevice));
}

bool LineCalls::ReadPortHandle(const Tel::CallPtr &call)
{
    int error = 0;
    bool ok = false;
    const quint32 handle = Tel::deviceIdentifierValue(
        call ? call->deviceId(QStringLiteral("comm/datamodem"), &error) : QByteArray(), &ok);
    const int slot = state().LineSlotNr;
    // The handle is stored only when both the reading and the slot are good, so a failure leaves
    // the slot's earlier PortHandle1 as it was. When both are bad, the log names the identifier.
    if (!ok || slot < 1 || slot > kLineSlotCount) {
        logError(QStringLiteral("ScriptForm:ReadPortHandle"),
            ok ? QStringLiteral("No line slot") : QStringLiteral("No comm/datamodem identifier: %1").arg(error));
        return false;
    }
    gLineSlots[slot].PortHandle1 = handle;
    return true;
}

// --- the event sink -----------------------------------------------------------------------------

void LineCalls::gobjTapiWithEvents_Event(quint32 TapiEvent, const Tel::Event &pEvent)
{
    if (gDebugOn == 1)
        trace(QStringLiteral("scriptform Raw Tapi Event") + QString::number(TapiEvent));
    // The registrar's word is about the line itself: shown also while the line only monitors
    // its calls, as the IP phones' lines do, whenever it comes after the activation.
    if (TapiEvent == Tel::TE_ADDRESS && pEvent.addressEvent == Tel::AE_STATE && pEvent.address) {
        showRegistration(*pEvent.address);
        return;
    }
    // Stands before the media dispatch, so that digits and tones of another application's call do
    // not drive this line's script.
    if (state().gJustMonitor && ignoredWhileMonitoring(TapiEvent))
        return;
    if (isMediaEvent(TapiEvent)) {
        m_media->handleMediaEvent(TapiEvent, pEvent);
        return;
    }
    switch (TapiEvent) {
    case Tel::TE_ADDRESS:
        addressEvent(pEvent);
        return;
    case Tel::TE_CALLNOTIFICATION:
        callNotification(pEvent);
        return;
    case Tel::TE_CALLSTATE:
        callStateEvent(pEvent);
        return;
    case Tel::TE_CALLHUB:
        callHubEvent(pEvent);
        return;
    case Tel::TE_CALLINFOCHANGE:
        userUserInfoChanged();
        return;
    default:
        // While monitoring, a code without its own case leaves no trace beyond the raw one at the
        // top.
        if (!state().gJustMonitor)
            traceOnly(TapiEvent);
        return;
    }
}

void LineCalls::traceOnly(quint32 code)
{
    for (const TracedEvent &event : kTracedEvents) {
        if (event.code == code) {
            trace(QString::fromLatin1(event.text));
            return;
        }
    }
    trace(QStringLiteral("Unkown event : ") + QString::number(code));
}

void LineCalls::addressEvent(const Tel::Event &event)
{
    const int addressEvent = event.addressEvent;
    if (addressEvent != Tel::AE_RINGING)
        return;
    trace(QStringLiteral("TE_ADDRESS AE_RINGING"));
    m_host.lineEvents().VoiceEventRing();
}

// A line whose account the registrar refused takes no calls through it, nor one whose REGISTER
// the registrar has not answered yet: its window and the IP phone's dialer say so until the
// registrar takes it.
void LineCalls::showRegistration(const Tel::Address &address)
{
    const QString failure = address.registrationFailure();
    // A refusal takes precedence over a pending answer, and an empty text means registered.
    const QString text = !failure.isEmpty() ? QStringLiteral("Registration failed: ") + failure
        : address.registrationPending()     ? QStringLiteral("Registering...")
                                            : QString();
    trace(QStringLiteral("TE_ADDRESS AE_STATE ") + (text.isEmpty() ? QStringLiteral("registered") : text));
    // Stores the new condition and returns the old one. After a failure, the first "registered"
    // still goes on and clears the panel; a second one finds nothing shown and returns, leaving
    // whatever the panel holds by then.
    const bool wasShown = std::exchange(m_registrationShown, !text.isEmpty());
    if (text.isEmpty() && !wasShown)
        return;
    m_host.setPanelText(PanelThird, text);
    if (board().dialerLoaded() && isIpPhoneEdition())
        emit board().lineRegistrationChanged(text, m_host.script().LineDevice.PortIndex);
}

// The notified call is taken at once: its own state events, queued behind the notification,
// must find it already taken.
void LineCalls::callNotification(const Tel::Event &event)
{
    const Tel::CallPtr call = event.call;
    // currentCallState handles an offering event only while this mark is set. It is cleared again
    // below when the line cannot take the call.
    m_callTaken = true;
    if (!call)
        return;
    // The line is free only if it has no call and the operator has none in the dialer. Each taken
    // call gets a fresh ActiveCall, so the waits and the hang-up mark of the previous one do not
    // carry over.
    if (!state().CurrentCall && !dialerHasOwnCall()) {
        state().CurrentCall = call;
        state().Call = std::make_shared<ActiveCall>();
        return;
    }
    m_callTaken = false;
    // A call another object placed (the dialer's own) is only monitored here, and a monitor
    // cannot end it.
    if (event.notification == Tel::CNE_MONITOR)
        return;
    trace(QStringLiteral("Call rejected: the line has a call"));
    // The refused call was never stored, so its later state events match neither call pointer and
    // are dropped by callStateEvent.
    const int result = call->disconnect(Tel::DC_REJECTED);
    if (result != Tel::S_OK)
        logError(QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_CALLNOTIFICATION),
            QStringLiteral("Reject failed: %1").arg(result));
}

void LineCalls::callStateEvent(const Tel::Event &event)
{
    const Tel::CallPtr call = event.call;
    const int callState = event.callState;
    if (!call)
        return;
    // The outgoing call is compared first. An event of a call that is neither of the two falls
    // through without effect.
    if (state().OutgoingCall && call == state().OutgoingCall) {
        trace(QStringLiteral("message waiting call!!"));
        outgoingCallState(call, callState);
    } else if (state().CurrentCall && call == state().CurrentCall) {
        currentCallState(call, callState);
    }
}

void LineCalls::outgoingCallState(const Tel::CallPtr &call, int callState)
{
    // With the board provider the message waiting timer starts while the call is still in
    // progress; with the modem provider it starts at the connection. A fax call uses its own delay
    // timer instead.
    switch (callState) {
    case Tel::CS_INPROGRESS:
        trace(QStringLiteral("TE_CALLSTATE CS_INPROGRESS"));
        if (isProvider(kBoard))
            m_host.controlTimers().MessageWaitingTimer->setEnabled(true);
        return;
    case Tel::CS_CONNECTED:
        trace(QStringLiteral("connected"));
        if (state().SendFaxNow) {
            m_host.controlTimers().FaxDelayTimer->setEnabled(true);
            return;
        }
        if (isProvider(kModem)) {
            m_host.controlTimers().MessageWaitingTimer->setEnabled(true);
            return;
        }
        // Reached for a connected call that neither carries a fax nor runs on the modem provider:
        // it is ended straight away, and its disconnected event does the rest.
        if (const int result = call->disconnect(Tel::DC_NORMAL); result != Tel::S_OK)
            logError(QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_CALLSTATE),
                QStringLiteral("Disconnect failed: %1").arg(result));
        return;
    case Tel::CS_DISCONNECTED:
        trace(QStringLiteral("disconnected"));
        // Forgotten first, so nothing below can act on the ended call. The message waiting timer
        // is then stopped whichever provider had started it.
        state().OutgoingCall.reset();
        m_host.controlTimers().MessageWaitingTimer->setEnabled(false);
        // Without a fax the line goes back to its dial-out timer and the session hears nothing.
        // After a fax the older line is closed and the session gets a hang-up.
        if (!state().SendFaxNow) {
            m_host.controlTimers().Dialouttimer->setEnabled(true);
            return;
        }
        // Cleared before the hang-up is reported, so a TapiDisconnect made from there acts on
        // CurrentCall again.
        state().SendFaxNow = false;
        m_host.CloseTapi2Line();
        m_host.lineEvents().VoiceEventHangup();
        return;
    default:
        trace(stateTraceText(callState));
        return;
    }
}

void LineCalls::currentCallState(const Tel::CallPtr &call, int callState)
{
    switch (callState) {
    case Tel::CS_OFFERING:
        if (!m_callTaken)
            return;
        trace(QStringLiteral("TE_CALLSTATE CS_OFFERING"));
        // No dial-out may start on the line while a caller is being offered.
        m_host.controlTimers().Dialouttimer->setEnabled(false);
        // These lines report the offered call without address rings.
        if (isProvider(kIsdn) || isIpProviderFile(m_host.script().LineDevice.ProviderFile))
            m_host.lineEvents().VoiceEventRing();
        // Checked again because VoiceEventRing runs session code, which may have changed the
        // current call by now. The media type is set only if this call is still the line's own.
        if (state().CurrentCall == call) {
            if (const int result = call->setMediaType(Tel::TAPIMEDIATYPE_AUDIO); result != Tel::S_OK)
                logError(QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_CALLSTATE),
                    QStringLiteral("SetMediaType failed: %1").arg(result));
        }
        return;
    case Tel::CS_CONNECTED:
        currentCallConnected(call);
        return;
    case Tel::CS_HOLD:
        trace(QStringLiteral("TE_CALLSTATE CS_HOLD"));
        // In a supervised transfer, the hold means that the caller is parked, so the consultation
        // number can be dialled. In other states a hold is only traced.
        if (m_host.GetStatus() == StateSupervisedTransfer)
            transferDialStep();
        return;
    case Tel::CS_DISCONNECTED:
        currentCallDisconnected();
        return;
    default:
        trace(stateTraceText(callState));
        return;
    }
}

void LineCalls::currentCallConnected(const Tel::CallPtr &call)
{
    // During a transfer a connection is the outcome of the consultation, not a new call, so none
    // of the steps for a new call below may run.
    if (m_host.GetStatus() == StateSupervisedTransfer) {
        transferOutcomeStep();
        return;
    }
    // A new call: its recordings lose no tail for the previous caller's hang-up.
    state().Call->CallerHungUp = kFalse;
    if (state().gJustMonitor)
        return;
    trace(QStringLiteral("TE_CALLSTATE CS_CONNECTED"));
    if (state().CurrentCall != call)
        return;
    // Asked only while undetermined: a device number or a stored -1 is kept for later calls.
    if (state().WaveOutDevice == 0)
        GetWaveOutDevice();
    // In the IP phone editions the operator's dialer takes the connected call, and the session is
    // not told of it here.
    if (isIpPhoneEdition())
        showCallInDialer(call);
    else
        m_host.lineEvents().VoiceEventVoiceConnect();
}

void LineCalls::currentCallDisconnected()
{
    // The operator talks on the dialer's own call: this line's call stays.
    if (dialerHasOwnCall())
        return;
    trace(QStringLiteral("TE_CALLSTATE CS_DISCONNECTED"));
    // Emptied before the hang-up is reported, because callNotification takes a new call only when
    // there is no current one.
    state().CurrentCall.reset();
    if (isIpPhoneEdition())
        resetDialer();
    // A fax line's older line is closed for the call's end and opened again by the hang-up
    // handling; a board line holding a slot does the same, so no call leaves it open.
    if (m_host.script().LineDevice.HasFax == kTrue || holdsBoardSlot())
        m_host.CloseTapi2Line();
    m_host.lineEvents().VoiceEventHangup();
}

void LineCalls::callHubEvent(const Tel::Event &event)
{
    static const char *const kHubTexts[] = { "JOIN", ":LEAVE", "NEW", "IDLE" };
    const int hubEvent = event.hubEvent;
    // The texts are indexed by the event code, so only 0 to 3 may reach the array; any other code
    // is written as a number.
    trace(QStringLiteral("TE_CALLHUB EVENT: ")
        + (hubEvent >= 0 && hubEvent <= 3 ? QString::fromLatin1(kHubTexts[hubEvent])
                                          : QStringLiteral("UNKOWN(%1)").arg(hubEvent)));
    // value(0) gives a null call for an empty list, which counts as not monitored. Of several
    // calls in the hub, only the first one's privilege decides.
    const Tel::CallPtr first = event.hubCalls.value(0);
    if (!first || first->privilege() != Tel::CP_MONITOR) {
        state().gJustMonitor = false;
        return;
    }
    trace(QStringLiteral("TE_CALLHUB EVENT: call privilige monitor: yes"));
    const QString inUse = QStringLiteral("In Use by other Application");
    m_host.setPanelText(PanelCaller, inUse);
    if (isFaxOnlyEdition() && board().dialerLoaded()) {
        emit board().dialStatusChanged(inUse);
        emit board().dialerReceiveFaxToolbarAllowed(false);
    }
    // From here on gobjTapiWithEvents_Event drops the events named in ignoredWhileMonitoring,
    // until a hub event with another privilege or no call clears the flag.
    state().gJustMonitor = true;
}

// --- supervised transfer ------------------------------------------------------------------------

int LineCalls::transferWaitMs(const QString &noAnswerSeconds)
{
    const double seconds = Conv::val(noAnswerSeconds);
    // Seconds above 0 and below 51 are added to the base: 20 gives 20 * 1000 + 15000 = 35000 ms.
    // At 0, below it, or from 51 on, the base of 15000 ms stands alone.
    if (seconds > 0 && seconds < 51)
        return int(Conv::roundHalfEven(seconds * 1000 + kTransferBaseWaitMs));
    return kTransferBaseWaitMs;
}

void LineCalls::transferDialStep()
{
    const qint32 slot = state().LineSlotNr;
    // Without a slot there is no consultation call to dial on.
    if (slot < 1 || slot > kLineSlotCount) {
        logError(QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_CALLSTATE),
            QStringLiteral("Supervised transfer without a line slot"));
        return;
    }
    const ScriptModel &script = m_host.script();
    // The current node of the script leads to its action: parameter 1 is the number to dial and
    // parameter 4 the no-answer seconds. If there is no such action, both stay empty and the wait
    // falls back to its base.
    const int index = script.Tree.tagOf(state().CurrentNodeKey);
    const QString number = script.Actions.contains(index) ? script.Actions[index].Param[1] : QString();
    const QString noAnswer = script.Actions.contains(index) ? script.Actions[index].Param[4] : QString();
    // The wait is the call's: its end stops it.
    Timer *wait = m_host.controlTimers().TransferNoAnswerTimer;
    state().Call->setInterval(wait, transferWaitMs(noAnswer));
    // In a dial string "!" is a hook flash and "," a pause, so 123 is sent as "!,123".
    Tel::lineDial(gConsultCall[slot], QStringLiteral("!,") + number, 0);
    // Armed only after dialling, with the interval set above; transferOutcomeStep disarms it when
    // the consultation connects.
    state().Call->arm(wait);
}

void LineCalls::transferOutcomeStep()
{
    // Stopped first, so the no-answer wait cannot fire while the outcome is being handled.
    state().Call->disarm(m_host.controlTimers().TransferNoAnswerTimer);
    const qint32 slot = state().LineSlotNr;
    // Without a valid slot the outcome is 0, which matches none of the three results.
    const quint32 outcome = slot >= 1 && slot <= kLineSlotCount ? gConsultResult[slot] : 0;
    if (outcome == kConsultBusy)
        m_host.SetStatus(StateTransferBusy);
    else if (outcome == kConsultConnected)
        m_host.SetStatus(StateTransferAnswered);
    else if (outcome == kConsultNoAnswer)
        m_host.SetStatus(StateTransferNoAnswer);
    // Sent for every outcome, even an unknown one: the session reads from the status how the
    // transfer went.
    m_host.lineEvents().VoiceEventVoiceConnect();
}

// A consultation call the transfer has not settled goes with the call that placed it: it
// would ring on at the far end, and a held caller would keep the line busy.
void LineCalls::dropConsultationCall()
{
    const qint32 slot = state().LineSlotNr;
    // A handle of 0 means that no consultation call is open, so the method can be called at the
    // end of any call.
    if (slot < 1 || slot > kLineSlotCount || gConsultCall[slot] == 0)
        return;
    // The handle is taken out before the drop, so a second run finds 0 and does not drop the same
    // call twice.
    const quint32 consultation = std::exchange(gConsultCall[slot], 0);
    const qint32 result = Tel::lineDrop(consultation, QByteArray());
    if (result < 0)
        logError(QStringLiteral("ScriptForm:DropConsultation"), QStringLiteral("lineDrop %1").arg(result));
}

// --- the dialer window in the video and IP phone editions ------------------------------------

bool LineCalls::dialerHasOwnCall() const
{
    // Other editions get false without the board being asked, so their calls are never held back
    // because of the dialer.
    if (!isIpPhoneEdition())
        return false;
    return board().dialerLoaded() && board().dialerHasOwnCall();
}

void LineCalls::showCallInDialer(const Tel::CallPtr &call)
{
    if (!board().dialerLoaded())
        return;
    // Identifier and name are joined as "id,name", the same form videoPlacement uses for the
    // caption of the remote picture.
    emit board().otherPartyShown(state().cCallerID + QStringLiteral(",") + state().cCallerName);
    if (isVideoPhoneEdition()) {
        CallMedia::ShowVideoWindowTerminals(
            call, m_callMedia, videoPlacement(), m_host.controlTimers().SetCameraWindowTimer, errorSink());
        SetCamera();
    }
    emit board().hangUpOffered();
    emit board().dialerStatusChanged(
        QStringLiteral("Connected"), QStringLiteral("blub"), 0, QString(), QString(), QString());
}

void LineCalls::resetDialer()
{
    if (board().dialerLoaded())
        emit board().dialOffered();
}

// --- user-user information ----------------------------------------------------------------------

void LineCalls::userUserInfoChanged()
{
    trace(QStringLiteral("TE_CALLINFOCHANGE"));
    if (!isIpPhoneEdition())
        return;
    const Tel::CallPtr call = state().CurrentCall;
    if (!call)
        return;
    const QString text = UserUserInfo::decode(call->userUserInfo());
    // The known identity goes in as input, and m_ipCaller is replaced only if this message brings
    // one, so a chat message alone does not change it.
    const UserUserInfo::Received received = UserUserInfo::read(text, m_ipCaller);
    if (received.hasIdentity) {
        m_ipCaller = received.identity;
        // The dialer is not updated here but at the timer's tick, which reads the identity from
        // m_ipCaller.
        m_host.controlTimers().UpdateIPDialerTimer->setEnabled(true);
    }
    if (received.hasChat) {
        if (board().dialerLoaded())
            emit board().chatReceived(QStringLiteral("remote"), received.chat);
    }
    // Released only after the content has been decoded, since this tells the service that the
    // information is done with. It is released even if it held neither identity nor chat.
    if (const int released = call->releaseUserUserInfo(); released != Tel::S_OK)
        logError(QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_CALLINFOCHANGE),
            QStringLiteral("ReleaseUserUserInfo failed: %1").arg(released));
    trace(QStringLiteral("user user info:") + (received.hasChat ? received.chat : text));
}

void LineCalls::TransmitUserData(const QString &Data)
{
    const Tel::CallPtr call = state().CurrentCall;
    // Data for a call that is not connected is dropped without a log entry or a later attempt.
    if (!call || call->state() != Tel::CS_CONNECTED)
        return;
    if (const int result = call->setUserUserInfo(UserUserInfo::encodeChat(Data)); result != Tel::S_OK)
        logError(QStringLiteral("ScriptForm:TransmitUserData"), QStringLiteral("Sending failed: %1").arg(result));
}

void LineCalls::UpdateIPDialerTimer_Timer()
{
    // Stopped at its first tick, so one received identity updates the dialer once.
    m_host.controlTimers().UpdateIPDialerTimer->setEnabled(false);
    if (board().dialerLoaded() && gDialerWindowEnabled == kTrue)
        emit board().dialerStatusChanged(QStringLiteral("extracallerid"), QStringLiteral("hangup"),
            m_host.script().LineDevice.PortIndex, m_ipCaller.address, m_ipCaller.name, m_ipCaller.directoryId);
    // Cleared even if no dialer could show it, so these details cannot turn up with a later
    // caller.
    m_ipCaller = {};
}

// --- the timers after a fax and of the camera preview ------------------------------------------

void LineCalls::RestartTimer_Timer()
{
    // Runs once per start. The fax port handles are closed before the call is ended, and
    // TapiDisconnect then picks the call by SendFaxNow.
    m_host.controlTimers().RestartTimer->setEnabled(false);
    state().IWantAFaxNow = false;
    m_host.CloseFaxPortHandles();
    TapiDisconnect(0);
}

void LineCalls::SetCameraWindowTimer_Timer()
{
    // The placement is worked out again at each tick, so the preview follows the board's current
    // boxes.
    CallMedia::placePreviewWindow(m_host.controlTimers().SetCameraWindowTimer, m_callMedia, videoPlacement());
}

CallMedia::VideoPlacement LineCalls::videoPlacement() const
{
    // Built afresh for each use from the caller's details and the two boxes on the board, so no
    // copy of them can go stale.
    CallMedia::VideoPlacement placement;
    placement.floating = CallMedia::floatingVideoWindows();
    placement.remoteCaption = state().cCallerID + QStringLiteral(",") + state().cCallerName;
    placement.emptyDockedCaption = true;
    placement.otherParty = board().otherPartyBox();
    placement.preview = board().previewBox();
    return placement;
}

void LineCalls::SetCamera()
{
    CallMedia::SetCamera(m_callMedia, errorSink());
}
