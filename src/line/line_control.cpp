/*
 * Takes a line into and out of service in timer-driven steps and keeps the database rows through
 * which lines coordinate. Connect_Disconnect leads to firstStep, which checks the preconditions,
 * creates the telephony object and starts Boot2Timer; that tick registers for calls and ends in
 * activationSucceeded or registrationFailed. A row in booting holds back answering, a row in
 * off_hook holds back activation, and a row in tapidevicestack marks an address as taken.
 * Deactivation ends a running call first, then releases telephony, then removes the rows.
 * m_activation follows the button's caption, while m_active is true only between a successful
 * registration and deactivate.
 */
#include "line/line_control.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/number_text.h"
#include "core/provider_file.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/user_message.h"
#include "line/call_state.h"
#include "line/capability_trace.h"
#include "line/coordination_rows.h"
#include "line/line_calls.h"
#include "line/line_host.h"
#include "line/line_media_control.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "line/message_waiting_dialout.h"
#include "platform/telephony/backend.h"
#include "script/script_model.h"

// Goes up in activationSucceeded and down in deactivate, so a failed or waiting activation does
// not count towards the gMaxLines check in firstStep.
qint16 gActiveLines = 0;

namespace {

const QString kNotActive = QStringLiteral("Not Active");
const QString kWaiting = QStringLiteral("Waiting");
const QString kDeviceHeld = QStringLiteral("The Selected TAPI device for this script is already in another script\r\n"
                                           "Please select another device");
// Every event kind from TE_TAPIOBJECT to TE_ADDRESSDEVSPECIFIC but the digit events, which
// the line adds when it first detects digits.
constexpr quint32 kEventFilter = 0x1FF7FFF;
// Toolbar keys disabled while the line is active. deactivate enables only modem, save and
// variables by name and then calls restoreEditButtons, so a key added here needs a way back there.
const char *const kLockedWhileActive[] = { "modem", "save", "mAction", "mpaste", "deleteaction", "mcopy", "variables" };

// Appended to debug texts and error places, so a log entry shows which way the call went.
QString trueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

LineControl::LineControl(LineHost &host)
    : m_host(host)
{
    // The timers belong to the host, and the handlers switch their own timer off first, so each
    // tick is a single shot unless the handler arms it again.
    connect(m_host.controlTimers().Boot2Timer, &Timer::tick, this, &LineControl::Boot2Timer);
    connect(m_host.controlTimers().StartTapiTimer, &Timer::tick, this, &LineControl::StartTapiTimer);
    connect(m_host.controlTimers().ExternalProgTimer, &Timer::tick, this, &LineControl::ExternalProgTimer);
    connect(m_host.controlTimers().StopTimer, &Timer::tick, this, &LineControl::StopTimer);
    // The callbacks read the tag, the active flag and the address at the moment they are called.
    // The address has to be fetched this way because it is replaced on activation and reset on
    // release.
    new MessageWaitingDialout({ &m_host.state(), &m_host.script().LineDevice, m_host.controlTimers().Dialouttimer,
                                  m_host.controlTimers().MessageWaitingTimer, [this] { return m_host.Tag(); },
                                  [this] { return isActive(); }, [this] { return m_tapiAddress; } },
        this);
}

// The event connection has the session object as its context, not this object, so it has to be cut
// here. Doing so also clears the bare pointer to the telephony object kept in the line state.
LineControl::~LineControl()
{
    disconnectEvents();
    setHourglass(false);
}

void LineControl::enable(const char *key, bool enabled)
{
    m_host.setToolbarEntryEnabled(QString::fromLatin1(key), enabled);
}

void LineControl::setActivationCaption(Activation activation, const QString &pictureKey)
{
    m_activation = activation;
    // The activation button no longer cancels a fax.
    m_host.setFaxRunning(false);
    // Indexed by the value of Activation, so the order here must match the enum: not active,
    // waiting, active.
    static const QString captions[] = { kNotActive, kWaiting, QStringLiteral("Active") };
    m_host.setToolbarCaption(QStringLiteral("connect_disconnect"), captions[int(activation)], pictureKey);
}

bool LineControl::isActive() const
{
    return m_active;
}

void LineControl::debug(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(m_host.Tag(), text);
}

// Writes nothing unless debugging is on. An error that must be seen regardless has to call
// LogError directly, as tableEmpty does.
void LineControl::logError(const QString &place, const QString &description) const
{
    if (gDebugOn == 1)
        LogError(m_host.Tag(), -1, description, place);
}

void LineControl::setHourglass(bool on)
{
    // The host hears only of changes, so repeated calls are harmless: the destructor or
    // registrationFailed can switch the hourglass off without knowing whether it was on.
    if (on == m_hourglass)
        return;
    m_hourglass = on;
    m_host.setBusy(on);
}

// Drops the previous connection first, so an event is not delivered twice when this runs again.
// Without a telephony object the state's pointer stays null and nothing is connected.
void LineControl::connectEvents()
{
    disconnectEvents();
    LineState &state = m_host.state();
    state.gobjTapiWithEvents = m_tapiObject.get();
    if (!state.gobjTapiWithEvents)
        return;
    // The lambda captures the host rather than this object and looks up lineCalls() at each event.
    m_events = connect(state.gobjTapiWithEvents, &Tel::TapiObject::event, m_host.sessionObject(),
        [host = &m_host](
            quint32 code, const Tel::Event &event) { host->lineCalls().gobjTapiWithEvents_Event(code, event); });
}

void LineControl::disconnectEvents()
{
    if (m_events)
        disconnect(m_events);
    m_events = {};
    m_host.state().gobjTapiWithEvents = nullptr;
}

bool LineControl::holdsLineSlot() const
{
    const BoundDevice &device = m_host.script().LineDevice;
    if (device.HasFax == kTrue)
        return true;
    return isBoardEdition() && device.ProviderFile.compare(QStringLiteral("d41mt.tsp"), Qt::CaseInsensitive) == 0;
}

bool LineControl::isFaxLine() const
{
    return m_host.script().LineDevice.HasFax == kTrue;
}

// --- activation -----------------------------------------------------------------------

void LineControl::Connect_Disconnect()
{
    if (offersActivation())
        firstStep();
    else
        deactivate();
}

// StartTapiTimer may still be running. Its tick finds NotActive, stops the timer and does nothing
// more, which is what makes the cancelling hold.
void LineControl::cancelWaiting()
{
    setActivationCaption(Activation::NotActive);
    m_host.setPanelText(PanelThird, QString());
}

// First half of the activation. Nothing has been changed in the database or the telephony object
// until all the checks have passed, so a refusal simply returns. After that, Boot2Timer has to
// finish or undo the work.
void LineControl::firstStep()
{
    const QString place = QStringLiteral("ScriptForm:Connect_Disconnect");
    // A row in off_hook, from whichever line, postpones the start. The timer then tries again
    // through Connect_Disconnect until the table is empty or the waiting is cancelled.
    if (!dbsRequestStartTapi()) {
        setActivationCaption(Activation::Waiting);
        m_host.setPanelText(PanelThird, QStringLiteral("Waiting for all lines to be idle"));
        m_host.controlTimers().StartTapiTimer->setEnabled(true);
        return;
    }
    m_host.setPanelText(PanelThird, QString());
    // Set back before the checks below, so that a refusal after a wait does not leave the button
    // on Waiting.
    setActivationCaption(Activation::NotActive);

    if (gActiveLines >= gMaxLines) {
        Msg::tell(QStringLiteral("You can only have ") + QString::number(gMaxLines)
            + QStringLiteral(" running at the same time"));
        return;
    }
    // Fewer than three entries in the tree count as an empty script: 2 is refused, 3 goes on to
    // ValidateScript.
    if (m_host.script().Tree.count() < 3) {
        Msg::tell(QStringLiteral("You cannot run an empty script"));
        return;
    }
    if (!m_host.ValidateScript())
        return;
    bool read = true;
    // TapiCheckStack also returns false when the table cannot be read, so activation is refused in
    // doubt. This is the opposite of tableEmpty, which goes ahead.
    if (!TapiCheckStack(&read) || !read) {
        Msg::tell(kDeviceHeld);
        return;
    }
    const BoundDevice &device = m_host.script().LineDevice;
    // The serial port of a modem is only named, never opened: the telephony service owns it.
    if (!device.AttachedTo.isEmpty())
        debug(QStringLiteral("opening port result:"));

    setHourglass(true);
    // From here until activationSucceeded or registrationFailed this row makes dbsRequestPickup
    // refuse calls. Each new way out of the activation must remove it again.
    DbsSetBootStatus(true);
    debug(QStringLiteral("Set New Tapi"));
    // Must come before the object is replaced, as the line state holds a bare pointer to it.
    disconnectEvents();
    // The object of the previous activation goes now.
    m_tapiObject = Tel::createTapiObject();
    debug(QStringLiteral("Start Initializing Tapi"));
    const int initialized = m_tapiObject->initialize();
    // A failure is only logged here. The attempt goes on to Boot2Timer, where a missing address or
    // a refused registration ends it with a message and the clean-up.
    if (initialized != Tel::S_OK)
        logError(place, QStringLiteral("Tapi initialize failed: %1").arg(initialized));
    debug(QStringLiteral("Finished Initializing Tapi: resultcode ") + QString::number(initialized));
    m_tapiObject->setEventFilter(kEventFilter);
    debug(QStringLiteral("Set eventtapi"));
    connectEvents();
    const int addressCount = m_tapiObject ? m_tapiObject->addressCount() : 0;
    // A null address is not yet the end: Boot2Timer then leaves the cookie at 0 and takes the
    // failure path.
    m_tapiAddress = m_tapiObject ? m_tapiObject->address(device.PortIndex) : nullptr;
    if (!m_tapiAddress)
        logError(place, QStringLiteral("No address %1 of %2").arg(device.PortIndex).arg(addressCount));
    if (isIpPhoneEdition())
        m_host.lineCalls().InitVolumeControls();
    m_host.state().gJustMonitor = !isBoardEdition();
    m_host.controlTimers().Boot2Timer->setEnabled(true);
}

void LineControl::StartTapiTimer()
{
    m_host.controlTimers().StartTapiTimer->setEnabled(false);
    // A wait cancelled in the meantime has set NotActive, and the line must then not start by
    // itself.
    if (m_activation != Activation::NotActive)
        Connect_Disconnect();
}

// Second half of the activation: checks the address once more, registers for its calls and passes
// on to success or failure.
void LineControl::Boot2Timer()
{
    m_host.controlTimers().Boot2Timer->setEnabled(false);
    const BoundDevice &device = m_host.script().LineDevice;
    const bool video = isVideoPhoneEdition() || isIpProviderFile(device.ProviderFile);
    // The video phone edition and IP providers ask for audio and video together; other lines ask
    // for audio alone.
    const int mediaTypes = video ? (Tel::TAPIMEDIATYPE_AUDIO | Tel::TAPIMEDIATYPE_VIDEO) : Tel::TAPIMEDIATYPE_AUDIO;

    // Another line may have taken the address in the half second since the first step:
    // two lines on one address would both run every call.
    bool read = true;
    if (!TapiCheckStack(&read) || !read) {
        registrationFailed(true);
        return;
    }
    int error = 0;
    // Without an object or an address the cookie is 0 and error stays 0, so the log then reads
    // "Registration failed: 0".
    m_notificationCookie = m_tapiObject && m_tapiAddress
        ? m_tapiObject->registerCallNotifications(m_tapiAddress, true, true, mediaTypes, 1, &error)
        : 0;
    debug(QStringLiteral("Registering Address: ") + QString::number(m_notificationCookie));
    if (m_notificationCookie <= 0) {
        logError(QStringLiteral("ScriptForm:Boot2Timer,-2"), QStringLiteral("Registration failed: %1").arg(error));
        registrationFailed(false);
        return;
    }
    activationSucceeded();
}

// Undoes what firstStep began: hourglass, address, events and booting row. There is no
// tapidevicestack row to remove and no count to lower, since both are touched only on success. The
// telephony object itself stays until the next firstStep replaces it.
void LineControl::registrationFailed(bool addressTaken)
{
    setHourglass(false);
    Msg::tell(addressTaken ? kDeviceHeld
                           : QStringLiteral("Cannot open the TAPI Device. Please try another Device and/or "
                                            "check your Device settings"));
    releaseTelephony();
    DbsSetBootStatus(false);
}

// Shared by a failed registration, deactivation and closing. The events are cut before the
// registration is withdrawn, so no handler runs on a line being released. Setting the cookie to 0
// makes a second call harmless, for example when a deactivated line is closed.
void LineControl::releaseTelephony()
{
    LineState &state = m_host.state();
    state.CurrentCall.reset();
    m_tapiAddress.reset();
    disconnectEvents();
    if (m_tapiObject && m_notificationCookie > 0)
        m_tapiObject->unregisterNotifications(m_notificationCookie);
    m_notificationCookie = 0;
}

// Makes the registered line active. The booting row goes last, so other lines are held back from
// answering until the device row, the flags and the timers of this line are in place.
void LineControl::activationSucceeded()
{
    const QString place = QStringLiteral("ScriptForm:Boot2Timer,3");
    LineState &state = m_host.state();
    const BoundDevice &device = m_host.script().LineDevice;
    state.WaveOutDevice = 0;
    if (gDebugOn == 1) {
        QString failure;
        if (!LogAddressCapabilities(m_host.Tag(), m_tapiAddress, &failure))
            logError(place, failure);
    }
    m_host.SetStatus(StateWaitingForCall);
    // The registrar may have answered before the line listened for its events.
    m_host.lineCalls().showRegistration(*m_tapiAddress);
    if (!AddToDeviceStack())
        logError(place, QStringLiteral("Could not add the line to tapidevicestack"));
    for (const char *key : kLockedWhileActive)
        enable(key, false);
    m_active = true;
    setActivationCaption(Activation::Active, QStringLiteral("connected"));
    enable("lconnect", false);
    enable("ldisconnect", true);
    emit board().lineScriptChanged(m_host.caption(), device.PortIndex);
    m_host.DisplayStatus();
    setHourglass(false);
    ++gActiveLines;
    emit activated();

    if (holdsLineSlot()) {
        // PortIndex counts from 1 and the device id from 0: port 3 opens device 2.
        m_host.OpenTapi2Line(qint16(device.PortIndex - 1));
        // Calls already on the fax device at this point are not this line's own. The panel says
        // so, and ExternalProgTimer watches for their end.
        if (isFaxLine() && m_host.FaxActiveCalls() >= 1) {
            showForeignCallStatus(QStringLiteral("In Use by other Application"), false);
            m_host.controlTimers().ExternalProgTimer->setEnabled(true);
        }
    }
    const QString waitingDevice
        = Settings::read(QStringLiteral("system"), QStringLiteral("messagewaitingdevice"), QStringLiteral("0"));
    // Only the line whose address name is stored as the message waiting device starts the dial-out
    // timer.
    if (waitingDevice == device.AddressName) {
        const double seconds = Conv::val(
            Settings::read(QStringLiteral("system"), QStringLiteral("messagewaitingpredialtime"), QStringLiteral("3")));
        // The setting is in seconds and the timer in milliseconds: "3" gives 3000 and "2.5" gives
        // 2500.
        m_host.controlTimers().Dialouttimer->setInterval(int(Conv::roundHalfEven(seconds * 1000)));
        m_host.controlTimers().Dialouttimer->setEnabled(true);
    }
    // A fax already wanted shortens or sets the wait to 3 seconds; otherwise the timer keeps its
    // own interval. It is started in both cases.
    if (m_host.state().IWantAFaxNow)
        m_host.controlTimers().FaxSendTimer->setInterval(3000);
    m_host.controlTimers().FaxSendTimer->setEnabled(true);
    DbsSetBootStatus(false);
}

void LineControl::showForeignCallStatus(const QString &text, bool receiveFaxEnabled)
{
    m_host.setPanelText(PanelCaller, text);
    // The panel text is set in any case, but the dialer is told only when it is loaded, and only
    // in the fax and IP phone editions.
    if (!board().dialerLoaded())
        return;
    if (isFaxOnlyEdition()) {
        emit board().dialStatusChanged(text);
        emit board().dialerReceiveFaxToolbarAllowed(receiveFaxEnabled);
    } else if (isIpPhoneEdition()) {
        emit board().dialStatusChanged(text);
    }
}

void LineControl::ExternalProgTimer()
{
    m_host.controlTimers().ExternalProgTimer->setEnabled(false);
    // Once the line has left the waiting state the polling ends and the panel keeps the text it
    // has then.
    if (m_host.GetStatus() != StateWaitingForCall)
        return;
    if (m_host.FaxActiveCalls() > 0) {
        m_host.controlTimers().ExternalProgTimer->setEnabled(true);
        return;
    }
    showForeignCallStatus(QStringLiteral("Waiting for Incoming Call"), true);
}

// --- deactivation ---------------------------------------------------------------------

void LineControl::deactivate()
{
    LineState &state = m_host.state();
    enable("lstopcall", false);
    enable("ldisconnect", false);
    setHourglass(true);
    m_host.setPanelText(PanelCaller, QString());
    // A call still running ends as at a hang-up, its message and notice kept, before the line
    // stops listening: the hang-up reads what to keep from the call's state, which the
    // deactivation then replaces.
    m_host.lineEvents().EndCall();
    m_host.SetStatus(StateDeactivating);
    if (!state.CurrentNodeKey.isEmpty())
        m_host.paintNode(state.CurrentNodeKey, false);
    if (holdsLineSlot())
        m_host.CloseTapi2Line();
    releaseTelephony();
    state.CurrentNodeKey.clear();
    {
        const Db::Batch batch(Db::sharedVoice());
        // Lines waiting in StartTapiTimer can start only when off_hook is empty, so a row left
        // behind here would keep them waiting.
        DbsSetHookStatus(false);
        if (!RemoveFromDeviceStack())
            logError(
                QStringLiteral("ScriptForm:Connect_Disconnect"), QStringLiteral("Could not leave tapidevicestack"));
    }
    m_host.SetStatus(StateIdle);
    setActivationCaption(Activation::NotActive, QStringLiteral("disconnected"));
    enable("lconnect", true);
    m_host.setStatusLamp(QString());
    for (const char *key : { "modem", "save", "variables" })
        enable(key, true);
    m_active = false;
    m_host.restoreEditButtons();
    setHourglass(false);
    m_host.DisplayStatus();
    --gActiveLines;
    emit deactivated();
}

void LineControl::stopCallAndDeactivate()
{
    // A connected caller would otherwise stay on a line nobody serves any more. The call
    // ends first, so a message being left is kept.
    // A caller held for a transfer is still on the line.
    const Tel::CallPtr call = m_host.state().CurrentCall;
    if (isActive() && call && (call->state() == Tel::CS_CONNECTED || call->state() == Tel::CS_HOLD)) {
        m_host.lineEvents().EndCall();
        call->disconnect(Tel::DC_NORMAL);
    }
    Connect_Disconnect();
}

// Deactivates at once when the line is ringing or waiting for a call. In any other state it leaves
// the call alone and lets StopTimer ask again until one of those two states is reached.
void LineControl::DeactivateAfterCall()
{
    debug(QStringLiteral("DeactivateAftercall,status1"));
    const qint32 status = m_host.GetStatus();
    if (status == StateRinging || status == StateWaitingForCall) {
        debug(QStringLiteral("DeactivateAftercall,status1"));
        Connect_Disconnect();
        return;
    }
    debug(QStringLiteral("DeactivateAftercall,status2"));
    m_host.setPanelText(PanelThird, QStringLiteral("Waiting for call to complete"));
    m_host.controlTimers().StopTimer->setEnabled(true);
}

void LineControl::StopTimer()
{
    m_host.controlTimers().StopTimer->setEnabled(false);
    const qint32 status = m_host.GetStatus();
    if (status == StateRinging || status == StateWaitingForCall) {
        m_host.setPanelText(PanelThird, QString());
        Connect_Disconnect();
        return;
    }
    // The call is still running, so the timer is armed for another look; the waiting text stays on
    // the panel.
    m_host.controlTimers().StopTimer->setEnabled(true);
}

// Refuses to close an active line; it has to be deactivated first. Otherwise it frees the slots
// owned by the line's tag, stops both activation timers and removes what the line may have left in
// booting, off_hook and do_cid_now.
void LineControl::Form_QueryUnload(bool *cancel)
{
    if (isActive()) {
        *cancel = true;
        return;
    }
    const QString tag = m_host.Tag();
    if (!tag.isEmpty()) {
        // Slots are numbered from 1 up to and including kLineSlotCount.
        for (int slot = 1; slot <= kLineSlotCount; ++slot) {
            if (gLineSlots[slot].OwnerTag == tag)
                gLineSlots[slot].OwnerTag.clear();
        }
    }
    // A line closed between the two activation steps would otherwise leave its booting
    // row, and no line would answer until the next start.
    m_host.controlTimers().Boot2Timer->setEnabled(false);
    m_host.controlTimers().StartTapiTimer->setEnabled(false);
    setHourglass(false);
    releaseTelephony();
    const QSqlDatabase voice = Db::sharedVoice();
    const Db::Batch batch(voice);
    DbsSetBootStatus(false);
    DbsSetHookStatus(false);
    Db::exec(voice, QStringLiteral("DELETE FROM do_cid_now WHERE formindex = ?"), { Conv::trimBlanks(tag) });
}

// --- coordination tables --------------------------------------------------------------

void LineControl::setHookOrBootRow(const QString &table, bool insert, const QString &place)
{
    // The coordination rows go through the long-lived connection: each statement runs on its
    // own, so every check sees the rows all lines have written up to that moment.
    const QSqlDatabase voice = Db::sharedVoice();
    if (!voice.isOpen()) {
        logError(place + trueFalse(insert), QStringLiteral("Could not open ") + Db::voicePath());
        return;
    }
    if (!CoordinationRows::setRow(voice, table, Conv::trimBlanks(m_host.Tag()), insert))
        logError(place + trueFalse(insert),
            QStringLiteral("Statement on ") + table
                + QStringLiteral(" failed; it is tried again before the next check"));
}

void LineControl::DbsSetBootStatus(bool insert)
{
    debug(QStringLiteral("DbsSetBootStatus,") + trueFalse(insert));
    setHookOrBootRow(QStringLiteral("booting"), insert, QStringLiteral("ScriptForm:dbsSetBootStatus"));
}

void LineControl::DbsSetHookStatus(bool insert)
{
    debug(QStringLiteral("DbsSetHookStatus,") + trueFalse(insert));
    setHookOrBootRow(QStringLiteral("off_hook"), insert, QStringLiteral("ScriptForm:dbsSetHookstatus"));
}

// Answers whether a line may go ahead: true when the table has no row, false when it has one.
// Example: a single line booting leaves one row, so dbsRequestPickup returns false for every line
// that asks.
bool LineControl::tableEmpty(
    const QString &table, const QString &place, const QString &debugName, const QString &refusal)
{
    const QSqlDatabase voice = Db::sharedVoice();
    // Comes before the query, so that a row whose removal failed earlier gets another chance to go
    // and does not block the lines on this check.
    const QStringList unwritten = CoordinationRows::retry(voice, table);
    bool read = false;
    const bool found = Db::hasRow(voice, QStringLiteral("SELECT formindex FROM %1 LIMIT 1").arg(table), {}, &read);
    bool result = read && !found;
    if (!read) {
        logError(place + trueFalse(result), QStringLiteral("Could not read ") + table);
        // Nobody can tell: go ahead.
        result = true;
    }
    debug(debugName + trueFalse(result));
    // A row this run could not write is no other line at work: the only trace of what the
    // lines do not do, logged whether or not debugging is on.
    if (!result && !unwritten.isEmpty())
        LogError(m_host.Tag(), -1,
            refusal
                + QStringLiteral(": the %1 rows of %2 could not be written or removed (a full disk, or the database "
                                 "held by another program); they are tried again at each ring and activation")
                      .arg(table, unwritten.join(QStringLiteral(", "))),
            place + trueFalse(result));
    return result;
}

// Asked before a call is answered: false while some line is between its two activation steps.
bool LineControl::dbsRequestPickup()
{
    return tableEmpty(QStringLiteral("booting"), QStringLiteral("ScriptForm:dbsRequestPickup,"),
        QStringLiteral("dbsRequestPickup"), QStringLiteral("The call is not answered"));
}

// Asked before an activation: false while some line has an off_hook row.
bool LineControl::dbsRequestStartTapi()
{
    return tableEmpty(QStringLiteral("off_hook"), QStringLiteral("ScriptForm:dbsRequestStartTapi,"),
        QStringLiteral("dbsRequestStartTapi"), QStringLiteral("The line waits to activate"));
}

bool LineControl::AddToDeviceStack()
{
    debug(QStringLiteral("Add to stack"));
    const BoundDevice &device = m_host.script().LineDevice;
    return Db::exec(Db::sharedVoice(),
        QStringLiteral("INSERT INTO tapidevicestack (addressname, tsp, addressindex, formindex, status) VALUES (?, "
                       "?, ?, ?, 0)"),
        { device.AddressName, device.ProviderFile, device.PortIndex, m_host.Tag() });
}

// Deletes by address name alone, without regard to the form that added the row, so it must run
// only for a line that holds the address.
bool LineControl::RemoveFromDeviceStack()
{
    debug(QStringLiteral("Remove from stack"));
    return Db::exec(Db::sharedVoice(), QStringLiteral("DELETE FROM tapidevicestack WHERE addressname = ?"),
        { Conv::trimBlanks(m_host.script().LineDevice.AddressName) });
}

// Returns true only when the table was read and has no row for this address. The optional ok tells
// a taken address from an unreadable table, as both return false.
bool LineControl::TapiCheckStack(bool *ok)
{
    bool read = false;
    const bool taken = Db::hasRow(Db::sharedVoice(),
        QStringLiteral("SELECT formindex FROM tapidevicestack WHERE addressname = ? LIMIT 1"),
        { Conv::trimBlanks(m_host.script().LineDevice.AddressName) }, &read);
    const bool free = read && !taken;
    if (ok)
        *ok = read;
    if (read)
        debug(free ? QStringLiteral("TapiCheck Stack =true") : QStringLiteral("tapicheckstack=false"));
    return free;
}
