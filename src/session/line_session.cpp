/*
 * Runs one phone line by building its parts and passing control between them. The engine is handed
 * the script and the line state, while line control, calls and the fax side are handed the session
 * itself and work through it. The operator's commands are forwarded down to these parts; what the
 * line shows comes back up as signals, or through the program board. A registry of live sessions
 * serves the static methods, which find a line by tag, slot or device and bring all lines to a
 * stop. Stopping works in passes: a caller repeats it until no line is active, and the notes kept
 * between passes live in one shared object.
 */
#include "session/line_session.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/kept_writes.h"
#include "core/odbc_workspace.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/fax_events_common.h"
#include "fax/engine/fax_line.h"
#include "fax/engine/line_fax_cancel.h"
#include "line/call_state.h"
#include "line/coordination_rows.h"
#include "line/line_calls.h"
#include "line/line_control.h"
#include "line/line_slots.h"
#include "line/script_validation.h"
#include "platform/telephony/backend.h"
#include "session/slot_event_receiver.h"

#include <QHash>
#include <QPointer>
#include <QSqlQuery>

#include <utility>

namespace {

QList<QPointer<LineSession>> &sessionRegistry()
{
    // The entries are QPointers, so a session destroyed without being removed reads as null here
    // instead of as a stale address.
    static QList<QPointer<LineSession>> sessions;
    return sessions;
}

LinePanel panelOfKey(const QString &key)
{
    // A key other than "callerid" lands in the status panel, so a mistyped key replaces the status
    // text and the shown call state.
    return key == u"callerid" ? PanelCaller : PanelStatus;
}

} // namespace

// The order of the steps matters. The timers exist before the engine is given their pointers, and
// line control, calls and fax are made before their signals or addresses are used. The tag is
// still empty here, since setTag can run only after construction; an error logged meanwhile
// carries no line name.
LineSession::LineSession(QObject *parent)
    : QObject(parent)
{
    openDatabases();
    buildTimers();
    m_engine = std::make_unique<CallEngine>(m_script, m_state);
    // The timers are matched by position and share one type, so two swapped entries would compile
    // and drive the wrong step. The cast is possible here because CallView is a private base,
    // which outside code cannot convert to.
    m_engine->attachSession({ static_cast<CallView *>(this), m_timers.DoActionTimer, m_timers.DelayTimer,
        m_timers.DigitPauze, m_timers.AVMTimer, m_timers.ExternalCIDTimer, m_timers.Dialouttimer, m_timers.DotTimer,
        m_timers.FaxSendTimer });
    m_events = m_engine.get();
    m_line = std::make_unique<LineControl>(*this);
    listenToLineSlots();
    m_calls = std::make_unique<LineCalls>(*this);
    m_fax = std::make_unique<FaxLine>(*this);
    m_engine->setMedia(m_calls.get());
    m_engine->setStartTalking(&LineCalls::handCallToOperator);
    connect(m_timers.TransferNoAnswerTimer, &Timer::tick, this, &LineSession::transferNoAnswerTick);
    connect(m_line.get(), &LineControl::activated, this, &LineSession::activated);
    connect(m_line.get(), &LineControl::deactivated, this, &LineSession::deactivated);

    // Added last, so that openSessions and find do not hand out a session whose parts are still
    // missing.
    sessionRegistry().append(this);
    // Each new session installs the same finder again. It captures nothing, so it does not depend
    // on the session that installed it.
    FaxEvents::setOwnerFinder([](const QString &tag) -> LineHost * { return find(ByTag { tag }); });
}

namespace {
void forgetAsked(const LineSession *session);
} // namespace

LineSession::~LineSession()
{
    // A session made later at the same address is not one the end already asked.
    forgetAsked(this);
    // Members are destroyed in reverse order of declaration, so m_calls goes before m_engine.
    // Without this the engine would hold a pointer to freed calls during its own destruction.
    m_engine->setMedia(nullptr);
    // A QPointer turns null only in the QObject destructor, which runs after this body. Until then
    // the registry would still offer this half-destroyed session, so it is taken out by address.
    sessionRegistry().removeAll(this);
    sessionRegistry().removeAll(nullptr);
}

