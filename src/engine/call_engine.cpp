/*
 * Takes a line's call from its first ring into the script and from node to node. A ring is
 * counted, then answered, left for a later ring or held for the external caller ID; the connect
 * event starts the script or resumes it according to the call state. Steps end in DoNext or
 * DoHangup, which move CurrentNodeKey and arm DoActionTimer, whose tick runs DoAction. Ring count
 * and caller-ID flags are kept in m_own, the node key and caller details in the shared line state.
 * attachSession has to come first, as it connects the timers.
 */
#include "engine/call_engine.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/provider_file.h"
#include "core/settings.h"
#include "core/timer.h"
#include "engine/call_view.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/left_recordings.h"
#include "script/script_model.h"

#include <QFile>

namespace {

// Compared with ProviderFile exactly, case included. The first skips the caller's identification
// at the ring; the second also reads the called number there.
const QString kBoardProvider = QStringLiteral("d41mt.tsp");
const QString kIsdnProvider = QStringLiteral("avmtapi.tsp");

// A line without media: nothing starts, nothing is answered.
class NoLineMedia : public LineMedia {
public:
    // kFalse sends callers down their failure path: DoPlayFileOrHangup, for example, goes to the
    // end node instead of waiting for a prompt.
    qint16 Tapiplaywavestart(const QString &, qint16, qint32) override { return kFalse; }
    void TapiPlayWavestop() override { }
    qint16 TapiRecordWaveStart(const QString &, qint32) override { return kFalse; }
    void TapiRecordWaveStop() override { }
    void TapiEnableDetectDigits() override { }
    void TapiGenerateDigits(const QString &) override { }
    void TapiAnswer() override { }
    void TapiDisconnect(qint32) override { }
    QString TapicallerID() override { return QString(); }
    QString TapiCallerName() override { return QString(); }
    QString TapiCallerCompany() override { return QString(); }
    QString TapiCalledID() override { return QString(); }
    bool dbsRequestPickup() override { return true; }
    bool TapiCheckStack() override { return true; }
    void DbsSetHookStatus(bool) override { }
    void OpenTapi2Line(qint16) override { }
    void MonitorFaxTone() override { }
    void SetupTransfer() override { }
    void StartFaxReceiveOnCall() override { }
    void Connect_Disconnect() override { }
    void endCallMedia() override { }
};

// One object serves every engine without media; it has no members, so engines cannot affect each
// other through it.
NoLineMedia &noLineMedia()
{
    static NoLineMedia media;
    return media;
}

} // namespace

namespace {

// Built at first use, so the list exists before the first engine registers, whatever the order of
// static initialization.
QList<CallEngine *> &engineRegistry()
{
    static QList<CallEngine *> engines;
    return engines;
}

} // namespace

// Script and state are kept by reference and must outlive the engine.
CallEngine::CallEngine(ScriptModel &script, LineState &state)
    : m_script(script)
    , m_state(state)
{
    engineRegistry().append(this);
}

CallEngine::~CallEngine()
{
    engineRegistry().removeAll(this);
}

QList<CallEngine *> CallEngine::allEngines()
{
    // The list is a copy, but its pointers are not owned: do not keep it past the destruction of
    // an engine.
    return engineRegistry();
}

// Call this once per engine: connections add up, so a second call with the same timers would run
// each handler twice per tick. Null timers are skipped.
void CallEngine::attachSession(const Owner &owner)
{
    m_owner = owner;
    // Every step of a call waits on this timer: a late tick adds to every step.
    if (owner.DoActionTimer)
        owner.DoActionTimer->setPrecise(true);
    const auto handle = [this](Timer *timer, void (CallEngine::*tick)()) {
        if (timer)
            connect(timer, &Timer::tick, this, tick);
    };
    // The waits of a call: a tick the current call did not arm belongs to a call that ended,
    // and stops.
    const auto handleForCall = [this](Timer *timer, void (CallEngine::*tick)()) {
        if (!timer)
            return;
        // Ownership is tested at each tick rather than at connection, so the test follows
        // m_state.Call from one call to the next.
        connect(timer, &Timer::tick, this, [this, timer, tick] {
            if (m_state.Call->owns(timer))
                (this->*tick)();
            else
                timer->setEnabled(false);
        });
    };
    handleForCall(owner.DoActionTimer, &CallEngine::DoActionTimer_Timer);
    handleForCall(owner.DelayTimer, &CallEngine::DelayTimer_Timer);
    handleForCall(owner.DigitPauze, &CallEngine::DigitPauze_Timer);
    handle(owner.AVMTimer, &CallEngine::AVMTimer_Timer);
    handle(owner.ExternalCIDTimer, &CallEngine::ExternalCIDTimer_Timer);
}

