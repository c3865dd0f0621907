/*
 * Hands a line's call to the receiving control of its slot. FAXStartReceiving() picks the call,
 * remembers it, loads the control's settings, gives it the port and only then starts the
 * reception. The constructor ties the line's two fax timers to their handlers.
 */
#include "fax/engine/fax_line.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "line/active_call.h"
#include "line/line_calls.h"
#include "line/line_host.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "messages/message_store.h"
#include "script/script_model.h"

#include <QPointer>

namespace {

const QString kDefaultFaxBox = QStringLiteral("100");

} // namespace

FaxLine::FaxLine(LineHost &host)
    : m_host(host)
{
    registerLine();
    const LineControlTimers &timers = host.controlTimers();
    // The session object is the connection's context, so the ticks end when it is destroyed. The
    // lambdas hold this, so no tick may arrive after the FaxLine is gone.
    QObject::connect(timers.FaxSendTimer, &Timer::tick, host.sessionObject(), [this] { FaxSendTimer_Timer(); });
    QObject::connect(timers.FaxDelayTimer, &Timer::tick, host.sessionObject(), [this] { FaxDelayTimer_Timer(); });
}

QString FaxLine::receiveFolder(const QString &messagesDir, const QString &mailbox)
{
    QString folder = MessageStore::mailboxFolder(messagesDir, mailbox);
    // An empty result means the mailbox text gave no folder; box 100 then takes the fax, so the
    // slash is not appended to an empty path.
    if (folder.isEmpty())
        folder = MessageStore::mailboxFolder(messagesDir, kDefaultFaxBox);
    return folder + QLatin1Char('/');
}

void FaxLine::logError(const QString &description) const
{
    LogError(m_host.Tag(), -1, description, QStringLiteral("ScriptForm:FAXStartReceiving"));
}

void FaxLine::FAXStartReceiving()
{
    LineState &state = m_host.state();
    const Tel::CallPtr call = state.IWantAFaxNow ? state.OutgoingCall : state.CurrentCall;
    // The weak pointer doesn't keep an ended call alive; it then locks to null. Testing call first
    // matters, since a null call would otherwise equal an expired one and return here.
    if (call && m_receivingCall.lock() == call)
        return;
    const int slot = state.LineSlotNr;
    const QPointer<Fax::EngineControl> control = FaxControls::receiveItMan(slot);
    if (!control) {
        // Without a slot no control can take the call: drop it rather than hold the line.
        logError(QStringLiteral("No fax control for line slot %1").arg(slot));
        if (call)
            call->disconnect(Tel::DC_NORMAL);
        return;
    }
    // Set only once a control is found, so an attempt that failed above doesn't mark the call as
    // being received.
    m_receivingCall = call;
    m_host.lineCalls().ReadPortHandle(call);
    const ScriptModel &script = m_host.script();
    // Pairs of property number and value, applied in this order. Without a stored localid the
    // station identifier is a single blank.
    const QVariant settings[][2] = {
        { Fax::EngineControl::Mode, 1 },
        { Fax::EngineControl::ModemResetString, script.LineDevice.FaxResetString },
        { Fax::EngineControl::ModemInitString, script.LineDevice.FaxInitString },
        { Fax::EngineControl::FaxFolder, receiveFolder(gMessagesDir, state.Call->CurrentMailbox) },
        { Fax::EngineControl::StationIdentifier,
            Settings::read(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral(" ")) },
    };
    for (const auto &setting : settings)
        control->setProperty(setting[0].toInt(), setting[1]);
    // The port follows the modem strings and the folder, so the control already has its settings
    // when it gets the line.
    control->setProperty(Fax::EngineControl::PortHandle, gLineSlots[slot].PortHandle1);
    // The button is off from here; showFaxRunning() is what enables it again, as "Cancel Fax".
    m_host.setToolbarEntryEnabled(QStringLiteral("connect_disconnect"), false);
    control->receive(0);
}