// Every line works on the thread's long-lived connections, which outlive it.
void LineSession::openDatabases()
{
    m_state.Voice = VoiceSetting();
    const auto openDatabase = [&](const QString &path) {
        // An empty name counts as a failed open. It is stored all the same and construction goes
        // on; the failure shows only in the log, and only with debugging on.
        const QString name = Db::sharedName(path);
        if (name.isEmpty() && gDebugOn == 1)
            LogError(m_tag, -1, QStringLiteral("Could not open ") + path, QStringLiteral("Scriptform:Form_load"));
        return name;
    };
    m_state.VoiceDatabase = openDatabase(Db::voicePath());
    m_state.FaxDatabase = openDatabase(Db::faxPath());
    // These three values belong together: 8000 samples of 2 bytes on 1 channel make 16000 bytes
    // for a second of sound.
    m_state.Voice.SampleRate = 8000;
    m_state.Voice.BitsPerSample = 16;
    m_state.Voice.Channels = 1;
}

void LineSession::buildTimers()
{
    auto timer = [this](const char *name, int interval) {
        return new Timer(QString::fromLatin1(name), this, interval, false);
    };
    LineSessionTimers &t = m_timers;
    t.DoActionTimer = timer("DoActionTimer", 100);
    t.DelayTimer = timer("DelayTimer", 0);
    t.PlayWaitTimer = timer("PlayWaitTimer", 0);
    t.DigitPauze = timer("DigitPauze", 1000);
    t.TapiPlayTimer = timer("TapiPlayTimer", 1000);
    t.TapiRecordTimer = timer("TapiRecordTimer", 1000);
    t.AVMTimer = timer("AVMTimer", 500);
    t.ExternalCIDTimer = timer("ExternalCIDTimer", 1000);
    t.Dialouttimer = timer("Dialouttimer", 3000);
    t.MessageWaitingTimer = timer("MessageWaitingTimer", 1000);
    t.RestartTimer = timer("RestartTimer", 1000);
    t.SetCameraWindowTimer = timer("SetCameraWindowTimer", 3000);
    t.Boot2Timer = timer("Boot2Timer", 500);
    t.StartTapiTimer = timer("StartTapiTimer", 1000);
    t.StopTimer = timer("StopTimer", 500);
    t.ExternalProgTimer = timer("ExternalProgTimer", 1000);
    t.TransferNoAnswerTimer = timer("TransferNoAnswerTimer", 15000);
    t.FaxSendTimer = timer("FaxSendTimer", 10000);
    t.FaxDelayTimer = timer("FaxDelayTimer", 1500);
    t.DotTimer = timer("DotTimer", 1000);
    t.UpdateIPDialerTimer = timer("UpdateIPDialerTimer", 1000);
    // Both groups are filled by position with pointers of one type. A timer added or moved here
    // has to match the order of the fields in the group's type, as the compiler cannot notice a
    // swap.
    m_mediaTimers = { t.TapiPlayTimer, t.TapiRecordTimer, t.DigitPauze, t.PlayWaitTimer, t.DelayTimer };
    m_controlTimers = { t.Boot2Timer, t.StartTapiTimer, t.ExternalProgTimer, t.StopTimer, t.Dialouttimer,
        t.MessageWaitingTimer, t.TransferNoAnswerTimer, t.FaxSendTimer, t.FaxDelayTimer, t.RestartTimer,
        t.SetCameraWindowTimer, t.UpdateIPDialerTimer };
}

QList<LineSession *> LineSession::openSessions()
{
    // The caller gets a list of its own, so sessions may join or leave the registry while it is
    // being walked.
    QList<LineSession *> sessions;
    for (const QPointer<LineSession> &session : sessionRegistry()) {
        if (session)
            sessions.append(session.data());
    }
    return sessions;
}