void CallEngine::setMedia(LineMedia *media)
{
    // Not owned: the engine does not delete it, so it must stay alive while set.
    m_media = media;
}

LineMedia &CallEngine::media() const
{
    return m_media ? *m_media : noLineMedia();
}

// --- small helpers ---------------------------------------------------------------------

QString CallEngine::tag() const
{
    return m_owner.view ? m_owner.view->tag() : QString();
}

QString CallEngine::windowNumber() const
{
    // "Index 3" gives "3"; a tag without the prefix is used whole.
    QString number = tag();
    if (number.startsWith(QStringLiteral("Index ")))
        number = number.mid(6);
    return Conv::trimBlanks(number);
}

void CallEngine::trace(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(tag(), text);
}

void CallEngine::logError(const QString &place, const QString &description) const
{
    if (gDebugOn == 1)
        LogError(tag(), 0, description, place);
}

bool CallEngine::hasCall() const
{
    return m_state.CurrentCall != nullptr;
}

const ScriptAction *CallEngine::currentAction() const
{
    // A node's tree tag is the index of its record. The answer points into the table, so look it
    // up again after anything that may change the script or the node.
    const int index = m_script.Tree.tagOf(m_state.CurrentNodeKey);
    return m_script.Actions.contains(index) ? &m_script.Actions[index] : nullptr;
}

QString CallEngine::rootKey() const
{
    // value(0) answers an empty key for an empty tree instead of failing.
    return m_script.Tree.childrenOf(QString()).value(0);
}

QString CallEngine::nextNodeAfter(const QString &key) const
{
    // The last node of a branch goes straight to the root's last child, not back up to its
    // parent's sibling. The root's last child has no sibling either and so answers itself.
    const QString next = m_script.Tree.nextSiblingOf(key);
    if (!next.isEmpty())
        return next;
    const QStringList children = m_script.Tree.childrenOf(rootKey());
    return children.isEmpty() ? QString() : children.last();
}

void CallEngine::restoreNode(const QString &key)
{
    if (m_owner.view && !key.isEmpty())
        m_owner.view->paintNode(key, false);
}

void CallEngine::startTimer(Timer *timer)
{
    // Arming through the call makes the call the timer's owner; attachSession's handlers switch
    // off a tick whose timer the current call does not own.
    m_state.Call->arm(timer);
}

void CallEngine::stopTimer(Timer *timer)
{
    m_state.Call->disarm(timer);
}

void CallEngine::SetStatus(qint32 StatusToSet)
{
    // State and secrecy change together, so leaving a state with secret keys also ends the
    // secrecy.
    m_callState = StatusToSet;
    m_state.Call->secretDigits = callStateInfo(StatusToSet).secretDigits;
}

// --- stepping --------------------------------------------------------------------------

void CallEngine::DoNext()
{
    trace(QStringLiteral("DoNext"));
    // Idle comes first, so a late completion of the step just left no longer finds the state it
    // waits for. The node is repainted before the key moves, as the old key is needed for it.
    SetStatus(StateIdle);
    restoreNode(m_state.CurrentNodeKey);
    m_state.CurrentNodeKey = nextNodeAfter(m_state.CurrentNodeKey);
    startTimer(m_owner.DoActionTimer);
}

void CallEngine::DoHangup()
{
    trace(QStringLiteral("DoHangup"));
    SetStatus(StateIdle);
    restoreNode(m_state.CurrentNodeKey);
    // Skips whatever lies between. Without children the key becomes empty, and DoAction then runs
    // no node.
    const QStringList children = m_script.Tree.childrenOf(rootKey());
    m_state.CurrentNodeKey = children.isEmpty() ? QString() : children.last();
    startTimer(m_owner.DoActionTimer);
}

void CallEngine::DoPlayFileOrHangup(const QString &TFName, qint32 StatusToSet, qint32 SecsWait)
{
    trace(QStringLiteral("DoPlayFileorHangup,%1,%2,%3").arg(TFName).arg(StatusToSet).arg(SecsWait));
    // The state is set after a successful start; a failed one leaves for the end node, since no
    // completion would follow.
    if (media().Tapiplaywavestart(TFName, 1, SecsWait) == kTrue) {
        SetStatus(StatusToSet);
        DisplayStatus();
    } else {
        DoHangup();
    }
}

void CallEngine::DoActionTimer_Timer()
{
    trace(QStringLiteral("DoActionTimer"));
    // Stop before running: the action may call DoNext, which arms this same timer, and a stop
    // afterwards would cancel that next step.
    stopTimer(m_owner.DoActionTimer);
    DoAction();
}

// --- ringing and connection ------------------------------------------------------------

bool CallEngine::isIsdnOrIpLine() const
{
    const QString provider = m_script.LineDevice.ProviderFile;
    return provider == kIsdnProvider || isIpProviderFile(provider);
}

// Both settings count as "1" when absent; any other value means the edition does not answer. Other
// editions answer.
bool CallEngine::editionAnswers() const
{
    if (isAnswerPhoneEdition())
        return Settings::read(QStringLiteral("answerphone"), QStringLiteral("answer"), QStringLiteral("1"))
            == QStringLiteral("1");
    if (isFaxOnlyEdition())
        return Settings::read(QStringLiteral("fax"), QStringLiteral("onlyfaxanswer"), QStringLiteral("1"))
            == QStringLiteral("1");
    return true;
}

void CallEngine::VoiceEventRing()
{
    trace(QStringLiteral("Voice Event Ring"));
    m_state.Call->CurrentMailbox.clear();
    if (!hasCall())
        return;
    ++m_own.RingCount;
    SetStatus(StateRinging);
    if (m_script.LineDevice.ProviderFile != kBoardProvider) {
        const bool isdn = m_script.LineDevice.ProviderFile == kIsdnProvider;
        identifyCaller(QStringLiteral("CallerID done in ring: "), isdn, isdn);
    }
    DisplayStatus();
    // This edition shows the ring but does not pick up from here.
    if (isIpPhoneEdition())
        return;
    // With 3 rings set, the first two return at the test below and the third goes on, as 3 > 3 is
    // false. Without record 1 the first ring goes on.
    const double rings = m_script.Actions.contains(1) ? Conv::val(m_script.Actions[1].Param[1]) : 0;
    // These lines do not wait for further rings: a setting of 3 raises the count to 3 at the first
    // ring, which then passes the test.
    if (isIsdnOrIpLine())
        m_own.RingCount = qint32(Conv::roundHalfEven(rings));
    if (rings > m_own.RingCount)
        return;
    if (!media().dbsRequestPickup()) {
        // After a refused pickup these lines try again by timer; the others wait for their next
        // ring event.
        if (isIsdnOrIpLine())
            startTimer(m_owner.AVMTimer);
        return;
    }
    // With an external source set, the held ring below is not used, and the edition's setting
    // decides whether to answer.
    if (gExternalCallerIdSource != 0) {
        if (editionAnswers())
            media().TapiAnswer();
        return;
    }
    if (m_own.ExternalCidArmed != kFalse) {
        // The ring is being held already: later rings of the call must not insert another row.
        if (m_own.ExternalCidRequested != kFalse)
            return;
        if (!Db::exec(Db::connection(m_state.VoiceDatabase),
                QStringLiteral("INSERT INTO do_cid_now (formindex, do_it) VALUES (?, 1)"), { Conv::trimBlanks(tag()) }))
            logError(QStringLiteral("ScriptForm:VoiceEventRing"), QStringLiteral("do_cid_now insert failed"));
        m_own.ExternalCidRequested = kTrue;
        return;
    }
    media().TapiAnswer();
}

void CallEngine::AVMTimer_Timer()
{
    // Stopped first, because the repeated ring may arm it again.
    stopTimer(m_owner.AVMTimer);
    trace(QStringLiteral("AVMTimer"));
    // The call may have been connected or ended since the timer was armed; just a call still
    // ringing is tried again.
    if (GetStatus() == StateRinging)
        VoiceEventRing();
}

// Fills the line state first, then the script variables, then the display, so a line without a
// view still gives its script the caller. Without readCalledId, cCalledID keeps its earlier value.
void CallEngine::identifyCaller(const QString &traceText, bool readCalledId, bool setCalledIdVariable)
{
    m_state.cCallerID = media().TapicallerID();
    const CallerDetails details = media().TapiCallerDetails();
    m_state.cCallerName = details.name;
    m_state.cCallerCompany = details.company;
    if (readCalledId)
        m_state.cCalledID = media().TapiCalledID();
    trace(traceText + m_state.cCallerID);
    m_script.SetVariableValue(QStringLiteral("CallerID"), m_state.cCallerID);
    m_script.SetVariableValue(QStringLiteral("CallerName"), m_state.cCallerName);
    m_script.SetVariableValue(QStringLiteral("CallerCompany"), m_state.cCallerCompany);
    if (setCalledIdVariable)
        m_script.SetVariableValue(QStringLiteral("CalledID"), m_state.cCalledID);
    const int port = m_script.LineDevice.PortIndex;
    if (!m_owner.view)
        return;
    // An empty number clears both displays, so the previous caller does not stay on show, even if
    // a name or company was found.
    if (m_state.cCallerID.isEmpty()) {
        m_owner.view->setStatusPanel(QStringLiteral("callerid"), QString());
        m_owner.view->showStatusWindowCaller(QString(), port);
        return;
    }
    const QString caller = m_state.cCallerID + QStringLiteral(", ") + m_state.cCallerName + QStringLiteral(", ")
        + m_state.cCallerCompany;
    m_owner.view->setStatusPanel(QStringLiteral("callerid"), QStringLiteral("CID: ") + caller);
    m_owner.view->showStatusWindowCaller(caller, port);
}