namespace {

// The tag the device stack records for the line that runs on a device; empty when none does.
QString tagOfDevice(int addressIndex)
{
    const QString connection = QStringLiteral("dialerlinewindow");
    QString formIndex;
    {
        // The inner block ends the lives of the database and query objects before the connection
        // is closed; Qt expects none of them left on a connection that is removed.
        QSqlDatabase voice = Db::open(connection, Db::voicePath());
        QSqlQuery rows = Db::select(
            voice, QStringLiteral("SELECT formindex FROM tapidevicestack WHERE addressindex = ?"), { addressIndex });
        if (rows.next())
            formIndex = rows.value(0).toString();
    }
    Db::close(connection);
    return formIndex;
}

// Reduces the three ways of knowing a line to its tag, so that find has one comparison to make.
// Slots count from 1: slot 0 or kLineSlotCount + 1 gives an empty tag instead of reading outside
// the usable slots.
QString tagOf(const std::variant<LineSession::ByTag, LineSession::BySlot, LineSession::ByDevice> &known)
{
    if (const auto *byTag = std::get_if<LineSession::ByTag>(&known))
        return byTag->tag;
    if (const auto *bySlot = std::get_if<LineSession::BySlot>(&known)) {
        const bool isSlot = bySlot->slot >= 1 && bySlot->slot <= kLineSlotCount;
        return isSlot ? gLineSlots[bySlot->slot].OwnerTag : QString();
    }
    return tagOfDevice(std::get<LineSession::ByDevice>(known).addressIndex);
}

} // namespace

LineSession *LineSession::find(const std::variant<ByTag, BySlot, ByDevice> &known)
{
    const QString tag = tagOf(known);
    // A free slot has an empty owner tag, and so does a session before setTag. Without this test,
    // asking for a free slot could return a session that has no name yet.
    if (tag.isEmpty())
        return nullptr;
    for (LineSession *session : openSessions()) {
        if (session->Tag() == tag)
            return session;
    }
    return nullptr;
}

QStringList LineSession::emptyCoordinationTables(const QSqlDatabase &voice)
{
    Db::exec(voice, QStringLiteral("DELETE FROM tapidevicestack"));
    QStringList kept;
    for (const QString &table : { QStringLiteral("off_hook"), QStringLiteral("booting") }) {
        // A table that could not be cleared does not stop the loop; its name goes to the caller,
        // and an empty list means both were cleared.
        if (!CoordinationRows::clearTable(voice, table))
            kept.append(table);
    }
    return kept;
}

void LineSession::setLineEvents(LineEvents *events)
{
    m_events = events ? events : m_engine.get();
}

// --- the operator's commands ----------------------------------------------------------

void LineSession::activate()
{
    m_line->Connect_Disconnect();
}

void LineSession::deactivateAfterCall()
{
    m_line->DeactivateAfterCall();
}

void LineSession::stopCall()
{
    m_line->stopCallAndDeactivate();
}

void LineSession::receiveFax()
{
    // The flag also makes cancelFax treat the fax as a receive, even while SendFaxNow is set. The
    // poll interval drops from the 10000 ms set in buildTimers to 2000 ms.
    m_state.IWantAFaxNow = true;
    m_timers.FaxSendTimer->setInterval(2000);
}

void LineSession::takeOverCall()
{
    m_calls->StopProcess();
}

void LineSession::hangUp()
{
    if (isIpPhoneEdition())
        m_calls->TapiDisconnect(Tel::DC_NORMAL);
    else
        m_engine->DoHangup();
}

void LineSession::rejectOfferedCall()
{
    m_calls->TapiDisconnect(Tel::DC_REJECTED);
}

void LineSession::sendChat(const QString &text)
{
    m_calls->TransmitUserData(text);
}

void LineSession::applySoundLevel(const QString &What, const CallMedia::SoundControls &controls)
{
    m_calls->SetSoundCard(What, controls);
}

void LineSession::pressActivation()
{
    // The order of the tests decides what a press does. A running fax comes first, so one press
    // cancels just the fax, and the line itself is reached by a later press, once
    // setFaxRunning(false) has come.
    if (m_faxRunning)
        cancelFax();
    else if (m_line->waitsForOtherLines())
        m_line->cancelWaiting();
    else if (m_line->offersActivation())
        activate();
    else
        deactivateAfterCall();
}

bool LineSession::releaseForClose()
{
    bool refused = false;
    m_line->Form_QueryUnload(&refused);
    return !refused;
}

// --- the line's fax -------------------------------------------------------------------

void LineSession::cancelFax()
{
    // A wanted receive outranks a pending send: SendFaxNow alone means sending, while both flags
    // set, or neither, means receiving.
    const bool sending = m_state.SendFaxNow && !m_state.IWantAFaxNow;
    LineFax::cancel(m_state.LineSlotNr, sending);
}

void LineSession::cancelFaxAndDeactivate()
{
    // The engine is told before the cancel, so that a call ending as a result of it already finds
    // the deactivation requested.
    m_engine->deactivateOnHangup();
    cancelFax();
}