void CallEngine::VoiceEventVoiceConnect()
{
    // The next call counts its rings from zero again.
    m_own.RingCount = 0;
    m_state.Call->DigitsEntered.clear();
    trace((hasCall() ? QStringLiteral("VoiceEventVoiceConnect,normal")
                     : QStringLiteral("VoiceEventVoiceConnect, gobjReceivedCallInfo = nothing"))
        + QString::number(GetStatus()));
    if (!hasCall())
        return;
    if (m_script.LineDevice.HasFax != kFalse && m_script.LineDevice.HasVoice != kFalse)
        media().MonitorFaxTone();
    // The state tells what the connection means: a ringing call starts its script, a dialed number
    // steps on, and a transfer continues by its result.
    switch (GetStatus()) {
    case StateRinging:
        startScript();
        break;
    case StateDialNumber:
        DoNext();
        break;
    case StateTransferNoAnswer:
        media().TapiGenerateDigits(QStringLiteral("!,"));
        break;
    case StateTransferBusy:
        media().TapiGenerateDigits(QStringLiteral(","));
        break;
    case StateTransferAnswered:
        // With such a branch its first action runs at once; the timer is stopped first, or a
        // pending tick would run the node a second time. Without one nothing changes.
        if (enterBranch(400)) {
            stopTimer(m_owner.DoActionTimer);
            DoAction();
        }
        break;
    default:
        // In other states the node already current runs at the next tick.
        startTimer(m_owner.DoActionTimer);
        break;
    }
}

void CallEngine::startScript()
{
    if (m_owner.view)
        m_owner.view->setButtonEnabled(QStringLiteral("lstopcall"), true);
    SetStatus(StateOffHook);
    emptyPlaybackCopies();
    DisplayStatus();
    m_state.Call->MessageFile.clear();
    m_state.Call->CallMessageFile.clear();
    // Indexes start at 1. The values must go before identifyCaller, which sets CallerID and its
    // companions; clearing later would wipe them.
    for (int index = 1; index <= m_script.Variables.count(); ++index)
        m_script.Variables[index].Value.clear();
    m_own.MsgWaitingNumber.clear();
    // Also before identifyCaller: the cleanup needs the cCalledID held so far, which
    // identifyCaller replaces.
    if (gExternalCallerIdSource == 0)
        clearSerialCallerIdState();
    identifyCaller(QStringLiteral("CallerID done: "), true, true);
    m_state.CurrentNodeKey = m_script.Tree.firstChildOf(rootKey());
    // The first node runs directly, without waiting for a timer tick.
    DoAction();
}

// The playback copies of the previous call, numbered up to TempFileCounter. Only these names:
// a pattern would also take other windows' copies.
void CallEngine::emptyPlaybackCopies()
{
    // The end is included: a counter of 2 removes copies 0, 1 and 2. Removing a file that does not
    // exist just answers false.
    for (qint32 k = 0; k <= m_state.TempFileCounter; ++k)
        QFile::remove(LeftRecordings::playbackCopyPath(tag(), k));
    m_state.TempFileCounter = 0;
    // -1 lies below the first copy number, 0.
    m_state.PlaybackCopiesUpTo = -1;
}

void CallEngine::clearSerialCallerIdState()
{
    const QSqlDatabase db = Db::connection(m_state.VoiceDatabase);
    // An empty called number skips the update, as there is no extension to match.
    if (!m_state.cCalledID.isEmpty()
        && !Db::exec(db, QStringLiteral("UPDATE ext_cid SET CallerID = '' WHERE Extension = ?"), { m_state.cCalledID }))
        logError(QStringLiteral("ScriptForm:VoiceEventVoiceConnect,%1").arg(GetStatus()),
            QStringLiteral("ext_cid update failed"));
    // The flags fall even if a statement fails, so a ring is answered directly, not held, until
    // the wait is armed again.
    m_own.ExternalCidArmed = kFalse;
    m_own.ExternalCidReady = kFalse;
    m_own.ExternalCidRequested = kFalse;
    // The rows carry the trimmed tag, as the ring wrote them.
    if (!Db::exec(db, QStringLiteral("DELETE FROM do_cid_now WHERE formindex = ?"), { Conv::trimBlanks(tag()) }))
        logError(QStringLiteral("ScriptForm:VoiceEventVoiceConnect,%1").arg(GetStatus()),
            QStringLiteral("do_cid_now delete failed"));
}