void LineSession::cancelDialerFax(FaxWay way)
{
    // The dialer's faxes run on the first line slot's controls.
    constexpr int kDialerFaxSlot = 1;
    LineFax::cancel(kDialerFaxSlot, way == FaxWay::Sending);
}

// --- the end of the program ----------------------------------------------------------

namespace {

struct TheEnd {
    std::function<void()> windowsEnd;
    // The lock wait of the connections before the end bounded it; none before the end.
    std::optional<int> waitBefore;
    // Each line asked to stop, and the passes since: one still activating is asked again.
    QHash<const LineSession *, int> asked;
};

TheEnd &theEnd()
{
    static TheEnd end;
    return end;
}

constexpr int kAskAgainPasses = 10;

// Another program holding a database keeps nothing of the end waiting: a statement waits for
// its lock as briefly as the answer's does, and what cannot be written waits in its note.
void boundTheWaitsForOtherPrograms()
{
    // The end runs in many passes, and only the first may record the wait. A second recording
    // would store the shortened wait as the one to go back to.
    if (!theEnd().waitBefore)
        theEnd().waitBefore = Db::waitNoLongerThan(CoordinationRows::kWaitMs);
}

// Back as they were once the databases are closed, for a program (a test) that goes on.
void restoreTheWaits()
{
    // The exchange empties the stored wait as it reads it, so a second restore changes nothing and
    // a later end records afresh.
    if (const std::optional<int> before = std::exchange(theEnd().waitBefore, std::nullopt))
        Db::setBusyTimeout(*before);
    theEnd().asked.clear();
}

// Before any line ends: a send cut by the end of its call would be a failed try.
void stopEveryFax()
{
    FaxControls::stopSending();
    FaxControls::stopReceiving();
}

void forgetAsked(const LineSession *session)
{
    theEnd().asked.remove(session);
}

// Counts the passes since a line was last asked. A line asked on pass 1 starts at 0, reaches 9 on
// pass 10 and is left alone, then reaches 10 on pass 11 and is asked again. This gives a slow stop
// time to finish without giving up on a line that missed the request.
bool dueToBeAsked(const LineSession *session)
{
    auto found = theEnd().asked.find(session);
    if (found == theEnd().asked.end() || ++found.value() >= kAskAgainPasses) {
        theEnd().asked.insert(session, 0);
        return true;
    }
    return false;
}

} // namespace

bool LineSession::stopEveryLine()
{
    stopEveryFax();
    const QList<LineSession *> sessions = openSessions();
    // Drops the notes of sessions that are gone. The keys are compared as addresses and not
    // followed.
    theEnd().asked.removeIf([&sessions](const auto &entry) { return !sessions.contains(entry.key()); });
    bool anyActive = false;
    for (LineSession *session : sessions) {
        if (!session->isActive())
            continue;
        // Noted before the line is asked, so the pass that stops the last line still returns true;
        // the caller learns that all are idle on the next pass.
        anyActive = true;
        if (dueToBeAsked(session))
            session->stopCall();
    }
    return anyActive;
}

bool LineSession::endEveryCall()
{
    boundTheWaitsForOtherPrograms();
    return stopEveryLine();
}

void LineSession::endEverySession()
{
    // The last pass: every line still active is asked now, however recently a stop's tick asked it.
    theEnd().asked.clear();
    endEveryCall();
    if (theEnd().windowsEnd)
        theEnd().windowsEnd();
    Tel::stopBackend();
    gODBCWorkspace.close();
    // Comes after the calls have ended, as they may leave something to write, and before the
    // thread's connections close. The shortened lock wait still holds here, which is why it is
    // restored last.
    KeptWrites::writeAllNow();
    Db::closeThreadConnections();
    restoreTheWaits();
}

void LineSession::setWindowsEnd(std::function<void()> windowsEnd)
{
    theEnd().windowsEnd = std::move(windowsEnd);
}

// --- call state ----------------------------------------------------------------------

qint32 LineSession::callState() const
{
    return m_engine->GetStatus();
}

bool LineSession::isWaitingForCall() const
{
    // Goes by what was last shown, not by the engine's status: SetStatus alone does not change the
    // answer until DisplayStatus has shown the state.
    return m_shownState == StateWaitingForCall;
}

bool LineSession::isActive() const
{
    return m_line->isActive();
}

qint32 LineSession::GetStatus() const
{
    return m_engine->GetStatus();
}

void LineSession::SetStatus(qint32 StatusToSet)
{
    m_engine->SetStatus(StatusToSet);
}

void LineSession::DisplayStatus()
{
    m_engine->DisplayStatus();
}

// --- what the line shows -------------------------------------------------------------

void LineSession::setToolbarEntryEnabled(const QString &key, bool enabled)
{
    emit toolbarEntryChanged(key, enabled);
}

void LineSession::setToolbarCaption(const QString &key, const QString &caption, const QString &pictureKey)
{
    emit toolbarCaptionChanged(key, caption, pictureKey);
}

void LineSession::setPanelText(LinePanel panel, const QString &text)
{
    // Free text in the status panel ends the shown call state, so isWaitingForCall turns false;
    // text for the caller panel leaves it alone. Both fields are set before the signal, so a
    // directly connected listener reads the new values.
    if (panel == PanelStatus) {
        m_shownState = -1;
        m_statusText = text;
    }
    emit panelTextChanged(panel, text);
}

void LineSession::setFaxRunning(bool running)
{
    // Repeated reports of the same state stop here, so faxRunningChanged marks a real start or
    // end.
    if (running == m_faxRunning)
        return;
    m_faxRunning = running;
    emit faxRunningChanged(running);
}

void LineSession::showFaxStatus(const QString &text)
{
    setPanelText(PanelStatus, text);
    emit faxStatusChanged(text);
}

void LineSession::setStatusLamp(const QString &key)
{
    emit statusLampChanged(key);
}

void LineSession::paintNode(const QString &key, bool running)
{
    if (running)
        emit nodeEntered(key);
    else
        emit nodeLeft(key);
}

void LineSession::restoreEditButtons()
{
    emit editEntriesRestored();
}

void LineSession::setBusy(bool busy)
{
    if (m_window)
        m_window->showBusy(busy);
}

void LineSession::setButtonEnabled(const QString &key, bool enabled)
{
    setToolbarEntryEnabled(key, enabled);
}

// The engine shows the call state in panel "status" only.
void LineSession::setStatusPanel(const QString &key, const QString &text)
{
    const LinePanel panel = panelOfKey(key);
    emit panelTextChanged(panel, text);
    if (panel != PanelStatus)
        return;
    // Stored directly and not through setPanelText, which would reset the shown state to -1. Text
    // and state are both in place before callStateChanged goes out, so that is the signal for
    // listeners that query the session.
    m_statusText = text;
    m_shownState = m_engine->GetStatus();
    emit callStateChanged(m_shownState, text, m_state.cCallerID);
}

void LineSession::resetProgress()
{
    emit progressReset();
}

void LineSession::showStatusWindowState(const QString &text, const QString &icon, int port)
{
    emit board().lineStatusChanged(text, icon, port);
}

void LineSession::showStatusWindowCaller(const QString &caller, int port)
{
    emit board().lineCallerChanged(caller, port);
}

void LineSession::showDialerState(const QString &text, const QString &icon, int port, const QString &callerId,
    const QString &callerName, const QString &kelmoraId)
{
    emit board().dialerStatusChanged(text, icon, port, callerId, callerName, kelmoraId);
}

void LineSession::setMainReceiveFaxEnabled(bool enabled)
{
    emit board().mainReceiveFaxAllowed(enabled);
}

void LineSession::setDialerReceiveFaxEnabled(bool enabled, bool honourNoTag)
{
    emit board().dialerReceiveFaxAllowed(enabled, honourNoTag);
}

// --- the owner's steps ---------------------------------------------------------------

// Without a window nobody can choose a device: the check answers as the chooser's Cancel.
bool LineSession::ValidateScript()
{
    if (m_window)
        return m_window->validateScript();
    const ScriptValidation::Result result = ScriptValidation::ValidateScript(m_script, {});
    // The error text goes only to the log; the answer rests on result.valid alone.
    if (!result.error.isEmpty() && gDebugOn == 1)
        LogError(m_tag, -1, result.error, QStringLiteral("ScriptForm:Connect_Disconnect"));
    return result.valid;
}

void LineSession::FAXStartReceiving()
{
    m_fax->FAXStartReceiving();
}
